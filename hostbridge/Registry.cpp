// The registry reader over the platform's registry stand-in: split the path,
// open the key under each root in turn, check and copy the value.
#include "hostbridge/Registry.h"

#include <cstring>
#include <optional>

#include "platform/Registry.h"

namespace {

using platform::registry::Root;

constexpr const char* kDefaultValueName = "(Default)";
constexpr size_t kDwordBytes = 4;

struct RegistryPath {
  std::string keyPath;
  std::string valueName;  // empty: the unnamed value
};

RegistryPath splitPath(const std::string& path) {
  const size_t slash = path.rfind('\\');
  if (slash == std::string::npos) return {path, ""};
  // Only the last backslash splits: "A\B\C" gives key "A\B" and value "C".
  RegistryPath split{path.substr(0, slash), path.substr(slash + 1)};
  // Reached only when there was a backslash, so a path that is just "(Default)" remains a key
  // path.
  if (split.valueName == kDefaultValueName) split.valueName.clear();
  return split;
}

std::optional<platform::registry::Value> readValue(Root root, const RegistryPath& path) {
  // A missing key counts as no value under this root, and the search goes on to the next one.
  if (!platform::registry::keyExists(root, path.keyPath)) return std::nullopt;
  return platform::registry::query(root, path.keyPath, path.valueName);
}

template <typename Accept>
bool readFromEitherRoot(const std::string& path, Accept accept) {
  const RegistryPath split = splitPath(path);
  for (Root root : {Root::CurrentUser, Root::LocalMachine}) {
    const auto value = readValue(root, split);
    // A value that accept rejects does not end the search: a wrong type under the current user
    // still lets the local machine answer.
    if (value && accept(*value)) return true;
  }
  return false;
}

}  // namespace

bool readRegistryString(const std::string& path, std::string& out) {
  return readFromEitherRoot(path, [&](const platform::registry::Value& value) {
    if (value.type != platform::registry::kTypeString) return false;
    // The length is bounded by the data size because stored text need not end in a NUL.
    out.assign(value.data.c_str(), strnlen(value.data.data(), value.data.size()));
    return true;
  });
}

bool readRegistryDword(const std::string& path, uint32_t* out) {
  if (!out) return false;
  return readFromEitherRoot(path, [&](const platform::registry::Value& value) {
    if (value.data.size() > kDwordBytes) return false;
    // Zeroed so that short values fill up from the low end: the bytes 34 12 (hex) read as 0x1234.
    unsigned char bytes[kDwordBytes] = {};
    std::memcpy(bytes, value.data.data(), value.data.size());
    *out = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    return true;
  });
}
