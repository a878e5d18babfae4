// Alert hooks and the prompt messages. In this system no callback is
// registered and the client turns alerts off, so every caller goes on
// without asking.
#include "engine/HTAlert.h"

#include "engine/HTList.h"
#include "engine/HTMemory.h"

namespace {

// One registration: a callback and the mask of opcodes it answers for. Entries are owned by
// gAlerts, which HTAlert_find searches from the front and HTAlert_deleteAll empties.
struct AlertEntry {
  HTAlertCallback* callback;
  HTAlertOpcode opcodes;
};

// Null until the first registration, and again after HTAlert_deleteAll.
HTList* gAlerts = nullptr;
int gInteractive = 1;

// Indexed by the HT_MSG_ numbers, so the order must follow that enum.
const char* const kMessages[] = {
    "Please enter username:",
    "Please enter username for proxy authentication:",
    "Please enter username for this FTP server:",
    "Password:",
    "Please give name of file to save in:",
    "Plase enter account:",
    "You might not be allowed to use this method here, continue?",
    "Location has moved, continue?",
    "A new set of rules is requested to be added to your setup - continue?",
    "This file already exists - replace existing file?",
    "Authentication failed - retry?",
    "Proxy authentication failed - retry?",
    "This method has already been performed - repeat operation?",
    "This document is very big - continue operation?",
    "The source document for this operation has moved - continue operation with new location?",
    "The destination document for this operation has moved - continue operation with new location?",
    "A redirection may change the behavior of this method - proceed anyway?",
    "An automatic request for changing proxy has been encountered - continue?",
    ("The persistent cache is already in use by another user. If this is not the case then you "
     "can manually delete this lock and restart."),
    "The server has sent you a cookie - accept?"};
// Catches a missing or surplus prompt, but not two prompts in swapped places.
static_assert(sizeof(kMessages) / sizeof(kMessages[0]) == HT_MSG_ELEMENTS, "the prompt table has 20 messages");

}  // namespace

void HTAlert_setInteractive(int interactive) { gInteractive = interactive ? 1 : 0; }

int HTAlert_interactive() { return gInteractive; }

// Duplicates are not filtered: registering a callback twice stores two entries. Appending keeps
// the order of registration, which decides who answers when masks overlap.
int HTAlert_add(HTAlertCallback* callback, HTAlertOpcode opcodes) {
  if (!callback) return 0;
  if (!gAlerts) gAlerts = HTList_new();
  AlertEntry* entry = static_cast<AlertEntry*>(HTMemory_calloc(1, sizeof(AlertEntry)));
  if (!entry) HT_OUTOFMEM("HTAlertCall_add");
  entry->callback = callback;
  entry->opcodes = opcodes;
  return HTList_appendObject(gAlerts, entry);
}

// The entries are freed first, while the list still leads to them, then the list itself. Resetting
// the pointer lets HTAlert_add start a new list.
void HTAlert_deleteAll() {
  HTList* cursor = gAlerts;
  void* entry;
  while ((entry = HTList_nextObject(&cursor))) HTMemory_free(entry);
  HTList_delete(gAlerts);
  gAlerts = nullptr;
}

HTAlertCallback* HTAlert_find(HTAlertOpcode opcode) {
  if (!gInteractive) return nullptr;
  HTList* cursor = gAlerts;
  AlertEntry* entry;
  while ((entry = static_cast<AlertEntry*>(HTList_nextObject(&cursor)))) {
    // One shared bit is enough: an entry with mask 0x18 answers for HT_PROG_READ (0x8) and
    // HT_PROG_WRITE (0x10). Opcode 0 matches no entry.
    if (entry->opcodes & opcode) return entry->callback;
  }
  return nullptr;
}

const char* HTAlert_message(int msgnum) {
  return (msgnum >= 0 && msgnum < HT_MSG_ELEMENTS) ? kMessages[msgnum] : nullptr;
}

// The record starts zeroed, so HTAlert_deleteReply can be given one whose texts were never set.
HTAlertPar* HTAlert_newReply() {
  HTAlertPar* reply = static_cast<HTAlertPar*>(HTMemory_calloc(1, sizeof(HTAlertPar)));
  if (!reply) HT_OUTOFMEM("HTAlert_newReply");
  return reply;
}

// Frees both texts with the record, so they must be heap strings of HTMemory. The output pointer
// is not freed here.
void HTAlert_deleteReply(HTAlertPar* reply) {
  if (!reply) return;
  HTMemory_free(reply->message);
  HTMemory_free(reply->secret);
  HTMemory_free(reply);
}

// The text still belongs to the reply and ends with HTAlert_deleteReply.
char* HTAlert_replyMessage(HTAlertPar* reply) { return reply ? reply->message : nullptr; }
