// Default folders from the XDG base-directory rules, and shortcuts
// as symbolic links (the link's name ends in ".lnk").
#include "platform/Shell.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/FileApi.h"

namespace platform {

namespace {

constexpr const char* kDefaultDataDirs = "/usr/local/share";

// An unset variable and an empty one look the same to the callers.
std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

bool isAbsolute(const std::string& path) { return !path.empty() && path[0] == '/'; }

std::string homeFolder() {
  const std::string home = environment("HOME");
  // A relative HOME counts as unset, as the folder would otherwise depend on the current
  // directory.
  return isAbsolute(home) ? home : "";
}

// The size test keeps "/" itself from becoming empty, which SHGetFolderPathW would take as having
// no folder.
std::string trimTrailingDelimiters(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// XDG: a relative value is ignored, as if the variable were unset.
std::string folderFor(int id) {
  switch (id) {
    case kCsidlCommonDesktopDirectory: {
      const std::string home = homeFolder();
      return home.empty() ? "" : home + "/Desktop";
    }
    case kCsidlAppData: {
      const std::string data = environment("XDG_DATA_HOME");
      if (isAbsolute(data)) return data;
      const std::string home = homeFolder();
      return home.empty() ? "" : home + "/.local/share";
    }
    case kCsidlProgramFilesCommon: {
      const std::string dirs = environment("XDG_DATA_DIRS");
      // Takes the first absolute entry: "rel::/opt/share:/usr/share" skips "rel" and the empty
      // entry and gives "/opt/share". An unset variable is one empty entry, so the default below
      // applies.
      for (size_t start = 0; start <= dirs.size();) {
        const size_t colon = dirs.find(':', start);
        const std::string entry = dirs.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (isAbsolute(entry)) return entry;
        if (colon == std::string::npos) break;
        start = colon + 1;
      }
      return kDefaultDataDirs;
    }
    default:
      return "";
  }
}

// Works from the deepest folder upwards: for "/a/b/c" where only "/a" exists, the recursion stops
// at "/a", then "/a/b" and "/a/b/c" are made on the way back.
bool makeFolders(const std::string& path) {
  struct stat status;
  if (stat(path.c_str(), &status) == 0) return S_ISDIR(status.st_mode);
  const size_t slash = path.rfind('/');
  // A slash at position 0 means that the parent is "/", which needs no making.
  if (slash != std::string::npos && slash > 0 && !makeFolders(path.substr(0, slash))) return false;
  // Another process may make the folder between stat and mkdir, so EEXIST counts as success.
  return mkdir(path.c_str(), 0777) == 0 || errno == EEXIST;
}

// Keeps the slash so that a name can be appended directly: "/a/b.lnk" gives "/a/". A bare "b.lnk"
// gives "", which leaves the name relative to the current directory.
std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

}  // namespace

int32_t SHGetFolderPathW(int folder, std::u16string& path) {
  const bool create = (folder & kCsidlFlagCreate) != 0;
  const int id = folder & ~kCsidlFlagCreate;
  // Checked here because folderFor answers "" both for an unknown id and for a missing folder, and
  // the two need different results.
  if (id != kCsidlCommonDesktopDirectory && id != kCsidlAppData && id != kCsidlProgramFilesCommon) {
    return kShellInvalidArgument;
  }
  const std::string found = trimTrailingDelimiters(folderFor(id));
  if (found.empty()) return kShellFail;
  if (create && !makeFolders(found)) return kShellFail;
  // Written only on success; on failure the caller's string is unchanged.
  path = utf8ToUtf16(found);
  return kShellOk;
}

uint32_t CreateShortcut(const WChar* target, const WChar* link) {
  const std::string to = utf16ToUtf8(target);
  const std::string at = utf16ToUtf8(link);
  if (to.empty() || at.empty()) return kErrorInvalidParameter;
  // Made under a temporary name and renamed over the link file, so an
  // existing shortcut is replaced as a saved shell link would be.
  for (unsigned attempt = 0;; ++attempt) {
    // Placed in the link's own folder because rename cannot move an entry to another file system.
    const std::string temporary =
        folderOf(at) + ".vexlink-link-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
    if (symlink(to.c_str(), temporary.c_str()) != 0) {
      // symlink never overwrites, so a name that is taken leads to the next number, up to attempt
      // 100.
      if (errno == EEXIST && attempt < 100) continue;
      // symlink does not check its target, so ENOENT here is about the folder that should hold the
      // link.
      return errno == ENOENT ? kErrorPathNotFound : windowsErrorFromErrno(errno);
    }
    if (rename(temporary.c_str(), at.c_str()) != 0) {
      // Saved before unlink, which may change errno.
      const int err = errno;
      unlink(temporary.c_str());
      return windowsErrorFromErrno(err);
    }
    return kErrorSuccess;
  }
}

uint32_t ResolveShortCutW(const WChar* link, std::u16string& target) {
  const std::string at = utf16ToUtf8(link);
  if (at.empty()) return kErrorInvalidParameter;
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t n = readlink(at.c_str(), buffer.data(), buffer.size());
    if (n < 0) {
      // A missing link is file- or path-not-found, as any missing item.
      if (errno == ENOENT)
        return GetFileAttributesW(link) == kInvalidFileAttributes ? GetLastError() : kErrorFileNotFound;
      return windowsErrorFromErrno(errno);
    }
    // readlink cuts a long target short without an error and adds no NUL. A result that fills the
    // buffer may therefore be incomplete, and it is read again with twice the room, 512 bytes
    // after 256.
    if (static_cast<size_t>(n) < buffer.size()) {
      std::string resolved(buffer.data(), static_cast<size_t>(n));
      if (!isAbsolute(resolved)) resolved = folderOf(at) + resolved;
      struct stat status;
      // stat follows further links as well, so a chain resolves only if its end exists.
      if (stat(resolved.c_str(), &status) != 0) return kErrorFileNotFound;
      target = utf8ToUtf16(resolved);
      return kErrorSuccess;
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace platform
