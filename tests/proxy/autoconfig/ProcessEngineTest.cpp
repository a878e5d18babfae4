// The process's auto-config engine: lookups answer nothing until it is made,
// it is made once however often it is asked for, and released it answers
// nothing again (the library unload releases it).
#include <gtest/gtest.h>

#include <string>

#include "proxy/AutoConfig.h"

namespace {

using vantrel::Vexlink::createProxyScriptEngine;
using vantrel::Vexlink::releaseProxyScriptEngine;
using vantrel::Vexlink::runProxyScript;

constexpr const char* kScript =
    "var lookups = (typeof lookups == 'number' ? lookups : 0) + 1;\n"
    "function FindProxyForURL(url, host) { return 'PROXY ' + host + ':' + lookups; }\n";

TEST(ProcessEngine, MadeOnceAndReleased) {
  EXPECT_EQ(runProxyScript(kScript, "http://a.test/", "a.test"), "");
  createProxyScriptEngine();
  EXPECT_EQ(runProxyScript(kScript, "http://a.test/", "a.test"), "PROXY a.test:1");
  createProxyScriptEngine();
  EXPECT_EQ(runProxyScript(kScript, "http://b.test/", "b.test"), "PROXY b.test:1");
  releaseProxyScriptEngine();
  EXPECT_EQ(runProxyScript(kScript, "http://a.test/", "a.test"), "");
  releaseProxyScriptEngine();
  createProxyScriptEngine();
  EXPECT_EQ(runProxyScript(kScript, "http://c.test/", "c.test"), "PROXY c.test:1");
  releaseProxyScriptEngine();
}

}  // namespace
