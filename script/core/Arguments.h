// The arguments object of a running call: its index properties read and
// write the caller's argument values until the call ends and it is
// detached, after which it holds copies of its own.
#pragma once

#include <cstdint>

#include "script/core/Object.h"

constexpr int32_t kAtomArgumentsClass = 115;  // "Arguments"
constexpr int32_t kAtomCallee = 118;
constexpr int32_t kAtomLength = 121;

class sArguments : public sObject {
 public:
  // The argument list must outlive the object or be detached first.
  sArguments(sEngineHooks* engine, sObject* callee, sStaticArgs* arguments);
  // Detaches first, so that no property keeps pointing into the caller.
  ~sArguments() override;

  // Copies every aliased value into its property, restores deleted
  // argument indexes, and forgets the argument list. A second call does
  // nothing.
  void detach();
  bool isAttached() const { return arguments_ != nullptr; }

  // Every property of the object that reads an outside value copies it
  // into itself.
  static void copyAliasedValues(sObject* object);

 protected:
  void beforeCollect() override { detach(); }

 private:
  sStaticArgs* arguments_;
};
