// Starts one of this folder's Python loopback servers (the challenge relay,
// the auth-int verifier) for the life of an object: it prints its port, and
// is stopped by its process id when the object goes.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

// Runs a Python script as a child process and learns its port from the first line it prints on a
// pipe. The constructor does all the waiting and throws on any failure, so an object that exists
// has a positive port, which the address methods build on. The child's pid is the one resource
// kept; the destructor ends and reaps it, and copying is deleted so that two objects can't stop
// the same process.
extern char** environ;

namespace authhost {

class ScriptServer {
 public:
  ScriptServer(const std::string& script, const std::vector<std::string>& arguments) {
    const char* source = std::getenv("VEXLINK_SOURCE");
    if (source == nullptr) throw std::runtime_error("VEXLINK_SOURCE is not set: run this test through ctest");
    std::string python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    std::vector<std::string> args = {python, std::string(source) + "/tests/auth/endtoend/" + script};
    args.insert(args.end(), arguments.begin(), arguments.end());
    // These pointers refer into the strings of args, so args must not change between here and the
    // spawn.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The duplicate on descriptor 1 loses O_CLOEXEC and survives the exec, while both original
    // pipe ends close in the child.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    int rc = posix_spawnp(&pid_, python.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc != 0) {
      ::close(out[0]);
      pid_ = -1;
      throw std::runtime_error("cannot start " + script);
    }
    std::string line;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The parent has closed its write end, so a script that dies early gives end of file and
    // leaves the loop. Polling in 100 ms slices keeps the 20 second limit checked while nothing
    // arrives.
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end) {
      pollfd p{out[0], POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buffer[64];
      ssize_t n = ::read(out[0], buffer, sizeof buffer);
      if (n <= 0) break;
      line.append(buffer, static_cast<size_t>(n));
    }
    ::close(out[0]);
    // "40123\n" gives 40123; empty or non-numeric text gives 0 and counts as failure.
    port_ = std::atoi(line.c_str());
    if (port_ <= 0) {
      // The destructor doesn't run for a constructor that throws, so the child is stopped here.
      stop();
      throw std::runtime_error(script + " did not print its port (got '" + line + "')");
    }
  }
  ~ScriptServer() { stop(); }
  ScriptServer(const ScriptServer&) = delete;
  ScriptServer& operator=(const ScriptServer&) = delete;

  int port() const { return port_; }
  std::string url(const std::string& target = "/") const {
    return "http://127.0.0.1:" + std::to_string(port_) + target;
  }
  std::string authority() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }

  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace authhost
