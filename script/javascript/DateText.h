// The texts of dates: the date-text parser of the Date constructor and
// Date.parse, the toString and toUTCString forms of each flavour, and the
// texts of the daylight-saving rules that scripts read and assign.
#pragma once

#include <cstdint>

#include "script/core/UniString.h"
#include "script/javascript/DateTime.h"

class sRunEngine;

// Fills the record from a date text such as "Dec 25, 1995 10:00 PST",
// "05/13/2020 1:30 PM" or "Thu Jan 01, 00:00:00 GMT-0000 1970"; a text the
// parser cannot read makes it invalid. With an engine, the parse stops
// (invalid) when the engine's continue check says so.
void jsParseDateText(const sUniString& text, jsDateTime& record, sRunEngine* engine);

// "Thu Jan 01, 00:00:00 GMT-0000 1970" from the local parts (flavour micr:
// "Thu Jan 1, 00:00:00 UTC-0000 1970"); an invalid date gives "Invalid
// Date" in flavour mozi and "NaN" in the others.
sUniString jsDateToString(const jsDateTime& record, uint32_t flavour);
// "Thursday, 01 Jan 1970 00:00:00 GMT" from the UTC parts (flavour micr:
// "Thursday, 1 Jan 1970 00:00:00 UTC"); "NaN" when invalid.
sUniString jsDateToUTCString(const jsDateTime& record, uint32_t flavour);
// The toString text without its time and zone ("Thu Jan 01, 1970"), and
// the time and zone alone ("00:00:00 GMT-0000"); an invalid date gives the
// toString text.
sUniString jsDateToDateString(const jsDateTime& record, uint32_t flavour);
sUniString jsDateToTimeString(const jsDateTime& record, uint32_t flavour);

// "March 9 02:00", "Sunday March 5 02:00" with a weekday, "Invalid" when
// the rule is unset.
sUniString jsDaylightRuleText(const jsDaylightRule& rule);
// Reads "[weekday] month number hours:minutes" (names whole or in their
// first three letters, any case) into the rule; a text that names no month,
// a number of 0 or less or a time outside 00:00 to 23:59 leaves it unset.
void jsParseDaylightRule(const sUniString& text, jsDaylightRule& rule, sRunEngine* engine);
