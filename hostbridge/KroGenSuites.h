// Internal to the value wrappers: the suite of each wrapper class, fetched
// through its getter on every use so that a re-resolution after the host
// unregisters interfaces reaches every wrapper.
#pragma once

#include "hostbridge/QORClient.h"
#include "hostbridge/QORExceptions.h"

namespace vantrel {
namespace kro {
namespace gen {
namespace detail {

// The suite, or TYQException "Init failed" when it cannot be had.
inline QORSuite& requireSuite(QORSuiteId id) {
  QORSuite* suite = QORGetSuite(id);
  if (suite == nullptr) throw TYQException("Init failed");
  return *suite;
}

// For destructors: the suite, or null when it cannot be had (the host is gone
// or never came); never throws.
inline QORSuite* suiteIfAvailable(QORSuiteId id) noexcept {
  try {
    return QORGetSuite(id);
  } catch (...) {
    return nullptr;
  }
}

}  // namespace detail
}  // namespace gen
}  // namespace kro
}  // namespace vantrel
