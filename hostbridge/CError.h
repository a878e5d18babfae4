// The exception of file-path operations: one error code and no text. The code
// is a fixed number of the path layer or the system's last error (negated
// where the failing call was the operation's own, as the callers document).
#pragma once

#include <cstdint>

#include "platform/Export.h"

namespace vantrel {
namespace kro {
namespace gen {

class VEXLINK_EXPORT CError {
 public:
  // The fixed codes.
  static constexpr int32_t kNoShellFolder = 1508;   // the shell gave no folder and no error
  static constexpr int32_t kNotAFolder = 1509;      // a folder was needed, a file is there
  static constexpr int32_t kFolderInvolved = 1513;  // a file was needed, a folder is there
  static constexpr int32_t kDoesNotExist = 1516;
  static constexpr int32_t kInvalidArgument = 1521;  // empty path, unknown default folder
  static constexpr int32_t kCannotList = 1522;       // a folder's contents cannot be read

  explicit CError(int32_t code) noexcept : code_(code) {}
  virtual ~CError() = default;

  int32_t GetCode() const noexcept { return code_; }

 private:
  int32_t code_;
};

}  // namespace gen
}  // namespace kro
}  // namespace vantrel
