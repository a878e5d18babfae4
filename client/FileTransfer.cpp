// The files of a transaction: opening them when it starts, and the object's
// own callback, which calls the host's callback and then streams the input
// file into the request data in 64 KB pieces and the body into the output.
#include "client/FileTransfer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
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
// Names tried for the file being written before the open gives up.
constexpr int kOutputPartAttempts = 100;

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

// Creates the file the body is written to, beside the output file (so that
// the rename that puts it in place stays on one file system) and named for
// this process; -1 when it cannot be made. The output file itself is not
// touched until the transaction completes: a download that fails, or is
// refused, leaves the file that was there (or none). A folder is never taken
// for a target. The new file is created exclusively, so nothing that stands
// under its name is written through.
int openOutputPart(const CFilePath& path, std::string& part) {
  try {
    if (path.IsFolder()) return -1;
  } catch (const kro::gen::CError&) {
    return -1;
  }
  static unsigned counter = 0;
  const std::string narrow = path.GetLocalString();
  for (int attempt = 0; attempt < kOutputPartAttempts; ++attempt) {
    const std::string name = narrow + ".vexlink-" + std::to_string(static_cast<long>(::getpid())) + "-" +
                             std::to_string(++counter) + ".part";
    int fd;
    do {
      fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kOutputFileMode);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
      part = name;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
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

// Closes both files once the transaction is over. The body written replaces
// the output file only when the response came whole and was not an error
// (the body of an error is not written, and must not replace the file); a
// close or rename that fails ends the transaction with 607. Otherwise the
// written file goes and the output file stays as it was.
void closeFiles(ProtocolComponentImpl& state, HttpImpl::TransParams& params, bool responseWhole) {
  if (params.outputOpen && params.outputDescriptor >= 0) {
    const int fd = params.outputDescriptor;
    params.outputDescriptor = -1;
    params.outputOpen = false;
    const bool closed = ::close(fd) == 0;
    if (responseWhole && !closed) {
      state.haltWithError(kCannotWriteOutput);
    } else if (responseWhole) {
      const std::string target = params.outputFile.GetLocalString();
      if (std::rename(params.outputPart.c_str(), target.c_str()) == 0) {
        params.outputPart.clear();
      } else {
        state.haltWithError(kCannotWriteOutput);
      }
    }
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
    const int fd = openOutputPart(params.outputFile, params.outputPart);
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
  if (state->status == ProtocolComponent::Completed) {
    // Whole: the parser saw the response's end (an object stopped in the
    // middle of a body is complete too, with what came so far).
    const bool whole = progress(*object).phase == ResponsePhase::Done;
    closeFiles(*state, params, bodyWanted && whole && !object->responseIsError());
  }
}

}  // namespace Vexlink
}  // namespace vantrel
