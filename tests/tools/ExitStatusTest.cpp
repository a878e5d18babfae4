// vexlink's exit status for each kind of response code, with and without -f, and the
// message of a component error.
#include "tools/vexlink/ExitStatus.h"

#include <gtest/gtest.h>

namespace {

using vexlink_cli::componentErrorMessage;
using vexlink_cli::exitStatusFor;

// One row of the table: the response code, whether -f is in force, and the exit status expected
// for the pair.
struct ExitCase {
  int code;
  bool failOnHttpError;
  int exitStatus;
};

class VexlinkExitStatus : public testing::TestWithParam<ExitCase> {};

TEST_P(VexlinkExitStatus, ResponseCodeGivesItsExitStatus) {
  EXPECT_EQ(exitStatusFor(GetParam().code, GetParam().failOnHttpError), GetParam().exitStatus)
      << "code " << GetParam().code << (GetParam().failOnHttpError ? " with -f" : "");
}

// The rows sit on the edges of the ranges. With -f, 399 still gives 0 while 400 and 599 give 22;
// without it, 401, 404 and 599 give 0. Codes 601 to 607 give the code minus 599, so 602 gives 3
// and 607 gives 8, and rows with and without the flag follow the same rule. Whatever falls
// outside, such as 0, 99, 600, 608 or -1, gives 1.
INSTANTIATE_TEST_SUITE_P(Table, VexlinkExitStatus,
                         testing::Values(ExitCase{200, false, 0}, ExitCase{204, true, 0}, ExitCase{301, true, 0},
                                         ExitCase{399, true, 0}, ExitCase{401, false, 0}, ExitCase{404, false, 0},
                                         ExitCase{599, false, 0}, ExitCase{400, true, 22}, ExitCase{404, true, 22},
                                         ExitCase{500, true, 22}, ExitCase{599, true, 22}, ExitCase{601, false, 2},
                                         ExitCase{602, false, 3}, ExitCase{603, true, 4}, ExitCase{604, false, 5},
                                         ExitCase{605, false, 6}, ExitCase{606, true, 7}, ExitCase{607, false, 8},
                                         ExitCase{0, false, 1}, ExitCase{99, false, 1}, ExitCase{600, true, 1},
                                         ExitCase{608, false, 1}, ExitCase{-1, false, 1}));

// One row: the component's code and text, the URL as requested, and the whole message expected,
// compared exactly.
struct MessageCase {
  int code;
  const char* text;
  const char* url;
  const char* message;
};

class VexlinkErrorMessage : public testing::TestWithParam<MessageCase> {};

// The URL shows which of several transactions failed; its user information
// (a password, often) never reaches the message.
TEST_P(VexlinkErrorMessage, NamesCodeTextAndTheUrlWithoutUserInformation) {
  EXPECT_EQ(componentErrorMessage(GetParam().code, GetParam().text, GetParam().url), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Table, VexlinkErrorMessage,
    testing::Values(MessageCase{602, "Could not connect to server.", "http://127.0.0.1:9/",
                                "vexlink: error 602: Could not connect to server. (http://127.0.0.1:9/)"},
                    MessageCase{603, "Invalid protocol.", "ftp://h/f",
                                "vexlink: error 603: Invalid protocol. (ftp://h/f)"},
                    MessageCase{602, "Server stopped responding.", "http://alice:secret@h:8080/a?b=c@d",
                                "vexlink: error 602: Server stopped responding. (http://h:8080/a?b=c@d)"},
                    MessageCase{602, "T", "https://user@h", "vexlink: error 602: T (https://h)"},
                    MessageCase{602, "T", "http://a:b@c@h/x@y", "vexlink: error 602: T (http://h/x@y)"},
                    MessageCase{602, "T", "http://h/#frag@x", "vexlink: error 602: T (http://h/#frag@x)"},
                    MessageCase{602, "T", "alice:pw@h/x", "vexlink: error 602: T (h/x)"},
                    MessageCase{602, "T", "h/path@x", "vexlink: error 602: T (h/path@x)"},
                    MessageCase{602, "T", "", "vexlink: error 602: T ()"}));

}  // namespace
