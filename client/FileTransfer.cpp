// The files of a transaction: opening them when it starts, and the object's
// own callback, which calls the host's callback and then streams the input
// file into the request data in 64 KB pieces and the body into the output.
#include "client/FileTransfer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>

#include "client/ComponentErrors.h"
#include "client/HttpImplInternals.h"
#include "hostbridge/CError.h"

namespace vantrel {
namespace Vexlink {

namespace {

using kro::gen::CFilePath;

// A new output file gets what the process's umask leaves of read and write
// for everybody, as any file a program creates.
constexpr mode_t kOutputFileMode = S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH;

struct OpenedInput {
  int descriptor = -1;
  uint64_t size = 0;
  const ComponentError* failure = nullptr;  // why it could not be opened
};

// Opens the input file read-only. Only a regular file has a size to announce
// as the request length; O_NONBLOCK keeps the open of a named pipe from
// waiting for a writer, and does nothing to the reads of a regular file.
OpenedInput openInput(const CFilePath& path) {
  OpenedInput opened;
  try {
    if (!path.Exists()) {
      opened.failure = &kInputPathNotFound;
      return opened;
    }
  } catch (const kro::gen::CError&) {
    opened.failure = &kCannotOpenInput;
    return opened;
  }
  const std::string narrow = path.GetLocalString();
  int fd;
  do {
    fd = ::open(narrow.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  struct stat about {};
  if (fd < 0 || ::fstat(fd, &about) != 0 || !S_ISREG(about.st_mode)) {
    if (fd >= 0) ::close(fd);
    opened.failure = &kCannotOpenInput;
    return opened;
  }
  opened.descriptor = fd;
  // The size of the file being read (64-bit), not of whatever the path
  // names by then.
  opened.size = static_cast<uint64_t>(about.st_size);
  return opened;
}

// Replaces the output file by a new empty one; -1 when that cannot be done.
// A folder is never taken for a target: deleting it would delete everything
// in it. The new file is created exclusively, so nothing that appeared in its
// place after the delete is written through.
int openOutput(CFilePath& path) {
  try {
    if (path.IsFolder()) return -1;
    path.Delete(false);
  } catch (const kro::gen::CError&) {
    return -1;
  }
  const std::string narrow = path.GetLocalString();
  int fd;
  do {
    fd = ::open(narrow.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kOutputFileMode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Reads up to length bytes; the count read, 0 at the end of the file, -1 on
// an error.
ssize_t readSome(int fd, char* buffer, std::size_t length) {
  ssize_t got;
  do {
    got = ::read(fd, buffer, length);
  } while (got < 0 && errno == EINTR);
  return got;
}

// Writes all length bytes; false when the file takes no more (a full disk, a
// size limit, an I/O error).
bool writeAll(int fd, const char* bytes, std::size_t length) {
  while (length > 0) {
    const ssize_t put = ::write(fd, bytes, length);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes += put;
    length -= static_cast<std::size_t>(put);
  }
  return true;
}

void freeBuffer(void* bytes) { std::free(bytes); }

// Adds the next piece of the input file to the request data while little of
// it is waiting to be sent. The file's size is the request length: a file
// that ends before it (cut short meanwhile) or cannot be read ends the
// transaction, since the body the request announced can no longer be sent.
void readInputPiece(ProtocolComponentImpl& state, HttpImpl::TransParams& params) {
  if (state.requestData.Length() >= kInputReadAheadBytes) return;
  const off_t position = ::lseek(params.inputDescriptor, 0, SEEK_CUR);
  if (position >= 0 && static_cast<uint64_t>(position) >= params.length) return;
  ssize_t got = -1;
  std::unique_ptr<char, void (*)(void*)> buffer(nullptr, freeBuffer);
  if (position >= 0) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<uint64_t>(kInputPieceBytes, params.length - static_cast<uint64_t>(position)));
    buffer.reset(static_cast<char*>(std::malloc(want)));
    if (buffer == nullptr) throw std::bad_alloc();
    got = readSome(params.inputDescriptor, buffer.get(), want);
  }
  if (got <= 0) {
    state.haltWithError(kCannotReadInput);
    return;
  }
  kro::gen::MultiString piece;
  piece.AppendAndTakeBuffer(buffer.release(), static_cast<std::size_t>(got), freeBuffer);
  state.addRequestData(piece, ProtocolComponent::ConsumeRequestData);
}

// Moves the received body bytes from the response data to the output file.
void writeOutput(ProtocolComponentImpl& state, HttpImpl::TransParams& params) {
  kro::gen::MultiString& response = state.responseData;
  if (response.Empty()) return;
  response.Compact();
  if (!writeAll(params.outputDescriptor, response.Peek(), response.TopLength())) {
    // The bytes stay in the response: nothing received is thrown away.
    state.haltWithError(kCannotWriteOutput);
    return;
  }
  response.Pop();
}

// Closes both files; a close that fails can lose what was written last.
void closeFiles(ProtocolComponentImpl& state, HttpImpl::TransParams& params, bool bodyWritten) {
  if (params.outputOpen && params.outputDescriptor >= 0) {
    const int fd = params.outputDescriptor;
    params.outputDescriptor = -1;
    params.outputOpen = false;
    if (::close(fd) != 0 && bodyWritten) state.haltWithError(kCannotWriteOutput);
  }
  params.closeFiles();
}

}  // namespace

bool HttpImplInternals::openTransactionFiles(HttpImpl& object, ProtocolComponentImpl& state) {
  HttpImpl::TransParams& params = object.transParams_;
  params.closeFiles();
  if (!params.inputFile.IsNull()) {
    const OpenedInput input = openInput(params.inputFile);
    if (input.failure != nullptr) {
      state.haltWithError(*input.failure);
      return false;
    }
    params.inputDescriptor = input.descriptor;
    params.inputOpen = true;
    params.length = input.size;
  }
  if (!params.outputFile.IsNull()) {
    const int fd = openOutput(params.outputFile);
    if (fd < 0) {
      params.closeFiles();
      state.haltWithError(kCannotOpenOutput);
      return false;
    }
    params.outputDescriptor = fd;
    params.outputOpen = true;
  }
  return true;
}

void HttpImplInternals::fileTransferCallback(ProtocolComponent* component, void*) {
  HttpImpl* object = fromComponent(component);
  if (object == nullptr) return;
  if (ProtocolComponent::Callback host = object->hostCallback_) host(component, object->hostUserData_);
  std::lock_guard<Sync> hold(*object);
  // The host's callback may have ended the transaction or started another.
  ProtocolComponentImpl* state = ProtocolComponentImpl::getProtocolComponentImpl(object);
  if (state == nullptr) return;
  HttpImpl::TransParams& params = object->transParams_;
  if (state->status == ProtocolComponent::SendingRequest && params.inputOpen) readInputPiece(*state, params);
  const bool bodyWanted = params.outputOpen && !object->responseIsError();
  if (bodyWanted) writeOutput(*state, params);
  if (state->status == ProtocolComponent::Completed)
    closeFiles(*state, params, bodyWanted && !object->responseIsError());
}

}  // namespace Vexlink
}  // namespace vantrel
