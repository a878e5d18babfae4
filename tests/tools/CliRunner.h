// Runs the built vexlink binary for the tests of tests/tools: its path comes from
// $VEXLINK_CLI (set by CMake), its standard output and standard error are captured
// whole, and its exit status is returned.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace cli {

struct Result {
  int exitStatus = -1;  // the exit status, or 128 + the signal that ended it
  std::string out;
  std::string err;
};

inline std::string binary() {
  const char* path = std::getenv("VEXLINK_CLI");
  if (path == nullptr || *path == '\0') throw std::runtime_error("VEXLINK_CLI is not set: run this test through ctest");
  return path;
}

namespace detail {

inline void readAvailable(int fd, std::string* into, bool* open) {
  char buffer[65536];
  const ssize_t n = read(fd, buffer, sizeof buffer);
  if (n > 0) {
    into->append(buffer, static_cast<size_t>(n));
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    *open = false;
  }
}

}  // namespace detail

// Runs vexlink with the arguments; stdinText is its standard input, and it runs in the
// folder cwd when one is given.
inline Result run(const std::vector<std::string>& args, const std::string& stdinText = "",
                  const std::string& cwd = "") {
  int outPipe[2], errPipe[2], inPipe[2];
  if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0 || pipe2(inPipe, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  const std::string path = binary();
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(inPipe[0], STDIN_FILENO);
    dup2(outPipe[1], STDOUT_FILENO);
    dup2(errPipe[1], STDERR_FILENO);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  close(inPipe[0]);
  close(outPipe[1]);
  close(errPipe[1]);
  // Small inputs only: they fit the pipe, so writing before reading cannot block.
  if (!stdinText.empty()) (void)!write(inPipe[1], stdinText.data(), stdinText.size());
  close(inPipe[1]);

  Result result;
  bool outOpen = true, errOpen = true;
  while (outOpen || errOpen) {
    pollfd fds[2] = {{outOpen ? outPipe[0] : -1, POLLIN, 0}, {errOpen ? errPipe[0] : -1, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (outOpen && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)))
      detail::readAvailable(outPipe[0], &result.out, &outOpen);
    if (errOpen && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)))
      detail::readAvailable(errPipe[0], &result.err, &errOpen);
  }
  close(outPipe[0]);
  close(errPipe[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

// What a failed expectation shows about a run.
inline std::string describe(const Result& r) {
  return "exit " + std::to_string(r.exitStatus) + "\n--- stderr ---\n" + r.err + "--- stdout (" +
         std::to_string(r.out.size()) + " bytes) ---\n" + r.out.substr(0, 2000);
}

}  // namespace cli
