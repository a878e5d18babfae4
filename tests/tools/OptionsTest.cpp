// The command line of vexlink parsed without the component: accepted forms (grouped and
// attached short options, "--", the method each body implies) and a table of command
// lines that are refused, each with the message that says why.
#include "tools/vexlink/Options.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using vantrel::Vexlink::Http;
using vexlink_cli::Options;
using vexlink_cli::parseCommandLine;
using vexlink_cli::ParseResult;

Options parsed(const std::vector<std::string>& args) {
  const ParseResult result = parseCommandLine(args);
  EXPECT_TRUE(result.ok()) << "refused: " << result.error;
  return result.options;
}

TEST(VexlinkOptions, PlainUrlIsAGetWithNothingElse) {
  const Options o = parsed({"http://127.0.0.1/"});
  EXPECT_THAT(o.urls, testing::ElementsAre("http://127.0.0.1/"));
  EXPECT_EQ(o.effectiveMethod(), Http::GET);
  EXPECT_EQ(o.requestHeaders(), "");
  EXPECT_FALSE(o.hasBody());
  EXPECT_FALSE(o.includeHeaders || o.headOnly || o.noProxy || o.insecure || o.silent || o.failOnHttpError);
  EXPECT_FALSE(o.proxy || o.serverUser || o.proxyUser || o.caCertFile || o.timeoutSeconds);
  EXPECT_EQ(o.traceLevel, 1);
}

struct MethodCase {
  std::vector<std::string> args;
  Http::Transaction expected;
};

class VexlinkOptionsMethod : public testing::TestWithParam<MethodCase> {};

TEST_P(VexlinkOptionsMethod, MethodFollowsXThenTheBodyKind) {
  EXPECT_EQ(parsed(GetParam().args).effectiveMethod(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, VexlinkOptionsMethod,
    testing::Values(MethodCase{{"-d", "a=1", "u"}, Http::POST}, MethodCase{{"-T", "f", "u"}, Http::PUT},
                    MethodCase{{"-I", "u"}, Http::HEAD}, MethodCase{{"-I", "-X", "HEAD", "u"}, Http::HEAD},
                    MethodCase{{"-XPUT", "-d", "x", "u"}, Http::PUT},
                    MethodCase{{"-X", "POST", "-T", "f", "u"}, Http::POST},
                    MethodCase{{"-X", "propfind", "u"}, Http::PROPFIND}, MethodCase{{"-X", "MKCOL", "u"}, Http::MKCOL},
                    MethodCase{{"-X", "UNLOCK", "u"}, Http::UNLOCK}, MethodCase{{"-X", "DELETE", "u"}, Http::DELETE},
                    MethodCase{{"-X", "GET", "-X", "TRACE", "u"}, Http::TRACE}));

TEST(VexlinkOptions, ShortFlagsGroupAndTheLastTakesItsValueFromTheRestOrTheNextArgument) {
  Options o = parsed({"-sfi", "-ko", "out.bin", "u"});
  EXPECT_TRUE(o.silent && o.failOnHttpError && o.includeHeaders && o.insecure);
  EXPECT_THAT(o.outputFiles, testing::ElementsAre("out.bin"));
  o = parsed({"-sfoout.bin", "u"});
  EXPECT_TRUE(o.silent && o.failOnHttpError);
  EXPECT_THAT(o.outputFiles, testing::ElementsAre("out.bin"));
}

TEST(VexlinkOptions, HeadersKeepTheirOrderAndEachLineEndsInCrLf) {
  const Options o = parsed({"-H", "Depth: 1", "-HX-Two:2", "-H", "Destination: http://h/a b", "u"});
  EXPECT_EQ(o.requestHeaders(), "Depth: 1\r\nX-Two:2\r\nDestination: http://h/a b\r\n");
}

TEST(VexlinkOptions, DataArgumentsKeepTextAndFileNamesApart) {
  const Options o = parsed({"-d", "a=1", "-d", "@body.txt", "-d", "@-", "u"});
  ASSERT_EQ(o.data.size(), 3u);
  EXPECT_FALSE(o.data[0].fromFile);
  EXPECT_EQ(o.data[0].text, "a=1");
  EXPECT_TRUE(o.data[1].fromFile);
  EXPECT_EQ(o.data[1].text, "body.txt");
  EXPECT_TRUE(o.data[2].fromFile);
  EXPECT_EQ(o.data[2].text, "-");
}

TEST(VexlinkOptions, OutputFilesPairWithUrlsInOrder) {
  const Options o = parsed({"-o", "a", "u1", "u2", "-o", "b", "u3"});
  EXPECT_EQ(o.outputFileFor(0), "a");
  EXPECT_EQ(o.outputFileFor(1), "b");
  EXPECT_EQ(o.outputFileFor(2), "");
}

TEST(VexlinkOptions, UserAndPasswordSplitAtTheFirstColon) {
  const Options o = parsed({"-u", "alice:won:der", "--proxy-user", ":", "u"});
  ASSERT_TRUE(o.serverUser && o.proxyUser);
  EXPECT_EQ(o.serverUser->user, "alice");
  EXPECT_EQ(o.serverUser->password, "won:der");
  EXPECT_EQ(o.proxyUser->user, "");
  EXPECT_EQ(o.proxyUser->password, "");
}

TEST(VexlinkOptions, TimeoutIsRoundedUpToWholeSeconds) {
  EXPECT_EQ(*parsed({"-m", "2.5", "u"}).timeoutSeconds, 3);
  EXPECT_EQ(*parsed({"-m", "7", "u"}).timeoutSeconds, 7);
  EXPECT_EQ(*parsed({"-m0", "u"}).timeoutSeconds, 0);
}

TEST(VexlinkOptions, TraceLevelIsTheLastOfVerboseAndTrace) {
  EXPECT_EQ(parsed({"-v", "u"}).traceLevel, 3);
  EXPECT_EQ(parsed({"--trace", "2", "u"}).traceLevel, 2);
  EXPECT_EQ(parsed({"-v", "--trace", "4", "u"}).traceLevel, 4);
  EXPECT_EQ(parsed({"--trace", "1", "-v", "u"}).traceLevel, 3);
}

TEST(VexlinkOptions, ProxySettingsAndCaFileAreKept) {
  const Options o = parsed({"-x", "127.0.0.1:3128", "--noproxy", "--cacert", "ca.pem", "u"});
  EXPECT_EQ(*o.proxy, "127.0.0.1:3128");
  EXPECT_TRUE(o.noProxy);
  EXPECT_EQ(*o.caCertFile, "ca.pem");
}

TEST(VexlinkOptions, DoubleDashEndsTheOptions) {
  const Options o = parsed({"-i", "--", "-weird", "--version"});
  EXPECT_TRUE(o.includeHeaders);
  EXPECT_FALSE(o.showVersion);
  EXPECT_THAT(o.urls, testing::ElementsAre("-weird", "--version"));
}

TEST(VexlinkOptions, VersionNeedsNoUrl) { EXPECT_TRUE(parsed({"--version"}).showVersion); }

struct RefusedCase {
  std::vector<std::string> args;
  const char* message;  // a part of the error text
};

class VexlinkOptionsRefused : public testing::TestWithParam<RefusedCase> {};

TEST_P(VexlinkOptionsRefused, BadCommandLineIsRefusedWithAReason) {
  const ParseResult result = parseCommandLine(GetParam().args);
  EXPECT_FALSE(result.ok());
  EXPECT_THAT(result.error, testing::HasSubstr(GetParam().message));
}

INSTANTIATE_TEST_SUITE_P(
    Table, VexlinkOptionsRefused,
    testing::Values(
        RefusedCase{{}, "no URL given"}, RefusedCase{{"-i", "-s"}, "no URL given"},
        RefusedCase{{"-z", "u"}, "option -z: is unknown"}, RefusedCase{{"--bogus", "u"}, "option --bogus: is unknown"},
        RefusedCase{{"--trace=3", "u"}, "option --trace=3: is unknown"},
        RefusedCase{{"--request", "GET", "u"}, "option --request: is unknown"},
        RefusedCase{{"-", "u"}, "option '-' is unknown"}, RefusedCase{{"u", "-X"}, "option -X: requires a value"},
        RefusedCase{{"u", "--cacert"}, "option --cacert: requires a value"},
        RefusedCase{{"-X", "FETCH", "u"}, "unknown method 'FETCH'"},
        RefusedCase{{"-H", "NoColon", "u"}, "is not of the form \"Name: value\""},
        RefusedCase{{"-H", ": value", "u"}, "is not of the form"},
        RefusedCase{{"-H", "Bad Name: v", "u"}, "bad header name 'Bad Name'"},
        RefusedCase{{"-H", "X: a\r\nInjected: b", "u"}, "cannot contain a line break"},
        RefusedCase{{"-u", "alice", "u"}, "option -u: expected USER:PASSWORD"},
        RefusedCase{{"--proxy-user", "bob", "u"}, "option --proxy-user: expected USER:PASSWORD"},
        RefusedCase{{"-m", "soon", "u"}, "option -m: 'soon' is not a number of seconds"},
        RefusedCase{{"-m", "-1", "u"}, "is not a number of seconds"}, RefusedCase{{"-m", "5s", "u"}, "is not a number"},
        RefusedCase{{"--trace", "5", "u"}, "the level is a number from 1 to 4"},
        RefusedCase{{"--trace", "0", "u"}, "from 1 to 4"}, RefusedCase{{"--trace", "x", "u"}, "from 1 to 4"},
        RefusedCase{{"-x", "", "u"}, "option -x: bad proxy"},
        RefusedCase{{"-d", "@", "u"}, "'@' must be followed by a file name"},
        RefusedCase{{"-d", "a", "-T", "f", "u"}, "-d and -T cannot be used together"},
        RefusedCase{{"-T", "a", "-T", "b", "u"}, "option -T: given twice"},
        RefusedCase{{"-I", "-d", "a", "u"}, "-I cannot be used with -d or -T"},
        RefusedCase{{"-I", "-X", "GET", "u"}, "-I cannot be used with -X GET"},
        RefusedCase{{"-X", "GET", "-d", "a", "u"}, "GET sends no request body"},
        RefusedCase{{"-X", "MKCOL", "-T", "f", "u"}, "MKCOL sends no request body"},
        RefusedCase{{"-X", "DELETE", "-d", "a", "u"}, "need one of POST, PUT, PROPFIND, PROPPATCH, MOVE, LOCK"},
        RefusedCase{{"-o", "a", "-o", "b", "u"}, "more -o options than URLs"}, RefusedCase{{""}, "an empty URL"},
        RefusedCase{{"http://a b/"}, "bad URL 'http://a b/'"}, RefusedCase{{"http://a/\x01"}, "bad URL"}));

}  // namespace
