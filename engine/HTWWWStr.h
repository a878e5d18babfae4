// Header-field texts: the in-place field tokenizer, HTTP dates (RFC 1123,
// RFC 850, asctime, ISO 8601 and delta seconds; RFC 9110 section 5.6.7) and
// message identifiers. Dates use fixed English names, whatever the locale.
#pragma once

#include "engine/HTUtils.h"

// Reads the next field of a header value in place: skips white space and
// ",", ";", "="; a "quoted string" or <bracketed> field loses its delimiters
// (backslash escapes), a (comment) is skipped; the field's end is overwritten
// with a zero byte and *cursor moves after it. Null at the end of the value
// or at an unclosed comment (then *cursor is at the end).
char* HTNextField(char** cursor);

// The time of a date text as seconds since the epoch (UTC); 0 when the text
// is not a date. Delta seconds ("120") give the number, plus now with expand
// set. The profile is accepted for its time-zone offset's sake and unused:
// the fields are taken as universal time.
time_t HTParseTime(const char* string, HTUserProfile* profile, int expand);

// "Sun, 06 Nov 1994 08:49:37 GMT" (local 0) or the same without " GMT" in
// local time, in one process-wide buffer overwritten by the next call.
const char* HTDateTimeStr(time_t time, int local);

// "<secondsZaddress>" with the profile's mail address (a unique local text
// when it has none), in one process-wide buffer of 80 bytes.
const char* HTMessageIdStr(HTUserProfile* profile);

// Seconds east of UTC of the local time zone now (daylight saving included),
// computed once and kept.
int HTGetTimeZoneOffset();
