// Stand-in for the Windows registry: two roots of keys holding typed values,
// loaded from a registry-export text file named by VEXLINK_REGISTRY (read
// when first needed; no file means an empty registry), plus setters for tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::registry {

enum class Root { CurrentUser, LocalMachine };

// Value types, numbered as Windows numbers them.
constexpr uint32_t kTypeNone = 0;
constexpr uint32_t kTypeString = 1;        // REG_SZ
constexpr uint32_t kTypeExpandString = 2;  // REG_EXPAND_SZ
constexpr uint32_t kTypeBinary = 3;        // REG_BINARY
constexpr uint32_t kTypeDword = 4;         // REG_DWORD, little-endian
constexpr uint32_t kTypeMultiString = 7;   // REG_MULTI_SZ
constexpr uint32_t kTypeQword = 11;        // REG_QWORD

// A value as the narrow registry functions return it: string types hold
// UTF-8 text with its terminating NUL, numbers their little-endian bytes.
struct Value {
  uint32_t type = kTypeNone;
  std::string data;
};

// Key paths are relative to the root, components joined by backslashes;
// key and value names are compared ignoring ASCII letter case. The empty
// key path is the root itself, and the empty value name the key's unnamed
// value ("@" in the file).
bool keyExists(Root root, const std::string& keyPath);
std::optional<Value> query(Root root, const std::string& keyPath, const std::string& valueName);

// Setters create the key and its parents.
void setValue(Root root, const std::string& keyPath, const std::string& valueName, Value value);
void setString(Root root, const std::string& keyPath, const std::string& valueName, const std::string& text);
void setDword(Root root, const std::string& keyPath, const std::string& valueName, uint32_t number);
void removeKey(Root root, const std::string& keyPath);

// Forgets everything and reads the file named by VEXLINK_REGISTRY now.
void reload();
// Forgets everything; the file is not read again until reload().
void clear();
// Replaces the contents with those of a registry-export text (the format
// "Windows Registry Editor Version 5.00" or "REGEDIT4", UTF-8 or UTF-16LE
// with its byte-order mark); `source` names it in the load problems.
void loadText(const std::string& text, const std::string& source);

// Lines of the last load that were skipped, as "source:line: reason".
std::vector<std::string> loadProblems();

}  // namespace platform::registry
