// POSIX stand-ins for the Windows wide-character file functions. Paths are
// UTF-16 converted to UTF-8; errno values become Windows error numbers, and
// the Windows rules the callers rely on (read-only files cannot be deleted,
// links are items of their own) are kept.
#include "platform/FileApi.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <vector>

namespace platform {

namespace {

constexpr size_t kCopyBufferBytes = 64 * 1024;
constexpr int64_t kSecondsFrom1601To1970 = 11644473600LL;

// Each thread keeps its own value. Successful calls leave it alone, so it means something only
// straight after a call has reported failure.
thread_local uint32_t tLastError = kErrorSuccess;

// Answers false so that a bool function can record the error and leave in one statement. Functions
// that answer a handle or attributes call it and then return their own failure value.
bool fail(uint32_t error) {
  tLastError = error;
  return false;
}

// What one item is: its own status, and for a symbolic link the status of
// what it points at (when that exists).
struct Item {
  std::string path;  // the path that names the item itself
  struct statx own {};
  bool isLink = false;
  bool hasTarget = false;
  struct statx target {};
};

// STATX_BTIME is asked for on top of the basic set, but the file system may not supply it, so
// readers of stx_btime must test stx_mask first. On failure errno is left for the caller.
bool statxPath(const std::string& path, bool follow, struct statx& out) {
  const int flags = follow ? 0 : AT_SYMLINK_NOFOLLOW;
  return statx(AT_FDCWD, path.c_str(), flags, STATX_BASIC_STATS | STATX_BTIME, &out) == 0;
}

bool isDirectory(const struct statx& s) { return S_ISDIR(s.stx_mode); }

// Stops at length 1 so that "/" stays the root: "docs//" becomes "docs", while "//" becomes "/".
std::string withoutTrailingDelimiters(const std::string& path) {
  size_t end = path.size();
  while (end > 1 && path[end - 1] == '/') --end;
  return path.substr(0, end);
}

// ENOENT is file-not-found when the item's folder exists, else path-not-found.
uint32_t notFoundError(const std::string& path) {
  const std::string trimmed = withoutTrailingDelimiters(path);
  const size_t slash = trimmed.rfind('/');
  // The parent of "docs/a.txt" is "docs", that of "/a.txt" is "/", and a bare "a.txt" is looked up
  // in the current folder.
  const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : trimmed.substr(0, slash);
  struct statx s;
  return statxPath(parent, true, s) && isDirectory(s) ? kErrorFileNotFound : kErrorPathNotFound;
}

uint32_t errorForPath(int err, const std::string& path) {
  return err == ENOENT ? notFoundError(path) : windowsErrorFromErrno(err);
}

// Finds the item a path names. A link named with a trailing delimiter is
// still the link, as on Windows.
bool findItem(const std::string& path, Item& item, uint32_t& error) {
  if (path.empty()) {
    error = kErrorPathNotFound;
    return false;
  }
  const std::string trimmed = withoutTrailingDelimiters(path);
  // The trimmed path is looked at first because a trailing '/' would make the system follow the
  // link. errno is saved at once, since the later status calls may overwrite it.
  const bool found = statxPath(trimmed, false, item.own);
  const int err = errno;
  if (found && S_ISLNK(item.own.stx_mode)) {
    item.path = trimmed;
    item.isLink = true;
    // A dangling link still counts as found; only hasTarget turns false, and the target status
    // must then not be used.
    item.hasTarget = statxPath(trimmed, true, item.target);
    return true;
  }
  // For anything but a link the path must also hold as written. With "a.txt/" the trimmed lookup
  // finds the file, but this second one fails with ENOTDIR, which becomes path-not-found. The
  // error goes out through the parameter, so the thread's last error stays untouched until a
  // public function calls fail.
  if (trimmed == path ? !found : !statxPath(path, false, item.own)) {
    error = errorForPath(trimmed == path ? err : errno, path);
    return false;
  }
  item.path = path;
  return true;
}

// A link never gets the read-only bit, whatever its target's mode. For other items only the
// owner's write bit counts, and the normal attribute is reported only when no other bit is set.
uint32_t attributesOf(const Item& item) {
  if (item.isLink) {
    uint32_t attributes = kFileAttributeReparsePoint;
    if (item.hasTarget && isDirectory(item.target)) attributes |= kFileAttributeDirectory;
    return attributes;
  }
  uint32_t attributes = 0;
  if (isDirectory(item.own)) attributes |= kFileAttributeDirectory;
  if ((item.own.stx_mode & S_IWUSR) == 0) attributes |= kFileAttributeReadOnly;
  return attributes ? attributes : kFileAttributeNormal;
}

uint64_t fileTime(const struct statx_timestamp& t) { return fileTimeFromUnix(t.tv_sec, t.tv_nsec); }

void fillFindData(const Item& item, const std::string& name, FindDataW& data) {
  data.attributes = attributesOf(item);
  data.fileName = utf8ToUtf16(name);
  // A dangling link has no target to describe, so it reports its own times and a size of 0.
  const struct statx& s = item.isLink && item.hasTarget ? item.target : item.own;
  data.size = item.isLink && !item.hasTarget ? 0 : s.stx_size;
  data.lastWriteTime = fileTime(s.stx_mtime);
  data.lastAccessTime = fileTime(s.stx_atime);
  // Linux keeps a birth time only on some file systems; the status-change
  // time stands in for it elsewhere.
  data.creationTime = (s.stx_mask & STATX_BTIME) ? fileTime(s.stx_btime) : fileTime(s.stx_ctime);
}

// write may take fewer bytes than asked, so the loop moves on by what was accepted. On false,
// errno still holds the reason, which copyContents hands on.
bool writeAll(int fd, const char* bytes, size_t count) {
  while (count > 0) {
    const ssize_t n = write(fd, bytes, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

// Copies all bytes of one open file to another, then its permissions and
// times. Answers 0 or the errno value of the failing step.
int copyContents(int from, int to, const struct stat& source) {
  std::vector<char> buffer(kCopyBufferBytes);
  for (;;) {
    const ssize_t n = read(from, buffer.data(), buffer.size());
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (!writeAll(to, buffer.data(), static_cast<size_t>(n))) return errno;
  }
  // The mode is set through the open descriptor, so a read-only source can be copied: the output
  // was opened for writing before the write bits go away.
  if (fchmod(to, source.st_mode & 07777) != 0) return errno;
  // Times come last because every write moves the modification time. futimens expects the access
  // time first, then the modification time.
  const struct timespec times[2] = {source.st_atim, source.st_mtim};
  if (futimens(to, times) != 0) return errno;
  return 0;
}

// The delimiter stays on, so a leaf name can be appended directly: "docs/a.txt" gives "docs/".
std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

bool hasWildcards(const std::string& text) { return text.find_first_of("*?") != std::string::npos; }

// Shell-style match of '*' and '?' over the whole name.
bool matchesPattern(const std::string& pattern, const std::string& name) {
  // Greedy match with one point of return: starP is the latest '*' and starN the place in the name
  // where the text after that star is being tried. Earlier stars never need another try.
  size_t p = 0, n = 0, starP = std::string::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++, starN = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p, ++n;
    } else if (starP != std::string::npos) {
      // On a mismatch the latest star swallows one more character and matching restarts behind it.
      // For "*.txt" against "a.b.txt" the first '.' matches, 't' against 'b' fails, and the star
      // grows until it covers "a.b".
      p = starP + 1, n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

struct FindContext {
  DIR* folder = nullptr;  // null for a search without wildcards
  std::string prefix;     // the pattern's folder part, with its delimiter
  std::string leafPattern;
};

uint32_t GetLastError() { return tLastError; }
void SetLastError(uint32_t error) { tLastError = error; }

uint32_t windowsErrorFromErrno(int err) {
  switch (err) {
    case 0:
      return kErrorSuccess;
    case ENOENT:
      return kErrorFileNotFound;
    case ENOTDIR:
      return kErrorPathNotFound;
    case EMFILE:
    case ENFILE:
      return kErrorTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
      return kErrorAccessDenied;
    case EBADF:
      return kErrorInvalidHandle;
    case ENOMEM:
      return kErrorNotEnoughMemory;
    case EXDEV:
      return kErrorNotSameDevice;
    case EROFS:
      return kErrorWriteProtect;
    case EBUSY:
    case ETXTBSY:
      return kErrorSharingViolation;
    case ENOTSUP:
      return kErrorNotSupported;
    case EEXIST:
      return kErrorAlreadyExists;
    case EINVAL:
      return kErrorInvalidParameter;
    case ENOSPC:
    case EDQUOT:
      return kErrorDiskFull;
    case ENOTEMPTY:
      return kErrorDirNotEmpty;
    case ENAMETOOLONG:
      return kErrorFilenameTooLong;
    case EIO:
      return kErrorIoDevice;
    case ELOOP:
      return kErrorCantResolveFilename;
    default:
      return kErrorGenFailure;
  }
}

uint64_t fileTimeFromUnix(int64_t seconds, long nanoseconds) {
  if (seconds < -kSecondsFrom1601To1970) return 0;
  return static_cast<uint64_t>(seconds + kSecondsFrom1601To1970) * 10000000u + static_cast<uint64_t>(nanoseconds / 100);
}

uint32_t GetFileAttributesW(const WChar* path) {
  Item item;
  uint32_t error;
  if (!findItem(utf16ToUtf8(path), item, error)) {
    fail(error);
    return kInvalidFileAttributes;
  }
  return attributesOf(item);
}

bool SetFileAttributesW(const WChar* path, uint32_t attributes) {
  Item item;
  uint32_t error;
  if (!findItem(utf16ToUtf8(path), item, error)) return fail(error);
  // Linux links carry no permissions of their own.
  if (item.isLink) return fail(kErrorNotSupported);
  mode_t mode = item.own.stx_mode & 07777;
  // Setting and clearing are not symmetrical: 0664 becomes 0444 when made read-only, and 0644 when
  // that is cleared, because only the owner regains write permission.
  mode = (attributes & kFileAttributeReadOnly) ? (mode & ~mode_t(0222)) : (mode | S_IWUSR);
  if (chmod(item.path.c_str(), mode) != 0) return fail(windowsErrorFromErrno(errno));
  return true;
}

bool CreateDirectoryW(const WChar* path) {
  const std::string native = utf16ToUtf8(path);
  if (native.empty()) return fail(kErrorPathNotFound);
  if (mkdir(native.c_str(), 0777) != 0) {
    // mkdir answers ENOENT when a parent folder is missing, which callers expect as path-not-found
    // rather than file-not-found.
    return fail(errno == ENOENT ? kErrorPathNotFound : windowsErrorFromErrno(errno));
  }
  return true;
}

bool RemoveDirectoryW(const WChar* path) {
  Item item;
  uint32_t error;
  if (!findItem(utf16ToUtf8(path), item, error)) return fail(error);
  if (item.isLink) {
    // rmdir does not work on a link, so a link to a folder is unlinked instead. Dangling links and
    // links to files are refused as not being folders.
    if (!item.hasTarget || !isDirectory(item.target)) return fail(kErrorDirectory);
    if (unlink(item.path.c_str()) != 0) return fail(windowsErrorFromErrno(errno));
    return true;
  }
  if (!isDirectory(item.own)) return fail(kErrorDirectory);
  if (rmdir(item.path.c_str()) != 0) {
    // POSIX lets rmdir report a folder with contents as either EEXIST or ENOTEMPTY; both must end
    // up as the same Windows error.
    return fail(errno == EEXIST ? kErrorDirNotEmpty : windowsErrorFromErrno(errno));
  }
  return true;
}

bool DeleteFileW(const WChar* path) {
  Item item;
  uint32_t error;
  if (!findItem(utf16ToUtf8(path), item, error)) return fail(error);
  // unlink asks for write permission on the folder, not on the file, so the read-only rule has to
  // be enforced here. Links skip the test and are removed whatever they point at.
  if (!item.isLink && (isDirectory(item.own) || (item.own.stx_mode & S_IWUSR) == 0)) {
    return fail(kErrorAccessDenied);
  }
  if (unlink(item.path.c_str()) != 0) return fail(windowsErrorFromErrno(errno));
  return true;
}

bool CopyFileW(const WChar* source, const WChar* destination, bool failIfExists) {
  const std::string from = utf16ToUtf8(source);
  const std::string to = utf16ToUtf8(destination);
  if (from.empty() || to.empty()) return fail(kErrorPathNotFound);

  const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return fail(errorForPath(errno, from));
  struct stat sourceStatus;
  if (fstat(in, &sourceStatus) != 0 || S_ISDIR(sourceStatus.st_mode)) {
    close(in);
    return fail(kErrorAccessDenied);
  }

  Item existing;
  uint32_t error;
  if (findItem(to, existing, error)) {
    const uint32_t attributes = attributesOf(existing);
    if (failIfExists)
      error = kErrorFileExists;
    else if (attributes & (kFileAttributeDirectory | kFileAttributeReadOnly))
      error = kErrorAccessDenied;
    else
      error = kErrorSuccess;
  } else if (error == kErrorFileNotFound) {
    error = kErrorSuccess;
  }
  if (error != kErrorSuccess) {
    close(in);
    return fail(error);
  }

  // Without failIfExists the copy is written beside the destination and
  // renamed over it, so the old destination survives any failure.
  std::string written = to;
  int out;
  if (failIfExists) {
    out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  } else {
    written = folderOf(to) + ".vexlink-copy-XXXXXX";
    out = mkostemp(written.data(), O_CLOEXEC);
  }
  if (out < 0) {
    const int err = errno;
    close(in);
    return fail(err == EEXIST ? kErrorFileExists : errorForPath(err, to));
  }
  int err = copyContents(in, out, sourceStatus);
  close(in);
  if (close(out) != 0 && err == 0) err = errno;
  if (err == 0 && !failIfExists && rename(written.c_str(), to.c_str()) != 0) err = errno;
  if (err != 0) {
    unlink(written.c_str());
    return fail(windowsErrorFromErrno(err));
  }
  return true;
}

FindHandle FindFirstFileW(const WChar* pattern, FindDataW* data) {
  if (!data) {
    fail(kErrorInvalidParameter);
    return nullptr;
  }
  const std::string native = utf16ToUtf8(pattern);
  const size_t slash = native.rfind('/');
  auto context = std::make_unique<FindContext>();
  context->prefix = slash == std::string::npos ? "" : native.substr(0, slash + 1);
  context->leafPattern = native.substr(context->prefix.size());
  if (context->leafPattern.empty()) {
    fail(native.empty() ? kErrorPathNotFound : kErrorFileNotFound);
    return nullptr;
  }

  if (!hasWildcards(context->leafPattern)) {
    Item item;
    uint32_t error;
    if (!findItem(native, item, error)) {
      fail(error);
      return nullptr;
    }
    fillFindData(item, context->leafPattern, *data);
    // The folder stays null here, which makes the next FindNextFileW report that there are no more
    // files.
    return context.release();
  }

  const std::string folder = context->prefix.empty() ? "." : context->prefix;
  context->folder = opendir(folder.c_str());
  if (!context->folder) {
    const int err = errno;
    fail(err == ENOENT || err == ENOTDIR ? kErrorPathNotFound : windowsErrorFromErrno(err));
    return nullptr;
  }
  // Ownership leaves the smart pointer before the first read, so a failed read must go through
  // FindClose, which closes the folder and frees the context.
  FindHandle handle = context.release();
  if (!FindNextFileW(handle, data)) {
    FindClose(handle);
    // Set after the search has ended, so that a first search without a match reports
    // file-not-found instead of the no-more-files left by FindNextFileW.
    fail(kErrorFileNotFound);
    return nullptr;
  }
  return handle;
}

bool FindNextFileW(FindHandle handle, FindDataW* data) {
  if (!handle || !data) return fail(kErrorInvalidHandle);
  if (!handle->folder) return fail(kErrorNoMoreFiles);
  for (;;) {
    // readdir answers null both at the end and on an error; only an errno cleared beforehand tells
    // the two apart.
    errno = 0;
    const dirent* entry = readdir(handle->folder);
    if (!entry) return fail(errno ? windowsErrorFromErrno(errno) : kErrorNoMoreFiles);
    const std::string name = entry->d_name;
    if (!matchesPattern(handle->leafPattern, name)) continue;
    Item item;
    uint32_t error;
    // An item removed since the folder was read is passed over.
    if (!findItem(handle->prefix + name, item, error)) continue;
    fillFindData(item, name, *data);
    return true;
  }
}

bool FindClose(FindHandle handle) {
  if (!handle) return fail(kErrorInvalidHandle);
  if (handle->folder) closedir(handle->folder);
  delete handle;
  return true;
}

}  // namespace platform
