// Date texts: a forgiving parser of the usual written forms (numeric dates
// m/d/y, times with AM/PM, month and weekday names, zone names with an
// offset, comments in parentheses), the fixed English text forms of each
// flavour, and the texts of the daylight-saving rules.
#include "script/javascript/DateText.h"

#include <cmath>

#include "script/core/CharClasses.h"
#include "script/core/Engine.h"
#include "script/core/Value.h"

namespace {

// A number above 12 first in a numeric date is the day, when the second
// can be a month.
constexpr double kMaxMonthNumber = 12;
// A lone number up to 31 is the day of the month; a larger one the year.
constexpr double kMaxDateNumber = 31;
// Years written with two digits (or fewer) mean 1900 to 1999.
constexpr double kTwoDigitYears = 100;
constexpr double kCenturyBase = 1900;
// toDateString drops, and toTimeString keeps, the time and zone: the 18
// units after the first comma of the toString text (a blank, then 17).
constexpr int32_t kTimeAndZoneUnits = 18;
// A zone's offset after its name: a sign and four digits hhmm.
constexpr int32_t kZoneOffsetDigits = 4;
// Daylight-saving rules: at most the fifth (the last) weekday of a month.
constexpr int32_t kLastWeek = 5;
// Names also match by their first three letters.
constexpr int32_t kShortNameLength = 3;

bool isDigit(sUniChar c) { return c >= '0' && c <= '9'; }
bool isAsciiLetter(sUniChar c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
sUniChar foldAscii(sUniChar c) { return c >= 'A' && c <= 'Z' ? static_cast<sUniChar>(c + ('a' - 'A')) : c; }

// Whether the n units at `word` begin `name`, ignoring ASCII case.
bool beginsName(const sUniChar* word, int32_t n, const char16_t* name) {
  for (int32_t i = 0; i < n; i++) {
    if (!name[i] || foldAscii(word[i]) != foldAscii(name[i])) return false;
  }
  return true;
}

int32_t nameLength(const char16_t* name) {
  int32_t n = 0;
  while (name[n]) n++;
  return n;
}

// The whole name, or its first three letters, ignoring ASCII case.
bool namesWholeOrShort(const sUniString& token, const char16_t* name) {
  const int32_t n = token.length();
  return (n == nameLength(name) || n == kShortNameLength) && beginsName(token.chars(), n, name);
}

// The parts read so far.
struct ParsedDate {
  double year = 1970;
  double month = 0;
  double date = 1;
  double hours = 0;
  double minutes = 0;
  double seconds = 0;
  double zoneMinutesWest = 0;
  bool hasYear = false;
  bool hasMonth = false;
  bool hasDate = false;
  bool hasTime = false;
  bool hasZone = false;
};

class DateTextParser {
 public:
  DateTextParser(const sUniString& text, sRunEngine* engine) : text_(text), engine_(engine) {}

  // False when the text is no date (or the engine stops the parse).
  bool parse(ParsedDate& out) {
    while (more()) {
      const sUniChar c = peek();
      if (isUniWhiteSpace(c) || c == ',') {
        advance();
      } else if (isDigit(c)) {
        if (!numberItem(out)) return false;
      } else if (isAsciiLetter(c)) {
        if (!wordItem(out)) return false;
      } else if (c == '(') {
        skipComment();
      } else {
        return false;
      }
    }
    return !stopped_;
  }

 private:
  // Whether units remain; every step of the parse passes here, so a long
  // text answers the engine's continue check.
  bool more() {
    if (stopped_) return false;
    if (engine_ && !engine_->checkContinue()) {
      stopped_ = true;
      return false;
    }
    return position_ < text_.length();
  }
  sUniChar peek() const { return text_.charAt(position_); }
  void advance() { position_++; }
  bool at(sUniChar c) const { return position_ < text_.length() && peek() == c; }
  void skipBlanks() {
    while (more() && isUniWhiteSpace(peek())) advance();
  }

  // Decimal digits (at least one) as a number.
  bool readNumber(double& value) {
    if (!(position_ < text_.length() && isDigit(peek()))) return false;
    value = 0;
    while (more() && isDigit(peek())) {
      value = value * 10 + (peek() - '0');
      advance();
    }
    return !stopped_;
  }

  bool numberItem(ParsedDate& out) {
    double first = 0;
    if (!readNumber(first)) return false;
    if (at('/') || at('-')) return numericDate(first, out);
    if (at(':')) return timeOfDay(first, out);
    if (first <= kMaxDateNumber && !out.hasDate) {
      out.date = first;
      out.hasDate = true;
      return true;
    }
    if (out.hasYear) return false;
    out.year = first;
    out.hasYear = true;
    return true;
  }

  // month/date/year, the separators "/" or "-" each followed by optional
  // blanks; the day first when only that order makes sense.
  bool numericDate(double first, ParsedDate& out) {
    if (out.hasDate || out.hasMonth || out.hasYear) return false;
    double second = 0, third = 0;
    advance();
    skipBlanks();
    if (!readNumber(second)) return false;
    if (!(at('/') || at('-'))) return false;
    advance();
    skipBlanks();
    if (!readNumber(third)) return false;
    const bool dayFirst = first > kMaxMonthNumber && second <= kMaxMonthNumber;
    out.month = (dayFirst ? second : first) - 1;
    out.date = dayFirst ? first : second;
    out.year = third;
    out.hasDate = out.hasMonth = out.hasYear = true;
    return true;
  }

  // hours:minutes[:seconds] with an optional AM or PM.
  bool timeOfDay(double hours, ParsedDate& out) {
    if (out.hasTime) return false;
    double minutes = 0, seconds = 0;
    advance();
    if (!readNumber(minutes)) return false;
    if (at(':')) {
      advance();
      if (!readNumber(seconds)) return false;
    }
    skipBlanks();
    const sUniChar a = foldAscii(text_.charAt(position_));
    const sUniChar m = foldAscii(text_.charAt(position_ + 1));
    if ((a == 'a' || a == 'p') && m == 'm' && !isAsciiLetter(text_.charAt(position_ + 2))) {
      if (hours > 12) return false;
      if (a == 'a' && hours == 12) hours = 0;
      if (a == 'p' && hours != 12) hours += 12;
      advance();
      advance();
    }
    out.hours = hours;
    out.minutes = minutes;
    out.seconds = seconds;
    out.hasTime = true;
    return true;
  }

  // A month name, a weekday name or a zone name, each matched by its
  // beginning; a single letter means nothing.
  bool wordItem(ParsedDate& out) {
    const int32_t start = position_;
    while (more() && isAsciiLetter(peek())) advance();
    if (stopped_) return false;
    const int32_t n = position_ - start;
    const sUniChar* word = text_.chars() + start;
    if (n == 1) return true;
    for (int32_t month = 11; month >= 0; month--) {
      if (!beginsName(word, n, kMonthNames[month])) continue;
      if (out.hasMonth) return false;
      out.month = month;
      out.hasMonth = true;
      return true;
    }
    for (const char16_t* weekday : kWeekdayNames) {
      if (beginsName(word, n, weekday)) return true;
    }
    for (const jsZoneName* zone = kZoneNames; zone->name; zone++) {
      if (!beginsName(word, n, zone->name)) continue;
      if (out.hasZone) return false;
      out.zoneMinutesWest = zone->minutesWest - zoneOffsetEast();
      out.hasZone = true;
      return true;
    }
    return false;
  }

  // The signed hhmm right after a zone name, in minutes east (0 without).
  int32_t zoneOffsetEast() {
    const sUniChar sign = text_.charAt(position_);
    if (sign != '+' && sign != '-') return 0;
    int32_t digits[kZoneOffsetDigits];
    for (int32_t i = 0; i < kZoneOffsetDigits; i++) {
      const sUniChar c = text_.charAt(position_ + 1 + i);
      if (!isDigit(c)) return 0;
      digits[i] = c - '0';
    }
    position_ += 1 + kZoneOffsetDigits;
    const int32_t hours = digits[0] * 10 + digits[1];
    int32_t minutes = digits[2] * 10 + digits[3];
    if (minutes >= 60) minutes = 0;
    const int32_t east = hours * 60 + minutes;
    return sign == '-' ? -east : east;
  }

  // A comment up to its matching parenthesis (nested ones counted), or to
  // the end of the text.
  void skipComment() {
    int32_t depth = 0;
    while (more()) {
      const sUniChar c = peek();
      advance();
      if (c == '(') depth++;
      if (c == ')' && --depth == 0) return;
    }
  }

  const sUniString& text_;
  sRunEngine* engine_;
  int32_t position_ = 0;
  bool stopped_ = false;
};

// The toString text of a valid record.
sUniString formatLocal(const jsDateTime& record, uint32_t flavour) {
  jsDateParts parts;
  jsSplitTime(record.localTime(), parts);
  const double offsetMinutes = record.offset / kMsPerMinute;
  const int32_t magnitude = static_cast<int32_t>(std::fabs(offsetMinutes));
  const sUniString weekday(kWeekdayNames[parts.weekday], kShortNameLength);
  const sUniString month(kMonthNames[parts.month], kShortNameLength);
  const char16_t* pattern = flavour == kFlavourMicr ? u"%ls %ls %d, %02d:%02d:%02d UTC%lc%02d%02d %d"
                                                    : u"%ls %ls %02d, %02d:%02d:%02d GMT%lc%02d%02d %d";
  sUniString text;
  text.format(pattern, weekday.chars(), month.chars(), parts.date, parts.hours, parts.minutes, parts.seconds,
              offsetMinutes >= 0 ? u'-' : u'+', magnitude / 60, magnitude % 60, parts.year);
  return text;
}

// The units of `text` from `skip` to `skip + count` after its first comma
// (or, with `remove`, the text without them).
sUniString afterFirstComma(const sUniString& text, int32_t skip, int32_t count, bool remove) {
  const int32_t comma = text.findChar(u',');
  if (comma < 0) return text;
  const int32_t from = comma + 1 + skip;
  if (!remove) return text.substring(from, count);
  sUniString rest(text);
  rest.erase(from, count);
  return rest;
}

int32_t decimalPrefix(const sUniString& text) {
  int32_t i = 0, value = 0;
  const bool negative = text.charAt(0) == '-';
  if (negative || text.charAt(0) == '+') i++;
  for (; isDigit(text.charAt(i)); i++) {
    if (value < 100000) value = value * 10 + (text.charAt(i) - '0');  // far beyond any valid part
  }
  return negative ? -value : value;
}

}  // namespace

void jsParseDateText(const sUniString& text, jsDateTime& record, sRunEngine* engine) {
  ParsedDate d;
  DateTextParser parser(text, engine);
  if (!parser.parse(d)) {
    record.setInvalid();
    return;
  }
  if (d.year >= 0 && d.year < kTwoDigitYears) d.year += kCenturyBase;
  double t = jsMakeDay(d.year, d.month, d.date) * kMsPerDay + jsMakeTime(d.hours, d.minutes, d.seconds, 0);
  if (d.hasZone) {
    record.setFromNumber(t + d.zoneMinutesWest * kMsPerMinute, false);
  } else {
    record.setFromNumber(t, true);
  }
}

sUniString jsDateToString(const jsDateTime& record, uint32_t flavour) {
  if (!record.valid) return sUniString(flavour == kFlavourMozi ? u"Invalid Date" : u"NaN");
  return formatLocal(record, flavour);
}

sUniString jsDateToUTCString(const jsDateTime& record, uint32_t flavour) {
  jsDateParts parts;
  if (!record.valid || !jsSplitTime(record.time, parts)) return sUniString(u"NaN");
  const sUniString month(kMonthNames[parts.month], kShortNameLength);
  const char16_t* pattern =
      flavour == kFlavourMicr ? u"%ls, %d %ls %d %02d:%02d:%02d UTC" : u"%ls, %02d %ls %d %02d:%02d:%02d GMT";
  sUniString text;
  text.format(pattern, kWeekdayNames[parts.weekday], parts.date, month.chars(), parts.year, parts.hours, parts.minutes,
              parts.seconds);
  return text;
}

sUniString jsDateToDateString(const jsDateTime& record, uint32_t flavour) {
  const sUniString text = jsDateToString(record, flavour);
  return record.valid ? afterFirstComma(text, 0, kTimeAndZoneUnits, true) : text;
}

sUniString jsDateToTimeString(const jsDateTime& record, uint32_t flavour) {
  const sUniString text = jsDateToString(record, flavour);
  return record.valid ? afterFirstComma(text, 1, kTimeAndZoneUnits - 1, false) : text;
}

sUniString jsDaylightRuleText(const jsDaylightRule& rule) {
  if (!rule.set) return sUniString(u"Invalid");
  sUniString text;
  text.format(u"%ls %d %02d:%02d", kMonthNames[rule.month], rule.number, rule.minutes / 60, rule.minutes % 60);
  if (rule.weekday >= 0) {
    text.insertChar(u' ', 0);
    text.insertChars(kWeekdayNames[rule.weekday], 0);
  }
  return text;
}

void jsParseDaylightRule(const sUniString& text, jsDaylightRule& rule, sRunEngine* engine) {
  // The tokens between blanks; only the first three and the last count.
  sUniString tokens[3], last;
  int32_t count = 0;
  for (int32_t i = 0; i < text.length();) {
    if (engine && !engine->checkContinue()) return;
    if (isUniWhiteSpace(text.charAt(i))) {
      i++;
      continue;
    }
    int32_t end = i;
    while (end < text.length() && !isUniWhiteSpace(text.charAt(end))) end++;
    last = text.substring(i, end - i);
    if (count < 3) tokens[count] = last;
    count++;
    i = end;
  }
  int32_t next = 0, weekday = -1, month = -1;
  for (int32_t w = 0; w < 7 && count > 0; w++) {
    if (namesWholeOrShort(tokens[0], kWeekdayNames[w])) {
      weekday = w;
      next = 1;
      break;
    }
  }
  for (int32_t m = 0; m < 12 && next < count; m++) {
    if (namesWholeOrShort(tokens[next], kMonthNames[m])) {
      month = m;
      break;
    }
  }
  int32_t number = next + 1 < count && next + 1 < 3 ? decimalPrefix(tokens[next + 1]) : 0;
  const int32_t colon = last.findChar(u':');
  const int32_t hours = decimalPrefix(colon < 0 ? last : last.substring(0, colon));
  const int32_t minutes = colon < 0 ? 0 : decimalPrefix(last.substring(colon + 1));
  if (weekday >= 0 && number > kLastWeek) number = kLastWeek;
  if (number <= 0 || month < 0 || hours < 0 || hours > 23 || minutes < 0 || minutes > 59) {
    rule = jsDaylightRule();
    return;
  }
  rule.number = number;
  rule.month = month;
  rule.weekday = weekday;
  rule.minutes = hours * 60 + minutes;
  rule.set = true;
}
