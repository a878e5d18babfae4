// A fresh temporary folder per test, removed with everything in it, and
// helpers to make files, folders and UTF-16 paths inside it.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Utf.h"

namespace testing_support {

// A NUL-terminated UTF-16 text made from UTF-8, for the wide interfaces.
class Wide {
 public:
  explicit Wide(const std::string& utf8) {
    for (char16_t unit : platform::utf8ToUtf16(utf8)) units_.push_back(unit);
    units_.push_back(0);
  }
  const unsigned short* c_str() const { return units_.data(); }

 private:
  std::vector<unsigned short> units_;
};

class TempTree {
 public:
  TempTree() {
    char pattern[] = "/tmp/vexlink-test-XXXXXX";
    root_ = mkdtemp(pattern);
  }
  ~TempTree() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  // The absolute path of a relative one ("" is the root, without a slash).
  std::string path(const std::string& relative = "") const { return relative.empty() ? root_ : root_ + "/" + relative; }

  void writeFile(const std::string& relative, const std::string& contents) const {
    std::ofstream(path(relative), std::ios::binary) << contents;
  }
  void makeFolder(const std::string& relative) const { std::filesystem::create_directories(path(relative)); }
  void makeLink(const std::string& target, const std::string& relative) const {
    std::filesystem::create_symlink(target, path(relative));
  }
  void makeReadOnly(const std::string& relative) const { chmod(path(relative).c_str(), 0444); }

  bool exists(const std::string& relative) const {
    struct stat status;
    return lstat(path(relative).c_str(), &status) == 0;
  }
  bool isFolder(const std::string& relative) const {
    struct stat status;
    return lstat(path(relative).c_str(), &status) == 0 && S_ISDIR(status.st_mode);
  }
  std::string read(const std::string& relative) const {
    std::ifstream in(path(relative), std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
  }
  // Names in a folder, sorted.
  std::vector<std::string> names(const std::string& relative = "") const {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(path(relative))) {
      found.push_back(entry.path().filename().string());
    }
    std::sort(found.begin(), found.end());
    return found;
  }

 private:
  std::string root_;
};

// Sets or unsets variables for one test and puts the old values back.
class Environment {
 public:
  ~Environment() {
    for (const auto& [name, value] : saved_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }
  void set(const std::string& name, const char* value) {
    if (!saved_.count(name)) {
      const char* old = std::getenv(name.c_str());
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value)
      setenv(name.c_str(), value, 1);
    else
      unsetenv(name.c_str());
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace testing_support
