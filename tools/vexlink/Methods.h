// The request methods that -X names: their text, the transaction code the
// component runs for each, and which of them carry a request body.
#pragma once

#include <string>

#include "client/VexlinkHttp.h"

namespace vexlink_cli {

using Transaction = vantrel::Vexlink::Http::Transaction;

// The transaction of a method name, matched ignoring case; false for a name
// the component cannot send.
bool transactionForName(const std::string& name, Transaction* out);

// The method's name as it goes on the wire ("GET", "PROPFIND", ...).
const char* transactionName(Transaction transaction);

// Whether the component sends a request body with this method; it drops the
// body of any other.
bool transactionCarriesBody(Transaction transaction);

// "HEAD, GET, POST, ...": for messages that list what -X accepts.
std::string knownMethodList();

// "POST, PUT, ...": the methods that carry a body, for messages.
std::string bodyMethodList();

}  // namespace vexlink_cli
