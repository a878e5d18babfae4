// Stand-ins for the Windows wide-character file functions, on POSIX calls
// with UTF-8 paths converted from UTF-16. Failures set the thread's last
// error to the Windows error number that callers test.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Utf.h"

namespace platform {

// Attribute bits, as Windows reports them.
constexpr uint32_t kFileAttributeReadOnly = 0x1;
constexpr uint32_t kFileAttributeDirectory = 0x10;
constexpr uint32_t kFileAttributeNormal = 0x80;
constexpr uint32_t kFileAttributeReparsePoint = 0x400;  // a symbolic link
constexpr uint32_t kInvalidFileAttributes = 0xFFFFFFFF;

// Windows error numbers that the stand-ins report.
constexpr uint32_t kErrorSuccess = 0;
constexpr uint32_t kErrorFileNotFound = 2;
constexpr uint32_t kErrorPathNotFound = 3;
constexpr uint32_t kErrorTooManyOpenFiles = 4;
constexpr uint32_t kErrorAccessDenied = 5;
constexpr uint32_t kErrorInvalidHandle = 6;
constexpr uint32_t kErrorNotEnoughMemory = 8;
constexpr uint32_t kErrorNotSameDevice = 17;
constexpr uint32_t kErrorNoMoreFiles = 18;
constexpr uint32_t kErrorWriteProtect = 19;
constexpr uint32_t kErrorGenFailure = 31;
constexpr uint32_t kErrorSharingViolation = 32;
constexpr uint32_t kErrorNotSupported = 50;
constexpr uint32_t kErrorFileExists = 80;
constexpr uint32_t kErrorInvalidParameter = 87;
constexpr uint32_t kErrorDiskFull = 112;
constexpr uint32_t kErrorInvalidName = 123;
constexpr uint32_t kErrorDirNotEmpty = 145;
constexpr uint32_t kErrorAlreadyExists = 183;
constexpr uint32_t kErrorFilenameTooLong = 206;
constexpr uint32_t kErrorDirectory = 267;
constexpr uint32_t kErrorIoDevice = 1117;
constexpr uint32_t kErrorCantResolveFilename = 1921;

// The calling thread's last error.
uint32_t GetLastError();
void SetLastError(uint32_t error);

// Maps an errno value to the Windows error number. ENOENT maps to
// file-not-found; use the path-aware form where the path is known.
uint32_t windowsErrorFromErrno(int err);

// One found item. Times are FILETIME values: 100 ns units since 1601-01-01.
struct FindDataW {
  uint32_t attributes = 0;
  uint64_t creationTime = 0;
  uint64_t lastAccessTime = 0;
  uint64_t lastWriteTime = 0;
  uint64_t size = 0;
  std::u16string fileName;  // leaf name only
};

struct FindContext;
using FindHandle = FindContext*;  // null: invalid handle

// A symbolic link is reported as the link itself (reparse point), with the
// directory bit when it points at a folder, never as the folder it points
// at, so that nothing recurses through it; a trailing delimiter does not
// turn a link into its target. Its times and size are those of the target.
uint32_t GetFileAttributesW(const WChar* path);

// Only the read-only bit has an effect: set, it removes every write
// permission; clear, it gives the owner write permission.
bool SetFileAttributesW(const WChar* path, uint32_t attributes);

bool CreateDirectoryW(const WChar* path);
// Removes an empty folder, or a symbolic link to a folder (not its target).
bool RemoveDirectoryW(const WChar* path);
// Removes a file or a symbolic link. A read-only file or a folder is
// refused with access-denied, as on Windows.
bool DeleteFileW(const WChar* path);
// Copies contents, permissions and times. Without failIfExists an existing
// destination is replaced at once (written beside it, then renamed over
// it), so a failed copy leaves the old destination intact. A read-only
// destination is refused with access-denied.
bool CopyFileW(const WChar* source, const WChar* destination, bool failIfExists);

// The leaf of the pattern may hold the wildcards '*' and '?' (matched with
// the exact letter case); the folder part is taken as it stands. Without
// wildcards the one item named is found. Folders list "." and "..".
FindHandle FindFirstFileW(const WChar* pattern, FindDataW* data);
bool FindNextFileW(FindHandle handle, FindDataW* data);
bool FindClose(FindHandle handle);

// Converts seconds and nanoseconds since 1970 into a FILETIME value.
uint64_t fileTimeFromUnix(int64_t seconds, long nanoseconds);

}  // namespace platform
