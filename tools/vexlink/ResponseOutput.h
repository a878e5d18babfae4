// Where one response goes: the status line and headers (-i, -I) to standard
// output once they are complete, then the body as it arrives, to standard
// output or to the -o file. A GET with -o leaves the body to the component's
// file download, which writes only successful responses: the body of any
// other response is written at the end, as common clients save it.
#pragma once

#include <cstdio>
#include <string>

#include "client/VexlinkHttp.h"

namespace vexlink_cli {

struct OutputPlan {
  bool printHeaders = false;         // -i or -I
  bool printBody = true;             // false for HEAD
  bool failOnHttpError = false;      // -f: neither headers nor body from 400 on
  std::string file;                  // the file vexlink writes for -o; "" for standard output
  bool componentWritesFile = false;  // the component downloads into file
  // vexlink opens the file only when a body it writes starts (a device or a
  // pipe that -f may leave untouched); otherwise before the transaction.
  bool openWhenBodyStarts = false;
  // Credentials are installed: a 401 or 407 may still be answered and the
  // transaction redone, so such a response is written only once final.
  bool challengesMayBeAnswered = false;
};

class ResponseOutput {
 public:
  explicit ResponseOutput(OutputPlan plan);
  ~ResponseOutput();
  ResponseOutput(const ResponseOutput&) = delete;
  ResponseOutput& operator=(const ResponseOutput&) = delete;

  // Creates the -o file that vexlink writes itself (before the transaction,
  // as the component does for its downloads); false with *error.
  bool open(std::string* error);

  // After each pump round: the headers once complete, then the body so far.
  void afterRound(vantrel::Vexlink::Http& http);
  // After the transaction has completed: the rest, and the file closed.
  void finish(vantrel::Vexlink::Http& http);

  // A write to standard output or the file failed: why; "" when none did.
  const std::string& writeError() const { return writeError_; }

 private:
  bool headersReady(vantrel::Vexlink::Http& http) const;
  void writeHeaders(vantrel::Vexlink::Http& http);
  bool openFile();
  std::FILE* bodyOut();
  void drainInto(std::FILE* out, vantrel::Vexlink::Http& http);
  void appendLeftoverToFile(vantrel::Vexlink::Http& http);
  void write(std::FILE* out, const char* bytes, std::size_t length);

  OutputPlan plan_;
  std::FILE* file_ = nullptr;  // the -o file vexlink writes itself
  bool headersSeen_ = false;
  bool bodyWanted_ = true;
  std::string writeError_;
};

}  // namespace vexlink_cli
