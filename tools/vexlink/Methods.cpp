// The request methods that -X names, in the order of the component's
// transaction codes, and the ones whose request body the component sends.
#include "tools/vexlink/Methods.h"

#include <iterator>

#include "platform/NoCase.h"

namespace vexlink_cli {

namespace {

using Http = vantrel::Vexlink::Http;

// The name must be in upper case: equalsIgnoringCase converts only the user's text, and
// transactionName returns this text as it stands.
struct MethodEntry {
  const char* name;
  Transaction transaction;
  bool carriesBody;
};

// The body-carrying ones are those the protocol engine gives an entity.
constexpr MethodEntry kMethods[] = {
    {"HEAD", Http::HEAD, false},       {"GET", Http::GET, false},          {"POST", Http::POST, true},
    {"OPTIONS", Http::OPTIONS, false}, {"PUT", Http::PUT, true},           {"DELETE", Http::DELETE, false},
    {"TRACE", Http::TRACE, false},     {"PROPFIND", Http::PROPFIND, true}, {"PROPPATCH", Http::PROPPATCH, true},
    {"MKCOL", Http::MKCOL, false},     {"COPY", Http::COPY, false},        {"MOVE", Http::MOVE, true},
    {"LOCK", Http::LOCK, true},        {"UNLOCK", Http::UNLOCK, false},
};
// Checks the number of rows only. Lookups compare the transaction value and never use it as an
// index, so the order of rows shows only in the method lists.
static_assert(std::size(kMethods) == 14, "one entry per transaction of the component");

// Null for a code without a row; transactionName turns that into "NONE" and transactionCarriesBody
// into false.
const MethodEntry* entryFor(Transaction transaction) {
  for (const MethodEntry& entry : kMethods) {
    if (entry.transaction == transaction) return &entry;
  }
  return nullptr;
}

// With true this gives "POST, PUT, PROPFIND, PROPPATCH, MOVE, LOCK", so messages follow the table
// when a row changes.
std::string listOf(bool onlyBodyCarrying) {
  std::string text;
  for (const MethodEntry& entry : kMethods) {
    if (onlyBodyCarrying && !entry.carriesBody) continue;
    if (!text.empty()) text += ", ";
    text += entry.name;
  }
  return text;
}

}  // namespace

bool transactionForName(const std::string& name, Transaction* out) {
  for (const MethodEntry& entry : kMethods) {
    if (equalsNoCase(name, entry.name)) {
      *out = entry.transaction;
      return true;
    }
  }
  return false;
}

const char* transactionName(Transaction transaction) {
  const MethodEntry* entry = entryFor(transaction);
  return entry != nullptr ? entry->name : "NONE";
}

bool transactionCarriesBody(Transaction transaction) {
  const MethodEntry* entry = entryFor(transaction);
  return entry != nullptr && entry->carriesBody;
}

std::string knownMethodList() { return listOf(false); }

std::string bodyMethodList() { return listOf(true); }

}  // namespace vexlink_cli
