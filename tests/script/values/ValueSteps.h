// Test support for script values and atoms: a fixture that runs the value
// and atom steps of the library start around each test, and readable text
// of UTF-16 strings for failure messages.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "script/core/Atoms.h"
#include "script/core/UniString.h"
#include "script/core/Value.h"

// ASCII as itself, everything else as \uXXXX.
inline std::string show(const sUniString& s) {
  std::string out;
  for (int32_t i = 0; i < s.length(); i++) {
    sUniChar c = s.charAt(i);
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(c));
      out += buf;
    }
  }
  return out;
}

inline std::string show(const sUniChar* text) { return show(sUniString(text)); }

class ValueSteps : public ::testing::Test {
 protected:
  void SetUp() override {
    startScriptValues();
    startAtomTable();
  }
  void TearDown() override {
    setCurrentFlavour(kFlavourMozi);
    stopAtomTable();
    stopScriptValues();
  }
  sDataPool& pool() { return sDataPool::instance(); }
};
