// Where the body of one -o file is written and how it is put in place.
// The component's file download replaces its target by deleting it first, so
// it gets only a path where a regular file or nothing is: a device, a pipe or
// a symbolic link ("-o /dev/null") is written by vexlink through the path and
// never deleted. With -f the body goes to a temporary file beside the target,
// renamed over it only when a response that -f accepts has come: a refused
// response leaves no file behind, and an older file stays as it was.
#pragma once

#include <string>

namespace vexlink_cli {

class OutputTarget {
 public:
  // path is absolute; failOnHttpError is -f.
  OutputTarget(std::string path, bool failOnHttpError);
  ~OutputTarget();
  OutputTarget(const OutputTarget&) = delete;
  OutputTarget& operator=(const OutputTarget&) = delete;

  // The file the transaction writes: the target, or the temporary beside it.
  const std::string& writePath() const { return temporary_.empty() ? path_ : temporary_; }
  // Whether the component's file download may write writePath() (it deletes
  // what is there first); false means vexlink writes through the path.
  bool replaceable() const { return replaceable_; }

  // After the transaction: the temporary file renamed over the target (keep)
  // or removed. False with *error when the rename failed.
  bool settle(bool keep, std::string* error);

 private:
  std::string path_;
  std::string temporary_;  // "" when the transaction writes the target itself
  bool replaceable_ = true;
};

}  // namespace vexlink_cli
