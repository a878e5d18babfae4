// libFuzzer target for the date texts: parses arbitrary text as a date and
// as a daylight-saving rule, writes every text form of a parsed date, and
// checks that a date of a year from 100 on comes back from its toString and
// toUTCString texts. The first byte picks the flavour (bits 0-1) and wide
// input (bit 4: byte pairs as little-endian UTF-16).
#include <cstddef>
#include <cstdint>

#include "fuzz/ScriptFuzzInput.h"
#include "script/core/UniString.h"
#include "script/core/Value.h"
#include "script/javascript/DateText.h"
#include "script/javascript/DateTime.h"

namespace {

const uint32_t kFlavours[] = {kFlavourMozi, kFlavourMicr, kFlavourEcma, kFlavourKrth};
// Years below this read back as 1900 and later from a text.
constexpr int32_t kFirstFullYear = 100;

void checkReadBack(const sUniString& text, double time) {
  jsDateTime again;
  jsParseDateText(text, again, nullptr);
  if (!again.valid || again.time != time) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t control = data[0];
  const uint32_t flavour = kFlavours[control & 3];
  const sUniString text = unitsOf(data + 1, size - 1, (control & 0x10) != 0);

  jsDateTime record;
  jsParseDateText(text, record, nullptr);
  if (record.valid && !(record.time >= -kMaxTimeValue && record.time <= kMaxTimeValue)) __builtin_trap();
  const sUniString local = jsDateToString(record, flavour);
  const sUniString utc = jsDateToUTCString(record, flavour);
  jsDateToDateString(record, flavour);
  jsDateToTimeString(record, flavour);
  jsDateParts localParts, utcParts;
  if (record.valid && jsSplitTime(record.localTime(), localParts) && jsSplitTime(record.time, utcParts)) {
    if (localParts.year >= kFirstFullYear) checkReadBack(local, record.time);
    if (utcParts.year >= kFirstFullYear) checkReadBack(utc, record.time);
  }

  jsDaylightRule rule;
  jsParseDaylightRule(text, rule, nullptr);
  if (rule.set && (rule.month < 0 || rule.month > 11 || rule.number < 1 || rule.minutes < 0 || rule.minutes > 1439 ||
                   rule.weekday < -1 || rule.weekday > 6 || (rule.weekday >= 0 && rule.number > 5)))
    __builtin_trap();
  jsDaylightRuleText(rule);
  return 0;
}
