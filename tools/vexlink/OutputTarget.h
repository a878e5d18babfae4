// Where the body of one -o file is written and how it is put in place.
// The component's file download replaces its target (a regular file or
// nothing) only when the transaction completes; a device, a pipe or a
// symbolic link ("-o /dev/null") is written by vexlink through the path and
// never replaced. What vexlink writes itself into a regular file goes to a
// temporary file beside the target, renamed over it only when a response
// that may be kept has come: a failed transaction, or a response that -f
// refuses, leaves no file behind, and an older file stays as it was.
#pragma once

#include <string>

namespace vexlink_cli {

class OutputTarget {
 public:
  // path is absolute.
  explicit OutputTarget(std::string path);
  ~OutputTarget();
  OutputTarget(const OutputTarget&) = delete;
  OutputTarget& operator=(const OutputTarget&) = delete;

  // The -o path itself.
  const std::string& path() const { return path_; }
  // The file that vexlink writes: the temporary beside a regular target, the
  // target itself otherwise.
  const std::string& writePath() const { return temporary_.empty() ? path_ : temporary_; }
  // Whether the target is a regular file or nothing, which the component's
  // file download may replace; false means vexlink writes through the path.
  bool replaceable() const { return replaceable_; }
  // Whether something stood at the path before the transaction.
  bool existed() const { return existed_; }

  // After the transaction: the temporary file renamed over the target (keep)
  // or removed. False with *error when the rename failed.
  bool settle(bool keep, std::string* error);

 private:
  std::string path_;
  std::string temporary_;  // "" when vexlink writes the target itself
  bool replaceable_ = true;
  bool existed_ = false;
};

}  // namespace vexlink_cli
