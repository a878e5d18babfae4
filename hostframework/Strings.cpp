// The stand-in's "GenStringInterface": narrow strings hold UTF-8 (the local
// code page here), wide strings UTF-16; a file specification is a wide string.
// Positions and lengths count units of the string's own width; arguments of
// the other width are converted first.
#include <string>
#include <type_traits>

#include "hostframework/Internal.h"

namespace standin {

namespace {

constexpr const char* kSuite = "GenStringInterface";
// The same value as npos of the string classes, so search results are handed out unchanged and
// callers compare them with what stringNPos returns.
constexpr std::size_t kNPos = static_cast<std::size_t>(-1);

// Argument text converted to the width of a string's storage.
template <typename Str>
Str fromNarrow(const std::string& text) {
  if constexpr (std::is_same_v<Str, std::string>)
    return text;
  else
    return utf16FromUtf8(text);
}
template <typename Str>
Str fromWide(const U16String& text) {
  if constexpr (std::is_same_v<Str, std::string>)
    return utf8FromUtf16(text);
  else
    return text;
}
template <typename Str>
Str fromObject(const StringObject* o) {
  if constexpr (std::is_same_v<Str, std::string>)
    return o->utf8();
  else
    return o->utf16();
}

// Calls f with the string's storage (std::string or U16String).
template <typename F>
auto withText(StringObject* s, F f) {
  // Both branches are compiled, so f must accept either storage type and return the same type for
  // both; the search lambdas return std::size_t.
  return s->wide ? f(s->units) : f(s->narrow);
}

// Used as a template argument below, so that each operation becomes a separate function whose
// address can go into the table without an extra parameter.
enum class Op { Find, RFind, FirstOf, LastOf, FirstNotOf, LastNotOf };

template <typename Str>
std::size_t search(Op op, const Str& s, const Str& arg, std::size_t pos) {
  switch (op) {
    case Op::Find:
      return s.find(arg, pos);
    case Op::RFind:
      return s.rfind(arg, pos);
    case Op::FirstOf:
      return s.find_first_of(arg, pos);
    case Op::LastOf:
      return s.find_last_of(arg, pos);
    case Op::FirstNotOf:
      return s.find_first_not_of(arg, pos);
    case Op::LastNotOf:
      return s.find_last_not_of(arg, pos);
  }
  return kNPos;
}

// The result counts units of h, whatever the width of other. For "é=", searching for "=" gives 2
// when h is narrow, as é takes two bytes, and 1 when h is wide.
template <Op op>
std::size_t searchRHS(QORHandle h, QORHandle other, std::size_t pos) {
  StringObject* s = anyString(h, "StringFind...RHS");
  const StringObject* o = anyString(other, "StringFind...RHS");
  // decay_t strips the reference from the lambda's parameter, leaving the plain storage type that
  // selects the conversion.
  return withText(s, [&](auto& t) { return search(op, t, fromObject<std::decay_t<decltype(t)>>(o), pos); });
}

template <Op op>
std::size_t searchCharSPN(QORHandle h, const char* text, std::size_t pos, std::size_t n) {
  StringObject* s = anyString(h, "StringFind...CharSPN");
  // Exactly n bytes are read, so text needs no terminator and may contain zeros, but n bytes must
  // be readable. Null gives an empty argument whatever n says.
  std::string arg = text != nullptr ? std::string(text, n) : std::string();
  return withText(s, [&](auto& t) { return search(op, t, fromNarrow<std::decay_t<decltype(t)>>(arg), pos); });
}

template <Op op>
std::size_t searchWideSPN(QORHandle h, const QORUnit16* text, std::size_t pos, std::size_t n) {
  StringObject* s = anyString(h, "StringFind...WideSPN");
  // Here n counts 16-bit units, so a character outside the basic plane takes two.
  U16String arg = text != nullptr ? U16String(text, n) : U16String();
  // In a narrow string one non-ASCII unit turns into several bytes, and the set operations match
  // any of them. U+00E9 becomes C3 A9, so FirstOf also stops at the C3 that begins U+00E8.
  return withText(s, [&](auto& t) { return search(op, t, fromWide<std::decay_t<decltype(t)>>(arg), pos); });
}

template <Op op>
std::size_t searchCharSP(QORHandle h, const char* text, std::size_t pos) {
  StringObject* s = anyString(h, "StringFind...CharSP");
  // Reads up to the terminating zero. With an empty argument, Find returns pos itself if it is
  // within the string, while FirstOf finds nothing.
  std::string arg = text != nullptr ? text : "";
  return withText(s, [&](auto& t) { return search(op, t, fromNarrow<std::decay_t<decltype(t)>>(arg), pos); });
}

template <Op op>
std::size_t searchWideSP(QORHandle h, const QORUnit16* text, std::size_t pos) {
  StringObject* s = anyString(h, "StringFind...WideSP");
  // Null becomes empty text inside u16FromC, as in the narrow form.
  U16String arg = u16FromC(text);
  return withText(s, [&](auto& t) { return search(op, t, fromWide<std::decay_t<decltype(t)>>(arg), pos); });
}

template <Op op>
std::size_t searchChar(QORHandle h, char c, std::size_t pos) {
  StringObject* s = anyString(h, "StringFind...Char");
  // One byte becomes one unit of the same value; it is not decoded as UTF-8. The cast prevents
  // sign extension where char is signed: byte E9 must give 00E9, not FFE9.
  if (s->wide) return search(op, s->units, U16String(1, static_cast<unsigned char>(c)), pos);
  return search(op, s->narrow, std::string(1, c), pos);
}

template <Op op>
std::size_t searchWide(QORHandle h, QORUnit16 c, std::size_t pos) {
  StringObject* s = anyString(h, "StringFind...Wide");
  if (s->wide) return search(op, s->units, U16String(1, c), pos);
  // The unit is encoded on its own, so half of a surrogate pair turns into the bytes of U+FFFD and
  // a narrow string is searched for those.
  return search(op, s->narrow, utf8FromUtf16(U16String(1, c)), pos);
}

// Creation and deletion.

std::size_t stringNPos() { return kNPos; }

// Null gives an empty string here and in the three creators below. The new handle belongs to the
// caller, who ends it with deleteString.
QORHandle newStringCharS(const char* text) { return newNarrowString(text != nullptr ? text : ""); }
QORHandle newStringWideS(const QORUnit16* text) { return newWideString(u16FromC(text)); }
// Takes n bytes as they are, zeros included, without checking that they form valid UTF-8.
QORHandle newStringCharSN(const char* text, std::size_t n) {
  return newNarrowString(text != nullptr ? std::string(text, n) : std::string());
}
QORHandle newStringWideSN(const QORUnit16* text, std::size_t n) {
  return newWideString(text != nullptr ? U16String(text, n) : U16String());
}
// Any nonzero value selects wide storage, and later operations follow that width.
QORHandle newStringBlank(int32_t wide) {
  return wide != 0 ? newWideString(U16String()) : newNarrowString(std::string());
}
QORHandle newStringCopy(QORHandle other) {
  StringObject* o = anyString(other, "NewStringCopy");
  // Only width and text are copied, not the kind: the copy of a file specification is an ordinary
  // wide string, which deleteString accepts.
  return o->wide ? newWideString(o->units) : newNarrowString(o->narrow);
}
void deleteString(QORHandle h) {
  // Deleting null does nothing; the lookup below is only for real handles.
  if (h == nullptr) return;
  // A file specification is deleted with DeleteFileSpecPlus.
  destroy(as<StringObject>(h, "DeleteString", {Kind::NarrowString, Kind::WideString}));
}

// Units.

char* narrowAt(StringObject* s, std::size_t i, const char* procedure) {
  // The result points into the storage itself, so a conversion could not stand in for it; the
  // wrong width ends the process.
  if (s->wide) misuse(procedure, "a wide string");
  s->changed();  // the caller may write through the reference
  if (i < s->narrow.size()) return &s->narrow[i];
  // A position at or past the end yields a spare cell inside the object instead of a null pointer.
  // It is zeroed on each such call, so a value written there earlier is not read back and the text
  // does not change.
  s->scratchChar = 0;
  return &s->scratchChar;
}
// The 16-bit counterpart of narrowAt. The pointer is good only until the units are reallocated or
// the string is deleted.
QORUnit16* wideAt(StringObject* s, std::size_t i, const char* procedure) {
  if (!s->wide) misuse(procedure, "a narrow string");
  s->changed();
  if (i < s->units.size()) return &s->units[i];
  s->scratchUnit = 0;
  return &s->scratchUnit;
}
// Returns a copy, so unlike narrowAt it need not call changed(), and cached conversions stay
// usable. Positions past the end read as zero.
char narrowAtConst(StringObject* s, std::size_t i, const char* procedure) {
  if (s->wide) misuse(procedure, "a wide string");
  return i < s->narrow.size() ? s->narrow[i] : '\0';
}
QORUnit16 wideAtConst(StringObject* s, std::size_t i, const char* procedure) {
  if (!s->wide) misuse(procedure, "a narrow string");
  return i < s->units.size() ? s->units[i] : 0;
}

char stringAtConst(QORHandle h, std::size_t i) {
  return narrowAtConst(anyString(h, "StringAtConst"), i, "StringAtConst");
}
char* stringAt(QORHandle h, std::size_t i) { return narrowAt(anyString(h, "StringAt"), i, "StringAt"); }
char bracketsConst(QORHandle h, std::size_t i) {
  return narrowAtConst(anyString(h, "StringOperatorBracketsConst"), i, "StringOperatorBracketsConst");
}
char* brackets(QORHandle h, std::size_t i) {
  return narrowAt(anyString(h, "StringOperatorBrackets"), i, "StringOperatorBrackets");
}
QORUnit16 stringAtConstW(QORHandle h, std::size_t i) {
  return wideAtConst(anyString(h, "StringAtConstW"), i, "StringAtConstW");
}
QORUnit16* stringAtW(QORHandle h, std::size_t i) { return wideAt(anyString(h, "StringAtW"), i, "StringAtW"); }
QORUnit16 bracketsConstW(QORHandle h, std::size_t i) {
  return wideAtConst(anyString(h, "StringOperatorBracketsConstW"), i, "StringOperatorBracketsConstW");
}
QORUnit16* bracketsW(QORHandle h, std::size_t i) {
  return wideAt(anyString(h, "StringOperatorBracketsW"), i, "StringOperatorBracketsW");
}

// Texts, valid until the string changes or dies.

const char* stringCStr(QORHandle h) {
  StringObject* s = anyString(h, "StringCStr");
  // The string's own width needs no cache, so the pointer leads straight into the storage.
  if (!s->wide) return s->narrow.c_str();
  // Converts only when the cache was made for another version. Code that edits units must
  // therefore move the version on, or the old text is returned here.
  if (s->narrowCacheVersion != s->version) {
    s->narrowCache = utf8FromUtf16(s->units);
    s->narrowCacheVersion = s->version;
  }
  return s->narrowCache.c_str();
}
const QORUnit16* stringCStrW(QORHandle h) {
  StringObject* s = anyString(h, "StringCStrW");
  // The mirror of stringCStr: here the narrow string is the one that needs a converted copy, kept
  // in the object so that the pointer outlives the call.
  if (s->wide) return s->units.c_str();
  if (s->wideCacheVersion != s->version) {
    s->wideCache = utf16FromUtf8(s->narrow);
    s->wideCacheVersion = s->version;
  }
  return s->wideCache.c_str();
}
std::size_t stringLength(QORHandle h) {
  StringObject* s = anyString(h, "StringLength");
  // Units, not characters: U+1F600 counts 4 in a narrow string and 2 in a wide one.
  return s->wide ? s->units.size() : s->narrow.size();
}
int32_t stringEmpty(QORHandle h) { return stringLength(h) == 0 ? 1 : 0; }

// Appending and assigning.

void plusEqualsRHS(QORHandle h, QORHandle other) {
  StringObject* s = anyString(h, "StringOperatorPlusEqualsRHS");
  const StringObject* o = anyString(other, "StringOperatorPlusEqualsRHS");
  if (s->wide)
    s->units += o->utf16();
  else
    s->narrow += o->utf8();
  s->changed();
}
void plusEqualsCharS(QORHandle h, const char* text) {
  StringObject* s = anyString(h, "StringOperatorPlusEqualsCharS");
  std::string t = text != nullptr ? text : "";
  if (s->wide)
    s->units += utf16FromUtf8(t);
  else
    s->narrow += t;
  s->changed();
}
void plusEqualsWideS(QORHandle h, const QORUnit16* text) {
  StringObject* s = anyString(h, "StringOperatorPlusEqualsWideS");
  if (s->wide)
    s->units += u16FromC(text);
  else
    s->narrow += utf8FromUtf16(u16FromC(text));
  s->changed();
}
void plusEqualsChar(QORHandle h, char c) {
  StringObject* s = anyString(h, "StringOperatorPlusEqualsChar");
  if (s->wide)
    s->units.push_back(static_cast<unsigned char>(c));
  else
    s->narrow.push_back(c);
  s->changed();
}
void plusEqualsWide(QORHandle h, QORUnit16 c) {
  StringObject* s = anyString(h, "StringOperatorPlusEqualsWide");
  if (s->wide)
    s->units.push_back(c);
  else
    s->narrow += utf8FromUtf16(U16String(1, c));
  s->changed();
}
QORHandle subStr(QORHandle h, std::size_t pos, std::size_t count) {
  StringObject* s = anyString(h, "StringSubStr");
  if (s->wide) return newWideString(pos < s->units.size() ? s->units.substr(pos, count) : U16String());
  return newNarrowString(pos < s->narrow.size() ? s->narrow.substr(pos, count) : std::string());
}
int32_t equalsEquals(QORHandle h, QORHandle other) {
  StringObject* s = anyString(h, "StringEqualsEquals");
  const StringObject* o = anyString(other, "StringEqualsEquals");
  return (s->wide ? s->units == o->utf16() : s->narrow == o->utf8()) ? 1 : 0;
}
int32_t notEquals(QORHandle h, QORHandle other) { return equalsEquals(h, other) != 0 ? 0 : 1; }
void assignRHS(QORHandle h, QORHandle other) {
  StringObject* s = anyString(h, "StringAssignRHS");
  const StringObject* o = anyString(other, "StringAssignRHS");
  if (s->wide)
    s->setUtf16(o->utf16());
  else
    s->setUtf8(o->utf8());
}
void assignCharS(QORHandle h, const char* text) {
  anyString(h, "StringAssignCharS")->setUtf8(text != nullptr ? text : "");
}
void assignWideS(QORHandle h, const QORUnit16* text) { anyString(h, "StringAssignWideS")->setUtf16(u16FromC(text)); }
void erase(QORHandle h, std::size_t pos, std::size_t count) {
  StringObject* s = anyString(h, "StringErase");
  if (s->wide) {
    if (pos < s->units.size()) s->units.erase(pos, count);
  } else if (pos < s->narrow.size()) {
    s->narrow.erase(pos, count);
  }
  s->changed();
}

// Conversions: new strings.

QORHandle convertToUTF8(QORHandle h) { return newNarrowString(anyString(h, "StringConvertToUTF8")->utf8()); }
QORHandle convertToUTF16(QORHandle h) { return newWideString(anyString(h, "StringConvertToUTF16")->utf16()); }
QORHandle convertToLocal(QORHandle h) { return newNarrowString(anyString(h, "StringConvertToLocal")->utf8()); }
QORHandle convertToURL(QORHandle h) {
  return newNarrowString(percentEncode(anyString(h, "StringConvertToURL")->utf8()));
}

}  // namespace

void addStringProcs(Table& t) {
  STANDIN_ENTRY(t, kSuite, "StringNPos", StringNPosProc, &stringNPos);
  STANDIN_ENTRY(t, kSuite, "NewStringCharS", NewStringCharSProc, &newStringCharS);
  STANDIN_ENTRY(t, kSuite, "NewStringWideS", NewStringWideSProc, &newStringWideS);
  STANDIN_ENTRY(t, kSuite, "NewStringCharSN", NewStringCharSNProc, &newStringCharSN);
  STANDIN_ENTRY(t, kSuite, "NewStringWideSN", NewStringWideSNProc, &newStringWideSN);
  STANDIN_ENTRY(t, kSuite, "NewStringBlank", NewStringBlankProc, &newStringBlank);
  STANDIN_ENTRY(t, kSuite, "NewStringCopy", NewStringCopyProc, &newStringCopy);
  STANDIN_ENTRY(t, kSuite, "DeleteString", DeleteStringProc, &deleteString);
  STANDIN_ENTRY(t, kSuite, "StringAtConst", StringAtConstProc, &stringAtConst);
  STANDIN_ENTRY(t, kSuite, "StringAt", StringAtProc, &stringAt);
  STANDIN_ENTRY(t, kSuite, "StringOperatorBracketsConst", StringOperatorBracketsConstProc, &bracketsConst);
  STANDIN_ENTRY(t, kSuite, "StringOperatorBrackets", StringOperatorBracketsProc, &brackets);
  STANDIN_ENTRY(t, kSuite, "StringAtConstW", StringAtConstWProc, &stringAtConstW);
  STANDIN_ENTRY(t, kSuite, "StringAtW", StringAtWProc, &stringAtW);
  STANDIN_ENTRY(t, kSuite, "StringOperatorBracketsConstW", StringOperatorBracketsConstWProc, &bracketsConstW);
  STANDIN_ENTRY(t, kSuite, "StringOperatorBracketsW", StringOperatorBracketsWProc, &bracketsW);
  STANDIN_ENTRY(t, kSuite, "StringCStr", StringCStrProc, &stringCStr);
  STANDIN_ENTRY(t, kSuite, "StringCStrW", StringCStrWProc, &stringCStrW);
  STANDIN_ENTRY(t, kSuite, "StringLength", StringLengthProc, &stringLength);
  STANDIN_ENTRY(t, kSuite, "StringEmpty", StringEmptyProc, &stringEmpty);
  STANDIN_ENTRY(t, kSuite, "StringOperatorPlusEqualsRHS", StringOperatorPlusEqualsRHSProc, &plusEqualsRHS);
  STANDIN_ENTRY(t, kSuite, "StringOperatorPlusEqualsCharS", StringOperatorPlusEqualsCharSProc, &plusEqualsCharS);
  STANDIN_ENTRY(t, kSuite, "StringOperatorPlusEqualsWideS", StringOperatorPlusEqualsWideSProc, &plusEqualsWideS);
  STANDIN_ENTRY(t, kSuite, "StringOperatorPlusEqualsChar", StringOperatorPlusEqualsCharProc, &plusEqualsChar);
  STANDIN_ENTRY(t, kSuite, "StringOperatorPlusEqualsWide", StringOperatorPlusEqualsWideProc, &plusEqualsWide);
  STANDIN_ENTRY(t, kSuite, "StringSubStr", StringSubStrProc, &subStr);
  STANDIN_ENTRY(t, kSuite, "StringEqualsEquals", StringEqualsEqualsProc, &equalsEquals);
  STANDIN_ENTRY(t, kSuite, "StringNotEquals", StringNotEqualsProc, &notEquals);
  STANDIN_ENTRY(t, kSuite, "StringOperatorEqualsRHS", StringOperatorEqualsRHSProc, &assignRHS);
  STANDIN_ENTRY(t, kSuite, "StringAssignRHS", StringAssignRHSProc, &assignRHS);
  STANDIN_ENTRY(t, kSuite, "StringOperatorEqualsCharS", StringOperatorEqualsCharSProc, &assignCharS);
  STANDIN_ENTRY(t, kSuite, "StringOperatorEqualsWideS", StringOperatorEqualsWideSProc, &assignWideS);
  STANDIN_ENTRY(t, kSuite, "StringAssignCharS", StringAssignCharSProc, &assignCharS);
  STANDIN_ENTRY(t, kSuite, "StringAssignWideS", StringAssignWideSProc, &assignWideS);
  STANDIN_ENTRY(t, kSuite, "StringErase", StringEraseProc, &erase);
  STANDIN_ENTRY(t, kSuite, "StringFindRHS", StringFindRHSProc, &searchRHS<Op::Find>);
  STANDIN_ENTRY(t, kSuite, "StringRFindRHS", StringRFindRHSProc, &searchRHS<Op::RFind>);
  STANDIN_ENTRY(t, kSuite, "StringFindFirstOfRHS", StringFindFirstOfRHSProc, &searchRHS<Op::FirstOf>);
  STANDIN_ENTRY(t, kSuite, "StringFindLastOfRHS", StringFindLastOfRHSProc, &searchRHS<Op::LastOf>);
  STANDIN_ENTRY(t, kSuite, "StringFindFirstNotOfRHS", StringFindFirstNotOfRHSProc, &searchRHS<Op::FirstNotOf>);
  STANDIN_ENTRY(t, kSuite, "StringFindLastNotOfRHS", StringFindLastNotOfRHSProc, &searchRHS<Op::LastNotOf>);
  STANDIN_ENTRY(t, kSuite, "StringFindCharSPN", StringFindCharSPNProc, &searchCharSPN<Op::Find>);
  STANDIN_ENTRY(t, kSuite, "StringFindWideSPN", StringFindWideSPNProc, &searchWideSPN<Op::Find>);
  STANDIN_ENTRY(t, kSuite, "StringFindCharSP", StringFindCharSPProc, &searchCharSP<Op::Find>);
  STANDIN_ENTRY(t, kSuite, "StringFindWideSP", StringFindWideSPProc, &searchWideSP<Op::Find>);
  STANDIN_ENTRY(t, kSuite, "StringFindChar", StringFindCharProc, &searchChar<Op::Find>);
  STANDIN_ENTRY(t, kSuite, "StringFindWide", StringFindWideProc, &searchWide<Op::Find>);
  STANDIN_ENTRY(t, kSuite, "StringRFindCharSPN", StringRFindCharSPNProc, &searchCharSPN<Op::RFind>);
  STANDIN_ENTRY(t, kSuite, "StringRFindWideSPN", StringRFindWideSPNProc, &searchWideSPN<Op::RFind>);
  STANDIN_ENTRY(t, kSuite, "StringRFindCharSP", StringRFindCharSPProc, &searchCharSP<Op::RFind>);
  STANDIN_ENTRY(t, kSuite, "StringRFindWideSP", StringRFindWideSPProc, &searchWideSP<Op::RFind>);
  STANDIN_ENTRY(t, kSuite, "StringRFindChar", StringRFindCharProc, &searchChar<Op::RFind>);
  STANDIN_ENTRY(t, kSuite, "StringRFindWide", StringRFindWideProc, &searchWide<Op::RFind>);
  STANDIN_ENTRY(t, kSuite, "StringFindFirstOfCharSPN", StringFindFirstOfCharSPNProc, &searchCharSPN<Op::FirstOf>);
  STANDIN_ENTRY(t, kSuite, "StringFindFirstOfWideSPN", StringFindFirstOfWideSPNProc, &searchWideSPN<Op::FirstOf>);
  STANDIN_ENTRY(t, kSuite, "StringFindFirstOfCharSP", StringFindFirstOfCharSPProc, &searchCharSP<Op::FirstOf>);
  STANDIN_ENTRY(t, kSuite, "StringFindFirstOfWideSP", StringFindFirstOfWideSPProc, &searchWideSP<Op::FirstOf>);
  STANDIN_ENTRY(t, kSuite, "StringFindFirstOfChar", StringFindFirstOfCharProc, &searchChar<Op::FirstOf>);
  STANDIN_ENTRY(t, kSuite, "StringFindFirstOfWide", StringFindFirstOfWideProc, &searchWide<Op::FirstOf>);
  STANDIN_ENTRY(t, kSuite, "StringFindLastOfCharSPN", StringFindLastOfCharSPNProc, &searchCharSPN<Op::LastOf>);
  STANDIN_ENTRY(t, kSuite, "StringFindLastOfWideSPN", StringFindLastOfWideSPNProc, &searchWideSPN<Op::LastOf>);
  STANDIN_ENTRY(t, kSuite, "StringFindLastOfCharSP", StringFindLastOfCharSPProc, &searchCharSP<Op::LastOf>);
  STANDIN_ENTRY(t, kSuite, "StringFindLastOfWideSP", StringFindLastOfWideSPProc, &searchWideSP<Op::LastOf>);
  STANDIN_ENTRY(t, kSuite, "StringFindLastOfChar", StringFindLastOfCharProc, &searchChar<Op::LastOf>);
  STANDIN_ENTRY(t, kSuite, "StringFindLastOfWide", StringFindLastOfWideProc, &searchWide<Op::LastOf>);
  STANDIN_ENTRY(t, kSuite, "StringFindFirstNotOfCharSPN", StringFindFirstNotOfCharSPNProc,
                &searchCharSPN<Op::FirstNotOf>);
  STANDIN_ENTRY(t, kSuite, "StringFindFirstNotOfWideSPN", StringFindFirstNotOfWideSPNProc,
                &searchWideSPN<Op::FirstNotOf>);
  STANDIN_ENTRY(t, kSuite, "StringFindFirstNotOfCharSP", StringFindFirstNotOfCharSPProc, &searchCharSP<Op::FirstNotOf>);
  STANDIN_ENTRY(t, kSuite, "StringFindFirstNotOfWideSP", StringFindFirstNotOfWideSPProc, &searchWideSP<Op::FirstNotOf>);
  STANDIN_ENTRY(t, kSuite, "StringFindFirstNotOfChar", StringFindFirstNotOfCharProc, &searchChar<Op::FirstNotOf>);
  STANDIN_ENTRY(t, kSuite, "StringFindFirstNotOfWide", StringFindFirstNotOfWideProc, &searchWide<Op::FirstNotOf>);
  STANDIN_ENTRY(t, kSuite, "StringFindLastNotOfCharSPN", StringFindLastNotOfCharSPNProc, &searchCharSPN<Op::LastNotOf>);
  STANDIN_ENTRY(t, kSuite, "StringFindLastNotOfWideSPN", StringFindLastNotOfWideSPNProc, &searchWideSPN<Op::LastNotOf>);
  STANDIN_ENTRY(t, kSuite, "StringFindLastNotOfCharSP", StringFindLastNotOfCharSPProc, &searchCharSP<Op::LastNotOf>);
  STANDIN_ENTRY(t, kSuite, "StringFindLastNotOfWideSP", StringFindLastNotOfWideSPProc, &searchWideSP<Op::LastNotOf>);
  STANDIN_ENTRY(t, kSuite, "StringFindLastNotOfChar", StringFindLastNotOfCharProc, &searchChar<Op::LastNotOf>);
  STANDIN_ENTRY(t, kSuite, "StringFindLastNotOfWide", StringFindLastNotOfWideProc, &searchWide<Op::LastNotOf>);
  STANDIN_ENTRY(t, kSuite, "StringConvertToUTF8", StringConvertToUTF8Proc, &convertToUTF8);
  STANDIN_ENTRY(t, kSuite, "StringConvertToUTF16", StringConvertToUTF16Proc, &convertToUTF16);
  STANDIN_ENTRY(t, kSuite, "StringConvertToLocal", StringConvertToLocalProc, &convertToLocal);
  STANDIN_ENTRY(t, kSuite, "StringConvertToURL", StringConvertToURLProc, &convertToURL);
}

}  // namespace standin
