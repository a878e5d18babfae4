// The platform layer's module data and extension libraries: the folder of
// the file that holds the script engine (dladdr), and libraries loaded from
// there by absolute path only (dlopen), checked and kept until library stop.
#include <dlfcn.h>
#include <link.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "script/core/Containers.h"
#include "script/javascript/Encoder.h"
#include "script/javascript/Platform.h"

namespace {

void* gModule = nullptr;
int32_t gDialogId = 0;
tsArray<sLibInfo>* gLibraries = nullptr;

constexpr uint32_t kVersionTopBit = 0x80000000u;
constexpr const char* kLibrarySuffix = ".so";

// The folder, with its final "/", of the file this code was linked into: a
// shared library, or the executable itself. Empty when it cannot be had.
std::string engineFolder() {
  Dl_info info{};
  link_map* map = nullptr;
  if (!dladdr1(reinterpret_cast<void*>(&platformLoadLibrary), &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP))
    return std::string();
  std::string file;
  char resolved[PATH_MAX];
  if (map && map->l_name && map->l_name[0] != '\0') {
    if (realpath(map->l_name, resolved)) file = resolved;
  } else {
    // The main program has no name in its link map.
    const ssize_t n = readlink("/proc/self/exe", resolved, sizeof resolved - 1);
    if (n > 0) file.assign(resolved, static_cast<size_t>(n));
  }
  const size_t slash = file.rfind('/');
  if (file.empty() || file[0] != '/' || slash == std::string::npos) return std::string();
  return file.substr(0, slash + 1);
}

sLibInfo* findLoaded(const sUniString& path) {
  if (!gLibraries) return nullptr;
  for (int32_t i = 0; i < gLibraries->count(); ++i) {
    sLibInfo* lib = gLibraries->at(i);
    if (lib && lib->equals(path)) return lib;
  }
  return nullptr;
}

// The library's version gate and its entry; null when either fails.
sLibEntryProc checkedEntry(void* handle, const std::string& entry) {
  auto version = reinterpret_cast<sLibVersionProc>(dlsym(handle, "getVersion"));
  if (!version || (version() & ~kVersionTopBit) > kPlatformLibraryMaxVersion) return nullptr;
  return reinterpret_cast<sLibEntryProc>(dlsym(handle, entry.c_str()));
}

}  // namespace

sLibInfo::~sLibInfo() {
  if (handle) dlclose(handle);
}

void platformInit(void* module, int32_t dialogId) {
  if (module) {
    gModule = module;
    gDialogId = dialogId;
    return;
  }
  gModule = nullptr;
  gDialogId = 0;
  if (gLibraries) {
    gLibraries->deleteAll();
    delete gLibraries;
    gLibraries = nullptr;
  }
}

void* platformModule() { return gModule; }
int32_t platformAboutDialogId() { return gDialogId; }

bool platformLoadLibrary(const sUniString& name, const sUniString& entry, void* argument, void*& result) {
  result = nullptr;
  sEncoder* system = systemEncoder();
  const std::string narrowName = name.toNarrow(system);
  // A name is a file name: never a folder, an empty text, one cut short by
  // a zero unit or one the system code page cannot carry, so the path stays
  // inside the engine's folder.
  if (narrowName.empty() || system->error != sEncoder::kNoError || narrowName.find('/') != std::string::npos ||
      narrowName.find('\0') != std::string::npos)
    return false;
  const std::string folder = engineFolder();
  if (folder.empty()) return false;  // only absolute paths are loaded
  const std::string narrowPath = folder + narrowName + kLibrarySuffix;
  const sUniString path(narrowPath.c_str(), static_cast<int32_t>(narrowPath.size()), systemEncoder());
  const std::string entryName = entry.toNarrow(asciiEncoder());
  if (entryName.empty() || entryName.find('\0') != std::string::npos) return false;

  sLibInfo* listed = findLoaded(path);
  void* handle = listed ? listed->handle : dlopen(narrowPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return false;
  sLibEntryProc call = checkedEntry(handle, entryName);
  if (!call) {
    if (!listed) dlclose(handle);
    return false;
  }
  if (!listed) {
    sLibInfo* info = nullptr;
    try {
      info = new sLibInfo(path, handle);
      if (!gLibraries) gLibraries = new tsArray<sLibInfo>;
      gLibraries->append(info);
    } catch (...) {
      if (info)
        delete info;  // frees the module too
      else
        dlclose(handle);
      throw;
    }
  }
  result = call(argument);
  return true;
}

int32_t platformLoadedLibraryCount() { return gLibraries ? gLibraries->count() : 0; }
