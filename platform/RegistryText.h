// Reader of the registry-export text format ("Windows Registry Editor
// Version 5.00" / "REGEDIT4"), used by the registry stand-in to load its file.
#pragma once

#include <string>

#include "platform/Registry.h"

namespace platform::registry {

// Receives what a text declares, in order.
class ExportTextSink {
 public:
  virtual ~ExportTextSink() = default;
  virtual void createKey(Root root, const std::string& keyPath) = 0;
  virtual void deleteKey(Root root, const std::string& keyPath) = 0;
  virtual void setValue(Root root, const std::string& keyPath, const std::string& name, Value value) = 0;
  virtual void deleteValue(Root root, const std::string& keyPath, const std::string& name) = 0;
  // A line that was skipped (numbered from 1) and why.
  virtual void problem(size_t line, const std::string& reason) = 0;
};

// Reads a whole text. Bad lines are reported and skipped; the rest is kept.
void parseExportText(const std::string& text, ExportTextSink& sink);

// True when a key path is well-formed: no empty component.
bool isValidKeyPath(const std::string& keyPath);

}  // namespace platform::registry
