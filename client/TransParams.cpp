// The parameters of one transaction, kept for a redo. Copies take the file
// paths but not the descriptors, so that no descriptor is closed twice or
// closed under a file that later reused its number, nor the file being
// written, which only its own transaction removes or puts in place.
#include <unistd.h>

#include "client/VexlinkHttp.h"

namespace vantrel {
namespace Vexlink {

HttpImpl::TransParams::TransParams() = default;

HttpImpl::TransParams::TransParams(const TransParams& other)
    : transaction(other.transaction),
      URL(other.URL),
      persistentHeaders(other.persistentHeaders),
      transientHeaders(other.transientHeaders),
      data(other.data),
      length(other.length),
      inputFile(other.inputFile),
      outputFile(other.outputFile) {}

HttpImpl::TransParams& HttpImpl::TransParams::operator=(const TransParams& other) {
  if (this == &other) return *this;
  closeFiles();
  transaction = other.transaction;
  URL = other.URL;
  persistentHeaders = other.persistentHeaders;
  transientHeaders = other.transientHeaders;
  data = other.data;
  length = other.length;
  inputFile = other.inputFile;
  outputFile = other.outputFile;
  return *this;
}

HttpImpl::TransParams::~TransParams() { closeFiles(); }

void HttpImpl::TransParams::closeFiles() {
  if (inputOpen && inputDescriptor >= 0) ::close(inputDescriptor);
  inputDescriptor = -1;
  inputOpen = false;
  if (outputOpen && outputDescriptor >= 0) ::close(outputDescriptor);
  outputDescriptor = -1;
  outputOpen = false;
  // A body that was not put in place is no file of the host's.
  if (!outputPart.empty()) ::unlink(outputPart.c_str());
  outputPart.clear();
}

}  // namespace Vexlink
}  // namespace vantrel
