// Alert hooks through which the engine reports progress and asks for
// confirmations, with the fixed prompt messages. Alerts are answered only
// while the interactive flag is on and a callback is registered.
#pragma once

#include "engine/HTUtils.h"

// Alert opcodes (bit masks).
typedef int HTAlertOpcode;
constexpr int HT_PROG_DNS = 0x1;         // name lookup in progress
constexpr int HT_PROG_CONNECT = 0x2;     // connect in progress
constexpr int HT_PROG_READ = 0x8;        // bytes read
constexpr int HT_PROG_WRITE = 0x10;      // bytes written
constexpr int HT_PROG_DONE = 0x20;       // done
constexpr int HT_PROG_INTERRUPT = 0x40;  // interrupted
constexpr int HT_PROG_TIMEOUT = 0x100;   // timed out
constexpr int HT_A_CONFIRM = 0x20000;    // confirmation

// Confirmation and prompt messages by number.
enum : int {
  HT_MSG_NULL = -1,
  HT_MSG_UID = 0,
  HT_MSG_PROXY_UID,
  HT_MSG_FTP_UID,
  HT_MSG_PW,
  HT_MSG_FILENAME,
  HT_MSG_ACCOUNT,
  HT_MSG_METHOD,
  HT_MSG_MOVED,
  HT_MSG_RULES,
  HT_MSG_FILE_REPLACE,
  HT_MSG_RETRY_AUTHENTICATION,
  HT_MSG_RETRY_PROXY_AUTH,
  HT_MSG_REDO,
  HT_MSG_BIG_PUT,
  HT_MSG_SOURCE_MOVED,
  HT_MSG_DESTINATION_MOVED,
  HT_MSG_REDIRECTION,
  HT_MSG_PROXY,
  HT_MSG_CACHE_LOCK,
  HT_MSG_ACCEPT_COOKIE,
  HT_MSG_ELEMENTS  // 20 messages
};

// Reply record of an alert: the message and two further words.
struct HTAlertPar {
  char* message;
  char* secret;
  void* output;
};

// An alert callback: answers 1 (yes / go on) or 0.
typedef int HTAlertCallback(HTRequest* request, HTAlertOpcode op, int msgnum, const char* dfault, void* input,
                            HTAlertPar* reply);

void HTAlert_setInteractive(int interactive);
int HTAlert_interactive();
// Registers a callback for the opcodes of the mask; 1 (0 for null).
int HTAlert_add(HTAlertCallback* callback, HTAlertOpcode opcodes);
// Forgets every registered callback.
void HTAlert_deleteAll();
// The first registered callback whose mask shares a bit with the opcode;
// null while alerts are off.
HTAlertCallback* HTAlert_find(HTAlertOpcode opcode);
// The text of a prompt message, null outside 0..19.
const char* HTAlert_message(int msgnum);

HTAlertPar* HTAlert_newReply();
void HTAlert_deleteReply(HTAlertPar* reply);
char* HTAlert_replyMessage(HTAlertPar* reply);
