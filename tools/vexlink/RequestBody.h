// The request body of every transaction of a run: from -d, in memory; from
// -T, a file that the component streams itself for PUT and POST, or that
// vexlink reads into memory for the WebDAV methods (their entry point takes
// memory only) and for standard input.
#pragma once

#include <cstdint>
#include <string>

#include "tools/vexlink/Options.h"

namespace vexlink_cli {

struct RequestBody {
  enum class Kind { None, Memory, File };
  Kind kind = Kind::None;
  std::string bytes;       // Kind::Memory
  std::string filePath;    // Kind::File, absolute
  std::uint64_t size = 0;  // for the progress bar; 0 when not known
};

// False with *error when a file named by -d or -T cannot be used.
bool loadRequestBody(const Options& options, RequestBody* body, std::string* error);

}  // namespace vexlink_cli
