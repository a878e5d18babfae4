// The exception the client throws for a failure of its own; caught at the
// exported boundary, where its text goes into the trace log or becomes the
// message of a 605.
#pragma once

#include <stdexcept>
#include <string>

namespace vantrel {
namespace Vexlink {

class ComponentException : public std::runtime_error {
 public:
  explicit ComponentException(const std::string& text) : std::runtime_error(text) {}
};

}  // namespace Vexlink
}  // namespace vantrel
