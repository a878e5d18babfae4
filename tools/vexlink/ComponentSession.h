// The component's lifetime in vexlink: initialised with the host framework
// stand-in's lookup function, one Http object for all URLs of the run, and
// both handed back at the end (the object through deleteSoon and one pump).
#pragma once

#include "client/VexlinkHttp.h"

namespace vexlink_cli {

class ComponentSession {
 public:
  ComponentSession();
  ~ComponentSession();
  ComponentSession(const ComponentSession&) = delete;
  ComponentSession& operator=(const ComponentSession&) = delete;

  // False when the component could not be initialised or made no object.
  bool ready() const { return http_ != nullptr; }
  vantrel::Vexlink::Http& http() { return *http_; }

 private:
  bool initialised_ = false;
  vantrel::Vexlink::Http* http_ = nullptr;
};

}  // namespace vexlink_cli
