// The file side of a transaction: the limits of streaming an input file into
// the request body and the response body into an output file.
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

}  // namespace Vexlink
}  // namespace vantrel
