// The component's own error codes, 601 to 607: the response code of a
// transaction that ended in the component rather than with a server's answer,
// and every message each code is reported with (the response string).
#pragma once

namespace vantrel {
namespace Vexlink {

constexpr int kHostNotFoundCode = 601;      // no proxy entry, nor the direct attempt, could be started
constexpr int kNoResponseCode = 602;        // a failed connect, a time-out or a socket error
constexpr int kUrlErrorCode = 603;          // no URL, or a scheme other than http and https
constexpr int kStatusLineCode = 604;        // a status line that does not parse
constexpr int kInternalErrorCode = 605;     // a malformed response or request, a caught exception
constexpr int kRequestDataErrorCode = 606;  // request data missing
constexpr int kFileErrorCode = 607;         // an input or output file
constexpr int kFirstComponentError = kHostNotFoundCode;
constexpr int kLastComponentError = kFileErrorCode;

// A failure: its code and its message.
struct ComponentError {
  int code;
  const char* text;
};

constexpr ComponentError kHostNotFound{kHostNotFoundCode, "Host not found"};

// By the phase the transaction stopped in.
constexpr ComponentError kCouldNotConnect{kNoResponseCode, "Could not connect to server."};
constexpr ComponentError kNotReceivingData{kNoResponseCode, "Server in not receiving data."};
constexpr ComponentError kStoppedResponding{kNoResponseCode, "Server stopped responding."};

// At the transaction start, and (with a full stop) at the method entry points.
constexpr ComponentError kNoUrl{kUrlErrorCode, "No URL specified"};
constexpr ComponentError kNoUrlSpecified{kUrlErrorCode, "No URL specified."};
constexpr ComponentError kInvalidUrl{kUrlErrorCode, "Invalid URL"};
constexpr ComponentError kInvalidProtocol{kUrlErrorCode, "Invalid protocol"};

constexpr ComponentError kStatusLineError{kStatusLineCode, "Error parsing status line."};

constexpr ComponentError kInvalidErrorCode{kInternalErrorCode, "Invalid response code for error."};
constexpr ComponentError kUnknownTransaction{kInternalErrorCode, "Unknown transaction type."};
constexpr ComponentError kInvalidRequestHeader{kInternalErrorCode, "Invalid request header."};
constexpr ComponentError kResponseError{kInternalErrorCode, "Error parsing response."};
constexpr ComponentError kConnectionClosedEarly{kInternalErrorCode,
                                                "Error connection closed when expecting more data."};

constexpr ComponentError kEmptyPostData{kRequestDataErrorCode, "Can't use POST with empty data."};
constexpr ComponentError kEmptyPutData{kRequestDataErrorCode, "Can't use PUT with empty data."};
constexpr ComponentError kNoInputData{kRequestDataErrorCode, "No input data specified."};

constexpr ComponentError kNoTargetPath{kFileErrorCode, "No target path specified."};
constexpr ComponentError kInputPathNotFound{kFileErrorCode, "Input path not found."};
constexpr ComponentError kCannotOpenInput{kFileErrorCode, "Unable to open input file."};
constexpr ComponentError kCannotOpenOutput{kFileErrorCode, "Unable to open output file."};
constexpr ComponentError kCannotReadInput{kFileErrorCode, "Unable to read input file."};
constexpr ComponentError kCannotWriteOutput{kFileErrorCode, "Unable to write output file."};

}  // namespace Vexlink
}  // namespace vantrel
