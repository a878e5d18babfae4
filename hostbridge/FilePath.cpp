// CFilePath over the platform's wide-character file functions and shell
// stand-ins. Paths are cut and joined on their UTF-16 text, so names that
// are not valid UTF-8 survive every operation.
#include "hostbridge/FilePath.h"

#include <optional>
#include <stdexcept>

#include "hostbridge/Registry.h"
#include "platform/FileApi.h"
#include "platform/Shell.h"
#include "platform/Utf.h"

namespace vantrel {
namespace kro {
namespace gen {

namespace {

using Units = std::u16string;

constexpr const char* kAllUsersFolderValue = "SOFTWARE\\Vantrel\\CommonFiles\\VantrelHome";
constexpr const char* kCommonFilesValue = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\CommonFilesDir";
// Linux counterparts of the Windows "Common Files" folder and of the
// process-wide last resort: the two default XDG data folders.
constexpr const char* kCommonFilesDefault = "/usr/local/share";
constexpr const char* kFallbackFolder = "/usr/share/";
constexpr const char* kDesktopChild = "Desktop/";
constexpr const char* kMakerChild = "Vantrel/";
constexpr char16_t kShortcutSuffix[] = u".lnk";

// A NUL-terminated copy for the host and platform interfaces.
std::vector<unsigned short> terminated(const Units& text) {
  std::vector<unsigned short> units(text.begin(), text.end());
  units.push_back(0);
  return units;
}

bool endsWith(const Units& text, const Units& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

int32_t negated(uint32_t systemError) { return -static_cast<int32_t>(systemError); }

// The attributes of what path names; nothing when it is missing (file- or
// path-not-found); any other failure throws the system error.
std::optional<uint32_t> attributesAt(const Units& path) {
  const uint32_t attributes = platform::GetFileAttributesW(terminated(path).data());
  if (attributes != platform::kInvalidFileAttributes) return attributes;
  const uint32_t error = platform::GetLastError();
  if (error == platform::kErrorFileNotFound || error == platform::kErrorPathNotFound) return std::nullopt;
  throw CError(static_cast<int32_t>(error));
}

bool isFolderAttributes(uint32_t attributes) { return (attributes & platform::kFileAttributeDirectory) != 0; }
bool isLinkAttributes(uint32_t attributes) { return (attributes & platform::kFileAttributeReparsePoint) != 0; }

Units withoutTrailingDelimiters(Units path, char16_t delimiter) {
  while (path.size() > 1 && path.back() == delimiter) path.pop_back();
  return path;
}

Units join(const Units& base, const Units& child, char16_t delimiter) {
  const bool baseHas = !base.empty() && base.back() == delimiter;
  const bool childHas = !child.empty() && child.front() == delimiter;
  if (baseHas && childHas) return base + child.substr(1);
  if (baseHas || childHas) return base + child;
  return base + delimiter + child;
}

// The shell's folder for an id (created when missing): throws the system
// error, or 1508 when there is none.
Units callShellFolder(int id) {
  Units path;
  platform::SetLastError(0);
  if (platform::SHGetFolderPathW(id | platform::kCsidlFlagCreate, path) < 0) {
    const uint32_t error = platform::GetLastError();
    throw CError(error != 0 ? static_cast<int32_t>(error) : CError::kNoShellFolder);
  }
  return path;
}

// A failing shell lookup counts as no folder.
Units shellFolder(int id) {
  try {
    return callShellFolder(id);
  } catch (const CError&) {
    return Units();
  }
}

// The all-users folder named in the registry, when it is an existing folder
// (Linux has no drive letters to search).
Units allUsersFolderFromRegistry() {
  std::string folder;
  if (!readRegistryString(kAllUsersFolderValue, folder) || folder.empty()) return Units();
  const Units units = platform::utf8ToUtf16(folder);
  const auto attributes = attributesAt(units);
  return attributes && isFolderAttributes(*attributes) ? units : Units();
}

Units commonFilesFromRegistry() {
  std::string folder = kCommonFilesDefault;
  readRegistryString(kCommonFilesValue, folder);
  return platform::utf8ToUtf16(folder);
}

// Closes a search in every case.
struct SearchCloser {
  platform::FindHandle handle;
  ~SearchCloser() {
    if (handle) platform::FindClose(handle);
  }
};

}  // namespace

CFilePath::CFilePath() : FileSpecPlus<unsigned short>() { makeThrowing(); }

CFilePath::CFilePath(const FileSpecPlus<unsigned short>& spec) : FileSpecPlus<unsigned short>(spec) { makeThrowing(); }

CFilePath::CFilePath(const CFilePath& other) : FileSpecPlus<unsigned short>(other) { makeThrowing(); }

CFilePath::CFilePath(const unsigned short* path) : FileSpecPlus<unsigned short>(path) { makeThrowing(); }

CFilePath::CFilePath(const std::wstring& path) : FileSpecPlus<unsigned short>(path.c_str()) { makeThrowing(); }

CFilePath::CFilePath(DefaultPaths which) : FileSpecPlus<unsigned short>() {
  makeThrowing();
  Units folder;
  switch (which) {
    case kAllUsersDesktop:
      // The shell's answer is the desktop itself; "Desktop/" goes only under
      // an all-users folder (else the desktop would hold another "Desktop").
      folder = shellFolder(platform::kCsidlCommonDesktopDirectory);
      if (!folder.empty()) {
        setText(folder);
        Append("");
        return;
      }
      folder = allUsersFolderFromRegistry();
      if (folder.empty()) folder = platform::utf8ToUtf16(kFallbackFolder);
      setText(folder);
      Append(kDesktopChild);
      return;
    case kUserApplicationData:
    case kCommonProgramFiles:
      folder =
          shellFolder(which == kUserApplicationData ? platform::kCsidlAppData : platform::kCsidlProgramFilesCommon);
      if (folder.empty()) folder = commonFilesFromRegistry();
      if (folder.empty()) folder = platform::utf8ToUtf16(kFallbackFolder);
      setText(folder);
      Append(kMakerChild);
      CreateFolder();
      return;
  }
  throw CError(CError::kInvalidArgument);
}

CFilePath& CFilePath::operator=(const CFilePath& other) {
  FileSpecPlus<unsigned short>::operator=(other);
  makeThrowing();
  return *this;
}

CFilePath::~CFilePath() = default;

void CFilePath::makeThrowing() { ErrorContainer::SetCanThrow(handle_, 1); }

Units CFilePath::text() const { return platform::wideString(CStrW()); }

void CFilePath::setText(const Units& text) { AssignWideS(terminated(text).data()); }

CFilePath& CFilePath::Append(const unsigned short* child, bool unique) {
  const Units base = text();
  if (base.empty()) throw std::out_of_range("CFilePath::Append: the path is empty");
  const char16_t delimiter = GetDelimiterWide();
  Units leaf = platform::wideString(child);
  Units joined = join(base, leaf, delimiter);
  // Ends: each "~" lengthens the name until it is free or too long (a
  // too-long name is an error that attributesAt throws).
  while (unique && attributesAt(joined)) {
    leaf += u'~';
    joined = join(base, leaf, delimiter);
  }
  setText(joined);
  return *this;
}

CFilePath& CFilePath::Append(const char* child, bool unique) {
  return Append(terminated(platform::utf8ToUtf16(child ? child : "")).data(), unique);
}

bool CFilePath::Exists() const { return attributesAt(text()).has_value(); }

bool CFilePath::IsFolder() const {
  const auto attributes = attributesAt(text());
  return attributes && isFolderAttributes(*attributes);
}

bool CFilePath::Delete(bool clearReadOnly) {
  const auto attributes = attributesAt(text());
  if (!attributes) return false;
  // A link to a folder is removed as a file: following it would delete
  // what lies outside this tree.
  if (isFolderAttributes(*attributes) && !isLinkAttributes(*attributes)) {
    DeleteFolder(clearReadOnly);
  } else {
    DeleteFile(clearReadOnly, *attributes);
  }
  return true;
}

void CFilePath::DeleteFolder(bool clearReadOnly) {
  for (CFilePath& item : GetFolderContents()) item.Delete(clearReadOnly);
  if (!platform::RemoveDirectoryW(CStrW())) throw CError(negated(platform::GetLastError()));
}

void CFilePath::DeleteFile(bool clearReadOnly, uint32_t attributes) {
  if (clearReadOnly && (attributes & platform::kFileAttributeReadOnly)) {
    // When this fails, the delete below fails and reports it.
    platform::SetFileAttributesW(CStrW(), attributes & ~platform::kFileAttributeReadOnly);
  }
  if (!platform::DeleteFileW(CStrW())) throw CError(negated(platform::GetLastError()));
}

bool CFilePath::CreateFolder() {
  if (text().empty()) throw CError(CError::kInvalidArgument);
  const unsigned short noChild[] = {0};
  Append(noChild);
  // Asked without the delimiter just added: a file named "x/" does not
  // exist for the system, but "x" is a file in the way.
  const auto attributes = attributesAt(withoutTrailingDelimiters(text(), GetDelimiterWide()));
  if (!attributes) {
    // A relative path's first folder has an empty parent: the current
    // folder, which exists.
    CFilePath parent = Parent();
    if (!parent.text().empty()) parent.CreateFolder();
    return platform::CreateDirectoryW(CStrW());
  }
  if (isFolderAttributes(*attributes)) return true;
  throw CError(CError::kNotAFolder);
}

std::vector<CFilePath> CFilePath::GetFolderContents() {
  if (!Exists()) throw CError(CError::kDoesNotExist);
  if (!IsFolder()) throw CError(CError::kNotAFolder);
  if (text().empty()) throw CError(CError::kCannotList);
  const unsigned short noChild[] = {0};
  Append(noChild);

  const char16_t delimiter = GetDelimiterWide();
  platform::FindDataW found;
  SearchCloser search{platform::FindFirstFileW(terminated(text() + u'*').data(), &found)};
  if (!search.handle) throw CError(CError::kCannotList);
  std::vector<CFilePath> items;
  do {
    Units name = found.fileName;
    if (name == u"." || name == u"..") continue;
    if (isFolderAttributes(found.attributes)) name += delimiter;
    CFilePath item(*this);
    item.Append(terminated(name).data());
    items.push_back(item);
  } while (platform::FindNextFileW(search.handle, &found));
  return items;
}

bool CFilePath::GetRelativePath(const String<unsigned short>& path, String<unsigned short>& out) const {
  if (!IsFolder()) return false;
  const Units folder = text();
  const Units other = platform::wideString(path.CStrW());
  if (other.compare(0, folder.size(), folder) != 0) return false;
  size_t cut = folder.size();
  // Whole names only: /a/Dir holds /a/Dir/x, not /a/DirOther/x.
  const char16_t delimiter = GetDelimiterWide();
  if (folder.back() != delimiter && cut < other.size()) {
    if (other[cut] != delimiter) return false;
    ++cut;
  }
  out.AssignWideS(terminated(other.substr(cut)).data());
  return true;
}

CFilePath CFilePath::cut(bool leaf) const {
  const Units path = text();
  const char16_t delimiter = GetDelimiterWide();
  // The last delimiter that is not the final character.
  const size_t at = path.size() < 2 ? Units::npos : path.rfind(delimiter, path.size() - 2);
  String<unsigned short> part =
      leaf ? SubStr(at == Units::npos ? 0 : at + 1) : SubStr(0, at == Units::npos ? 0 : at + 1);
  if (const int32_t error = ErrorContainer::GetErrNo(part.Handle())) throw CError(error);
  return CFilePath(part.CStrW());
}

CFilePath CFilePath::Parent() const { return cut(false); }

CFilePath CFilePath::GetLeafName() const { return cut(true); }

void CFilePath::SetFileReadOnly(bool readOnly) {
  if (!Exists()) throw CError(CError::kDoesNotExist);
  if (IsFolder()) throw CError(CError::kFolderInvolved);
  const uint32_t attributes = platform::GetFileAttributesW(CStrW());
  if (attributes == platform::kInvalidFileAttributes) throw CError(negated(platform::GetLastError()));
  const uint32_t changed =
      readOnly ? (attributes | platform::kFileAttributeReadOnly) : (attributes & ~platform::kFileAttributeReadOnly);
  if (!platform::SetFileAttributesW(CStrW(), changed)) throw CError(negated(platform::GetLastError()));
}

void CFilePath::CopyFile(const CFilePath& destination) const {
  if (!Exists()) throw CError(CError::kDoesNotExist);
  if (IsFolder() || destination.IsFolder()) throw CError(CError::kFolderInvolved);
  // The platform copy replaces the destination only once the copy is whole,
  // so the destination is not deleted first.
  if (!platform::CopyFileW(CStrW(), destination.CStrW(), false)) throw CError(negated(platform::GetLastError()));
}

void CFilePath::ResolveAlias() {
  Units link = text();
  if (!endsWith(link, kShortcutSuffix)) link += kShortcutSuffix;
  Units target;
  const uint32_t error = platform::ResolveShortCutW(terminated(link).data(), target);
  if (error != 0) throw CError(negated(error));
  setText(target);
}

void CFilePath::CreateAlias(const CFilePath& linkPath) const {
  Units link = linkPath.text();
  if (!endsWith(link, kShortcutSuffix)) link += kShortcutSuffix;
  const uint32_t error = platform::CreateShortcut(CStrW(), terminated(link).data());
  if (error != 0) throw CError(negated(error));
}

std::string CFilePath::GetLocalString() const { return ConvertToLocal().CStr(); }

std::string CFilePath::GetUTF8String() const { return ConvertToUTF8().CStr(); }

}  // namespace gen
}  // namespace kro
}  // namespace vantrel
