// One transaction of a run: started through the component's entry point for
// its method and body, then pumped until the object completes or the run's
// limit on one transaction's time passes, with the response written out after
// every round.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "client/VexlinkHttp.h"
#include "tools/vexlink/Methods.h"
#include "tools/vexlink/RequestBody.h"

namespace vexlink_cli {

class ProgressBar;
class ResponseOutput;
class TraceEcho;

struct TransactionRequest {
  Transaction method = vantrel::Vexlink::Http::GET;
  std::string url;
  std::string headers;  // "Name: value\r\n" lines
  const RequestBody* body = nullptr;
  std::string downloadFile;            // absolute; the component's file download (GET only)
  bool bodyToTerminal = false;         // the body is printed on a terminal: no progress bar
  std::optional<double> limitSeconds;  // -m: the whole transaction, from its start
};

// Starts the transaction on the object through the matching entry point.
void startTransaction(vantrel::Vexlink::Http& http, const TransactionRequest& request);

class Transfer {
 public:
  Transfer(vantrel::Vexlink::Http& http, TraceEcho& trace, ProgressBar& progress);

  using Deadline = std::optional<std::chrono::steady_clock::time_point>;

  enum class Outcome {
    Completed,
    NotStarted,  // the object stayed Idle: waiting for it would never end
    PumpFailed,  // a pump round failed with the object still live
    TimedOut,    // stopped when it outlived its limit
  };

  // Runs the transaction until the object completes, or until it is plain
  // that it never will.
  Outcome run(const TransactionRequest& request, ResponseOutput& output);

 private:
  Outcome pumpUntilComplete(ResponseOutput& output, const Deadline& deadline);

  vantrel::Vexlink::Http& http_;
  TraceEcho& trace_;
  ProgressBar& progress_;
};

}  // namespace vexlink_cli
