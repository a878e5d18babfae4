// The file side of a transaction: the limits of streaming an input file into
// the request body and the response body into an output file, and the codes
// and texts with which the method entry points and the file opening refuse.
#pragma once

#include <cstddef>

namespace vantrel {
namespace Vexlink {

// One read of an input file; each piece becomes one block of request data.
constexpr std::size_t kInputPieceBytes = 65536;
// The next piece is read only while the request data holds less than this,
// so an upload holds a few pieces in memory, never the file. Every body write
// calls the object's callback first, so the body never waits for a read.
constexpr std::size_t kInputReadAheadBytes = 4 * kInputPieceBytes;

// Component error codes the entry points and the file opening end with.
constexpr int kUrlErrorCode = 603;
constexpr int kInternalErrorCode = 605;
constexpr int kRequestDataErrorCode = 606;
constexpr int kFileErrorCode = 607;

// 603
constexpr const char* kNoUrlSpecified = "No URL specified.";
// 606
constexpr const char* kEmptyPostData = "Can't use POST with empty data.";
constexpr const char* kEmptyPutData = "Can't use PUT with empty data.";
constexpr const char* kNoInputData = "No input data specified.";
// 607
constexpr const char* kNoTargetPath = "No target path specified.";
constexpr const char* kInputPathNotFound = "Input path not found.";
constexpr const char* kCannotOpenInput = "Unable to open input file.";
constexpr const char* kCannotOpenOutput = "Unable to open output file.";
constexpr const char* kCannotReadInput = "Unable to read input file.";
constexpr const char* kCannotWriteOutput = "Unable to write output file.";

}  // namespace Vexlink
}  // namespace vantrel
