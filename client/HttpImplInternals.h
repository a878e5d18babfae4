// What the client's own files need of HttpImpl beyond its public interface:
// the object behind a component, and the functions that work on its private
// fields (the file-transfer callback, the per-object pump, the body writer,
// the response parser and the transaction steps).
#pragma once

#include <cstddef>

#include "client/ProtocolComponentImpl.h"
#include "client/ResponseParser.h"
#include "client/VexlinkHttp.h"

namespace vantrel {
namespace Vexlink {

// A 401 or 407 is answered by the authentication callback at most this often
// in one transaction; past it the challenge is the response.
constexpr int kMaxAuthenticationRetries = 6;

struct HttpImplInternals {
  // The HttpImpl that component is, or null.
  static HttpImpl* fromComponent(ProtocolComponent* component) { return dynamic_cast<HttpImpl*>(component); }

  // The object's own component callback (installed by the constructor): it
  // calls the host's callback and streams the transaction's files.
  static void fileTransferCallback(ProtocolComponent* component, void* userData);

  static ProtocolComponent::Callback hostCallback(const HttpImpl& object) { return object.hostCallback_; }
  static void* hostUserData(const HttpImpl& object) { return object.hostUserData_; }
  static int redoCount(const HttpImpl& object) { return object.redoCount_; }
  static HttpImpl::TransParams& transParams(HttpImpl& object) { return object.transParams_; }

  static Http::AuthenticationCallback authenticationCallback(const HttpImpl& object) {
    return object.authenticationCallback_;
  }
  static void* authenticationUserData(const HttpImpl& object) { return object.authenticationUserData_; }
  static int& authenticationRetryCount(HttpImpl& object) { return object.authenticationRetryCount_; }
  static bool chunked(const HttpImpl& object) { return object.chunked_; }

  // ------------------------------------------------ response parsing

  // The parser's state of the object, made on first use.
  static ResponseProgress& progress(HttpImpl& object);
  // Forgets the previous response: status line, headers, chunk state and the
  // parser's state; reusedConnection says how the new attempt goes out.
  static void resetResponse(HttpImpl& object, bool reusedConnection);

  // The raw headers have been replaced: what the parser decides by is taken
  // from them, and the header map is to be built anew.
  static void headersSet(HttpImpl& object);
  // Builds the header map from the raw block given to setResponseHeaders,
  // once, when it is first asked for.
  static void buildHeaderMap(HttpImpl& object);
  // Parses the next captured piece of the response, in any split.
  static ParseOutcome parsePiece(HttpImpl& object, const char* data, std::size_t length);
  // Parses bytes within the parse in progress (its decoded bytes counted).
  static ParseOutcome parseBytes(HttpImpl& object, const char* data, std::size_t length);
  // Whether the response is a 401 or 407 that may still be answered and has
  // more body than it may keep.
  static bool challengeHeldTooLong(HttpImpl& object);
  // The connection ended: whether that completes the response or breaks it.
  static ParseOutcome connectionEnded(HttpImpl& object);

  // The status line from data[pos] on, carried over until its LF has come;
  // true once the line is complete (the response code is then set: 604 for
  // a malformed line).
  static bool takeStatusLine(HttpImpl& object, const char* data, std::size_t length, std::size_t& pos);
  enum class HeadResult { Incomplete, Complete, Malformed };
  // The header block from data[pos] on, carried over until its blank line;
  // complete: the header map is built and the status is Transferring
  // responseData. headBytes counts what the head has taken.
  static HeadResult takeHeaderBlock(HttpImpl& object, const char* data, std::size_t length, std::size_t& pos,
                                    std::size_t& headBytes);
  static ParseOutcome decideFraming(HttpImpl& object, const char* body, std::size_t length);
  static ParseOutcome decodeBody(HttpImpl& object, const char* data, std::size_t length, std::size_t& pos);
  static ParseOutcome decodeChunks(HttpImpl& object, const char* data, std::size_t length, std::size_t& pos);
  // Undoes the transfer codings and appends the bytes to the response.
  static bool deliverBody(HttpImpl& object, const char* bytes, std::size_t length);
  // Hands on decoded bytes, as many as this parse may still hand on.
  static bool drainDecoder(HttpImpl& object);
  // Whether the parser holds bytes (encoded, decoded, or of a piece) that
  // are still to be handed on: it goes on with them before more are read.
  static bool parserBusy(HttpImpl& object);
  // Goes on with what the parser holds: decoded bytes first, then the rest
  // of the piece they stood in.
  static ParseOutcome resumeParsing(HttpImpl& object);
  static ParseOutcome finishBody(HttpImpl& object);

  // ------------------------------------------------ transactions

  // Builds the engine request's extra headers from the persistent and
  // transient header texts; false (nothing changed on the request) when a
  // line holds a CR, which would break the request head.
  static bool applyExtraHeaders(HttpImpl& object, ProtocolComponentImpl& state);
  // Opens the transaction's input and output files; false after ending the
  // transaction with 607. An input file's size becomes transParams.length,
  // 64-bit: files of 4 GiB and more are sent whole only when the request
  // total and the entity anchor's length are taken from there unnarrowed.
  static bool openTransactionFiles(HttpImpl& object, ProtocolComponentImpl& state);
  // Whether the open connection of the previous transaction can carry one
  // to url.
  static bool canReuseConnection(HttpImpl& object, ProtocolComponentImpl& state, const char* url);
  // Launches the request on a new connection through the proxies for url.
  static void launchNewConnection(HttpImpl& object, ProtocolComponentImpl& state, const char* url);
  // Launches the request on the connection of the previous transaction.
  static void launchOnOpenConnection(HttpImpl& object, ProtocolComponentImpl& state);
  // Whether a transaction that lost its connection before any byte of the
  // response came may be sent again without asking anybody.
  static bool mayRedoSilently(HttpImpl& object);

  // ------------------------------------------------ the pump

  // The response is complete: the connection is kept or dropped, the
  // authentication callback answers a 401 or 407, the object completes.
  static void completeResponse(HttpImpl& object, ProtocolComponentImpl& state);
  // The net has ended.
  static void handleConnectionEnd(HttpImpl& object, ProtocolComponentImpl& state);
  static void pumpObject(HttpImpl& object, ProtocolComponentImpl& state);
  static void takeCaptured(HttpImpl& object, ProtocolComponentImpl& state);
  // One round of what the parser still holds.
  static void continueParsing(HttpImpl& object, ProtocolComponentImpl& state);
  // Ends the transaction when the outcome completes or breaks the response;
  // true when it did.
  static bool settleOutcome(HttpImpl& object, ProtocolComponentImpl& state, const ParseOutcome& outcome);
};

// The per-object pump that Http::pump runs for each live object not idle.
void httpPumpInstance(ProtocolComponent* component);

}  // namespace Vexlink
}  // namespace vantrel
