// Local files named on the command line: absolute paths for the component
// (it may run with another idea of the current folder), folder checks, and
// whole-file reads for bodies sent from memory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace vexlink_cli {

// The path made absolute against the current folder.
std::string absolutePath(const std::string& path);

bool isDirectory(const std::string& path);

// The size of a regular file; false when it cannot be had.
bool fileSize(const std::string& path, std::uint64_t* size);

// All bytes of the file ("-" is standard input); false with *error saying why.
bool readWholeFile(const std::string& path, std::string* bytes, std::string* error);

// Writes all bytes; false on a write error.
bool writeAll(std::FILE* out, const char* bytes, std::size_t length);

}  // namespace vexlink_cli
