// The loopback test peers for GoogleTest tests: reads the state files that tests/peers/peers.py
// writes for each running server (ports, paths, credentials, origin names) and starts the
// byte-script fault server. Anything missing throws std::runtime_error saying what and why.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace peers {

namespace detail {

inline std::string getenvOr(const char* name, const std::string& fallback = "") {
  const char* v = std::getenv(name);
  return v && *v ? std::string(v) : fallback;
}

inline void fail(const std::string& why) { throw std::runtime_error("test peers: " + why); }

inline bool processRuns(const std::string& pid) {
  std::ifstream stat("/proc/" + pid + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

}  // namespace detail

// The folder of the state files: $VEXLINK_PEERS, else $VEXLINK_BUILD/peers (set by vx_test).
inline std::string stateDir() {
  std::string dir = detail::getenvOr("VEXLINK_PEERS");
  if (!dir.empty()) return dir;
  std::string build = detail::getenvOr("VEXLINK_BUILD");
  if (build.empty()) detail::fail("VEXLINK_BUILD is not set: run this test through ctest (vx_test sets it)");
  return build + "/peers";
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) detail::fail("cannot read " + path);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// One running server as its state file describes it. Keys: port.NAME, path.NAME, user.KIND,
// password.KIND, realm.KIND, url.NAME, ... (see the file itself: DIR/NAME.state).
class Peer {
 public:
  Peer(std::string name, std::string file, std::map<std::string, std::string> values)
      : name_(std::move(name)), file_(std::move(file)), values_(std::move(values)) {}

  const std::string& name() const { return name_; }
  const std::map<std::string, std::string>& values() const { return values_; }
  bool has(const std::string& key) const { return values_.count(key) != 0; }

  const std::string& value(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) detail::fail("peer '" + name_ + "' has no entry '" + key + "' in " + file_);
    return it->second;
  }
  int port(const std::string& name) const { return std::stoi(value("port." + name)); }
  std::string path(const std::string& name) const { return value("path." + name); }

  // "http://127.0.0.1:PORT/target"; ports named tls or tls-* are https.
  std::string url(const std::string& portName, const std::string& target = "/",
                  const std::string& host = "127.0.0.1") const {
    bool tls = portName == "tls" || portName.rfind("tls-", 0) == 0;
    return std::string(tls ? "https://" : "http://") + host + ":" + std::to_string(port(portName)) + target;
  }

 private:
  std::string name_, file_;
  std::map<std::string, std::string> values_;
};

inline Peer loadState(const std::string& name, const std::string& file, const std::string& hint) {
  std::ifstream in(file);
  if (!in) detail::fail("'" + name + "' is not running: there is no " + file + ". " + hint);
  std::map<std::string, std::string> values;
  for (std::string line; std::getline(in, line);) {
    size_t eq = line.find('=');
    if (eq != std::string::npos && line[0] != '#') values[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return Peer(name, file, std::move(values));
}

// A running peer: nginx, apache, squid, tinyproxy, lighttpd or ntlm. The test must name its
// fixture (FIXTURES peer_NAME in its vx_test call) so that CTest starts the peer first.
inline Peer get(const std::string& name) {
  Peer p = loadState(name, stateDir() + "/" + name + ".state",
                     "Add 'FIXTURES peer_" + name + "' to this test's vx_test() call so that CTest starts it.");
  std::stringstream pids(p.value("pids"));
  for (std::string pid; std::getline(pids, pid, ',');)
    if (!detail::processRuns(pid))
      detail::fail("peer '" + name + "' (pid " + pid + ") has stopped; its logs are in " + p.value("dir"));
  return p;
}

// The certificate set (made when nginx, apache or squid starts): path.ca, path.cert.NAME,
// path.key.NAME, hash.NAME for NAME in good, wrong, expired, wildcard, ip, cn-in-o, origin, self.
inline Peer pki() {
  return loadState("pki", stateDir() + "/pki.state",
                   "The certificates are made when peer_nginx, peer_apache or peer_squid starts.");
}
inline std::string caFile() { return pki().path("ca"); }
inline std::string certFile(const std::string& name) { return pki().path("cert." + name); }

// A loopback port that nothing listens on (bound for a moment, then let go): a connection
// to it is refused.
inline int unusedLoopbackPort() {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
    if (s >= 0) ::close(s);
    detail::fail("cannot find an unused loopback port");
  }
  ::close(s);
  return ntohs(a.sin_port);
}

// A name no other test (nor another run) uses at the same time, for files and DAV paths.
inline std::string uniqueName(const std::string& prefix) {
  static std::atomic<unsigned> counter{0};
  auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  return prefix + "-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + "-" +
         std::to_string(static_cast<unsigned long long>(now) % 1000000007ULL);
}

namespace detail {
inline std::string underRoot(const Peer& peer, const std::string& rel) {
  std::string clean = rel;
  while (!clean.empty() && clean[0] == '/') clean.erase(0, 1);
  if (clean.empty() || clean.find("..") != std::string::npos) fail("bad document path '" + rel + "'");
  std::filesystem::path file = std::filesystem::path(peer.path("docroot")) / clean;
  std::filesystem::create_directories(file.parent_path());
  return file.string();
}
}  // namespace detail

// Puts bytes at RELPATH under the peer's document root (made whole, then renamed into place)
// and returns the URL path that serves them ("/RELPATH").
inline std::string putFile(const Peer& peer, const std::string& rel, const std::string& bytes) {
  std::string file = detail::underRoot(peer, rel), part = file + ".part";
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) detail::fail("cannot write " + part);
  }
  std::filesystem::rename(part, file);
  return "/" + file.substr(peer.path("docroot").size() + 1);
}

// A file of SIZE zero bytes that takes no disk space (lengths past 4 GiB cost nothing).
inline std::string putSparseFile(const Peer& peer, const std::string& rel, std::uint64_t size) {
  std::string file = detail::underRoot(peer, rel);
  std::ofstream(file, std::ios::binary | std::ios::trunc).close();
  std::filesystem::resize_file(file, size);
  return "/" + file.substr(peer.path("docroot").size() + 1);
}

// The lines of a log holding needle, waiting up to timeoutMs for at least minCount of them
// (servers write a request's log line just after they answer it).
inline std::vector<std::string> logLines(const std::string& path, const std::string& needle, size_t minCount = 1,
                                         int timeoutMs = 3000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    std::vector<std::string> found;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
      if (line.find(needle) != std::string::npos) found.push_back(line);
    if (found.size() >= minCount || std::chrono::steady_clock::now() > end) return found;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// ---------------------------------------------------------------- the fault server

// Bytes as a JSON string whose characters U+0000..U+00FF stand for the bytes one to one.
inline std::string jsonBytes(const std::string& bytes) {
  static const char* hex = "0123456789abcdef";
  std::string out = "\"";
  for (unsigned char c : bytes) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      out += "\\u00";
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out + "\"";
}

// The steps the fault server runs on each connection (faultserver.py lists them all).
// Steps go to the current connection; nextConnection() starts the script of the next one.
class FaultScript {
 public:
  FaultScript& readHead() { return step("{\"read\":\"head\"}"); }
  FaultScript& readBody() { return step("{\"read\":\"body\"}"); }
  FaultScript& readRequest() { return step("{\"read\":\"request\"}"); }
  FaultScript& readBytes(std::uint64_t n) { return step("{\"read\":" + std::to_string(n) + "}"); }
  FaultScript& readEof() { return step("{\"read\":\"eof\"}"); }
  FaultScript& send(const std::string& bytes) { return step("{\"send\":" + jsonBytes(bytes) + "}"); }
  FaultScript& sendRepeated(const std::string& bytes, std::uint64_t times) {
    return step("{\"send\":" + jsonBytes(bytes) + ",\"times\":" + std::to_string(times) + "}");
  }
  FaultScript& sendSplitAt(const std::string& bytes, size_t at, int gapMs = 5) {
    return step("{\"send\":" + jsonBytes(bytes) + ",\"split_at\":" + std::to_string(at) + gap(gapMs) + "}");
  }
  // Connection n gets the bytes in two pieces cut at position n: n = 0..size covers every cut.
  FaultScript& sendSplitAtConnection(const std::string& bytes, int gapMs = 5) {
    return step("{\"send\":" + jsonBytes(bytes) + ",\"split_at\":\"connection\"" + gap(gapMs) + "}");
  }
  FaultScript& sendPieces(const std::string& bytes, size_t pieceSize, int gapMs = 5) {
    return step("{\"send\":" + jsonBytes(bytes) + ",\"piece_size\":" + std::to_string(pieceSize) + gap(gapMs) + "}");
  }
  FaultScript& sleepMs(int ms) { return step("{\"sleep_ms\":" + std::to_string(ms) + "}"); }
  FaultScript& shutdownWrite() { return step("{\"shutdown\":\"write\"}"); }
  FaultScript& close() { return step("{\"close\":true}"); }
  FaultScript& reset() { return step("{\"reset\":true}"); }
  FaultScript& hang() { return step("{\"hang\":true}"); }
  FaultScript& nextConnection() {
    connections_.emplace_back();
    return *this;
  }
  // "last" (default): connections past the script's end repeat its last list; "cycle": they
  // wrap around; "none": they are refused and the server exits after the last one.
  FaultScript& repeat(const std::string& mode) {
    repeat_ = mode;
    return *this;
  }

  std::string json() const {
    std::string out = "{\"repeat\":\"" + repeat_ + "\",\"connections\":[";
    for (size_t i = 0; i < connections_.size(); ++i) {
      out += i ? ",[" : "[";
      for (size_t j = 0; j < connections_[i].size(); ++j) out += (j ? "," : "") + connections_[i][j];
      out += "]";
    }
    return out + "]}";
  }

 private:
  static std::string gap(int ms) { return ",\"gap_ms\":" + std::to_string(ms); }
  FaultScript& step(std::string s) {
    connections_.back().push_back(std::move(s));
    return *this;
  }
  std::vector<std::vector<std::string>> connections_{1};
  std::string repeat_ = "last";
};

// A certificate and its key for a fault server that speaks TLS (the test PKI's, pki()).
struct FaultTls {
  std::string certificate;
  std::string key;
};

// Runs faultserver.py on a free loopback port for the life of this object and records what
// each connection received. It exits with the test process even if the test crashes.
class FaultServer {
 public:
  explicit FaultServer(const FaultScript& script, int idleSeconds = 60) : FaultServer(script.json(), idleSeconds) {}
  // Every connection is TLS with the given certificate; url() is https.
  FaultServer(const FaultScript& script, const FaultTls& tls, int idleSeconds = 60) : tls_(tls) {
    init(script.json(), idleSeconds);
  }

  explicit FaultServer(const std::string& scriptJson, int idleSeconds = 60) { init(scriptJson, idleSeconds); }
  FaultServer(const FaultServer&) = delete;
  FaultServer& operator=(const FaultServer&) = delete;

  ~FaultServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  int port() const { return port_; }
  std::string url(const std::string& target = "/") const {
    return std::string(tls_.certificate.empty() ? "http" : "https") + "://127.0.0.1:" + std::to_string(port_) + target;
  }

  // Waits until connection n's script has ended (true), or timeoutMs passed (false).
  bool waitDone(int n, int timeoutMs = 5000) const {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!std::filesystem::exists(dir_ + "/conn-" + std::to_string(n) + ".done")) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }
  // Every byte connection n received (read by the script's read steps), once it has ended.
  std::string received(int n, int timeoutMs = 5000) const {
    if (!waitDone(n, timeoutMs))
      detail::fail("fault server connection " + std::to_string(n) + " did not end within " + std::to_string(timeoutMs) +
                   " ms");
    return readFile(dir_ + "/conn-" + std::to_string(n) + ".bin");
  }
  // The number of connections accepted so far.
  int connections() const {
    int n = 0;
    while (std::filesystem::exists(dir_ + "/conn-" + std::to_string(n) + ".bin")) ++n;
    return n;
  }

 private:
  void init(const std::string& scriptJson, int idleSeconds) {
    char tmpl[] = "/tmp/vexlink-fault-XXXXXX";
    if (!mkdtemp(tmpl)) detail::fail("cannot make a folder for the fault server");
    dir_ = tmpl;
    std::ofstream(dir_ + "/script.json") << scriptJson;
    start(idleSeconds);
  }

  static std::string scriptPath() {
    std::string source = detail::getenvOr("VEXLINK_SOURCE");
    if (!source.empty()) return source + "/tests/peers/faultserver.py";
    return (std::filesystem::path(__FILE__).parent_path() / "faultserver.py").string();
  }

  void start(int idleSeconds) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) detail::fail("pipe2 failed");
    std::string python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    std::vector<std::string> args = {python,     scriptPath(), "--script", dir_ + "/script.json",
                                     "--record", dir_,         "--idle",   std::to_string(idleSeconds)};
    if (!tls_.certificate.empty()) {
      for (const std::string& a : {std::string("--tls-cert"), tls_.certificate, std::string("--tls-key"), tls_.key})
        args.push_back(a);
    }
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    int rc = posix_spawnp(&pid_, python.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(out[1]);
    if (rc != 0) {
      ::close(out[0]);
      pid_ = -1;
      detail::fail("cannot start " + python + " " + scriptPath());
    }
    std::string line;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end) {
      pollfd p{out[0], POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buf[64];
      ssize_t n = read(out[0], buf, sizeof buf);
      if (n <= 0) break;
      line.append(buf, static_cast<size_t>(n));
    }
    ::close(out[0]);
    port_ = std::atoi(line.c_str());
    if (port_ <= 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
      std::error_code ignored;
      std::filesystem::remove_all(dir_, ignored);
      detail::fail("the fault server did not print its port (got '" + line + "'); see its stderr");
    }
  }

  FaultTls tls_;
  std::string dir_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace peers
