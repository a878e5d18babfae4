// URL parsing, simplification, relative references, unescaping and
// temporary names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/HTMemory.h"
#include "engine/HTParse.h"

namespace {

std::string parsed(const char* address, const char* related, int wanted) {
  char* result = HTParse(address, related, wanted);
  std::string out = result ? result : "<null>";
  HTMemory_free(result);
  return out;
}

struct ParseCase {
  const char* address;
  const char* related;
  int wanted;
  const char* expected;
};

TEST(HTParse, TableOfPartsAndMerges) {
  const ParseCase cases[] = {
      // The host part keeps user information and port, without "//".
      {"http://user:pw@Host:8080/a/b?x=1#f", "", PARSE_HOST, "user:pw@Host:8080"},
      {"http://127.0.0.1:8080/x", "", PARSE_HOST, "127.0.0.1:8080"},
      {"http://127.0.0.1:8080/x", "", PARSE_HOST | PARSE_PUNCTUATION, "//127.0.0.1:8080"},
      // The scheme is returned as written, in any case.
      {"HTTPS://h/x", "", PARSE_ACCESS, "HTTPS"},
      {"HtTp://h/x", "", PARSE_ACCESS | PARSE_PUNCTUATION, "HtTp:"},
      // Path with punctuation, query included, fragment not.
      {"http://h/a/b?x=1#frag", "", PARSE_PATH | PARSE_PUNCTUATION, "/a/b?x=1"},
      {"http://h", "", PARSE_ALL, "http://h/"},
      // A relative path against a base: the base's query is not searched for "/".
      {"b", "http://h/x/a?q=/z", PARSE_ALL, "http://h/x/b"},
      {"c/d", "http://h/x/y/z", PARSE_ALL, "http://h/x/y/c/d"},
      {"/abs?q", "http://h/x/y", PARSE_ALL, "http://h/abs?q"},
      {"//other/p", "http://h/x", PARSE_ALL, "http://other/p"},
      {"#frag", "http://h/x", PARSE_ALL, "http://h/x#frag"},
      {"c", "http://h/x#f", PARSE_ALL, "http://h/c"},
      {"ftp://f/x", "http://h/y/z", PARSE_ALL, "ftp://f/x"},
      {"http://h/p", nullptr, PARSE_ALL, "http://h/p"},
      // A query or fragment carrying "://" stays inside its part.
      {"http://h/p?next=http://q:80/x#f://g", "", PARSE_PATH | PARSE_PUNCTUATION, "/p?next=http://q:80/x"},
      {"http://h/p?next=http://q:80/x#f://g", "", PARSE_ANCHOR, "f://g"},
      {"http://h/p?next=http://q:80/x", "", PARSE_HOST, "h"},
      // The word URL and a colon before the address are ignored.
      {"URL:http://h/p", "", PARSE_ALL, "http://h/p"},
      {"url:http://h/p", "", PARSE_ACCESS, "http"},
      // The address ends at a space; other white space before the path goes.
      {"http://h/a b", "", PARSE_ALL, "http://h/a"},
      {"ht\ttp://h/x", "", PARSE_ACCESS, "http"},
      // Percent escapes are left alone.
      {"http://h/a%20b?c=%2F", "", PARSE_PATH | PARSE_PUNCTUATION, "/a%20b?c=%2F"},
      {"", "", PARSE_ALL, "/"},
  };
  for (const ParseCase& c : cases) {
    EXPECT_EQ(parsed(c.address, c.related, c.wanted), c.expected)
        << c.address << " against " << (c.related ? c.related : "(null)") << " wanted " << c.wanted;
  }
  EXPECT_EQ(HTParse(nullptr, "", PARSE_ALL), nullptr);
}

std::string simplified(const char* url) {
  char* copy = nullptr;
  size_t n = strlen(url) + 1;
  copy = static_cast<char*>(HTMemory_malloc(n));
  memcpy(copy, url, n);
  HTSimplify(&copy);
  std::string out = copy;
  HTMemory_free(copy);
  return out;
}

struct SimplifyCase {
  const char* input;
  const char* expected;
};

TEST(HTSimplify, TableOfCanonicalForms) {
  const SimplifyCase cases[] = {
      // Scheme and host lower-cased, trailing dot and port 80 dropped, dot segments resolved.
      {"HTTP://Example.COM./a/./b/../c", "http://example.com/a/c"},
      {"HTTP://H", "http://h"},
      {"http://h:80/x", "http://h/x"},
      {"http://h:80", "http://h"},
      {"http://h:/x", "http://h/x"},
      {"http://h:8080/x", "http://h:8080/x"},
      {"http://h.:81/x", "http://h:81/x"},
      {"gopher://h:70/x", "gopher://h/x"},
      {"ftp://h:21", "ftp://h"},
      // Only the exact scheme's default port goes: https keeps ":80".
      {"https://h:80/x", "https://h:80/x"},
      {"HTTPS://H:443/x", "https://h:443/x"},
      {"httpx://h:80/x", "httpx://h:80/x"},
      // The user part keeps its case; the host after it is lower-cased.
      {"http://User:PW@Host:80/x", "http://User:PW@host/x"},
      {"http://a@b@Host.COM/x", "http://a@b@host.com/x"},
      // IPv4 literals.
      {"http://127.0.0.1:80/a/../b", "http://127.0.0.1/b"},
      {"http://127.0.0.1:8080/a/./b", "http://127.0.0.1:8080/a/b"},
      // "." and ".." segments and "//" runs.
      {"http://h/a//b///c", "http://h/a/b/c"},
      {"http://h/a/b/..", "http://h/a/"},
      {"http://h/a/.", "http://h/a/"},
      {"http://h/./././x", "http://h/x"},
      {"http://h/../x", "http://h/x"},
      {"http://h/a/../../x", "http://h/x"},
      {"http://h/a/b/../../c", "http://h/c"},
      {"http://h/../../a/./b", "http://h/a/b"},
      {"http://h/a/..b/.c/d", "http://h/a/..b/.c/d"},
      {"http://h//a/../b", "http://h//b"},
      {"a/./b/../c", "a/c"},
      {"../../x", "../../x"},
      {"file:/a/./b", "file:/a/b"},
      // Queries and fragments, even with "://" in them, are left alone.
      {"HTTP://127.0.0.1:8080/a/./b/../c//d?next=http://Q:80/x/../y#f",
       "http://127.0.0.1:8080/a/c/d?next=http://Q:80/x/../y#f"},
      {"http://h/a/../b#x://Y:80/../z", "http://h/b#x://Y:80/../z"},
      {"http://h/p?q=/a/./b//c", "http://h/p?q=/a/./b//c"},
      {"http://H?q=HTTP://X:80/../Y", "http://h?q=HTTP://X:80/../Y"},
      {"http://h/a;p=1/./x?q=./y", "http://h/a;p=1/./x?q=./y"},
      {"x?next=a:/b/../c", "x?next=a:/b/../c"},
      // Percent escapes are not decoded.
      {"http://h/%2E%2E/a", "http://h/%2E%2E/a"},
      // Proxy-style URLs: the host after the last "://" is the one canonicalised.
      {"http://proxy:8080/HTTP://Inner:80/a/../b", "http://proxy:8080/HTTP://inner/b"},
      // news: only the group or host is lower-cased.
      {"news:Comp.Lang.C", "news:comp.lang.c"},
      {"news:ID@Host.COM", "news:ID@host.com"},
      {"", ""},
  };
  for (const SimplifyCase& c : cases) EXPECT_EQ(simplified(c.input), c.expected) << c.input;
  char* none = nullptr;
  EXPECT_EQ(HTSimplify(&none), nullptr);
  EXPECT_EQ(HTSimplify(nullptr), nullptr);
}

std::string relative(const char* address, const char* related) {
  char* r = HTRelative(address, related);
  std::string out = r ? r : "<null>";
  HTMemory_free(r);
  return out;
}

TEST(HTRelative, TableOfReferences) {
  const ParseCase cases[] = {
      {"http://h/a/b/c", "http://h/a/d/e", 0, "../b/c"}, {"http://h/a/b", "http://h/a/c", 0, "./b"},
      {"http://h/a/", "http://h/a/", 0, "./"},           {"http://h/x/y", "http://h/x/a?q=/z/w", 0, "./y"},
      {"ftp://h/x", "http://h/x", 0, "ftp://h/x"},       {"http://a/x", "http://b/x", 0, "//a/x"},
  };
  for (const ParseCase& c : cases) EXPECT_EQ(relative(c.address, c.related), c.expected) << c.address;
  EXPECT_EQ(relative("http://h/x", nullptr), "http://h/x");
  EXPECT_EQ(HTRelative(nullptr, "x"), nullptr);
}

std::string unescaped(const char* text) {
  size_t n = strlen(text) + 1;
  char* heap = static_cast<char*>(HTMemory_malloc(n));  // exact size: ASan sees over-reads
  memcpy(heap, text, n);
  std::string out = HTUnEscape(heap);
  HTMemory_free(heap);
  return out;
}

TEST(HTUnEscape, DecodesOnlyCompleteEscapes) {
  const SimplifyCase cases[] = {
      {"a%20b", "a b"}, {"%41%6a%6A", "Ajj"}, {"100%", "100%"},     {"%4", "%4"},
      {"x%zz", "x%zz"}, {"%%41", "%A"},       {"%g1%1g", "%g1%1g"}, {"", ""},
  };
  for (const SimplifyCase& c : cases) EXPECT_EQ(unescaped(c.input), c.expected) << c.input;
  EXPECT_EQ(HTUnEscape(nullptr), nullptr);
}

TEST(HTGetTmpFileName, FreshNamesInTheFolderWithoutOverflow) {
  char* a = HTGetTmpFileName(nullptr);
  char* b = HTGetTmpFileName(nullptr);
  EXPECT_EQ(std::string(a).rfind("/tmp/", 0), 0u);
  EXPECT_STRNE(a, b);
  char* c = HTGetTmpFileName("C:\\Temp\\");
  EXPECT_EQ(std::string(c).rfind("C:\\Temp\\vx", 0), 0u);
  char* d = HTGetTmpFileName("/var/x");
  EXPECT_EQ(std::string(d).rfind("/var/x/vx", 0), 0u);
  std::string longFolder(300, 'f');
  char* e = HTGetTmpFileName(longFolder.c_str());
  EXPECT_EQ(std::string(e).rfind(longFolder + "/vx", 0), 0u);
  EXPECT_GT(strlen(e), longFolder.size() + 3);
  for (char* p : {a, b, c, d, e}) HTMemory_free(p);
}

}  // namespace
