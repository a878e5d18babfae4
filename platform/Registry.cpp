// The registry stand-in's store: per root, keys by folded path, each with
// its values by folded name. Loaded lazily from the file that
// VEXLINK_REGISTRY names; guarded by one mutex.
#include "platform/Registry.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/NoCase.h"
#include "platform/RegistryText.h"

namespace platform::registry {

namespace {

constexpr const char* kFileVariable = "VEXLINK_REGISTRY";

// The map key beside it is folded, so `name` keeps the spelling given last: setting "Path" and
// then "PATH" leaves one entry, named "PATH".
struct NamedValue {
  std::string name;  // as written
  Value value;
};

struct Key {
  std::map<std::string, NamedValue> values;  // by folded name
};

using KeyMap = std::map<std::string, Key>;  // by folded path

// Answers 0 or the errno value of the failure.
int readWholeFile(const char* path, std::string& bytes) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      // A signal that interrupts read before any data arrives is no failure, so the same read is
      // tried again.
      if (errno == EINTR) continue;
      // Saved first, because close may overwrite errno.
      const int err = errno;
      close(fd);
      return err;
    }
    bytes.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return 0;
}

// Being the parser's sink as well as the store, it sends file contents and programmatic changes
// through the same methods and path rules. None of these methods locks: the free functions below
// take `mutex` first, and since std::mutex is not recursive, locking again in a callback from the
// parser would deadlock.
class Store : public ExportTextSink {
 public:
  std::mutex mutex;
  // Means that loading is settled, not that a file was found. It is also set when the variable is
  // unset, the file is missing or the contents came from clear() or loadText(), so later calls do
  // not try the file again.
  bool loaded = false;
  std::vector<std::string> problems;
  // Prefix of the problem lines, so it has to be set before parsing starts.
  std::string source;

  KeyMap& keys(Root root) { return root == Root::CurrentUser ? currentUser_ : localMachine_; }

  // Leaves `loaded` and `source` alone; each caller sets `loaded` itself.
  void reset() {
    currentUser_.clear();
    localMachine_.clear();
    problems.clear();
  }

  // Creates a key and every parent of it (the root itself is implicit).
  Key* create(Root root, const std::string& keyPath) {
    if (!isValidKeyPath(keyPath)) return nullptr;
    const std::string folded = asciiLowerCopy(keyPath);
    KeyMap& map = keys(root);
    // For "Software\Foo\Bar" the loop adds "software" and "software\foo", and the line after it
    // adds the full path. operator[] leaves a key that already exists, and its values, untouched.
    for (size_t slash = folded.find('\\'); slash != std::string::npos; slash = folded.find('\\', slash + 1)) {
      map[folded.substr(0, slash)];
    }
    return &map[folded];
  }

  const Key* find(Root root, const std::string& keyPath) {
    // Lets the root be found even when nothing was ever stored in it; a map entry with the empty
    // path exists only after something was created there.
    static const Key rootKeyWithoutValues;
    if (!isValidKeyPath(keyPath)) return nullptr;
    KeyMap& map = keys(root);
    const auto it = map.find(asciiLowerCopy(keyPath));
    if (it != map.end()) return &it->second;
    return keyPath.empty() ? &rootKeyWithoutValues : nullptr;
  }

  void createKey(Root root, const std::string& keyPath) override { create(root, keyPath); }

  void deleteKey(Root root, const std::string& keyPath) override {
    if (!isValidKeyPath(keyPath)) return;
    const std::string folded = asciiLowerCopy(keyPath);
    KeyMap& map = keys(root);
    // The empty path stands for the whole root, so all its keys go at once, the root's own values
    // included.
    if (folded.empty()) {
      map.clear();
      return;
    }
    map.erase(folded);
    // The backslash in the prefix keeps siblings: deleting "a\b" takes "a\b\c" but not "a\bc". In
    // the sorted map, keys that share the prefix are adjacent, so the loop can stop at the first
    // one without it.
    const std::string prefix = folded + '\\';
    for (auto it = map.lower_bound(prefix); it != map.end() && it->first.compare(0, prefix.size(), prefix) == 0;) {
      it = map.erase(it);
    }
  }

  void setValue(Root root, const std::string& keyPath, const std::string& name, Value value) override {
    // A malformed path gives a null key, and the value is then dropped without a report.
    if (Key* key = create(root, keyPath)) key->values[asciiLowerCopy(name)] = NamedValue{name, std::move(value)};
  }

  void deleteValue(Root root, const std::string& keyPath, const std::string& name) override {
    if (!isValidKeyPath(keyPath)) return;
    const auto it = keys(root).find(asciiLowerCopy(keyPath));
    // Uses find rather than create, so deleting a value never brings its key into being.
    if (it != keys(root).end()) it->second.values.erase(asciiLowerCopy(name));
  }

  void problem(size_t line, const std::string& reason) override {
    problems.push_back(source + ":" + std::to_string(line) + ": " + reason);
  }

  void loadFile() {
    reset();
    loaded = true;
    const char* path = std::getenv(kFileVariable);
    if (!path || !*path) return;
    source = path;
    std::string bytes;
    const int err = readWholeFile(path, bytes);
    // A missing file counts as an empty registry and leaves no problem line, unlike any other read
    // error.
    if (err == ENOENT) return;
    if (err != 0) {
      problems.push_back(source + ": cannot be read: " + std::strerror(err));
      return;
    }
    parseExportText(bytes, *this);
  }

  void ensureLoaded() {
    if (!loaded) loadFile();
  }

 private:
  KeyMap currentUser_;
  KeyMap localMachine_;
};

Store& store() {
  static Store instance;
  return instance;
}

}  // namespace

bool keyExists(Root root, const std::string& keyPath) {
  Store& s = store();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.ensureLoaded();
  return s.find(root, keyPath) != nullptr;
}

std::optional<Value> query(Root root, const std::string& keyPath, const std::string& valueName) {
  Store& s = store();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.ensureLoaded();
  const Key* key = s.find(root, keyPath);
  if (!key) return std::nullopt;
  const auto it = key->values.find(asciiLowerCopy(valueName));
  if (it == key->values.end()) return std::nullopt;
  // The value is copied while the lock is held, so the caller's result does not change when
  // another thread writes.
  return it->second.value;
}

void setValue(Root root, const std::string& keyPath, const std::string& valueName, Value value) {
  Store& s = store();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.ensureLoaded();
  s.setValue(root, keyPath, valueName, std::move(value));
}

void setString(Root root, const std::string& keyPath, const std::string& valueName, const std::string& text) {
  // The stored size counts the NUL: "ab" becomes three bytes.
  setValue(root, keyPath, valueName, Value{kTypeString, text + '\0'});
}

void setDword(Root root, const std::string& keyPath, const std::string& valueName, uint32_t number) {
  Value value{kTypeDword, {}};
  // Shifting gives little-endian order on any host: 0x12345678 is stored as 78 56 34 12.
  for (int i = 0; i < 4; ++i) value.data += static_cast<char>((number >> (8 * i)) & 0xFF);
  setValue(root, keyPath, valueName, std::move(value));
}

void removeKey(Root root, const std::string& keyPath) {
  Store& s = store();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.ensureLoaded();
  s.deleteKey(root, keyPath);
}

void reload() {
  Store& s = store();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.loadFile();
}

void clear() {
  Store& s = store();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.reset();
  // Keeps ensureLoaded() from bringing the file's contents back on the next query.
  s.loaded = true;
}

void loadText(const std::string& text, const std::string& source) {
  Store& s = store();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.reset();
  s.loaded = true;
  s.source = source;
  parseExportText(text, s);
}

std::vector<std::string> loadProblems() {
  Store& s = store();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Does not trigger a load: before the first access the list is empty.
  return s.problems;
}

}  // namespace platform::registry
