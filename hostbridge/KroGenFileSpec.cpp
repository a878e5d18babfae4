// The host file specification wrapper FileSpecPlus<unsigned short>, over
// "GenFileSpecPlusInterface"; the host constructors get 1 as their first
// argument (the component's style of file spec).
#include <string>

#include "hostbridge/KroGen.h"
#include "hostbridge/KroGenSuites.h"

namespace vantrel {
namespace kro {
namespace gen {

namespace {

// Makes host file specs and keeps them in the handle the String base already has, so one handle
// serves both string and file spec calls. Each constructor first gives the base an inert null,
// non-owned handle, then stores what a file spec procedure returned and sets the ownership flag.
// The slot constants are worked out at compile time, and each host call fetches the suite again
// through one helper. The destructor deletes an owned handle as a file spec, then blanks the base
// fields before the base destructor runs.
constexpr int32_t kStyle = 1;

constexpr std::size_t kNewFileSpecPlus = qorSlot(kGenFileSpecPlusProcs, "NewFileSpecPlus");
constexpr std::size_t kNewCharS = qorSlot(kGenFileSpecPlusProcs, "NewFileSpecPlusCharS");
constexpr std::size_t kNewWideS = qorSlot(kGenFileSpecPlusProcs, "NewFileSpecPlusWideS");
constexpr std::size_t kNewWideRHS = qorSlot(kGenFileSpecPlusProcs, "NewFileSpecPlusWideRHS");
constexpr std::size_t kNewInternal = qorSlot(kGenFileSpecPlusProcs, "NewFileSpecPlusInternal");
constexpr std::size_t kDelete = qorSlot(kGenFileSpecPlusProcs, "DeleteFileSpecPlus");
constexpr std::size_t kGetHFSPath = qorSlot(kGenFileSpecPlusProcs, "FileSpecPlusGetHFSPath");
constexpr std::size_t kIsNull = qorSlot(kGenFileSpecPlusProcs, "FileSpecPlusIsNull");
constexpr std::size_t kDelimiterWide = qorSlot(kGenFileSpecPlusProcs, "FileSpecPlusGetDelimiterWide");
constexpr std::size_t kDelimiterChar = qorSlot(kGenFileSpecPlusProcs, "FileSpecPlusGetDelimiterChar");

// Throws when the suite cannot be had, so callers use the result without a test. The destructor
// must not call this.
QORSuite& specs() { return detail::requireSuite(QORSuiteId::GenFileSpecPlus); }

// Common fallback for null paths and null handles, so an owning wrapper still gets a host object
// of its own.
HostHandle newEmpty() { return specs().proc<NewFileSpecPlusProc>(kNewFileSpecPlus)(kStyle); }

HostHandle newFromWide(const unsigned short* path) {
  if (path == nullptr) return newEmpty();
  return specs().proc<NewFileSpecPlusWideSProc>(kNewWideS)(kStyle, path);
}

// wchar_t text is UTF-32 on this platform; the host takes UTF-16.
std::basic_string<unsigned short> utf16FromWide(const wchar_t* text) {
  // text must not be null: the loop reads it at once, and the wchar_t constructor tests for null
  // before calling.
  std::basic_string<unsigned short> out;
  for (; *text != L'\0'; ++text) {
    auto c = static_cast<uint32_t>(*text);
    // Surrogate values and anything above 0x10FFFF are not characters in UTF-32, so each becomes
    // U+FFFD. The unsigned cast above makes a negative wchar_t very large, so this test catches it
    // too.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c >= 0x10000) {
      // Splits the 20 bits left after the subtraction into two halves of 10. U+1F600 gives 0xF600:
      // the high half 0x3D makes 0xD83D, the low half 0x200 makes 0xDE00.
      c -= 0x10000;
      out.push_back(static_cast<unsigned short>(0xD800 + (c >> 10)));
      out.push_back(static_cast<unsigned short>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<unsigned short>(c));
    }
  }
  return out;
}

}  // namespace

template <typename T>
void FileSpecPlus<T>::EnsureSuite() {
  // Hides the base's check of the error suite; here it is the file spec suite that must be
  // present.
  specs();
}

template <typename T>
FileSpecPlus<T>::FileSpecPlus() : String<T>(nullptr, false, typename String<T>::AdoptHandle{}) {
  // Ownership is set after the host call on purpose. The base is already constructed, so if the
  // call throws, the String destructor runs, finds owns_ false and deletes nothing.
  this->handle_ = newEmpty();
  this->owns_ = true;
}

template <typename T>
FileSpecPlus<T>::FileSpecPlus(const char* path, int flag)
    : String<T>(nullptr, false, typename String<T>::AdoptHandle{}) {
  // flag reaches the host with a real path; with a null path it is ignored.
  this->handle_ = path != nullptr ? specs().proc<NewFileSpecPlusCharSProc>(kNewCharS)(kStyle, path, flag) : newEmpty();
  this->owns_ = true;
}

template <typename T>
FileSpecPlus<T>::FileSpecPlus(const unsigned short* path)
    : String<T>(nullptr, false, typename String<T>::AdoptHandle{}) {
  this->handle_ = newFromWide(path);
  this->owns_ = true;
}

template <typename T>
FileSpecPlus<T>::FileSpecPlus(const wchar_t* path) : String<T>(nullptr, false, typename String<T>::AdoptHandle{}) {
  // The temporary UTF-16 string lives until the end of this statement, so its c_str() stays valid
  // throughout the host call.
  this->handle_ = path != nullptr ? newFromWide(utf16FromWide(path).c_str()) : newEmpty();
  this->owns_ = true;
}

template <typename T>
FileSpecPlus<T>::FileSpecPlus(HostHandle handle, bool copy)
    : String<T>(nullptr, false, typename String<T>::AdoptHandle{}) {
  if (!copy) {
    // Borrowing calls no file spec procedure, so this check is what reports a missing suite at
    // construction instead of at first use.
    EnsureSuite();
    this->handle_ = handle;
    this->owns_ = false;
    return;
  }
  this->handle_ = handle != nullptr ? specs().proc<NewFileSpecPlusInternalProc>(kNewInternal)(handle) : newEmpty();
  this->owns_ = true;
}

template <typename T>
FileSpecPlus<T>::FileSpecPlus(const FileSpecPlus& other)
    : String<T>(nullptr, false, typename String<T>::AdoptHandle{}) {
  // The base gets an inert handle rather than a copy of other, because the String copy constructor
  // would make a plain host string. The result is owned even when other only borrows.
  this->handle_ = specs().proc<NewFileSpecPlusWideRHSProc>(kNewWideRHS)(kStyle, other.handle_);
  this->owns_ = true;
}

// Replaces the host object itself, unlike String assignment, which writes into the existing one.
// Handles read earlier from an owning target are dead afterwards. After assigning from a borrowing
// spec this one borrows too, so the host object must outlive both.
template <typename T>
FileSpecPlus<T>& FileSpecPlus<T>::operator=(const FileSpecPlus& other) {
  // Same host object (self-assignment, or a borrowing copy of this one's
  // handle): nothing to do, and deleting first would leave a dead handle.
  if (this == &other || this->handle_ == other.handle_) return *this;
  QORSuite& s = specs();
  // Copy before deleting, so a failing copy leaves this one intact.
  HostHandle next = other.owns_ ? s.proc<NewFileSpecPlusInternalProc>(kNewInternal)(other.handle_) : other.handle_;
  if (this->owns_ && this->handle_ != nullptr) s.proc<DeleteFileSpecPlusProc>(kDelete)(this->handle_);
  this->handle_ = next;
  this->owns_ = other.owns_;
  return *this;
}

template <typename T>
FileSpecPlus<T>::~FileSpecPlus() {
  if (this->owns_ && this->handle_ != nullptr) {
    // A destructor that lets an exception out ends the program, so this lookup yields null for a
    // missing suite instead of throwing; the handle is then just dropped.
    if (QORSuite* s = detail::suiteIfAvailable(QORSuiteId::GenFileSpecPlus)) {
      s->proc<DeleteFileSpecPlusProc>(kDelete)(this->handle_);
    }
  }
  // The base destructor must not delete the handle again as a string.
  this->handle_ = nullptr;
  this->owns_ = false;
}

template <typename T>
bool FileSpecPlus<T>::IsNull() const {
  return specs().proc<FileSpecPlusIsNullProc>(kIsNull)(this->handle_) != 0;
}

template <typename T>
String<char> FileSpecPlus<T>::GetHFSPath() const {
  return String<char>(String<char>::AdoptHandle{},
                      specs().proc<FileSpecPlusGetHFSPathProc>(kGetHFSPath)(this->handle_));
}

template <typename T>
unsigned short FileSpecPlus<T>::GetDelimiterWide() const {
  return specs().proc<FileSpecPlusGetDelimiterWideProc>(kDelimiterWide)(this->handle_);
}

template <typename T>
char FileSpecPlus<T>::GetDelimiterChar() const {
  return specs().proc<FileSpecPlusGetDelimiterCharProc>(kDelimiterChar)(this->handle_);
}

// The member bodies are visible only in this source file and the header declares this
// instantiation extern. Another T would compile elsewhere but find no definitions at link time.
template class FileSpecPlus<unsigned short>;

}  // namespace gen
}  // namespace kro
}  // namespace vantrel
