// The exceptions of the host bridge: TYQException (a host suite cannot be had)
// and QOR_T_NMT::CQORError (a host error object, held by its handle).
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "platform/Export.h"

// Thrown when a host suite cannot be resolved ("Init failed"). Keeps the
// message pointer as given: callers pass string constants.
class VEXLINK_EXPORT TYQException : public std::exception {
 public:
  explicit TYQException(const char* message) noexcept;
  TYQException(const TYQException& other) noexcept;
  TYQException& operator=(const TYQException& other) noexcept;
  ~TYQException() override;
  const char* what() const noexcept override;

 private:
  const char* message_;
};

namespace QOR_T_NMT {

// A host error object of "QORErrorInterface". Holds one reference to the
// host's handle (released by the destructor); copies add a reference.
// what() answers the host's message, copied into the exception, so the text
// stays valid after the host's string atom is released.
class VEXLINK_EXPORT CQORError : public std::exception {
 public:
  // Tag of the constructor that takes over a handle without a new reference.
  struct AdoptHandle {};

  CQORError() noexcept;                        // null handle: "Invalid CQORError"
  explicit CQORError(int32_t coreErrorIndex);  // "GetCoreError"(index)
  CQORError(const char* message, const char* component, int32_t id, void* a, void* b);  // "NewError"
  CQORError(AdoptHandle, void* handle) noexcept;
  CQORError(const CQORError& other) noexcept;  // same handle, "AddRef"
  // Exchanges handles with a copy of other, so the old handle is released.
  CQORError& operator=(CQORError other) noexcept;
  ~CQORError() override;  // "Release"

  const char* what() const noexcept override;

  void* Handle() const noexcept { return handle_; }
  bool IsNull() const noexcept { return handle_ == nullptr; }
  // The error's component name ("GetComponent"); "" for a null handle.
  std::string Component() const;
  // The error's id ("GetID"); 0 for a null handle.
  int32_t ID() const;

  void swap(CQORError& other) noexcept;

 private:
  void* handle_;
  mutable std::string message_;
  mutable bool messageRead_ = false;
};

}  // namespace QOR_T_NMT
