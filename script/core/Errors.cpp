// The script engine's error model: recording under the precedence rule, the
// process-wide message table built from the fixed rows and the platform's
// texts, message formatting, class names, the error hook's choice and the
// text of caught exceptions.
#include "script/core/Errors.h"

#include <string>

#include "script/javascript/Platform.h"

namespace {

constexpr sUniChar kErrorSuffix[] = u"Error";
constexpr sUniChar kUnknownFailure[] = u"Unknown";
// The detail placeholder of templates, and the synonym that is read as it.
constexpr sUniChar kDetailMark[] = u"%1";
constexpr sUniChar kDetailMarkSynonym[] = u"%ls";

// The table between library start and stop; empty otherwise.
tsArray<sErrMsg>& table() {
  static tsArray<sErrMsg> rows;
  return rows;
}

bool gTableBuilt = false;
bool gClassNamesListed = false;

bool fitsCode(int32_t code) { return code >= INT16_MIN && code <= INT16_MAX; }

sUniString classNameOf(const sErrorRow& row) { return sUniString(row.prefix) + kErrorSuffix; }

// Every "%1" of the text replaced by the detail in one pass, so a detail
// that itself holds "%1" is taken as it is.
sUniString substituteDetail(const sUniString& text, const sUniString& detail) {
  sUniString out;
  const sUniChar* units = text.chars();
  int32_t n = text.length();
  int32_t runStart = 0;
  for (int32_t i = 0; i + 1 < n; i++) {
    if (units[i] == kDetailMark[0] && units[i + 1] == kDetailMark[1]) {
      out.appendCharsN(units + runStart, i - runStart);
      out.appendString(detail);
      runStart = i + 2;
      i++;
    }
  }
  out.appendCharsN(units + runStart, n - runStart);
  return out;
}

}  // namespace

// ---- The error record ----

void sErrorInfo::clear() noexcept {
  code = 0;
  message.clear();
}

bool sErrorInfo::record(int32_t newCode, const sUniString& detail, int32_t newLine, const sUniString& sourceName,
                        sMessageLocalizer* localizer) {
  if (!fitsCode(newCode) || !errorMayReplace(code, newCode)) return false;
  // Everything that may fail comes first, so that a failure leaves the
  // pending error as it was.
  sUniString text;
  sErrMsg::format(text, newCode, detail, localizer);
  sUniString newSource(sourceName);
  code = static_cast<int16_t>(newCode);
  if (newLine >= 0) line = newLine < kMaxLine ? newLine : kMaxLine;
  message = std::move(text);
  source = std::move(newSource);
  return true;
}

bool sErrorInfo::recordInfo(const sErrorInfo& info) {
  if (!errorMayReplace(code, info.code)) return false;
  *this = info;
  if (line > kMaxLine) line = kMaxLine;
  return true;
}

bool sErrorInfo::recordCode(int32_t newCode) noexcept {
  if (!fitsCode(newCode) || !errorMayReplace(code, newCode)) return false;
  code = static_cast<int16_t>(newCode);
  message.clear();
  return true;
}

// ---- The message table ----

void sErrMsg::initTable(bool start) {
  tsArray<sErrMsg>& rows = table();
  gTableBuilt = false;
  rows.deleteAll();
  rows.assign(tsArray<sErrMsg>());
  if (!start) return;
  try {
    for (const sErrorRow& row : kErrorRows) {
      sUniString messageTemplate;
      platformLoadString(messageTemplate, row.code);
      // This component carries no message texts, so a row without one shows
      // its detail text rather than nothing.
      if (messageTemplate.isEmpty()) messageTemplate = kDetailMark;
      int32_t number = row.code < 0 ? -row.code : row.code;
      sErrMsg* entry = new sErrMsg(messageTemplate, classNameOf(row), static_cast<uint16_t>(number));
      try {
        rows.append(entry);
      } catch (...) {
        delete entry;
        throw;
      }
    }
  } catch (...) {
    // A table is whole or absent.
    rows.deleteAll();
    throw;
  }
  gTableBuilt = true;
}

bool sErrMsg::tableBuilt() { return gTableBuilt; }

const sErrMsg* sErrMsg::find(int32_t code) {
  int64_t number = code < 0 ? -static_cast<int64_t>(code) : code;
  const tsArray<sErrMsg>& rows = table();
  for (int32_t i = 0; i < rows.count(); i++) {
    const sErrMsg* row = rows.at(i);
    if (row && row->number == number) return row;
  }
  return nullptr;
}

void sErrMsg::format(sUniString& out, int32_t code, const sUniString& detail, sMessageLocalizer* localizer) {
  const sErrMsg* row = find(code);
  if (!row) {
    if (!detail.isEmpty()) {
      out = detail;
    } else {
      sUniString decimal;
      decimal.format(u"%d", code);
      out = std::move(decimal);
    }
    return;
  }
  sUniString text(*row);
  text.replaceAll(kDetailMarkSynonym, kDetailMark);
  sUniString detailText(detail);
  if (localizer) {
    localizer->localize(text);
    if (row->number == kErrGeneral) localizer->localize(detailText);
    // A host text may use the synonym too.
    text.replaceAll(kDetailMarkSynonym, kDetailMark);
  }
  out = substituteDetail(text, detailText);
}

void sErrMsg::getClassName(sUniString& out, int32_t code) {
  const sErrMsg* row = find(code);
  if (row) {
    out = row->className;
  } else {
    out = kErrorSuffix;
  }
}

bool sErrMsg::listClassNames(tsArray<sUniString>& out) {
  if (gClassNamesListed) return false;
  tsArray<sUniString> names;
  try {
    for (const sErrorRow& row : kErrorRows) {
      sUniString name = classNameOf(row);
      bool seen = false;
      for (int32_t i = 0; i < names.count() && !seen; i++) seen = names.at(i)->equals(name);
      if (!seen) names.append(new sUniString(name));
    }
  } catch (...) {
    names.deleteAll();
    throw;
  }
  try {
    for (int32_t i = 0; i < names.count(); i++) {
      out.append(names.at(i));
      names.set(i, nullptr);
    }
  } catch (...) {
    names.deleteAll();
    throw;
  }
  gClassNamesListed = true;
  return true;
}

void sErrMsg::resetClassNameList() { gClassNamesListed = false; }

// ---- The error hook ----

sErrorHookAction errorHookAction(const sErrorHookState& state) {
  if (state.halted || !state.running) return sErrorHookAction::kNothing;
  if (state.hasDebugger && state.debugLevel != 0 && state.pendingCode != kErrStopped) {
    return sErrorHookAction::kBreakIntoDebugger;
  }
  return state.hasHostCallback ? sErrorHookAction::kCallHost : sErrorHookAction::kNothing;
}

// ---- Caught failures ----

sUniString caughtFailureText() noexcept {
  try {
    sUniString text;
    std::exception_ptr current = std::current_exception();
    if (current) {
      try {
        std::rethrow_exception(current);
      } catch (const std::exception& e) {
        text.assignNarrow(e.what());
      } catch (const char* e) {
        text.assignNarrow(e);
      } catch (const std::string& e) {
        text.assignNarrow(e.c_str(), e.size() < INT32_MAX ? static_cast<int32_t>(e.size()) : INT32_MAX);
      } catch (const sUniString& e) {
        text = e;
      } catch (const sUniChar* e) {
        text.assignChars(e);
      } catch (...) {
      }
    }
    if (text.isEmpty()) text = kUnknownFailure;
    return text;
  } catch (...) {
    // No memory for the text: the code alone must do.
    return sUniString();
  }
}
