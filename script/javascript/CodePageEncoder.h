// Encoders for the operating system's code pages, made on demand from a code
// page number or one of the names of the code-page alias table, and
// converting through the C library's iconv.
#pragma once

#include <cstdint>
#include <string>

#include "script/javascript/Encoder.h"

class sUniversalEncoder : public sEncoder {
 public:
  // An encoder for the page that a normalized (upper-case, "-" for "_")
  // name selects, or null when no page matches or the system does not know
  // the page.
  static sUniversalEncoder* make(const char* normalizedName);

  ~sUniversalEncoder() override;
  sUniversalEncoder(const sUniversalEncoder&) = delete;
  sUniversalEncoder& operator=(const sUniversalEncoder&) = delete;

  const char* names() const override { return names_.c_str(); }
  // The UTF-16 units the whole text gives; the byte count when the text is
  // not valid in the page.
  int32_t decodedLength(const uint8_t* bytes, int32_t count) override;
  // The bytes the whole text gives; the unit count when that cannot be had.
  int32_t encodedLength(const sUniChar* units, int32_t count) override;
  // Both convert the whole input in one go (the consumed count is always the
  // input count). A text the page cannot take, or output room too small for
  // all of it, produces nothing and sets error 37; no partial output is
  // left behind. Characters the page lacks are encoded as "?".
  void decode(const uint8_t* bytes, int32_t count, sUniChar* out, int32_t capacity, bool continued) override;
  void encode(const sUniChar* units, int32_t count, uint8_t* out, int32_t capacity, bool continued) override;

  uint32_t page() const { return page_; }

 private:
  sUniversalEncoder(uint32_t page, int32_t flag, std::string names, void* toUnits, void* fromUnits);

  std::string names_;
  uint32_t page_;
  void* toUnits_;    // iconv descriptor: page bytes to UTF-16
  void* fromUnits_;  // iconv descriptor: UTF-16 to page bytes
};

// One row of the code-page alias table.
struct sCodePageAlias {
  uint16_t page;
  uint16_t flag;  // the encoder's character width: 1 for single-byte pages, else 0
  const char* aliases;
};
// The table, ended by a row with page 0.
const sCodePageAlias* codePageAliasTable();
// The iconv name of a page that the system knows under a name of its own,
// or null (the page is then tried as "CPn" and "IBMn").
const char* codePageIconvName(uint32_t page);
