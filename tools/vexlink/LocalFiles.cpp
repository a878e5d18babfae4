// Local files named on the command line: absolute paths, folder checks and
// whole-file reads.
#include "tools/vexlink/LocalFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace vexlink_cli {

namespace {

constexpr std::size_t kReadChunkBytes = 1 << 16;

// Doubles the buffer (256, 512, ...) while getcwd reports ERANGE. Any other failure yields ".", so
// absolutePath then returns a path that is still relative.
std::string currentFolder() {
  std::vector<char> buffer(256);
  for (;;) {
    if (getcwd(buffer.data(), buffer.size()) != nullptr) return buffer.data();
    if (errno != ERANGE) return ".";
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

// Only prefixes the folder: "../a" keeps its dots, and an empty path stays empty.
std::string absolutePath(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  return currentFolder() + "/" + path;
}

// stat follows symbolic links, so a link to a folder counts as one. False also covers a path that
// does not exist.
bool isDirectory(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool fileSize(const std::string& path, std::uint64_t* size) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  *size = static_cast<std::uint64_t>(st.st_size);
  return true;
}

bool readWholeFile(const std::string& path, std::string* bytes, std::string* error) {
  const bool fromStdin = path == "-";
  // Tested first because opening a folder for reading can succeed and fail only at the first read.
  if (!fromStdin && isDirectory(path)) {
    *error = "cannot read '" + path + "': it is a folder";
    return false;
  }
  std::FILE* in = fromStdin ? stdin : std::fopen(path.c_str(), "rb");
  if (in == nullptr) {
    *error = "cannot read '" + path + "': " + std::strerror(errno);
    return false;
  }
  // A failed open leaves *bytes as it was; a read error further down can leave part of the file in
  // it.
  bytes->clear();
  std::vector<char> chunk(kReadChunkBytes);
  std::size_t n;
  while ((n = std::fread(chunk.data(), 1, chunk.size(), in)) > 0) bytes->append(chunk.data(), n);
  const bool failed = std::ferror(in) != 0;
  // Saved before fclose, which may overwrite errno.
  const int readErrno = errno;
  if (!fromStdin) std::fclose(in);
  if (failed) {
    *error = "cannot read '" + path + "': " + std::strerror(readErrno);
    return false;
  }
  return true;
}

bool writeAll(std::FILE* out, const char* bytes, std::size_t length) {
  // The stream may buffer, so a full disk can still show up only when the caller flushes or closes
  // it.
  return length == 0 || std::fwrite(bytes, 1, length, out) == length;
}

}  // namespace vexlink_cli
