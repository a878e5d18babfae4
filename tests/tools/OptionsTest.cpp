// The command line of vexlink parsed without the component: accepted forms (grouped and
// attached short options, "--", the method each body implies) and a table of command
// lines that are refused, each with the message that says why.
#include "tools/vexlink/Options.h"

#include <optional>
#include <sstream>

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
  EXPECT_FALSE(o.proxy || o.serverUser || o.proxyUser || o.caCertFile || o.maxTimeSeconds);
  EXPECT_FALSE(o.transactionLimitSeconds() || o.componentTimeoutSeconds());
  EXPECT_FALSE(o.showHelp || o.showVersion);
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

struct MaxTimeCase {
  const char* value;
  std::optional<double> limit;           // of the whole transaction
  std::optional<long> componentTimeout;  // the object's own, in whole seconds
};

class VexlinkOptionsMaxTime : public testing::TestWithParam<MaxTimeCase> {};

// The limit keeps its fraction; the component's time-out beside it is rounded
// up; 0 is no limit at all (the component would take a time-out of 0 as
// "time out at once").
TEST_P(VexlinkOptionsMaxTime, LimitKeepsFractionsAndZeroMeansNone) {
  const Options o = parsed({"-m", GetParam().value, "u"});
  EXPECT_EQ(o.transactionLimitSeconds(), GetParam().limit) << "-m " << GetParam().value;
  EXPECT_EQ(o.componentTimeoutSeconds(), GetParam().componentTimeout) << "-m " << GetParam().value;
}

INSTANTIATE_TEST_SUITE_P(Table, VexlinkOptionsMaxTime,
                         testing::Values(MaxTimeCase{"2.5", 2.5, 3L}, MaxTimeCase{"7", 7.0, 7L},
                                         MaxTimeCase{"0.25", 0.25, 1L}, MaxTimeCase{".5", 0.5, 1L},
                                         MaxTimeCase{"0", std::nullopt, std::nullopt},
                                         MaxTimeCase{"0.0", std::nullopt, std::nullopt}));

TEST(VexlinkOptions, TraceLevelIsTheLastOfVerboseAndTrace) {
  EXPECT_EQ(parsed({"-v", "u"}).traceLevel, 3);
  EXPECT_EQ(parsed({"--trace", "2", "u"}).traceLevel, 2);
  EXPECT_EQ(parsed({"-v", "--trace", "4", "u"}).traceLevel, 4);
  EXPECT_EQ(parsed({"--trace", "1", "-v", "u"}).traceLevel, 3);
}

TEST(VexlinkOptions, ProxySettingsAndCaFileAreKept) {
  const Options o = parsed({"-x", "127.0.0.1:3128", "--noproxy", "*", "--cacert", "ca.pem", "u"});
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

// The same command line without --version would be refused for having no URL.
TEST(VexlinkOptions, VersionNeedsNoUrl) { EXPECT_TRUE(parsed({"--version"}).showVersion); }

TEST(VexlinkOptions, HelpNeedsNoUrl) {
  EXPECT_TRUE(parsed({"-h"}).showHelp);
  EXPECT_TRUE(parsed({"--help"}).showHelp);
  EXPECT_TRUE(parsed({"-sh", "-X", "PUT"}).showHelp) << "help asks nothing of the rest of the command line";
}

TEST(VexlinkOptions, OutputDashIsStandardOutput) {
  const Options o = parsed({"-o", "-", "u1", "-o", "b", "u2"});
  EXPECT_EQ(o.outputFileFor(0), "");
  EXPECT_EQ(o.outputFileFor(1), "b");
}

// Every field of the options, so that two command lines can be compared whole.
std::string everything(const Options& o) {
  std::ostringstream out;
  for (const std::string& url : o.urls) out << "url=" << url << ";";
  out << "method=" << (o.method ? static_cast<int>(*o.method) : -1) << ";";
  out << "headers=" << o.requestHeaders() << ";";
  for (const auto& d : o.data) out << "data=" << (d.fromFile ? "@" : "") << d.text << ";";
  out << "upload=" << o.uploadFile.value_or("(none)") << ";";
  for (const std::string& file : o.outputFiles) out << "output=" << file << ";";
  out << "flags=" << o.includeHeaders << o.headOnly << o.noProxy << o.insecure << o.silent << o.failOnHttpError
      << o.showVersion << o.showHelp << ";";
  out << "proxy=" << o.proxy.value_or("(none)") << ";";
  if (o.serverUser) out << "user=" << o.serverUser->user << ":" << o.serverUser->password << ";";
  if (o.proxyUser) out << "proxy-user=" << o.proxyUser->user << ":" << o.proxyUser->password << ";";
  out << "cacert=" << o.caCertFile.value_or("(none)") << ";";
  out << "max-time=" << (o.maxTimeSeconds ? *o.maxTimeSeconds : -1.0) << ";";
  out << "trace=" << o.traceLevel << ";";
  return out.str();
}

struct LongNameCase {
  std::vector<std::string> shortForm;
  std::vector<std::string> longForm;
};

class VexlinkOptionsLongNames : public testing::TestWithParam<LongNameCase> {};

TEST_P(VexlinkOptionsLongNames, LongNameMeansWhatItsShortOneMeans) {
  std::vector<std::string> shortArgs = GetParam().shortForm, longArgs = GetParam().longForm;
  shortArgs.push_back("http://127.0.0.1/");
  longArgs.push_back("http://127.0.0.1/");
  const Options viaShort = parsed(shortArgs), viaLong = parsed(longArgs);
  EXPECT_EQ(everything(viaLong), everything(viaShort)) << GetParam().longForm[0];
  EXPECT_NE(everything(viaShort), everything(parsed({"http://127.0.0.1/"}))) << "the option changed nothing";
}

// The options without a short name (--noproxy, --proxy-user, --cacert, --trace,
// --version) are each set against the plain command line.
INSTANTIATE_TEST_SUITE_P(
    Table, VexlinkOptionsLongNames,
    testing::Values(LongNameCase{{"-X", "PROPFIND"}, {"--request", "PROPFIND"}},
                    LongNameCase{{"-H", "Depth: 1"}, {"--header", "Depth: 1"}},
                    LongNameCase{{"-d", "a=1"}, {"--data", "a=1"}}, LongNameCase{{"-d", "@f"}, {"--data", "@f"}},
                    LongNameCase{{"-T", "f"}, {"--upload-file", "f"}}, LongNameCase{{"-o", "f"}, {"--output", "f"}},
                    LongNameCase{{"-i"}, {"--include"}}, LongNameCase{{"-I"}, {"--head"}},
                    LongNameCase{{"-x", "127.0.0.1:3128"}, {"--proxy", "127.0.0.1:3128"}},
                    LongNameCase{{"-u", "alice:pw"}, {"--user", "alice:pw"}}, LongNameCase{{"-k"}, {"--insecure"}},
                    LongNameCase{{"-m", "1.5"}, {"--max-time", "1.5"}}, LongNameCase{{"-v"}, {"--verbose"}},
                    LongNameCase{{"-s"}, {"--silent"}}, LongNameCase{{"-f"}, {"--fail"}},
                    LongNameCase{{"-h"}, {"--help"}}, LongNameCase{{"-sfi"}, {"--silent", "--fail", "--include"}},
                    LongNameCase{{"-sXPUT", "-d", "x"}, {"--silent", "--request", "PUT", "--data", "x"}}));

TEST(VexlinkOptions, LongOnlyOptionsSetWhatTheySay) {
  EXPECT_TRUE(parsed({"--noproxy", "*", "u"}).noProxy);
  EXPECT_EQ(parsed({"--proxy-user", "bob:pw", "u"}).proxyUser->user, "bob");
  EXPECT_EQ(*parsed({"--cacert", "ca.pem", "u"}).caCertFile, "ca.pem");
  EXPECT_EQ(parsed({"--trace", "4", "u"}).traceLevel, 4);
  EXPECT_TRUE(parsed({"--version"}).showVersion);
}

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
        RefusedCase{{"--request=GET", "u"}, "option --request=GET: is unknown"},
        RefusedCase{{"--Request", "GET", "u"}, "option --Request: is unknown"},
        RefusedCase{{"u", "--header"}, "option --header: requires a value"},
        RefusedCase{{"u", "--noproxy"}, "option --noproxy: requires a value"},
        RefusedCase{{"--noproxy", "localhost,.example.com", "u"},
                    "option --noproxy: only '*' (no proxy for any host) is taken, not 'localhost,.example.com'; "
                    "per-host bypasses come from the Internet settings"},
        RefusedCase{{"--noproxy", "", "u"}, "per-host bypasses come from the Internet settings"},
        RefusedCase{{"--request", "FETCH", "u"}, "option --request: unknown method 'FETCH'"},
        RefusedCase{{"--header", "NoColon", "u"}, "option --header: 'NoColon' is not of the form"},
        RefusedCase{{"--user", "alice", "u"}, "option --user: expected USER:PASSWORD"},
        RefusedCase{{"--max-time", "soon", "u"}, "option --max-time: 'soon' is not a number of seconds"},
        RefusedCase{{"--data", "@", "u"}, "option --data: '@' must be followed by a file name"},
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
