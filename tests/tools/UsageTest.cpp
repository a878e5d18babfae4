// The built vexlink binary on bad command lines: each is refused before anything is
// sent, with a message on standard error, nothing on standard output and exit status 2;
// and its usage and version texts. None of these runs reaches the network, so they need
// no peer and no working transfers.
#include <openssl/crypto.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tools/CliRunner.h"

namespace {

// A URL that is never contacted: every command line below is refused first.
const char* const kUnusedUrl = "http://127.0.0.1:9/";

struct UsageCase {
  std::vector<std::string> args;
  const char* message;  // a part of standard error
};

class VexlinkUsage : public testing::TestWithParam<UsageCase> {};

TEST_P(VexlinkUsage, BadCommandLineExits2WithAMessageAndNoOutput) {
  const cli::Result r = cli::run(GetParam().args);
  EXPECT_EQ(r.exitStatus, 2) << cli::describe(r);
  EXPECT_THAT(r.err, testing::HasSubstr(GetParam().message)) << cli::describe(r);
  EXPECT_EQ(r.out, "") << cli::describe(r);
}

INSTANTIATE_TEST_SUITE_P(
    Table, VexlinkUsage,
    testing::Values(UsageCase{{}, "usage: vexlink [options] URL...\n"},
                    UsageCase{{"-i"}, "vexlink: no URL given\nusage: vexlink [options] URL..."},
                    UsageCase{{"-X", "FETCH", kUnusedUrl}, "vexlink: option -X: unknown method 'FETCH'"},
                    UsageCase{{"--request", "FETCH", kUnusedUrl}, "vexlink: option --request: unknown method 'FETCH'"},
                    UsageCase{{"--noproxy", ".example.com", kUnusedUrl},
                              "vexlink: option --noproxy: only '*' (no proxy for any host) is taken"},
                    UsageCase{{"--bogus", kUnusedUrl}, "vexlink: option --bogus: is unknown"},
                    UsageCase{{"-q", kUnusedUrl}, "vexlink: option -q: is unknown"},
                    UsageCase{{kUnusedUrl, "-H"}, "vexlink: option -H: requires a value"},
                    UsageCase{{"-H", "NoColon", kUnusedUrl}, "vexlink: option -H: 'NoColon' is not of the form"},
                    UsageCase{{"-u", "alice", kUnusedUrl}, "vexlink: option -u: expected USER:PASSWORD"},
                    UsageCase{{"-m", "soon", kUnusedUrl}, "vexlink: option -m: 'soon' is not a number of seconds"},
                    UsageCase{{"--trace", "9", kUnusedUrl},
                              "vexlink: option --trace: the level is a number from 1 to 4"},
                    UsageCase{{"-X", "GET", "-d", "x", kUnusedUrl}, "vexlink: GET sends no request body"},
                    UsageCase{{"-o", "a", "-o", "b", kUnusedUrl}, "vexlink: more -o options than URLs"},
                    UsageCase{{"http://127.0.0.1/a b"}, "vexlink: bad URL 'http://127.0.0.1/a b'"},
                    UsageCase{{"-d", "@/nonexistent/vexlink-body", kUnusedUrl},
                              "vexlink: option -d: cannot read '/nonexistent/vexlink-body': No such file or directory"},
                    UsageCase{{"--cacert", "/nonexistent/ca.pem", kUnusedUrl},
                              "vexlink: option --cacert: cannot read '/nonexistent/ca.pem'"},
                    UsageCase{{"-o", "/tmp", kUnusedUrl}, "vexlink: option -o: '/tmp' is a folder"},
                    UsageCase{{"--output", "/tmp", kUnusedUrl}, "vexlink: option -o: '/tmp' is a folder"},
                    UsageCase{{"-T", "/tmp", kUnusedUrl}, "vexlink: option -T: '/tmp' is a folder"},
                    UsageCase{{"-X", "PROPFIND", "-T", "/nonexistent/vexlink-upload", kUnusedUrl},
                              "vexlink: option -T: cannot read '/nonexistent/vexlink-upload'"}));

TEST(VexlinkUsage, FullUsageListsEveryOptionWithItsLongName) {
  const cli::Result r = cli::run({});
  for (const char* option : {"-X, --request METHOD",
                             "-H, --header \"Name: value\"",
                             "-d, --data TEXT",
                             "@FILE",
                             "-T, --upload-file FILE",
                             "-o, --output FILE",
                             "-i, --include ",
                             "-I, --head ",
                             "-x, --proxy HOST:PORT",
                             "--noproxy '*'",
                             "-u, --user USER:PASSWORD",
                             "--proxy-user USER:PASSWORD",
                             "-k, --insecure ",
                             "--cacert FILE",
                             "-m, --max-time SECONDS",
                             "-v, --verbose ",
                             "--trace LEVEL",
                             "-s, --silent ",
                             "-f, --fail ",
                             "--version",
                             "-h, --help "}) {
    EXPECT_THAT(r.err, testing::HasSubstr(option));
  }
}

// Asked for, the usage is the output of a run that succeeded; not asked for,
// it tells of a mistake.
TEST(VexlinkUsage, HelpPrintsTheUsageOnStandardOutputAndExits0) {
  const std::string usage = cli::run({}).err;
  for (const char* flag : {"-h", "--help"}) {
    const cli::Result r = cli::run({flag});
    EXPECT_EQ(r.exitStatus, 0) << flag << "\n" << cli::describe(r);
    EXPECT_EQ(r.out, usage) << flag;
    EXPECT_EQ(r.err, "") << flag;
  }
}

TEST(VexlinkUsage, VersionPrintsTheComponentVersionThenItsLibrariesAndIgnoresUrls) {
  const cli::Result r = cli::run({"--version", kUnusedUrl});
  EXPECT_EQ(r.exitStatus, 0) << cli::describe(r);
  const std::string expected =
      std::string("3.0.0.278\nOpenSSL/") + OpenSSL_version(OPENSSL_VERSION_STRING) + " zlib/" + zlibVersion() + "\n";
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(r.err, "");
}

TEST(VexlinkUsage, RefusedOutputFolderIsLeftAlone) {
  char pattern[] = "/tmp/vexlink-usage-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string folder = pattern;
  const std::string inside = folder + "/file";
  FILE* f = std::fopen(inside.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  const cli::Result r = cli::run({"-o", folder, kUnusedUrl});
  EXPECT_EQ(r.exitStatus, 2) << cli::describe(r);
  EXPECT_EQ(access(inside.c_str(), F_OK), 0) << "the folder's contents must survive a refused -o";
  std::filesystem::remove_all(folder);
}

}  // namespace
