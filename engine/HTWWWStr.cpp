// Header-field texts: the in-place field tokenizer, HTTP date parsing and
// formatting (RFC 9110 section 5.6.7 with the obsolete RFC 850 and asctime
// forms) and message identifiers. Day and month names are fixed English
// texts and fields are converted as universal time, so nothing depends on the
// locale or on the daylight-saving rule of the day the code runs.
#include "engine/HTWWWStr.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "engine/HTMemory.h"
#include "engine/HTParse.h"
#include "engine/HTString.h"
#include "engine/HTUser.h"

namespace {

const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

constexpr int kDateBufferSize = 40;
constexpr int kMessageIdBufferSize = 80;
constexpr size_t kRfc850MinLength = 18;
constexpr size_t kRfc1123MinLength = 20;
constexpr size_t kIsoMinLengthExclusive = 20;
constexpr size_t kAsctimeMinLength = 24;
constexpr int kMaxFieldDigits = 9;  // keeps every number far from int overflow
constexpr int kMinYear = 1970;
constexpr int kMaxYear = 9999;

bool isFieldSeparator(unsigned char c) { return c == ',' || c == ';' || c == '='; }

// Scans to the unescaped closing character; returns its position or the end.
char* skipDelimited(char* p, char closing) {
  while (*p && *p != closing) {
    if (*p == '\\' && p[1]) p++;  // a backslash escapes the next byte, never the end
    p++;
  }
  return p;
}

// A reading position over a date text; every read stops at the zero byte.
struct DateScanner {
  const char* p;

  void skipBlanks() {
    while (*p == ' ' || *p == '\t') p++;
  }
  void skipOne() {
    if (*p) p++;
  }
  void skipWord() {
    while (HTAscii_isalpha(static_cast<unsigned char>(*p))) p++;
  }
  // A decimal number after optional blanks; -1 when there is none.
  long number() {
    skipBlanks();
    if (!HTAscii_isdigit(static_cast<unsigned char>(*p))) return -1;
    long value = 0;
    int digits = 0;
    while (HTAscii_isdigit(static_cast<unsigned char>(*p))) {
      if (++digits > kMaxFieldDigits) return -1;
      value = value * 10 + (*p++ - '0');
    }
    return value;
  }
  // A month name at the next letter: 0..11 (an unknown name counts as
  // January); -1 when no three letters follow.
  int month() {
    while (*p && !HTAscii_isalpha(static_cast<unsigned char>(*p))) p++;
    if (!p[0] || !p[1] || !p[2]) return -1;
    int found = 0;
    for (int m = 0; m < 12; m++) {
      if (strncasecomp(p, kMonths[m], 3) == 0) {
        found = m;
        break;
      }
    }
    p += 3;
    return found;
  }
};

struct DateFields {
  long year = -1, month = -1, day = -1, hour = -1, minute = -1, second = -1;
};

// Years as written: two digits below 70 are 20xx, other two-digit years 19xx.
long fullYear(long year) {
  if (year < 0) return year;
  if (year < 70) return 2000 + year;
  if (year < 100) return 1900 + year;
  return year;
}

time_t toTime(const DateFields& f) {
  if (f.second < 0 || f.second > 59 || f.minute < 0 || f.minute > 59 || f.hour < 0 || f.hour > 23 || f.day < 1 ||
      f.day > 31 || f.month < 0 || f.month > 11 || f.year < kMinYear || f.year > kMaxYear)
    return 0;
  struct tm tm {};
  tm.tm_year = static_cast<int>(f.year - 1900);
  tm.tm_mon = static_cast<int>(f.month);
  tm.tm_mday = static_cast<int>(f.day);
  tm.tm_hour = static_cast<int>(f.hour);
  tm.tm_min = static_cast<int>(f.minute);
  tm.tm_sec = static_cast<int>(f.second);
  time_t t = timegm(&tm);
  return t < 0 ? 0 : t;
}

void readClock(DateScanner& s, DateFields& f) {
  f.hour = s.number();
  s.skipOne();
  f.minute = s.number();
  s.skipOne();
  f.second = s.number();
}

// "Sunday, 06-Nov-94 08:49:37 GMT" after the comma and blanks.
time_t parseRfc850(const char* s) {
  if (strlen(s) < kRfc850MinLength) return 0;
  DateScanner scan{s};
  DateFields f;
  f.day = scan.number();
  f.month = scan.month();
  scan.skipOne();
  f.year = fullYear(scan.number());
  readClock(scan, f);
  return toTime(f);
}

// "Sun, 06 Nov 1994 08:49:37 GMT" after the comma and blanks.
time_t parseRfc1123(const char* s) {
  if (strlen(s) < kRfc1123MinLength) return 0;
  DateScanner scan{s};
  DateFields f;
  f.day = scan.number();
  f.month = scan.month();
  f.year = fullYear(scan.number());
  readClock(scan, f);
  return toTime(f);
}

// "1994-11-06T08:49:37..." (each field ended by one separator).
time_t parseIso8601(const char* s) {
  if (strlen(s) <= kIsoMinLengthExclusive) return 0;
  DateScanner scan{s};
  DateFields f;
  f.year = scan.number();
  scan.skipOne();
  long month = scan.number();
  f.month = month < 1 ? -1 : month - 1;
  scan.skipOne();
  f.day = scan.number();
  scan.skipOne();
  readClock(scan, f);
  return toTime(f);
}

// "Sun Nov  6 08:49:37 1994".
time_t parseAsctime(const char* s) {
  DateScanner scan{s};
  scan.skipBlanks();
  if (strlen(scan.p) < kAsctimeMinLength) return 0;
  DateFields f;
  scan.skipWord();
  f.month = scan.month();
  f.day = scan.number();
  readClock(scan, f);
  f.year = scan.number();
  return toTime(f);
}

}  // namespace

char* HTNextField(char** cursor) {
  if (!cursor || !*cursor) return nullptr;
  char* p = *cursor;
  for (;;) {
    while (*p && (HTAscii_isspace(static_cast<unsigned char>(*p)) || isFieldSeparator(static_cast<unsigned char>(*p))))
      p++;
    if (!*p) {
      *cursor = p;
      return nullptr;
    }
    if (*p == '"' || *p == '<') {
      char* start = p + 1;
      p = skipDelimited(start, *p == '"' ? '"' : '>');
      if (*p) *p++ = '\0';
      *cursor = p;
      return start;
    }
    if (*p == '(') {
      p = skipDelimited(p + 1, ')');
      if (!*p) {  // an unclosed comment ends the value
        *cursor = p;
        return nullptr;
      }
      p++;
      continue;
    }
    char* start = p;
    while (*p && !HTAscii_isspace(static_cast<unsigned char>(*p)) && !isFieldSeparator(static_cast<unsigned char>(*p)))
      p++;
    if (*p) *p++ = '\0';
    *cursor = p;
    return start;
  }
}

time_t HTParseTime(const char* string, HTUserProfile* /*profile*/, int expand) {
  if (!string) return 0;
  if (const char* comma = strchr(string, ',')) {
    const char* s = comma + 1;
    while (*s == ' ' || *s == '\t') s++;
    return strchr(s, '-') ? parseRfc850(s) : parseRfc1123(s);
  }
  if (HTAscii_isdigit(static_cast<unsigned char>(*string))) {
    if (strchr(string, 'T')) return parseIso8601(string);
    DateScanner scan{string};
    long seconds = 0;
    while (HTAscii_isdigit(static_cast<unsigned char>(*scan.p))) {
      if (seconds > (LONG_MAX - 9) / 10) return 0;  // not a plausible delta
      seconds = seconds * 10 + (*scan.p++ - '0');
    }
    return expand ? time(nullptr) + seconds : static_cast<time_t>(seconds);
  }
  return parseAsctime(string);
}

const char* HTDateTimeStr(time_t t, int local) {
  static char buffer[kDateBufferSize];
  struct tm tm {};
  if (!(local ? localtime_r(&t, &tm) : gmtime_r(&t, &tm))) {
    buffer[0] = '\0';
    return buffer;
  }
  snprintf(buffer, sizeof(buffer), "%s, %02d %s %04d %02d:%02d:%02d%s", kDays[tm.tm_wday % 7], tm.tm_mday,
           kMonths[tm.tm_mon % 12], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec, local ? "" : " GMT");
  return buffer;
}

const char* HTMessageIdStr(HTUserProfile* profile) {
  static char buffer[kMessageIdBufferSize];
  time_t now = time(nullptr);
  const char* address = profile ? profile->email : nullptr;
  char* unique = nullptr;
  if (!address || !*address) {
    // No mail address: a name unique to this process serves instead.
    unique = HTGetTmpFileName(nullptr);
    address = unique;
  }
  if (!address) {
    if (now < 0) {
      buffer[0] = '\0';
      return buffer;
    }
    address = "@@@";
  }
  snprintf(buffer, sizeof(buffer), "<%ldZ%s>", static_cast<long>(now), address);
  HTMemory_free(unique);
  return buffer;
}

int HTGetTimeZoneOffset() {
  static const int offset = [] {
    time_t now = time(nullptr);
    struct tm tm {};
    if (!localtime_r(&now, &tm)) return 0;
    return static_cast<int>(tm.tm_gmtoff);
  }();
  return offset;
}
