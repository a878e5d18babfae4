// The global object's own class: the constants NaN, Infinity and undefined,
// and the global functions (eval, number tests and parsing, URI coding as
// RFC 2396 through UTF-8, escape and unescape, localize).
#include <limits>

#include "script/core/CharClasses.h"
#include "script/core/NumberText.h"
#include "script/javascript/ClassSupport.h"
#include "script/javascript/EncoderRegistry.h"

namespace {

constexpr uint32_t kCodeNaN = fourCharCode("nan ");
constexpr uint32_t kCodeInfinity = fourCharCode("inf ");
constexpr uint32_t kCodeUndefined = fourCharCode("und ");

// The evaluate option of eval in the Korrath flavour, unless its API
// object's option word carries that bit.
constexpr uint32_t kKorrathEvalOption = 0x20;
// localize fills the placeholders %1 to %9.
constexpr int32_t kMaxPlaceholder = 9;

const char16_t kHexDigits[] = u"0123456789ABCDEF";

// The string form of argument i.
sUniString argumentText(sCallContext* c, int32_t i) { return jsToString(c, jsArgument(c, i)); }

bool isAsciiAlphanumeric(sUniChar u) {
  return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

bool isOneOf(sUniChar u, const char16_t* set) {
  for (; *set; set++)
    if (*set == u) return true;
  return false;
}

int32_t hexValue(sUniChar u) {
  if (u >= '0' && u <= '9') return u - '0';
  if (u >= 'a' && u <= 'f') return u - 'a' + 10;
  if (u >= 'A' && u <= 'F') return u - 'A' + 10;
  return -1;
}

// The value of `count` hexadecimal digits at text[i], or -1 when the text
// ends first or one is no hexadecimal digit.
int32_t hexAt(const sUniString& text, int32_t i, int32_t count) {
  if (i + count > text.length()) return -1;
  int32_t value = 0;
  for (int32_t k = 0; k < count; k++) {
    int32_t d = hexValue(text.charAt(i + k));
    if (d < 0) return -1;
    value = value * 16 + d;
  }
  return value;
}

// "%XX" (or "%uXXXX" when `wide`) in upper-case hexadecimal.
void appendEscape(sUniString& out, uint32_t value, bool wide) {
  out.appendChar(u'%');
  if (wide) out.appendChar(u'u');
  for (int32_t shift = wide ? 12 : 4; shift >= 0; shift -= 4) out.appendChar(kHexDigits[(value >> shift) & 0xF]);
}

// ---- URI coding ----

// The characters each encoding keeps besides ASCII letters and digits: the
// unreserved marks, and for encodeURI also the reserved characters and '#'.
constexpr const char16_t* kUriMarks = u"-_.!~*'()";
constexpr const char16_t* kUriKept = u"-_.!~*'();/?:@&=+$,#";

void uriEncode(sCallContext* c, const char16_t* kept) {
  sRunEngine* engine = jsEngineOf(c);
  const sUniString text = argumentText(c, 0);
  if (!engine->canContinue()) return;
  sEncoder* utf8 = findEncoder("UTF8");
  if (!utf8) {
    engine->raiseErrorCode(kErrURI);
    c->result->setString(sUniString());
    return;
  }
  // At most three bytes per unit (a surrogate pair gives four for two).
  std::string bytes(static_cast<std::size_t>(text.length()) * 3, '\0');
  utf8->encode(text.chars(), text.length(), reinterpret_cast<uint8_t*>(&bytes[0]), static_cast<int32_t>(bytes.size()),
               false);
  if (utf8->error != sEncoder::kNoError || utf8->consumed != text.length()) {
    engine->raiseErrorCode(kErrURI);
    c->result->setString(sUniString());
    return;
  }
  sUniString out;
  for (int32_t i = 0; i < utf8->produced && engine->checkContinue(); i++) {
    const uint8_t b = static_cast<uint8_t>(bytes[static_cast<std::size_t>(i)]);
    if (b != 0 && (isAsciiAlphanumeric(b) || isOneOf(b, kept)))
      out.appendChar(b);
    else
      appendEscape(out, b, false);
  }
  c->result->setString(out);
}

void globalEncodeURI(sCallContext* c) { uriEncode(c, kUriKept); }
void globalEncodeURIComponent(sCallContext* c) { uriEncode(c, kUriMarks); }

// Appends the pending bytes decoded as UTF-8; false (with error 31 raised and
// "?" appended) when they are no valid UTF-8.
bool flushBytes(sRunEngine* engine, std::string& pending, sUniString& out) {
  if (pending.empty()) return true;
  sEncoder* utf8 = findEncoder("UTF8");
  bool ok = utf8 != nullptr;
  if (ok) {
    sUniString decoded;
    decoded.setLength(static_cast<int32_t>(pending.size()));
    utf8->decode(reinterpret_cast<const uint8_t*>(pending.data()), static_cast<int32_t>(pending.size()),
                 decoded.writableChars(), decoded.length(), false);
    ok = utf8->error == sEncoder::kNoError && utf8->consumed == static_cast<int32_t>(pending.size());
    if (ok) out.appendCharsN(decoded.chars(), utf8->produced);
  }
  pending.clear();
  if (ok) return true;
  out.appendChar(u'?');
  engine->raiseErrorCode(kErrURI);
  return false;
}

// decodeURI and decodeURIComponent: every "%XX" escape is decoded, runs of
// them as UTF-8.
void globalDecodeURI(sCallContext* c) {
  sRunEngine* engine = jsEngineOf(c);
  const sUniString text = argumentText(c, 0);
  if (!engine->canContinue()) return;
  sUniString out;
  std::string pending;
  const int32_t n = text.length();
  for (int32_t i = 0; i < n && engine->checkContinue();) {
    const sUniChar u = text.charAt(i);
    if (u == u'%') {
      const int32_t byte = hexAt(text, i + 1, 2);
      if (byte >= 0) {
        pending.push_back(static_cast<char>(byte));
        i += 3;
        continue;
      }
      pending.clear();
      if (i + 3 < n) out.appendString(text.substring(i + 3, n - i - 3));
      engine->raiseErrorCode(kErrURI);
      break;
    }
    if (!flushBytes(engine, pending, out)) break;
    out.appendChar(u);
    i++;
  }
  if (engine->canContinue()) flushBytes(engine, pending, out);
  c->result->setString(out);
}

// ---- escape and unescape ----

void globalEscape(sCallContext* c) {
  sRunEngine* engine = jsEngineOf(c);
  const sUniString text = argumentText(c, 0);
  if (!engine->canContinue()) return;
  const char16_t* kept = engine->getFlavour() == kFlavourKrth ? u"" : u"*@-_+./";
  sUniString out;
  const int32_t n = text.length();
  for (int32_t i = 0; i < n && engine->checkContinue(); i++) {
    const sUniChar u = text.charAt(i);
    if (u != 0 && (isAsciiAlphanumeric(u) || isOneOf(u, kept)))
      out.appendChar(u);
    else
      appendEscape(out, u, u > 0xFF);
  }
  c->result->setString(out);
}

void globalUnescape(sCallContext* c) {
  sRunEngine* engine = jsEngineOf(c);
  const sUniString text = argumentText(c, 0);
  if (!engine->canContinue()) return;
  sUniString out;
  const int32_t n = text.length();
  for (int32_t i = 0; i < n && engine->checkContinue();) {
    const sUniChar u = text.charAt(i);
    if (u == u'%') {
      const bool wide = i + 1 < n && (text.charAt(i + 1) == u'u' || text.charAt(i + 1) == u'U');
      const int32_t value = wide ? hexAt(text, i + 2, 4) : hexAt(text, i + 1, 2);
      if (value >= 0) {
        out.appendChar(static_cast<sUniChar>(value));
        i += wide ? 6 : 3;
        continue;
      }
    }
    out.appendChar(u);
    i++;
  }
  c->result->setString(out);
}

// ---- eval, number tests and parsing ----

void globalEval(sCallContext* c) {
  sValue& code = jsArgument(c, 0);
  if (!code.isString()) {
    c->result->assign(code);
    return;
  }
  sRunEngine* engine = jsEngineOf(c);
  uint32_t options = 0;
  if (engine->getFlavour() == kFlavourKrth && !(engine->korrathOptions() & kKorrathEvalOption))
    options = kKorrathEvalOption;
  const sUniString text = code.getText();
  engine->evaluate(text, *c->result, 0, options, nullptr);
}

void globalIsFinite(sCallContext* c) { c->result->setBoolean(sXValue(jsToNumber(c, jsArgument(c, 0))).isFinite()); }

void globalIsNaN(sCallContext* c) { c->result->setBoolean(sXValue(jsToNumber(c, jsArgument(c, 0))).isNaN()); }

// The string form of argument 0 without its leading white space.
sUniString trimmedStart(sCallContext* c) {
  const sUniString text = argumentText(c, 0);
  int32_t i = 0;
  while (i < text.length() && isUniWhiteSpace(text.charAt(i))) i++;
  return text.substring(i, text.length() - i);
}

void globalParseInt(sCallContext* c) {
  const sUniString text = trimmedStart(c);
  const int32_t radix = sXValue(jsToNumber(c, jsArgument(c, 1))).toInteger();
  if (!jsEngineOf(c)->canContinue()) return;
  if (text.isEmpty()) {
    c->result->setNaN();
    return;
  }
  c->result->setNumber(parseNumberRadix(text, radix, kParseAnyAfter));
}

void globalParseFloat(sCallContext* c) {
  const sUniString text = trimmedStart(c);
  if (!jsEngineOf(c)->canContinue()) return;
  if (text.isEmpty()) {
    c->result->setNaN();
    return;
  }
  c->result->setNumber(parseNumber(text, kParseAnyAfter | kParseNoOctal | kParseNoHex));
}

// ---- localize and _c ----

// The text, passed through the host's localize when there is a host
// callback, with each placeholder %1 to %9 replaced by the string form of
// that argument (removed when it is undefined). One pass over the text: the
// arguments' own texts are not searched again, so a placeholder inside an
// argument stays as it is and the result grows at most by the arguments.
void globalLocalize(sCallContext* c) {
  sRunEngine* engine = jsEngineOf(c);
  sUniString text = argumentText(c, 0);
  if (!engine->canContinue()) return;
  if (sEngineCallback* host = engine->getHostCallback()) host->localize(engine, text);
  sUniString filled[kMaxPlaceholder + 1];
  for (int32_t i = 1; i <= kMaxPlaceholder && engine->canContinue(); i++)
    if (!jsArgument(c, i).isUndefined()) filled[i] = argumentText(c, i);
  if (!engine->canContinue()) return;
  sUniString out;
  const int32_t n = text.length();
  for (int32_t i = 0; i < n && engine->checkContinue(); i++) {
    const sUniChar u = text.charAt(i);
    const sUniChar next = i + 1 < n ? text.charAt(i + 1) : 0;
    if (u == u'%' && next >= u'1' && next <= u'0' + kMaxPlaceholder) {
      out.appendString(filled[next - u'0']);
      i++;
      continue;
    }
    out.appendChar(u);
  }
  c->result->setString(out);
}

void globalDebugOnly(sCallContext* c) {
  jsEngineOf(c)->raiseError(kErrGeneral, sUniString(u"Only available in the debug version"), -1);
}

// The member rows with the flavour tables that list them (the JavaScript
// and ECMAScript flavours share one table).
constexpr uint32_t kShared = 1 | 2, kMicr = 4, kKrth = 8, kAll = 15;
const uint32_t kFlavours[] = {kFlavourMozi, kFlavourEcma, kFlavourMicr, kFlavourKrth};

const jsFlavourRow kGlobalRows[] = {
    {{"NaN", kCodeNaN, 0x2, nullptr}, kShared | kMicr},
    {{"Infinity", kCodeInfinity, 0x2, nullptr}, kShared | kMicr},
    {{"undefined", kCodeUndefined, 0x2, nullptr}, kShared | kKrth},
    {{"encodeURI", 1, 0xA0, globalEncodeURI}, kShared},
    {{"encodeURIComponent", 1, 0xA0, globalEncodeURIComponent}, kShared},
    {{"decodeURI", 1, 0xA0, globalDecodeURI}, kShared},
    {{"decodeURIComponent", 1, 0xA0, globalDecodeURI}, kShared},
    {{"escape", 1, 0xA0, globalEscape}, kAll},
    {{"eval", 1, 0x20, globalEval}, kAll},
    {{"isFinite", 1, 0x60, globalIsFinite}, kShared | kMicr},
    {{"isNaN", 1, 0x60, globalIsNaN}, kShared | kMicr},
    {{"parseInt", 2, 0x60, globalParseInt}, kShared | kMicr},
    {{"parseFloat", 1, 0x60, globalParseFloat}, kShared | kMicr},
    {{"unescape", 1, 0xA0, globalUnescape}, kAll},
    {{"localize", 1, 0xA0, globalLocalize}, kAll},
    {{"_c", 1, 0xA0, globalDebugOnly}, kAll},
    {{"nan", kCodeNaN, 0x2, nullptr}, kKrth},
    {{"infinity", kCodeInfinity, 0x2, nullptr}, kKrth},
    {{"isfinite", 1, 0x60, globalIsFinite}, kKrth},
    {{"isnan", 1, 0x60, globalIsNaN}, kKrth},
    {{"parseint", 2, 0x60, globalParseInt}, kKrth},
    {{"parsefloat", 1, 0x60, globalParseFloat}, kKrth},
};

class jsGlobalClass : public sDispatcher {
 public:
  jsGlobalClass() {
    addClassName(u".Global.");
    jsAddFlavourTables(this, kFlavours, 4, kGlobalRows, sizeof kGlobalRows / sizeof kGlobalRows[0]);
  }

  void getProperty(sCallContext* c) override {
    switch (c->reason) {
      case kCodeNaN:
        c->result->setNaN();
        return;
      case kCodeInfinity:
        c->result->setPositiveInfinity();
        return;
      case kCodeUndefined:
        c->result->setUndefined();
        return;
      default:
        sDispatcher::getProperty(c);
        return;
    }
  }
};

}  // namespace

sDispatcher* jsMakeGlobalClass() { return new jsGlobalClass(); }
