// Runs every script case through vexlink-js and compares its output, error
// text and exit status with what the case expects.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Fails only when the file cannot be opened, and then leaves text as it was, so callers can treat
// a missing case file as empty or absent.
bool readFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream all;
  all << in.rdbuf();
  text = all.str();
  return true;
}

// A folder that cannot be opened yields an empty list. "loop.js" gives "loop", while a file named
// just ".js" is skipped by the size test.
std::vector<std::string> caseNames() {
  std::vector<std::string> names;
  const std::string folder = env("VEXLINK_CASES");
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name.size() > 3 && name.compare(name.size() - 3, 3, ".js") == 0)
        names.push_back(name.substr(0, name.size() - 3));
    }
    closedir(dir);
  }
  // readdir promises no order, so sorting keeps the order of the cases the same from run to run.
  std::sort(names.begin(), names.end());
  return names;
}

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

struct Outcome {
  std::string out;
  std::string err;
  int status = -1;
};

Outcome runCase(const std::string& name) {
  const std::string folder = env("VEXLINK_CASES");
  std::string args, environment;
  readFile(folder + "/" + name + ".args", args);
  readFile(folder + "/" + name + ".env", environment);
  // One assignment per line becomes a single prefix for the command: "A=1\nB=2\n" ends up as "A=1
  // B=2" once trimmed. A newline left in would end the shell command early.
  for (char& ch : environment)
    if (ch == '\n') ch = ' ';
  const std::string outPath = testing::TempDir() + "/case-" + name + ".out";
  const std::string errPath = testing::TempDir() + "/case-" + name + ".err";
  // The environment and arguments stay unquoted so the shell splits them into words. A relative
  // VEXLINK_JS is resolved from the case folder, because cd comes first.
  const std::string command = "cd '" + folder + "' && " + trimmed(environment) + " '" + env("VEXLINK_JS") + "' " +
                              trimmed(args) + " '" + name + ".js' > '" + outPath + "' 2> '" + errPath + "'";
  Outcome outcome;
  int raw = std::system(command.c_str());
  // system returns a wait status, not an exit code. A run that did not end by exiting keeps -1,
  // outside the range 0 to 255 of real exit codes.
  outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  readFile(outPath, outcome.out);
  readFile(errPath, outcome.err);
  return outcome;
}

class ScriptCase : public testing::TestWithParam<std::string> {};

TEST_P(ScriptCase, OutputErrorAndStatusAsExpected) {
  const std::string folder = env("VEXLINK_CASES");
  const std::string name = GetParam();
  std::string expectedOut, expectedErr, statusText;
  ASSERT_TRUE(readFile(folder + "/" + name + ".out", expectedOut)) << "no " << name << ".out";
  // The presence of the .err file picks the check below: with it, its trimmed text must occur
  // somewhere in the error output; without it, the error output must be empty.
  const bool hasErr = readFile(folder + "/" + name + ".err", expectedErr);
  int expectedStatus = readFile(folder + "/" + name + ".status", statusText) ? std::atoi(statusText.c_str()) : 0;
  Outcome got = runCase(name);
  EXPECT_EQ(got.out, expectedOut) << "standard output of " << name << ".js differs\nerror output:\n" << got.err;
  EXPECT_EQ(got.status, expectedStatus) << "exit status of " << name << ".js; error output:\n" << got.err;
  if (hasErr)
    EXPECT_NE(got.err.find(trimmed(expectedErr)), std::string::npos)
        << "error output of " << name << ".js lacks \"" << trimmed(expectedErr) << "\":\n"
        << got.err;
  else
    EXPECT_EQ(got.err, "") << "unexpected error output of " << name << ".js";
}

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptCase, testing::ValuesIn(caseNames()),
                         [](const testing::TestParamInfo<std::string>& info) {
                           // googletest accepts only letters, digits and underscores here, and
                           // names must be unique: "a-b" and "a_b" would both become "a_b" and
                           // clash.
                           std::string n = info.param;
                           for (char& ch : n)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

}  // namespace
