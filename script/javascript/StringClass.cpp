// The String class: string wrapper objects holding their text as their
// internal value, the text methods (search, extraction, case mapping, HTML
// wrapping, character codes), and the hand-over of pattern work (match,
// replace, search, split) to the hidden members of the RegExp class.
// Positions and lengths count UTF-16 code units.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "script/javascript/ClassSupport.h"

namespace {

sDataPool& pool() { return sDataPool::instance(); }

constexpr int32_t kMaxPosition = INT32_MAX;

bool constructing(sCallContext* c) { return c->reason == kReasonConstruct || c->reason == kReasonConstructFlagged; }

// ---- Arguments and the text ----

// The text the methods work on: the this value's string form.
sUniString thisText(sCallContext* c) { return c->thisValue ? jsToString(c, *c->thisValue) : sUniString(); }

// The text a String object holds (a primitive this is its own text).
sUniString heldText(sCallContext* c) {
  if (c->thisValue && c->thisValue->isString()) return c->thisValue->getText();
  sObject* self = jsThisObject(c);
  sXValue* held = self ? self->getInternalValue() : nullptr;
  if (!held || held->isUndefined()) return sUniString();
  sXValue copy(*held);
  return copy.asString();
}

// Argument i as a primitive (objects through their default value).
sXValue primitiveArgument(sCallContext* c, int32_t i) {
  sXValue value(jsArgument(c, i));
  if (value.isObject()) {
    jsEngineOf(c)->resolveObjectValue(value, true);
    jsEngineOf(c)->toPrimitiveWithHint(value, false);
  }
  return value;
}

bool given(sCallContext* c, int32_t i) { return i < jsArgumentCount(c) && !jsArgument(c, i).isUndefined(); }

// Argument i limited to [lo, hi] (NaN 0, infinities the ends).
int32_t clampedArgument(sCallContext* c, int32_t i, int32_t lo, int32_t hi) {
  return primitiveArgument(c, i).toClampedInteger(lo, hi);
}

// A position argument: a missing or undefined one is the fallback; others
// saturate at the 32-bit ends, so that Infinity and huge numbers stay
// beyond every text instead of wrapping around.
int32_t positionArgument(sCallContext* c, int32_t i, int32_t fallback) {
  return given(c, i) ? clampedArgument(c, i, INT32_MIN, INT32_MAX) : fallback;
}

bool unitsEqual(const sUniChar* a, const sUniChar* b, int32_t n) { return std::equal(a, a + n, b); }

// The first index at or after `from` where `needle` (not empty) occurs, or
// -1; also -1 once the engine says stop.
int32_t findForward(sRunEngine* engine, const sUniString& text, const sUniString& needle, int32_t from) {
  const int32_t n = text.length();
  const int32_t m = needle.length();
  from = std::max(from, 0);
  if (m == 0 || from > n - m) return -1;
  const sUniChar* t = text.chars();
  const sUniChar* last = t + (n - m);
  for (const sUniChar* p = t + from; p <= last; p++) {
    p = std::find(p, last + 1, needle.charAt(0));
    if (p > last || !engine->checkContinue()) return -1;
    if (unitsEqual(p, needle.chars(), m)) return static_cast<int32_t>(p - t);
  }
  return -1;
}

// The last index at or before `from` where `needle` (not empty) occurs, or
// -1; also -1 once the engine says stop.
int32_t findBackward(sRunEngine* engine, const sUniString& text, const sUniString& needle, int32_t from) {
  const int32_t m = needle.length();
  const sUniChar* t = text.chars();
  for (int32_t i = std::min(from, text.length() - m); i >= 0; i--) {
    if (!engine->checkContinue()) return -1;
    if (t[i] == needle.charAt(0) && unitsEqual(t + i, needle.chars(), m)) return i;
  }
  return -1;
}

// ---- The constructor and the conversions ----

void stringConstructor(sCallContext* c) {
  sUniString text = jsArgumentCount(c) > 0 ? jsToString(c, jsArgument(c, 0)) : sUniString();
  if (!jsEngineOf(c)->canContinue()) return;
  if (!constructing(c)) {
    c->result->setString(text);
    return;
  }
  sObject* self = jsThisObject(c);
  if (!self) return;
  if (self->getClassAtom() != kAtomStringClass) self->setClassName(kAtomStringClass);
  self->getInternalValue()->setString(text);
}

// toString and valueOf: the internal value of the object.
void stringValueOf(sCallContext* c) {
  if (c->thisValue && c->thisValue->isString()) {
    c->result->assign(*c->thisValue);
    return;
  }
  if (sObject* self = jsThisObject(c)) c->result->assign(*self->getInternalValue());
}

void stringToSource(sCallContext* c) {
  sUniString text;
  text.format(u"(new String(\"%S\"))", heldText(c));
  c->result->setString(text);
}

// ---- HTML ----

struct HtmlTag {
  const sUniChar* method;
  const sUniChar* tag;
  const sUniChar* attribute;  // null: none
};

const HtmlTag kHtmlTags[] = {
    {u"anchor", u"A", u"NAME"},      {u"big", u"BIG", nullptr},       {u"blink", u"BLINK", nullptr},
    {u"bold", u"B", nullptr},        {u"fixed", u"TT", nullptr},      {u"fontcolor", u"FONT", u"COLOR"},
    {u"fontsize", u"FONT", u"SIZE"}, {u"italics", u"I", nullptr},     {u"link", u"A", u"HREF"},
    {u"small", u"SMALL", nullptr},   {u"strike", u"STRIKE", nullptr}, {u"sub", u"SUB", nullptr},
    {u"sup", u"SUP", nullptr},
};

// The text between the method's tags; the method is known by its name.
void stringHtml(sCallContext* c) {
  const sUniString name = c->name ? c->name->getText() : sUniString();
  const HtmlTag* tag = nullptr;
  for (const HtmlTag& t : kHtmlTags)
    if (name.equals(t.method)) tag = &t;
  if (!tag) return;
  sUniString text = thisText(c);
  sUniString open(tag->tag);
  if (tag->attribute) {
    sUniString value = jsArgumentCount(c) > 0 ? jsToString(c, jsArgument(c, 0)) : sUniString();
    open.format(u"%ls %ls=\"%S\"", tag->tag, tag->attribute, value);
  }
  if (!jsEngineOf(c)->canContinue()) return;
  sUniString out;
  out.format(u"<%S>%S</%ls>", open, text, tag->tag);
  c->result->setString(out);
}

// ---- Characters ----

void stringCharAt(sCallContext* c) {
  sUniString text = thisText(c);
  const int32_t p = clampedArgument(c, 0, -1, kMaxPosition);
  if (!jsEngineOf(c)->canContinue()) return;
  c->result->setString(p >= 0 && p < text.length() ? text.substring(p, 1) : sUniString());
}

void stringCharCodeAt(sCallContext* c) {
  sUniString text = thisText(c);
  const int32_t p = clampedArgument(c, 0, -1, kMaxPosition);
  if (!jsEngineOf(c)->canContinue()) return;
  if (p >= 0 && p < text.length())
    c->result->setInteger(text.charAt(p));
  else
    c->result->setNaN();
}

void stringFromCharCode(sCallContext* c) {
  sRunEngine* engine = jsEngineOf(c);
  const bool pairs = engine->getFlavour() == kFlavourKrth;
  sUniString out;
  for (int32_t i = 0; i < jsArgumentCount(c); i++) {
    const sUniChar unit = static_cast<sUniChar>(primitiveArgument(c, i).toInteger() & 0xFFFF);
    if (!engine->checkContinue()) return;
    // Korrath writes a value of 256 or more as two 8-bit units.
    if (pairs && unit >= 0x100) {
      out.appendChar(static_cast<sUniChar>(unit >> 8));
      out.appendChar(static_cast<sUniChar>(unit & 0xFF));
    } else {
      out.appendChar(unit);
    }
  }
  c->result->setString(out);
}

void stringConcat(sCallContext* c) {
  sRunEngine* engine = jsEngineOf(c);
  sUniString out = thisText(c);
  for (int32_t i = 0; i < jsArgumentCount(c) && engine->checkContinue(); i++)
    out.appendString(jsToString(c, jsArgument(c, i)));
  if (engine->canContinue()) c->result->setString(out);
}

void stringToLowerCase(sCallContext* c) {
  sUniString text = thisText(c);
  text.toLowerCase();
  if (jsEngineOf(c)->canContinue()) c->result->setString(text);
}

void stringToUpperCase(sCallContext* c) {
  sUniString text = thisText(c);
  text.toUpperCase();
  if (jsEngineOf(c)->canContinue()) c->result->setString(text);
}

// ---- Searching ----

void stringIndexOf(sCallContext* c) {
  sRunEngine* engine = jsEngineOf(c);
  sUniString text = thisText(c);
  sUniString needle = jsToString(c, jsArgument(c, 0));
  const int32_t start = clampedArgument(c, 1, 0, kMaxPosition);
  if (!engine->canContinue()) return;
  int32_t found = -1;
  if (static_cast<int64_t>(text.length()) - needle.length() >= start)
    found = needle.isEmpty() ? start : findForward(engine, text, needle, start);
  if (engine->canContinue()) c->result->setInteger(found);
}

void stringLastIndexOf(sCallContext* c) {
  sRunEngine* engine = jsEngineOf(c);
  sUniString text = thisText(c);
  sUniString needle = jsToString(c, jsArgument(c, 0));
  sXValue startValue = primitiveArgument(c, 1);
  if (!engine->canContinue()) return;
  int32_t start = kMaxPosition;
  if (!startValue.isUndefined() && !startValue.isNaN()) start = startValue.toClampedInteger(0, kMaxPosition);
  start = std::min(start, text.length());
  const int32_t found = needle.isEmpty() ? start : findBackward(engine, text, needle, start);
  if (engine->canContinue()) c->result->setInteger(found);
}

// ---- Extraction ----

void stringSlice(sCallContext* c) {
  sUniString text = thisText(c);
  const int64_t length = text.length();
  int64_t begin = positionArgument(c, 0, 0);
  int64_t end = positionArgument(c, 1, kMaxPosition);
  if (!jsEngineOf(c)->canContinue()) return;
  if (begin < 0) begin = std::max<int64_t>(begin + length, 0);
  if (end < 0) end += length;
  end = std::min(end, length);
  if (end < begin || begin >= length) {
    c->result->setString(sUniString());
    return;
  }
  c->result->setString(text.substring(static_cast<int32_t>(begin), static_cast<int32_t>(end - begin)));
}

void stringSubstring(sCallContext* c) {
  sUniString text = thisText(c);
  int32_t a = clampedArgument(c, 0, 0, kMaxPosition);
  int32_t b = given(c, 1) ? clampedArgument(c, 1, -1, kMaxPosition) : kMaxPosition;
  if (!jsEngineOf(c)->canContinue()) return;
  a = std::min(a, text.length());
  if (b < 0) {
    b = a;
    a = 0;
  }
  b = std::min(b, text.length());
  c->result->setString(text.substring(std::min(a, b), std::max(a, b) - std::min(a, b)));
}

void stringSubstr(sCallContext* c) {
  sUniString text = thisText(c);
  const int64_t length = text.length();
  int64_t start = positionArgument(c, 0, 0);
  // substr() without arguments takes nothing; a missing or undefined length
  // takes the rest.
  int32_t count = 0;
  if (jsArgumentCount(c) > 0) count = given(c, 1) ? clampedArgument(c, 1, 0, kMaxPosition) : text.length();
  if (!jsEngineOf(c)->canContinue()) return;
  if (start < 0) start = std::max<int64_t>(start + length, 0);
  if (count == 0 || start >= length) {
    c->result->setString(sUniString());
    return;
  }
  c->result->setString(text.substring(static_cast<int32_t>(start), count));
}

// ---- Patterns ----

sObject* regExpObject(sCallContext* c, int32_t i) {
  sValue& value = jsArgument(c, i);
  if (!value.isObject()) return nullptr;
  jsEngineOf(c)->resolveObjectValue(value, true);
  sObject* object = value.getObject();
  return object && object->getClassAtom() == kAtomRegExpClass ? object : nullptr;
}

// Calls the RegExp's hidden member (".match" ...) with the arguments, the
// RegExp as this; false when it has no such member.
bool handOver(sCallContext* c, sObject* regExp, const sUniChar* member, sStaticArgs* arguments) {
  sObjectLock holdRegExp(regExp);
  sProperty* p = regExp->searchProperty(regExp, pool().internChars(member), false, true);
  if (!p) return false;
  sXValue function;
  p->getValue(regExp, function);
  sObject* callee = function.isObject() ? function.getObject() : nullptr;
  if (!callee || !jsEngineOf(c)->canContinue()) return callee != nullptr;
  sObjectLock holdCallee(callee);
  callee->call(regExp, arguments, *c->result);
  return true;
}

// match and search: a pattern that is no RegExp is made into one from the
// call's arguments.
void matchOrSearch(sCallContext* c, const sUniChar* member) {
  sRunEngine* engine = jsEngineOf(c);
  sXValue text(thisText(c));
  if (!engine->canContinue()) return;
  sObject* regExp = regExpObject(c, 0);
  if (!regExp) regExp = engine->newObject(kAtomRegExpClass, c->arguments, nullptr, nullptr, kRoleOrdinary);
  if (!regExp || !engine->canContinue()) return;
  sStaticArgs arguments(&text);
  handOver(c, regExp, member, &arguments);
}

void stringMatch(sCallContext* c) { matchOrSearch(c, u".match"); }

void stringSearch(sCallContext* c) { matchOrSearch(c, u".search"); }

// With a text pattern only its first occurrence is replaced, by the second
// argument's text taken literally.
void stringReplace(sCallContext* c) {
  sRunEngine* engine = jsEngineOf(c);
  sXValue text(thisText(c));
  if (!engine->canContinue()) return;
  if (sObject* regExp = regExpObject(c, 0)) {
    sStaticArgs arguments(&text);
    arguments.append(&jsArgument(c, 1));
    handOver(c, regExp, u".replace", &arguments);
    return;
  }
  sUniString pattern = jsToString(c, jsArgument(c, 0));
  sUniString replacement = jsToString(c, jsArgument(c, 1));
  if (!engine->canContinue()) return;
  sUniString out = text.getText();
  const int32_t at = pattern.isEmpty() ? 0 : findForward(engine, out, pattern, 0);
  if (!engine->canContinue()) return;
  if (at >= 0) {
    out.erase(at, pattern.length());
    out.insertString(replacement, at);
  }
  c->result->setString(out);
}

void splitText(sCallContext* c, const sUniString& text, const sUniString& separator, uint32_t limit) {
  sRunEngine* engine = jsEngineOf(c);
  sStaticArgs pieces;
  auto full = [&]() { return static_cast<uint32_t>(pieces.count()) >= limit; };
  if (separator.isEmpty()) {
    for (int32_t i = 0; i < text.length() && !full(); i++) {
      if (!engine->checkContinue()) return;
      pieces.addString(text.substring(i, 1));
    }
  } else {
    int32_t from = 0;
    while (!full()) {
      const int32_t at = findForward(engine, text, separator, from);
      if (!engine->canContinue()) return;
      if (at < 0) {
        pieces.addString(text.substring(from));
        break;
      }
      pieces.addString(text.substring(from, at - from));
      from = at + separator.length();
    }
  }
  engine->newArray(&pieces, *c->result);
}

void stringSplit(sCallContext* c) {
  sRunEngine* engine = jsEngineOf(c);
  sXValue text(thisText(c));
  const uint32_t limit =
      given(c, 1) ? static_cast<uint32_t>(primitiveArgument(c, 1).toInteger()) : static_cast<uint32_t>(kMaxPosition);
  if (!engine->canContinue()) return;
  if (limit == 0) {
    sStaticArgs none;
    engine->newArray(&none, *c->result);
    return;
  }
  if (sObject* regExp = regExpObject(c, 0)) {
    sXValue limitValue(static_cast<double>(limit));
    sStaticArgs arguments(&text);
    arguments.append(&limitValue);
    if (handOver(c, regExp, u".split", &arguments)) return;
  }
  sUniString separator = jsToString(c, jsArgument(c, 0));
  if (engine->canContinue()) splitText(c, text.getText(), separator, limit);
}

// ---- Properties ----

// s[i]: the unit at i (an unsigned index) of a String object's text; the
// test call answers the same, so only indices inside the text exist.
void stringIndexMember(sCallContext* c) {
  sUniString text = heldText(c);
  const uint32_t i = static_cast<uint32_t>(c->name ? c->name->toInteger() : 0);
  if (i < static_cast<uint32_t>(text.length())) c->result->setString(text.substring(static_cast<int32_t>(i), 1));
}

void stringLength(sCallContext* c) {
  if (c->reason == kReasonGet) c->result->setInteger(heldText(c).length());
}

// ---- The member tables ----

// The flavours that list a row.
constexpr uint8_t kMozi = 1;
constexpr uint8_t kMicr = 2;
constexpr uint8_t kEcma = 4;
constexpr uint8_t kKrth = 8;
constexpr uint8_t kAll = kMozi | kMicr | kEcma | kKrth;
constexpr uint8_t kNotEcma = kMozi | kMicr | kKrth;
constexpr uint8_t kNotKrth = kMozi | kMicr | kEcma;

struct FlavouredRow {
  sNativeMember member;
  uint8_t flavours;
};

const FlavouredRow kStringRows[] = {
    {{"String", 1, 0x10A0, stringConstructor}, kAll},
    {{"toString", 0, 0x4A0, stringValueOf}, kNotKrth},
    {{"valueOf", 0, 0x4A0, stringValueOf}, kNotKrth},
    {{"toSource", 0, 0x420, stringToSource}, kMozi},
    {{"anchor", 1, 0x2A0, stringHtml}, kNotEcma},
    {{"big", 0, 0x2A0, stringHtml}, kNotEcma},
    {{"blink", 0, 0x2A0, stringHtml}, kNotEcma},
    {{"bold", 0, 0x2A0, stringHtml}, kNotEcma},
    {{"charAt", 1, 0x2A0, stringCharAt}, kNotKrth},
    {{"charCodeAt", 1, 0x2A0, stringCharCodeAt}, kNotKrth},
    {{"concat", 1, 0x2A0, stringConcat}, kAll},
    {{"fixed", 0, 0x2A0, stringHtml}, kNotEcma},
    {{"fontcolor", 1, 0x2A0, stringHtml}, kNotEcma},
    {{"fontsize", 1, 0x2A0, stringHtml}, kNotEcma},
    {{"fromCharCode", 1, 0x2B0, stringFromCharCode}, kNotKrth},
    {{"indexOf", 2, 0x2A0, stringIndexOf}, kNotKrth},
    {{"italics", 0, 0x2A0, stringHtml}, kNotEcma},
    {{"lastIndexOf", 2, 0x2A0, stringLastIndexOf}, kNotKrth},
    {{"link", 1, 0x2A0, stringHtml}, kNotEcma},
    {{"match", 1, 0x220, stringMatch}, kNotKrth},
    {{"replace", 2, 0x220, stringReplace}, kAll},
    {{"search", 1, 0x220, stringSearch}, kNotKrth},
    {{"slice", 2, 0x2A0, stringSlice}, kAll},
    {{"small", 0, 0x2A0, stringHtml}, kNotEcma},
    {{"split", 1, 0x220, stringSplit}, kAll},
    {{"strike", 0, 0x2A0, stringHtml}, kNotEcma},
    {{"sub", 0, 0x2A0, stringHtml}, kNotEcma},
    {{"substr", 2, 0x260, stringSubstr}, kNotEcma},
    {{"substring", 2, 0x260, stringSubstring}, kAll},
    {{"sup", 0, 0x2A0, stringHtml}, kNotEcma},
    {{"toLowerCase", 0, 0x2A0, stringToLowerCase}, kNotKrth},
    {{"toUpperCase", 0, 0x2A0, stringToUpperCase}, kNotKrth},
    {{".index", 0, 0x100F, stringIndexMember}, kAll},
    {{"length", 0, 0xF, stringLength}, kAll},
    // Korrath's lower-case names share the handlers of their twins.
    {{"tostring", 0, 0x4A0, stringValueOf}, kKrth},
    {{"valueof", 0, 0x4A0, stringValueOf}, kKrth},
    {{"tosource", 0, 0x420, stringToSource}, kKrth},
    {{"charat", 1, 0x2A0, stringCharAt}, kKrth},
    {{"charcodeat", 1, 0x2A0, stringCharCodeAt}, kKrth},
    {{"fromcharcode", 1, 0x2B0, stringFromCharCode}, kKrth},
    {{"indexof", 2, 0x2A0, stringIndexOf}, kKrth},
    {{"lastindexof", 2, 0x2A0, stringLastIndexOf}, kKrth},
    {{"tolowercase", 0, 0x2A0, stringToLowerCase}, kKrth},
    {{"touppercase", 0, 0x2A0, stringToUpperCase}, kKrth},
};

class jsStringClass : public sDispatcher {
 public:
  // One table per flavour, in the order mozi, micr, ecma, krth; they merge
  // into the first, so every flavour sees every row.
  jsStringClass() {
    addClassName(u"String");
    const struct {
      uint32_t code;
      uint8_t bit;
    } flavours[] = {{kFlavourMozi, kMozi}, {kFlavourMicr, kMicr}, {kFlavourEcma, kEcma}, {kFlavourKrth, kKrth}};
    for (const auto& flavour : flavours) {
      std::vector<sNativeMember> rows;
      for (const FlavouredRow& row : kStringRows)
        if (row.flavours & flavour.bit) rows.push_back(row.member);
      rows.push_back(sNativeMember{nullptr, 0, 0, nullptr});
      addTable(flavour.code, rows.data());
    }
  }
};

}  // namespace

sDispatcher* jsMakeStringClass() { return new jsStringClass(); }
