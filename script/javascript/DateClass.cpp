// The Date class: the constructor with its argument forms, parse and UTC,
// the getters and setters in local and UTC form, the text forms, and the
// members through which scripts steer daylight saving (__usdst__, dstStart,
// dstEnd). Each Date object carries a jsDateTime record as native data.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "script/javascript/ClassSupport.h"
#include "script/javascript/DateText.h"
#include "script/javascript/DateTime.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The component form reads at most year, month, date, hours, minutes,
// seconds and milliseconds.
constexpr int32_t kMaxComponents = 7;
constexpr double kYearBase = 1900;
// Two-digit years (and lower ones) of the component form and setYear.
constexpr double kLowYearLimit = 99;
// Korrath's option bit that lets a date text pass (its text is ignored).
constexpr uint32_t kKorrathDateTexts = 0x10;

enum DatePart { kYear, kMonth, kDate, kWeekday, kHours, kMinutes, kSeconds, kMilliseconds };

// The record of the this object; a Date object without one (made without
// its constructor) gets an invalid one. Null when this is no object.
jsDateTime* recordOf(sCallContext* c) {
  sObject* self = jsThisObject(c);
  if (!self) return nullptr;
  if (auto* record = dynamic_cast<jsDateTime*>(self->getNativeData())) return record;
  auto* record = new jsDateTime();
  record->setInvalid();
  self->setNativeData(record);
  return record;
}

// The number of argument i; an object argument through its default value
// (which may run script: callers read their record again afterwards).
double numberArgument(sCallContext* c, int32_t i) {
  sXValue value(jsArgument(c, i));
  if (value.isObject()) {
    jsEngineOf(c)->resolveObjectValue(value, true);
    jsEngineOf(c)->toPrimitiveWithHint(value, false);
  }
  return value.toNumber();
}

// The numbers of the first arguments, at most `most`; false when the
// conversion ended the run.
bool readNumbers(sCallContext* c, int32_t most, double* out, int32_t& count) {
  count = std::min(jsArgumentCount(c), most);
  for (int32_t i = 0; i < count; i++) {
    out[i] = numberArgument(c, i);
    if (!jsEngineOf(c)->canContinue()) return false;
  }
  return true;
}

// The component form: one number is a UTC time value; otherwise year,
// month, date (1 when missing), hours, minutes, seconds and milliseconds,
// as local time or as UTC.
void fillFromComponents(sCallContext* c, jsDateTime& record, bool utc) {
  sRunEngine* engine = jsEngineOf(c);
  const int32_t given = jsArgumentCount(c);
  if (engine->getFlavour() == kFlavourEcma && (utc ? given < 3 : given == 1)) {
    record.setInvalid();
    engine->raiseError(kErrDate, sUniString(), -1);
    return;
  }
  double parts[kMaxComponents] = {0, 0, 1, 0, 0, 0, 0};
  int32_t count = 0;
  if (!readNumbers(c, kMaxComponents, parts, count)) return;
  if (count == 1) {
    record.setFromNumber(std::isfinite(parts[0]) ? std::trunc(parts[0]) : kNaN, false);
    return;
  }
  for (int32_t i = 0; i < count; i++) {
    if (!std::isfinite(parts[i])) {
      record.setInvalid();
      return;
    }
    parts[i] = std::floor(parts[i]);
  }
  if (count >= 2 && parts[0] <= kLowYearLimit) parts[0] += kYearBase;
  const double t =
      jsMakeDay(parts[0], parts[1], parts[2]) * kMsPerDay + jsMakeTime(parts[3], parts[4], parts[5], parts[6]);
  record.setFromNumber(t, !utc);
}

// ---- Constructor, parse and UTC ----

void dateConstructor(sCallContext* c) {
  sRunEngine* engine = jsEngineOf(c);
  const uint32_t flavour = engine->getFlavour();
  if (c->reason == kReasonCall) {
    if (flavour == kFlavourEcma) {
      c->result->setObject(engine->newObject(kAtomDateClass, c->arguments, nullptr, nullptr, kRoleOrdinary));
      return;
    }
    jsDateTime now;
    now.setNow();
    c->result->setString(jsDateToString(now, flavour));
    return;
  }
  sObject* self = jsThisObject(c);
  if (!self) return;
  jsDateTime record;
  if (jsArgumentCount(c) == 0) {
    if (self->getRole() == kRolePrototype)
      record.setInvalid();
    else
      record.setNow();
  } else {
    sXValue first(jsArgument(c, 0));
    if (first.isObject()) {
      engine->resolveObjectValue(first, true);
      engine->toPrimitiveWithHint(first, false);
      if (!engine->canContinue()) return;
    }
    if (!first.isString()) {
      fillFromComponents(c, record, false);
    } else if (flavour != kFlavourKrth) {
      jsParseDateText(first.getText(), record, engine);
    } else if (!(engine->korrathOptions() & kKorrathDateTexts)) {
      record.setFromNumber(0, true);
      engine->raiseError(kErrWrongKind, first.getText(), -1);
    }
  }
  self->setNativeData(new jsDateTime(record));
}

void dateParse(sCallContext* c) {
  const sUniString text = jsToString(c, jsArgument(c, 0));
  if (!jsEngineOf(c)->canContinue()) return;
  jsDateTime record;
  jsParseDateText(text, record, jsEngineOf(c));
  c->result->setNumber(record.valid ? record.time : kNaN);
}

void dateUTC(sCallContext* c) {
  jsDateTime record;
  fillFromComponents(c, record, true);
  c->result->setNumber(record.valid ? record.time : kNaN);
}

// ---- Getters ----

template <DatePart part, bool utc>
void getPart(sCallContext* c) {
  const jsDateTime* record = recordOf(c);
  jsDateParts parts;
  if (!record || !record->valid || !jsSplitTime(utc ? record->time : record->localTime(), parts)) {
    c->result->setNumber(kNaN);
    return;
  }
  const int32_t values[] = {parts.year,  parts.month,   parts.date,    parts.weekday,
                            parts.hours, parts.minutes, parts.seconds, parts.milliseconds};
  c->result->setNumber(values[part]);
}

void getTime(sCallContext* c) {
  const jsDateTime* record = recordOf(c);
  c->result->setNumber(record && record->valid ? record->time : kNaN);
}

void getYear(sCallContext* c) {
  getPart<kYear, false>(c);
  if (c->result->isNumber()) c->result->setNumber(c->result->getNumber() - kYearBase);
}

void getTimezoneOffset(sCallContext* c) {
  const jsDateTime* record = recordOf(c);
  c->result->setNumber(record && record->valid ? record->offset / kMsPerMinute : kNaN);
}

// ---- Setters ----

enum SetterForm { kLocalForm, kUTCForm, kYearForm };

// setFullYear, setMonth, setDate and their UTC forms (the arguments replace
// the parts from `first` on, at most `most` of them), and setYear.
template <DatePart first, int32_t most, SetterForm form>
void setDateParts(sCallContext* c) {
  double values[3];
  int32_t count = 0;
  if (!recordOf(c) || !readNumbers(c, most, values, count)) return;
  jsDateTime* record = recordOf(c);
  double start = record->valid ? record->time : 0;
  if (form == kLocalForm) start -= record->offset;  // NaN on an invalid record
  jsDateParts parts;
  const bool split = jsSplitTime(start, parts);
  double ymd[3] = {static_cast<double>(parts.year), static_cast<double>(parts.month), static_cast<double>(parts.date)};
  for (int32_t i = 0; i < count; i++) {
    if (std::isnan(values[i])) {
      record->setInvalid();
      return;
    }
    ymd[first + i] = std::floor(values[i]);
  }
  if (form == kYearForm && ymd[0] < kLowYearLimit + 1) ymd[0] += kYearBase;
  const double t = split ? jsTimeWithinDay(start) + jsMakeDay(ymd[0], ymd[1], ymd[2]) * kMsPerDay : kNaN;
  record->setFromNumber(t, form == kLocalForm);
  c->result->setNumber(record->valid ? record->time : kNaN);
}

// setHours, setMinutes, setSeconds, setMilliseconds and their UTC forms:
// the arguments replace the parts from `first` on.
template <DatePart first, bool utc>
void setTimeParts(sCallContext* c) {
  double values[4];
  int32_t count = 0;
  if (!recordOf(c) || !readNumbers(c, kMilliseconds - first + 1, values, count)) return;
  jsDateTime* record = recordOf(c);
  c->result->setNumber(kNaN);
  if (!record->valid) return;
  const double start = utc ? record->time : record->localTime();
  jsDateParts parts;
  jsSplitTime(start, parts);
  double hmsm[4] = {static_cast<double>(parts.hours), static_cast<double>(parts.minutes),
                    static_cast<double>(parts.seconds), static_cast<double>(parts.milliseconds)};
  for (int32_t i = 0; i < count; i++) {
    if (std::isnan(values[i])) {
      record->setInvalid();
      return;
    }
    hmsm[first - kHours + i] = std::floor(values[i]);
  }
  record->setFromNumber(jsDay(start) * kMsPerDay + jsMakeTime(hmsm[0], hmsm[1], hmsm[2], hmsm[3]), !utc);
  c->result->setNumber(record->valid ? record->time : kNaN);
}

// A local form, except in flavour mozi, where it works on the UTC parts.
void setMilliseconds(sCallContext* c) {
  if (jsEngineOf(c)->getFlavour() == kFlavourMozi)
    setTimeParts<kMilliseconds, true>(c);
  else
    setTimeParts<kMilliseconds, false>(c);
}

void setTime(sCallContext* c) {
  const double t = jsTimeClip(numberArgument(c, 0));
  jsDateTime* record = recordOf(c);
  if (!record || !jsEngineOf(c)->canContinue()) return;
  record->setFromNumber(t, false);
  c->result->setNumber(record->valid ? record->time : kNaN);
}

// ---- Texts ----

template <sUniString (*form)(const jsDateTime&, uint32_t)>
void dateText(sCallContext* c) {
  const jsDateTime* record = recordOf(c);
  if (!record) return;
  c->result->setString(form(*record, jsEngineOf(c)->getFlavour()));
}

enum LocaleForm { kLocaleDateAndTime, kLocaleDate, kLocaleTime };

// The template with %1 to %7 replaced by the fields (field i for %i).
sUniString fillTemplate(const sUniString& pattern, const sUniString* fields, int32_t count) {
  sUniString text;
  for (int32_t i = 0; i < pattern.length(); i++) {
    const sUniChar c = pattern.charAt(i);
    const int32_t n = pattern.charAt(i + 1) - '0';
    if (c == '%' && n >= 1 && n <= count) {
      text.appendString(fields[n - 1]);
      i++;
    } else {
      text.appendChar(c);
    }
  }
  return text;
}

// toLocaleString and its date and time forms: English templates and names,
// each offered to the host's localize callback first.
template <LocaleForm form>
void localeText(sCallContext* c) {
  const jsDateTime* record = recordOf(c);
  jsDateParts p;
  if (!record) return;
  if (!record->valid || !jsSplitTime(record->localTime(), p)) {
    c->result->setString(sUniString(u"NaN"));
    return;
  }
  const char16_t* const patterns[] = {u"%7, %2 %1 %3 %4:%5:%6", u"%4, %2 %1 %3", u"%1:%2:%3"};
  sUniString pattern(patterns[form]);
  sUniString weekday(kWeekdayNames[p.weekday]);
  sUniString month(kMonthNames[p.month]);
  sRunEngine* engine = jsEngineOf(c);
  if (sEngineCallback* host = engine->getHostCallback()) {
    host->localize(engine, weekday);
    host->localize(engine, month);
    host->localize(engine, pattern);
  }
  sUniString date, year, hours, minutes, seconds;
  date.format(u"%02d", p.date);
  year.format(u"%d", p.year);
  hours.format(u"%02d", p.hours);
  minutes.format(u"%02d", p.minutes);
  seconds.format(u"%02d", p.seconds);
  if (form == kLocaleDateAndTime) {
    const sUniString fields[] = {date, month, year, hours, minutes, seconds, weekday};
    c->result->setString(fillTemplate(pattern, fields, 7));
  } else if (form == kLocaleDate) {
    const sUniString fields[] = {date, month, year, weekday};
    c->result->setString(fillTemplate(pattern, fields, 4));
  } else {
    const sUniString fields[] = {hours, minutes, seconds};
    c->result->setString(fillTemplate(pattern, fields, 3));
  }
}

// ---- Daylight saving ----

void usDaylightRule(sCallContext* c) {
  if (c->reason == kReasonGet) {
    c->result->setBoolean(jsDateUsRule());
  } else if (c->reason == kReasonPut) {
    jsDateSetUsRule(jsArgument(c, 0).toBoolean());
  }
}

// dstStart and dstEnd: the member's name, in any case, names the rule.
void daylightRule(sCallContext* c) {
  const bool start = c->name && c->name->getText().compareNoCase(u"dststart") == 0;
  jsDaylightRule& rule = start ? jsDaylightStart() : jsDaylightEnd();
  if (c->reason == kReasonGet) {
    c->result->setString(jsDaylightRuleText(rule));
  } else if (c->reason == kReasonPut) {
    const sUniString text = jsToString(c, jsArgument(c, 0));
    if (jsEngineOf(c)->canContinue()) jsParseDaylightRule(text, rule, jsEngineOf(c));
  }
}

// The members of every flavour. The Korrath table repeats them under
// lower-case names (made from these), except the four forms below it lacks.
const sNativeMember kDateMembers[] = {
    {"Date", 0, 0x1060, dateConstructor},
    {"__usdst__", 0, 0x1E, usDaylightRule},
    {"dstStart", 0, 0x1E, daylightRule},
    {"dstEnd", 0, 0x1E, daylightRule},
    {"getDate", 0, 0x420, getPart<kDate, false>},
    {"getDay", 0, 0x420, getPart<kWeekday, false>},
    {"getYear", 0, 0x420, getYear},
    {"getFullYear", 0, 0x420, getPart<kYear, false>},
    {"getHours", 0, 0x420, getPart<kHours, false>},
    {"getMilliseconds", 0, 0x420, getPart<kMilliseconds, false>},
    {"getMinutes", 0, 0x420, getPart<kMinutes, false>},
    {"getMonth", 0, 0x420, getPart<kMonth, false>},
    {"getSeconds", 0, 0x420, getPart<kSeconds, false>},
    {"getTime", 0, 0x420, getTime},
    {"getTimezoneOffset", 0, 0x420, getTimezoneOffset},
    {"getUTCDate", 0, 0x420, getPart<kDate, true>},
    {"getUTCDay", 0, 0x420, getPart<kWeekday, true>},
    {"getUTCFullYear", 0, 0x420, getPart<kYear, true>},
    {"getUTCHours", 0, 0x420, getPart<kHours, true>},
    {"getUTCMilliseconds", 0, 0x420, getPart<kMilliseconds, true>},
    {"getUTCMinutes", 0, 0x420, getPart<kMinutes, true>},
    {"getUTCMonth", 0, 0x420, getPart<kMonth, true>},
    {"getUTCSeconds", 0, 0x420, getPart<kSeconds, true>},
    {"setDate", 1, 0x460, setDateParts<kDate, 1, kLocalForm>},
    {"parse", 1, 0xB0, dateParse},
    {"setFullYear", 1, 0x460, setDateParts<kYear, 3, kLocalForm>},
    {"setHours", 1, 0x460, setTimeParts<kHours, false>},
    {"setMilliseconds", 1, 0x460, setMilliseconds},
    {"setMinutes", 1, 0x460, setTimeParts<kMinutes, false>},
    {"setSeconds", 1, 0x460, setTimeParts<kSeconds, false>},
    {"setMonth", 2, 0x460, setDateParts<kMonth, 2, kLocalForm>},
    {"setUTCDate", 1, 0x460, setDateParts<kDate, 1, kUTCForm>},
    {"setUTCFullYear", 1, 0x460, setDateParts<kYear, 3, kUTCForm>},
    {"setUTCHours", 1, 0x460, setTimeParts<kHours, true>},
    {"setUTCMilliseconds", 1, 0x460, setTimeParts<kMilliseconds, true>},
    {"setUTCMinutes", 1, 0x460, setTimeParts<kMinutes, true>},
    {"setUTCSeconds", 1, 0x460, setTimeParts<kSeconds, true>},
    {"setUTCMonth", 1, 0x460, setDateParts<kMonth, 2, kUTCForm>},
    {"setTime", 1, 0x460, setTime},
    {"setYear", 1, 0x460, setDateParts<kYear, 1, kYearForm>},
    {"toDateString", 0, 0x420, dateText<jsDateToDateString>},
    {"toTimeString", 0, 0x420, dateText<jsDateToTimeString>},
    {"toLocaleString", 0, 0x420, localeText<kLocaleDateAndTime>},
    {"toLocaleDateString", 0, 0x420, localeText<kLocaleDate>},
    {"toLocaleTimeString", 0, 0x420, localeText<kLocaleTime>},
    {"toGMTString", 0, 0x420, dateText<jsDateToUTCString>},
    {"toUTCString", 0, 0x420, dateText<jsDateToUTCString>},
    {"toString", 0, 0x420, dateText<jsDateToString>},
    {"valueOf", 0, 0x420, getTime},
    {"UTC", 6, 0x70, dateUTC},
    {nullptr, 0, 0, nullptr},
};
static_assert(sizeof kDateMembers / sizeof kDateMembers[0] == 51, "50 Date members and the end row");

// The members Korrath lacks.
bool korrathLacks(const std::string& name) {
  return name == "toDateString" || name == "toTimeString" || name == "toLocaleDateString" ||
         name == "toLocaleTimeString";
}

class jsDateClass : public sDispatcher {
 public:
  jsDateClass() {
    jsDateReadStandardOffset();
    addClassName(u"Date");
    addTable(0, kDateMembers);
    // Rows register by their names' atoms, so the lower-case names need
    // only live while they are added (reserved: the rows point into them).
    std::vector<std::string> names;
    std::vector<sNativeMember> rows;
    names.reserve(sizeof kDateMembers / sizeof kDateMembers[0]);
    for (const sNativeMember* row = kDateMembers; row->name; row++) {
      std::string name = row->name;
      if (korrathLacks(name)) continue;
      if (name != "Date") {
        for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      }
      names.push_back(name);
      rows.push_back({names.back().c_str(), row->id, row->flags, row->function});
    }
    rows.push_back({nullptr, 0, 0, nullptr});
    addTable(kFlavourKrth, rows.data());
  }
};

}  // namespace

sDispatcher* jsMakeDateClass() { return new jsDateClass(); }
