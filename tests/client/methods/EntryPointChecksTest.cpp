// The checks the method entry points and the file opening make before a
// transaction goes out: every 603, 606 and 607 they end with, its text, its
// one error line, and that nothing reaches the server or the files named.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

#include "client/FileTransfer.h"
#include "tests/client/methods/MethodsTestSupport.h"

namespace vexlink_test {
namespace {

using vantrel::kro::gen::MultiString;

// Makes calls that must be refused and checks that the refusal is complete when the call returns,
// before any pump. A Scene supplies a listening server and real files, so a check that let a call
// through would show up as a connection or a changed file. The table kChecks covers the methods of
// an object, each entry with a new Scene and a new object. The other tests use the same Scene to
// show that a refused object can start again and that the one-call functions return the refusal
// code.
class EntryPointChecksTest : public HostTest {};

// What a case may use: a server nobody should reach and files to name.
struct Scene {
  LoopbackListener server;
  TempFolder folder;
  std::string url = server.url("/target");
  std::string existing = folder.path("existing.txt");  // holds "keep me"
  std::string missing = folder.path("missing.txt");
  std::string subfolder = folder.path("sub");  // a folder holding "inside.txt"
  std::string unreachable = folder.path("no/such/folder/out.txt");

  Scene() {
    writeFile(existing, "keep me");
    std::filesystem::create_directory(subfolder);
    writeFile(subfolder + "/inside.txt", "inside");
  }
};

// One refused call with the code and the whole text it must end with. The call gets its object and
// scene by reference, so one entry can be run against a new pair.
struct CheckCase {
  const char* name;
  std::function<void(Http&, Scene&)> call;
  int code;
  const char* text;
};

// Gives null the type of a file spec pointer, so that the calls below pick the overload taking
// such a pointer and not one taking a reference or character data.
const Http::FileSpec* noSpec = nullptr;

const CheckCase kChecks[] = {
    // GET into a file
    {"get into a file with a null URL", [](Http& h, Scene& s) { h.get(nullptr, specOf(s.existing), nullptr); }, 603,
     "No URL specified."},
    {"get into a file with an empty URL", [](Http& h, Scene& s) { h.get("", specOf(s.existing), nullptr); }, 603,
     "No URL specified."},
    {"get into a file through a pointer, empty URL",
     [](Http& h, Scene& s) {
       const Http::FileSpec out = specOf(s.existing);
       h.get("", &out, nullptr);
     },
     603, "No URL specified."},
    {"get into an empty file fileSpec", [](Http& h, Scene& s) { h.get(s.url.c_str(), Http::FileSpec(), nullptr); }, 607,
     "No target path specified."},
    {"get into a null pointer", [](Http& h, Scene& s) { h.get(s.url.c_str(), noSpec, nullptr); }, 607,
     "No target path specified."},
    {"get into a pointer to an empty file fileSpec",
     [](Http& h, Scene& s) {
       const Http::FileSpec out;
       h.get(s.url.c_str(), &out, nullptr);
     },
     607, "No target path specified."},
    {"get into a file in a folder that does not exist",
     [](Http& h, Scene& s) { h.get(s.url.c_str(), specOf(s.unreachable), nullptr); }, 607,
     "Unable to open output file."},
    {"get into a folder", [](Http& h, Scene& s) { h.get(s.url.c_str(), specOf(s.subfolder), nullptr); }, 607,
     "Unable to open output file."},
    // bodies from memory
    {"post of an empty MultiString", [](Http& h, Scene& s) { h.post(s.url.c_str(), MultiString(), nullptr); }, 606,
     "Can't use POST with empty data."},
    {"post of zero bytes", [](Http& h, Scene& s) { h.post(s.url.c_str(), "abc", 0u, nullptr); }, 606,
     "Can't use POST with empty data."},
    {"post of a null pointer",
     [](Http& h, Scene& s) { h.post(s.url.c_str(), static_cast<const char*>(nullptr), 5u, nullptr); }, 606,
     "Can't use POST with empty data."},
    {"put of an empty MultiString", [](Http& h, Scene& s) { h.put(s.url.c_str(), MultiString(), nullptr); }, 606,
     "Can't use PUT with empty data."},
    {"put of zero bytes", [](Http& h, Scene& s) { h.put(s.url.c_str(), "abc", 0u, nullptr); }, 606,
     "Can't use PUT with empty data."},
    {"empty post data is refused before the URL is looked at",
     [](Http& h, Scene&) { h.post(nullptr, MultiString(), nullptr); }, 606, "Can't use POST with empty data."},
    {"method with a negative length other than -1",
     [](Http& h, Scene& s) { h.method(Http::PUT, s.url.c_str(), nullptr, "abc", -2); }, 606,
     "No input data specified."},
    // bodies from files
    {"post of a file with a null URL", [](Http& h, Scene& s) { h.post(nullptr, specOf(s.existing), nullptr); }, 603,
     "No URL specified."},
    {"put of a file with an empty URL", [](Http& h, Scene& s) { h.put("", specOf(s.existing), nullptr); }, 603,
     "No URL specified."},
    {"post of an empty file fileSpec", [](Http& h, Scene& s) { h.post(s.url.c_str(), Http::FileSpec(), nullptr); }, 606,
     "No input data specified."},
    {"put of an empty file fileSpec", [](Http& h, Scene& s) { h.put(s.url.c_str(), Http::FileSpec(), nullptr); }, 606,
     "No input data specified."},
    {"post of a null pointer file", [](Http& h, Scene& s) { h.post(s.url.c_str(), noSpec, noSpec, nullptr); }, 606,
     "No input data specified."},
    {"put of a null pointer file", [](Http& h, Scene& s) { h.put(s.url.c_str(), noSpec, noSpec, nullptr); }, 606,
     "No input data specified."},
    {"post of a pointer file with an empty URL",
     [](Http& h, Scene& s) {
       const Http::FileSpec in = specOf(s.existing);
       h.post("", &in, noSpec, nullptr);
     },
     603, "No URL specified."},
    {"post of a file that does not exist", [](Http& h, Scene& s) { h.post(s.url.c_str(), specOf(s.missing), nullptr); },
     607, "Input path not found."},
    {"put of a file that does not exist", [](Http& h, Scene& s) { h.put(s.url.c_str(), specOf(s.missing), nullptr); },
     607, "Input path not found."},
    {"put of a folder", [](Http& h, Scene& s) { h.put(s.url.c_str(), specOf(s.subfolder), nullptr); }, 607,
     "Unable to open input file."},
    // the transaction start's own checks, reached through the entry points
    {"get with a null URL", [](Http& h, Scene&) { h.get(nullptr, nullptr); }, 603, "No URL specified."},
    {"method with an unknown transaction",
     [](Http& h, Scene& s) { h.method(static_cast<Http::Transaction>(15), s.url.c_str(), nullptr, nullptr, 0); }, 605,
     "Unknown transaction type."},
};

TEST_F(EntryPointChecksTest, EachFailedCheckEndsWithItsCodeAndTextAndSendsNothing) {
  TraceLevel level(2);
  for (const CheckCase& c : kChecks) {
    SCOPED_TRACE(c.name);
    // Built anew for each entry, so a file changed or a connection made by one case cannot affect
    // the next.
    Scene scene;
    CreatedHttp http;
    // Starts after the object is created, so the captured text holds only what the call and the
    // steps after it write.
    TraceCapture trace;
    c.call(*http.get(), scene);
    EXPECT_EQ(http->getResponseCode(), c.code);
    EXPECT_STREQ(http->getResponseString(), c.text);
    EXPECT_TRUE(http->isComplete());
    // The code and the text follow each other without a space, as in "][ERROR] 603No URL
    // specified.".
    const std::string line = "][ERROR] " + std::to_string(c.code) + c.text;
    EXPECT_EQ(countOf(trace.text(), line), 1u) << trace.text();
    // Gives a transaction started by mistake the chance to connect; without these rounds the check
    // on the server would prove little.
    for (int round = 0; round < 3; ++round) Http::pump();
    EXPECT_FALSE(scene.server.connected()) << "a refused transaction reached the server";
    EXPECT_EQ(readFile(scene.existing), "keep me") << "a named file was touched";
    EXPECT_EQ(readFile(scene.subfolder + "/inside.txt"), "inside") << "a folder named as a file lost its content";
    // Opening a missing input file must not create it.
    EXPECT_FALSE(std::filesystem::exists(scene.missing));
  }
}

TEST_F(EntryPointChecksTest, RefusalEndsTheRunningTransactionAndALaterOneStartsAfresh) {
  Scene scene;
  // Declared after the scene and so destroyed before it: the waiting get goes away while its
  // server still exists.
  CreatedHttp http;
  http->post(scene.url.c_str(), MultiString(), nullptr);
  ASSERT_EQ(http->getResponseCode(), 606);
  http->get(scene.url.c_str(), nullptr);
  // The code is already 0 and the object waiting when get returns, as no pump runs in between.
  EXPECT_EQ(http->getResponseCode(), 0) << "a new transaction clears the refusal";
  EXPECT_TRUE(http->isWaiting());
  EXPECT_STREQ(http->getMethodName(), "GET");
}

TEST_F(EntryPointChecksTest, OneCallFunctionsAnswerTheRefusalCode) {
  Scene scene;
  const Http::FileSpec existing = specOf(scene.existing);
  // The target is valid and only the URL is wrong, so the file must keep its content, which is
  // checked at the end.
  EXPECT_EQ(Http::saveUrlToFile("", existing, nullptr, nullptr, nullptr), 603);
  EXPECT_EQ(Http::saveUrlToFile(scene.url.c_str(), Http::FileSpec(), nullptr, nullptr, nullptr), 607);
  EXPECT_EQ(Http::saveURLToFile(scene.url.c_str(), noSpec, nullptr, nullptr, nullptr), 607);
  EXPECT_EQ(Http::saveUrlToFile(scene.url.c_str(), specOf(scene.unreachable), nullptr, nullptr, nullptr), 607);
  // These functions take the file first and the URL second, the reverse of saveUrlToFile.
  EXPECT_EQ(Http::postUrlFromFile(specOf(scene.missing), scene.url.c_str(), nullptr, nullptr, nullptr), 607);
  EXPECT_EQ(Http::putUrlFromFile(Http::FileSpec(), scene.url.c_str(), nullptr, nullptr, nullptr), 606);
  EXPECT_EQ(Http::postURLFromFile(noSpec, scene.url.c_str(), nullptr, noSpec, nullptr, nullptr), 606);
  // A usable second file is given beside the null input; the refusal must come without touching
  // it.
  EXPECT_EQ(Http::putURLFromFile(noSpec, scene.url.c_str(), nullptr, &existing, nullptr, nullptr), 606);
  EXPECT_EQ(Http::putUrlFromFile(existing, nullptr, nullptr, nullptr, nullptr), 603);
  EXPECT_FALSE(scene.server.connected());
  EXPECT_EQ(readFile(scene.existing), "keep me");
  // The test holds no object of its own, so the number of live objects the pump answers must be
  // exactly 0.
  EXPECT_EQ(Http::pump(), 0) << "the one-call functions leave no object behind";
}

}  // namespace
}  // namespace vexlink_test
