// The -o target of one transaction: written in place, through a device or a
// link, or through a temporary file that is renamed over it at the end.
#include "tools/vexlink/OutputTarget.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vexlink_cli {

namespace {

// Whether the path names a regular file (not through a link) or nothing;
// `exists` tells which.
bool regularOrAbsent(const std::string& path, bool* exists) {
  struct stat st {};
  *exists = lstat(path.c_str(), &st) == 0;
  if (!*exists) return errno == ENOENT;
  return S_ISREG(st.st_mode);
}

// Beside the target, so that the rename stays on one file system, and named
// for this process, so that two runs do not share it.
std::string temporaryBeside(const std::string& path) {
  return path + ".vexlink-" + std::to_string(static_cast<long>(getpid())) + ".part";
}

}  // namespace

OutputTarget::OutputTarget(std::string path) : path_(std::move(path)) {
  replaceable_ = regularOrAbsent(path_, &existed_);
  if (replaceable_) temporary_ = temporaryBeside(path_);
}

OutputTarget::~OutputTarget() {
  if (!temporary_.empty()) unlink(temporary_.c_str());
}

bool OutputTarget::settle(bool keep, std::string* error) {
  if (temporary_.empty()) return true;
  const std::string temporary = std::move(temporary_);
  temporary_.clear();
  if (!keep) {
    unlink(temporary.c_str());
    return true;
  }
  struct stat st {};
  // The transaction may have created nothing (it failed before its body).
  if (lstat(temporary.c_str(), &st) != 0) return true;
  if (std::rename(temporary.c_str(), path_.c_str()) != 0) {
    *error = "cannot write '" + path_ + "': " + std::strerror(errno);
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace vexlink_cli
