// TYQException and QOR_T_NMT::CQORError: the error object's reference is
// managed through "QORErrorInterface", its texts read through string atoms.
#include "hostbridge/QORExceptions.h"

#include <utility>

#include "hostbridge/QORClient.h"

// Wraps host error handles as C++ exceptions that each own one reference: copies add one and the
// destructor gives it back. The error suite is fetched anew for each host call, so when it cannot
// be had the reference calls are skipped and the queries answer empty text or 0. Message and
// component texts arrive as atoms, which takeAtomText copies and releases. TYQException needs no
// host at all and only carries a pointer.
TYQException::TYQException(const char* message) noexcept : message_(message) {}
TYQException::TYQException(const TYQException& other) noexcept : std::exception(other), message_(other.message_) {}
TYQException& TYQException::operator=(const TYQException& other) noexcept {
  std::exception::operator=(other);
  message_ = other.message_;
  return *this;
}
TYQException::~TYQException() = default;
const char* TYQException::what() const noexcept { return message_ != nullptr ? message_ : ""; }

namespace QOR_T_NMT {

namespace {

constexpr std::size_t kNewError = qorSlot(kQORErrorProcs, "NewError");
constexpr std::size_t kGetCoreError = qorSlot(kQORErrorProcs, "GetCoreError");
constexpr std::size_t kAddRef = qorSlot(kQORErrorProcs, "AddRef");
constexpr std::size_t kRelease = qorSlot(kQORErrorProcs, "Release");
constexpr std::size_t kGetErrorMessage = qorSlot(kQORErrorProcs, "GetErrorMessage");
constexpr std::size_t kGetComponent = qorSlot(kQORErrorProcs, "GetComponent");
constexpr std::size_t kGetID = qorSlot(kQORErrorProcs, "GetID");
constexpr std::size_t kDeleteStringAtom = qorSlot(kQORStringProcs, "DeleteStringAtom");
constexpr std::size_t kGetCString = qorSlot(kQORStringProcs, "GetCString");

// The error suite, or null when it cannot be had; never throws, because an
// exception object must be made and destroyed safely.
QORSuite* errorSuite() noexcept {
  try {
    return QORGetSuite(QORSuiteId::QORError);
  } catch (...) {
    return nullptr;
  }
}

// The text of a referenced atom, copied; the atom's reference is dropped.
std::string takeAtomText(void* atom) {
  if (atom == nullptr) return std::string();
  QORSuite* atoms = QORGetSuite(QORSuiteId::QORString);
  if (atoms == nullptr) return std::string();
  const char* text = atoms->proc<QORGetCStringProc>(kGetCString)(atom);
  // The copy is made before the atom is released below, and null text becomes "" because a
  // std::string must not be built from a null pointer.
  std::string copy = text != nullptr ? text : "";
  atoms->proc<QORDeleteStringAtomProc>(kDeleteStringAtom)(atom);
  return copy;
}

}  // namespace

CQORError::CQORError() noexcept : handle_(nullptr) {}

CQORError::CQORError(int32_t coreErrorIndex) : handle_(nullptr) {
  // Without the suite the handle stays null; bindHost tests IsNull() to catch this.
  if (QORSuite* s = errorSuite()) handle_ = s->proc<QORGetCoreErrorProc>(kGetCoreError)(coreErrorIndex);
}

CQORError::CQORError(const char* message, const char* component, int32_t id, void* a, void* b) : handle_(nullptr) {
  if (QORSuite* s = errorSuite()) handle_ = s->proc<QORNewErrorProc>(kNewError)(message, component, id, a, b);
}

// No AddRef here: the reference that came with the handle becomes this object's own, as
// throwHostError relies on.
CQORError::CQORError(AdoptHandle, void* handle) noexcept : handle_(handle) {}

CQORError::CQORError(const CQORError& other) noexcept
    : std::exception(other), handle_(other.handle_), messageRead_(false) {
  if (handle_ == nullptr) return;
  if (QORSuite* s = errorSuite()) s->proc<QORErrorAddRefProcV2>(kAddRef)(handle_);
  try {
    // Copying the text can run out of memory. The flag is set only afterwards, so a failed copy
    // leaves it false and what() asks the host again.
    message_ = other.message_;
    messageRead_ = other.messageRead_;
  } catch (...) {
  }
}

CQORError& CQORError::operator=(CQORError other) noexcept {
  swap(other);
  return *this;
}

CQORError::~CQORError() {
  if (handle_ == nullptr) return;
  // The reference goes back only while the suite can be had, so holders such as gCoreErrors must
  // be emptied before forgetHost.
  if (QORSuite* s = errorSuite()) s->proc<QORErrorReleaseProc>(kRelease)(handle_);
}

void CQORError::swap(CQORError& other) noexcept {
  std::swap(handle_, other.handle_);
  message_.swap(other.message_);
  std::swap(messageRead_, other.messageRead_);
}

const char* CQORError::what() const noexcept {
  if (handle_ == nullptr) return "Invalid CQORError";
  // The text is fetched once and kept, so the returned pointer lasts until this object is
  // assigned, swapped or destroyed. An exception while reading leaves the flag false, and the next
  // call tries again.
  if (!messageRead_) {
    try {
      QORSuite* s = errorSuite();
      message_ = s != nullptr ? takeAtomText(s->proc<QORErrorGetMessageProc>(kGetErrorMessage)(handle_)) : "";
      messageRead_ = true;
    } catch (...) {
      message_.clear();
    }
  }
  return message_.c_str();
}

std::string CQORError::Component() const {
  if (handle_ == nullptr) return std::string();
  QORSuite* s = errorSuite();
  if (s == nullptr) return std::string();
  return takeAtomText(s->proc<QORErrorGetComponentProc>(kGetComponent)(handle_));
}

// throwHostError turns id 1 of component "TYQ" into std::bad_alloc; the 0 given without a suite
// never matches that test.
int32_t CQORError::ID() const {
  if (handle_ == nullptr) return 0;
  QORSuite* s = errorSuite();
  return s != nullptr ? s->proc<QORErrorGetIDProc>(kGetID)(handle_) : 0;
}

}  // namespace QOR_T_NMT
