// ErrorContainer and the host string wrappers String<char> and
// String<unsigned short>, forwarding to "ErrorContainerInterface" and
// "GenStringInterface".
#include <type_traits>

#include "hostbridge/KroGen.h"
#include "hostbridge/KroGenSuites.h"

namespace vantrel {
namespace kro {
namespace gen {

namespace {

// Gives char and UTF-16 host strings one template, choosing the matching host procedure for T at
// compile time. A wrapper is a handle plus an ownership flag. The constructors that copy, borrow
// or create check the error and string suites first; those that take over a handle call nothing.
// Later operations fetch the string suite on each call, and those that yield a new string adopt
// the returned handle, so the result frees it. The error functions are static and work on a handle
// passed to them.
constexpr std::size_t kGetErrNo = qorSlot(kErrorContainerProcs, "ErrorContainerGetErrNo");
constexpr std::size_t kClearErrNo = qorSlot(kErrorContainerProcs, "ErrorContainerClearErrNo");
constexpr std::size_t kSetCanThrow = qorSlot(kErrorContainerProcs, "ErrorContainerSetCanThrow");

constexpr std::size_t kNewStringCharS = qorSlot(kGenStringProcs, "NewStringCharS");
constexpr std::size_t kNewStringWideS = qorSlot(kGenStringProcs, "NewStringWideS");
constexpr std::size_t kNewStringBlank = qorSlot(kGenStringProcs, "NewStringBlank");
constexpr std::size_t kNewStringCopy = qorSlot(kGenStringProcs, "NewStringCopy");
constexpr std::size_t kDeleteString = qorSlot(kGenStringProcs, "DeleteString");
constexpr std::size_t kStringAt = qorSlot(kGenStringProcs, "StringAt");
constexpr std::size_t kStringAtConst = qorSlot(kGenStringProcs, "StringAtConst");
constexpr std::size_t kStringAtW = qorSlot(kGenStringProcs, "StringAtW");
constexpr std::size_t kStringAtConstW = qorSlot(kGenStringProcs, "StringAtConstW");
constexpr std::size_t kStringCStr = qorSlot(kGenStringProcs, "StringCStr");
constexpr std::size_t kStringCStrW = qorSlot(kGenStringProcs, "StringCStrW");
constexpr std::size_t kStringLength = qorSlot(kGenStringProcs, "StringLength");
constexpr std::size_t kStringEmpty = qorSlot(kGenStringProcs, "StringEmpty");
constexpr std::size_t kPlusEqualsRHS = qorSlot(kGenStringProcs, "StringOperatorPlusEqualsRHS");
constexpr std::size_t kPlusEqualsCharS = qorSlot(kGenStringProcs, "StringOperatorPlusEqualsCharS");
constexpr std::size_t kPlusEqualsWideS = qorSlot(kGenStringProcs, "StringOperatorPlusEqualsWideS");
constexpr std::size_t kStringSubStr = qorSlot(kGenStringProcs, "StringSubStr");
constexpr std::size_t kStringEqualsEquals = qorSlot(kGenStringProcs, "StringEqualsEquals");
constexpr std::size_t kStringAssignRHS = qorSlot(kGenStringProcs, "StringAssignRHS");
constexpr std::size_t kStringAssignCharS = qorSlot(kGenStringProcs, "StringAssignCharS");
constexpr std::size_t kStringAssignWideS = qorSlot(kGenStringProcs, "StringAssignWideS");
constexpr std::size_t kStringErase = qorSlot(kGenStringProcs, "StringErase");
constexpr std::size_t kStringFindCharSP = qorSlot(kGenStringProcs, "StringFindCharSP");
constexpr std::size_t kStringFindWideSP = qorSlot(kGenStringProcs, "StringFindWideSP");
constexpr std::size_t kConvertToUTF8 = qorSlot(kGenStringProcs, "StringConvertToUTF8");
constexpr std::size_t kConvertToUTF16 = qorSlot(kGenStringProcs, "StringConvertToUTF16");
constexpr std::size_t kConvertToLocal = qorSlot(kGenStringProcs, "StringConvertToLocal");

QORSuite& strings() { return detail::requireSuite(QORSuiteId::GenString); }

// Used with if constexpr, so the branch for the other width is discarded when T is known. A plain
// if would not compile, since a char pointer cannot be passed to a wide procedure.
template <typename T>
constexpr bool kIsNarrow = std::is_same_v<T, char>;

}  // namespace

// ErrorContainer

void ErrorContainer::EnsureSuite() { detail::requireSuite(QORSuiteId::ErrorContainer); }

void ErrorContainer::SetCanThrow(HostHandle handle, int32_t flag) {
  detail::requireSuite(QORSuiteId::ErrorContainer).proc<ErrorContainerSetCanThrowProc>(kSetCanThrow)(handle, flag);
}

// Reading does not clear the number; call ClearErrNo before an operation whose own error is to be
// told apart from an older one.
int32_t ErrorContainer::GetErrNo(HostHandle handle) {
  return detail::requireSuite(QORSuiteId::ErrorContainer).proc<ErrorContainerGetErrNoProc>(kGetErrNo)(handle);
}

void ErrorContainer::ClearErrNo(HostHandle handle) {
  detail::requireSuite(QORSuiteId::ErrorContainer).proc<ErrorContainerClearErrNoProc>(kClearErrNo)(handle);
}

// String<T>

template <typename T>
String<T>::String() {
  // Comes before the host string is made. A throw after that point would lose the new handle,
  // because the destructor does not run for an object whose constructor failed.
  ErrorContainer::EnsureSuite();
  // The argument chooses the kind of blank string: 0 for char, 1 for UTF-16.
  handle_ = strings().proc<NewStringBlankProc>(kNewStringBlank)(kIsNarrow<T> ? 0 : 1);
  owns_ = true;
}

template <typename T>
String<T>::String(HostHandle handle, bool copy) {
  ErrorContainer::EnsureSuite();
  // Fetched before the borrowing branch although that branch does not use it, so a missing string
  // suite is reported at construction in both modes.
  QORSuite& s = strings();
  if (!copy) {
    handle_ = handle;
    owns_ = false;
    return;
  }
  // A null handle is replaced by a blank string only when copying; a borrowing wrapper stores the
  // null as given.
  handle_ = handle != nullptr ? s.proc<NewStringCopyProc>(kNewStringCopy)(handle)
                              : s.proc<NewStringBlankProc>(kNewStringBlank)(kIsNarrow<T> ? 0 : 1);
  owns_ = true;
}

template <typename T>
String<T>::String(const T* text) {
  ErrorContainer::EnsureSuite();
  QORSuite& s = strings();
  // The null test is made at run time, the two branches after it are chosen by T at compile time.
  if (text == nullptr) {
    handle_ = s.proc<NewStringBlankProc>(kNewStringBlank)(kIsNarrow<T> ? 0 : 1);
  } else if constexpr (kIsNarrow<T>) {
    handle_ = s.proc<NewStringCharSProc>(kNewStringCharS)(text);
  } else {
    handle_ = s.proc<NewStringWideSProc>(kNewStringWideS)(text);
  }
  owns_ = true;
}

// The handle must have no other owner: two wrappers adopting the same one would each call
// DeleteString on it.
template <typename T>
String<T>::String(AdoptHandle, HostHandle handle) : handle_(handle), owns_(true) {}

// The tag stands last to keep this apart from the public (handle, copy) constructor, whose flag
// has nearly the opposite sense: true there makes a host copy, while true here takes the handle
// itself.
template <typename T>
String<T>::String(HostHandle handle, bool owns, AdoptHandle) : handle_(handle), owns_(owns) {}

// Owned even when other borrows, so a copy is the way to keep text longer than a borrowed host
// string lives.
template <typename T>
String<T>::String(const String& other) : ErrorContainer(other) {
  ErrorContainer::EnsureSuite();
  handle_ = strings().proc<NewStringCopyProc>(kNewStringCopy)(other.handle_);
  owns_ = true;
}

// Writes the text into the existing host string and leaves handle_ and owns_ alone. Assigning to a
// borrowing wrapper therefore changes the host's own string, seen through every wrapper of that
// handle.
template <typename T>
String<T>& String<T>::operator=(const String& other) {
  // Two wrappers can share one handle when one borrows it, so comparing addresses alone would not
  // catch assigning a host string to itself.
  if (this != &other && handle_ != other.handle_) {
    strings().proc<StringAssignRHSProc>(kStringAssignRHS)(handle_, other.handle_);
  }
  return *this;
}

template <typename T>
String<T>::~String() {
  // FileSpecPlus relies on this test: its destructor has already deleted the handle and cleared
  // both fields.
  if (!owns_ || handle_ == nullptr) return;
  // Asks for the suite without throwing, since an exception leaving a destructor ends the program.
  if (QORSuite* s = detail::suiteIfAvailable(QORSuiteId::GenString)) s->proc<DeleteStringProc>(kDeleteString)(handle_);
  handle_ = nullptr;
  owns_ = false;
}

// Not switched on T: both this and CStrW can be called on either kind of string, and the request
// goes to the host as it is.
template <typename T>
const char* String<T>::CStr() const {
  return strings().proc<StringCStrProc>(kStringCStr)(handle_);
}

template <typename T>
const unsigned short* String<T>::CStrW() const {
  return strings().proc<StringCStrWProc>(kStringCStrW)(handle_);
}

template <typename T>
std::size_t String<T>::Length() const {
  return strings().proc<StringLengthProc>(kStringLength)(handle_);
}

template <typename T>
bool String<T>::Empty() const {
  return strings().proc<StringEmptyProc>(kStringEmpty)(handle_) != 0;
}

// i is not checked here, so keep it below Length(). Writing through the reference changes the host
// string directly; do not hold it across calls that modify the string.
template <typename T>
T& String<T>::At(std::size_t i) {
  if constexpr (kIsNarrow<T>) {
    return *strings().proc<StringAtProc>(kStringAt)(handle_, i);
  } else {
    return *strings().proc<StringAtWProc>(kStringAtW)(handle_, i);
  }
}

template <typename T>
T String<T>::AtConst(std::size_t i) const {
  if constexpr (kIsNarrow<T>) {
    return strings().proc<StringAtConstProc>(kStringAtConst)(handle_, i);
  } else {
    return strings().proc<StringAtConstWProc>(kStringAtConstW)(handle_, i);
  }
}

// Available for either T, unlike the text constructor and Append, which accept T units only. text
// goes to the host without the constructor's null handling.
template <typename T>
void String<T>::AssignCharS(const char* text) {
  strings().proc<StringAssignCharSProc>(kStringAssignCharS)(handle_, text);
}

template <typename T>
void String<T>::AssignWideS(const unsigned short* text) {
  strings().proc<StringAssignWideSProc>(kStringAssignWideS)(handle_, text);
}

template <typename T>
void String<T>::Append(const T* text) {
  if constexpr (kIsNarrow<T>) {
    strings().proc<StringOperatorPlusEqualsCharSProc>(kPlusEqualsCharS)(handle_, text);
  } else {
    strings().proc<StringOperatorPlusEqualsWideSProc>(kPlusEqualsWideS)(handle_, text);
  }
}

template <typename T>
void String<T>::Append(const String& other) {
  strings().proc<StringOperatorPlusEqualsRHSProc>(kPlusEqualsRHS)(handle_, other.handle_);
}

// Erase(3) on "abcdef" uses the default count kNPos and leaves "abc".
template <typename T>
void String<T>::Erase(std::size_t position, std::size_t count) {
  strings().proc<StringEraseProc>(kStringErase)(handle_, position, count);
}

// To walk through all matches, restart one past the last: in "a/b/c" Find("/") gives 1 and
// Find("/", 2) gives 3. Compare with kNPos before adding, because kNPos + 1 wraps to 0 and the
// search would begin again.
template <typename T>
std::size_t String<T>::Find(const T* text, std::size_t position) const {
  if constexpr (kIsNarrow<T>) {
    return strings().proc<StringFindCharSPProc>(kStringFindCharSP)(handle_, text, position);
  } else {
    return strings().proc<StringFindWideSPProc>(kStringFindWideSP)(handle_, text, position);
  }
}

// The second argument is a count, not an end: SubStr(2, 3) of "abcdef" is "cde". Called on a file
// spec it still returns a plain String.
template <typename T>
String<T> String<T>::SubStr(std::size_t position, std::size_t count) const {
  return String<T>(AdoptHandle{}, strings().proc<StringSubStrProc>(kStringSubStr)(handle_, position, count));
}

// The host decides equality from the two strings, so wrappers with different handles can be equal.
template <typename T>
bool String<T>::operator==(const String& other) const {
  return strings().proc<StringEqualsEqualsProc>(kStringEqualsEquals)(handle_, other.handle_) != 0;
}

// The result is a new owned string whatever T is, so this one stays unchanged and may be destroyed
// first.
template <typename T>
String<char> String<T>::ConvertToLocal() const {
  return String<char>(String<char>::AdoptHandle{}, strings().proc<StringConvertToLocalProc>(kConvertToLocal)(handle_));
}

// The result has the same type as local code page text, so the type does not tell the two apart;
// callers must keep track. Length() of the result counts bytes: a lone "é" (U+00E9) gives 2.
template <typename T>
String<char> String<T>::ConvertToUTF8() const {
  return String<char>(String<char>::AdoptHandle{}, strings().proc<StringConvertToUTF8Proc>(kConvertToUTF8)(handle_));
}

template <typename T>
String<unsigned short> String<T>::ConvertToUTF16() const {
  return String<unsigned short>(String<unsigned short>::AdoptHandle{},
                                strings().proc<StringConvertToUTF16Proc>(kConvertToUTF16)(handle_));
}

// Both instantiations are declared extern in the header, and their bodies are compiled only here.
template class String<char>;
// FileSpecPlus<unsigned short> derives from this instantiation and needs its members at link time.
template class String<unsigned short>;

}  // namespace gen
}  // namespace kro
}  // namespace vantrel
