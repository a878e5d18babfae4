// The method table, alert hooks and error records with their element table.
#include <gtest/gtest.h>

#include "engine/HTAlert.h"
#include "engine/HTError.h"
#include "engine/HTList.h"
#include "engine/HTMethod.h"

namespace {

struct MethodCase {
  HTMethod code;
  const char* name;
};

TEST(HTMethod, NamesOfTheTable) {
  const MethodCase cases[] = {
      {0, "INVALID-METHOD"},
      {1, "GET"},
      {2, "HEAD"},
      {3, "POST"},
      {4, "PUT"},
      {5, "PATCH"},
      {6, "DELETE"},
      {7, "TRACE"},
      {8, "OPTIONS"},
      {9, "PROPFIND"},
      {10, "PROPPATCH"},
      {11, "MKCOL"},
      {12, "COPY"},
      {13, "MOVE"},
      {14, "LOCK"},
      {15, "UNLOCK"},
      {16, "CONNECT"},
      {17, "CWD"},
      {18, "PWD"},
      {19, "NLST"},
      {20, "LIST"},
      {21, "RMD"},
      {22, "MKD"},
      {23, "RETR"},
      {24, "STOR"},
      {25, "DELE"},
      {26, "PASV"},
      {27, "RNFR"},
      {28, "RNTO"},
      {29, "TYPE"},
      {30, "NOOP"},
      {31, "SYST"},
      {32, "SITE CHMOD"},
      {33, "INVALID-METHOD"},
      {-1, "INVALID-METHOD"},
  };
  for (const MethodCase& c : cases) EXPECT_STREQ(HTMethod_name(c.code), c.name) << c.code;
}

TEST(HTMethod, EnumRoundTripsAndIgnoresCase) {
  // The loop starts at 1 because 0 is the invalid entry. It also shows that no two methods share a
  // name, since a shared name could lead back to only one of the codes.
  for (HTMethod code = 1; code < HT_METHOD_COUNT; code++) EXPECT_EQ(HTMethod_enum(HTMethod_name(code)), code);
  EXPECT_EQ(HTMethod_enum("propfind"), METHOD_PROPFIND);
  EXPECT_EQ(HTMethod_enum("Site Chmod"), METHOD_SITE_CHMOD);
  // The placeholder text, an unknown name and null all give 0, so a caller has a single value to
  // test for failure.
  EXPECT_EQ(HTMethod_enum("INVALID-METHOD"), 0);
  EXPECT_EQ(HTMethod_enum("BREW"), 0);
  EXPECT_EQ(HTMethod_enum(nullptr), 0);
}

TEST(HTError, ParameterOfLengthZeroStoresItsWholeString) {
  HTList* list = HTList_new();
  HTError_add(list, ERR_FATAL, 0, HTERR_NO_REMOTE_HOST, "example.invalid", 0, "HTDoConnect");
  HTError* e = static_cast<HTError*>(HTList_firstObject(list));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->element, 51);
  EXPECT_EQ(e->severity, ERR_FATAL);
  EXPECT_STREQ(e->par, "example.invalid");
  // The record keeps the measured length, not the 0 passed in: "example.invalid" is 7 + 1 + 7 = 15
  // characters.
  EXPECT_EQ(e->length, 15);
  EXPECT_STREQ(e->where, "HTDoConnect");
  HTError_deleteAll(list);
}

TEST(HTError, GivenLengthCopiesThatManyBytesAndTerminates) {
  HTList* list = HTList_new();
  // Eight bytes of "HTTP/0.9 junk" end just before the space. The source has no zero there, so the
  // copy has to add its own.
  HTError_add(list, ERR_INFO, 1, HTERR_HTTP09, "HTTP/0.9 junk", 8, "HTTPStatusStream");
  HTError* e = static_cast<HTError*>(HTList_firstObject(list));
  EXPECT_STREQ(e->par, "HTTP/0.9");
  EXPECT_EQ(e->ignore, 1);
  HTError_deleteAll(list);
}

TEST(HTError, NullParameterStoresNoneAndRecordsGoNewestFirst) {
  HTList* list = HTList_new();
  // A length of 12 comes with a null parameter; the length must be ignored, not used for copying,
  // and is recorded as 0.
  HTError_add(list, ERR_FATAL, 0, HTERR_CLASS, nullptr, 12, "HTProtocol_find");
  HTError_add(list, ERR_FATAL, 0, HTERR_NO_HOST, nullptr, 0, "HTHost_newWParse");
  EXPECT_EQ(HTList_count(list), 2);
  HTError* newest = static_cast<HTError*>(HTList_firstObject(list));
  EXPECT_EQ(newest->element, HTERR_NO_HOST);
  HTError* oldest = static_cast<HTError*>(HTList_lastObject(list));
  EXPECT_EQ(oldest->par, nullptr);
  EXPECT_EQ(oldest->length, 0);
  HTError_deleteAll(list);
  // Without a list there is nowhere to put a record, and the answer is 0.
  EXPECT_EQ(HTError_add(nullptr, ERR_FATAL, 0, 0, "x", 0, "x"), 0);
}

TEST(HTError, SystemErrorRecordsElement73AndUnknownPlace) {
  HTList* list = HTList_new();
  // The error number ends up in the parameter text, while the last argument names the call that
  // failed. A null name is stored as "unknown".
  HTError_addSystem(list, ERR_NON_FATAL, 10061, 0, nullptr);
  HTError* e = static_cast<HTError*>(HTList_firstObject(list));
  EXPECT_EQ(e->element, HTERR_SYSTEM);
  // The literal is checked next to the constant so that an element inserted earlier in the
  // numbering is noticed.
  EXPECT_EQ(e->element, 73);
  EXPECT_STREQ(e->par, "WinSock reported error=10061");
  EXPECT_STREQ(e->where, "unknown");
  HTError_addSystem(list, ERR_FATAL, 10054, 0, "connect");
  // The first object is now the second record, because new errors go to the front.
  EXPECT_STREQ(static_cast<HTError*>(HTList_firstObject(list))->where, "connect");
  HTError_deleteAll(list);
}

struct ElementCase {
  int element;
  int code;
  const char* message;
  const char* type;
};

TEST(HTError, ElementTableEntries) {
  // The class belongs to the element and cannot be told from the code: the cache entries carry
  // codes such as 10 and 99, and the internal ones listed here carry 0. Messages are compared
  // letter for letter, so any change of wording in the table shows up.
  const ElementCase cases[] = {
      {0, 100, "Continue", "information"},
      {2, 200, "OK", "success"},
      {9, 207, "Partial Update OK", "success"},
      {10, 300, "Multiple Choices", "redirection"},
      {17, 307, "Temporary Redirect", "redirection"},
      {19, 401, "Unauthorized", "client_error"},
      {25, 407, "Proxy Authentication Required", "client_error"},
      {37, 419, "Proxy Reauthentication Reuired", "client_error"},
      {38, 500, "Internal Server Error", "server_error"},
      {44, 506, "Partial update Not Implemented", "server_error"},
      {45, 10, "Response is Stale", "cache"},
      {47, 12, "Disconnected Opeartion", "cache"},
      {50, 99, "Cache warning", "cache"},
      {51, 0, "Can't locate remote host", "internal"},
      {66, 0, "Trying `ftp://' instead of `file://'", "internal"},
      {74, 0, "Wrong or unknown access scheme", "internal"},
      {79, 0, "Automatic proxy redirection must be explicitly acknowledged", "internal"},
  };
  for (const ElementCase& c : cases) {
    EXPECT_EQ(HTError_code(c.element), c.code) << c.element;
    EXPECT_STREQ(HTError_message(c.element), c.message) << c.element;
    EXPECT_STREQ(HTError_class(c.element), c.type) << c.element;
  }
  // HTTP statuses 401..419 are elements status - 382.
  for (int status = 401; status <= 419; status++) EXPECT_EQ(HTError_code(status - 382), status);
  // Element 79 is still answered above and 80 is not. Its code of 0 equals that of the internal
  // elements, so the null message is what marks an element outside the table.
  EXPECT_EQ(HTError_message(80), nullptr);
  EXPECT_EQ(HTError_message(-1), nullptr);
  EXPECT_EQ(HTError_code(80), 0);
}

// The tests only compare this function's address and do not call it; its parameters have to fit
// the hook type.
int confirmYes(HTRequest*, HTAlertOpcode, int, const char*, void*, HTAlertPar*) { return 1; }

TEST(HTAlert, FindAnswersOnlyWhileInteractive) {
  EXPECT_EQ(HTAlert_find(HT_A_CONFIRM), nullptr);
  // Opcodes are combined as bits, so one call registers the hook for both. HT_PROG_READ is not
  // among them and finds nothing.
  HTAlert_add(confirmYes, HT_A_CONFIRM | HT_PROG_DONE);
  EXPECT_EQ(HTAlert_find(HT_A_CONFIRM), &confirmYes);
  EXPECT_EQ(HTAlert_find(HT_PROG_READ), nullptr);
  HTAlert_setInteractive(0);
  // The hook is still registered at this point; the null comes from the interactive setting alone.
  EXPECT_EQ(HTAlert_find(HT_A_CONFIRM), nullptr);
  // The setting and the hooks outlive a single test, so both are put back for whatever runs next.
  HTAlert_setInteractive(1);
  HTAlert_deleteAll();
  EXPECT_EQ(HTAlert_find(HT_A_CONFIRM), nullptr);
}

TEST(HTAlert, MessagesAndReplies) {
  EXPECT_STREQ(HTAlert_message(HT_MSG_UID), "Please enter username:");
  EXPECT_STREQ(HTAlert_message(HT_MSG_ACCOUNT), "Plase enter account:");
  EXPECT_STREQ(HTAlert_message(HT_MSG_BIG_PUT), "This document is very big - continue operation?");
  EXPECT_STREQ(HTAlert_message(19), "The server has sent you a cookie - accept?");
  // Message 19 exists and 20 does not; the lookup answers null there, so callers must check before
  // printing.
  EXPECT_EQ(HTAlert_message(20), nullptr);
  HTAlertPar* reply = HTAlert_newReply();
  // A new reply holds no message until one is set, and null is the answer for that.
  EXPECT_EQ(HTAlert_replyMessage(reply), nullptr);
  HTAlert_deleteReply(reply);
  HTAlert_deleteReply(nullptr);
}

}  // namespace
