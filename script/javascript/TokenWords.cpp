// The table of word texts: for each of the 256 token and code kinds, how the
// listing and the source regeneration write it (operators, listing names of
// the code words, the forms that take an atom, a pool entry or a target).
#include <array>
#include <cstddef>

#include "script/javascript/TokenWords.h"

namespace {

using Table = std::array<sWordFormRow, kWordKindCount>;

// Replaces the whole row, form and text alike, so a later call for the same kind wins. Only the
// pointer is kept, which string literals outlive.
constexpr void put(Table& t, int32_t kind, sWordForm form, const char16_t* text) { t[kind] = {form, text}; }

// Order matters here: defaults for all kinds come first, then range fillers, then single rows that
// overwrite them.
constexpr Table buildTable() {
  Table t{};
  // Gives gaps such as 3, 125 or 224 a non-null text too, so a lookup never meets an empty row.
  for (int32_t k = 0; k < kWordKindCount; k++) t[k] = {wfUnknown, u"???"};
  // Unused numbers among the assignments and the operators.
  for (int32_t k = 16; k <= 38; k++) t[k] = {wfFixed, u"??"};
  for (int32_t k = 48; k <= 75; k++) t[k] = {wfFixed, u"?"};
  put(t, 0, wfFixed, u"NOP");
  put(t, 1, wfFixed, u"ARGBGN");
  put(t, 2, wfFixed, u"");
  const char16_t* assigns[] = {u"*=", u"/=", u"%=", nullptr, u"+=", u"-=", nullptr, nullptr, u"<<=", u">>=", u">>>="};
  for (int32_t i = 0; i < 11; i++)
    if (assigns[i]) put(t, 16 + i, wfFixed, assigns[i]);
  put(t, 32, wfFixed, u"=");
  put(t, 36, wfFixed, u"&=");
  put(t, 37, wfFixed, u"|=");
  put(t, 38, wfFixed, u"^=");
  const char16_t* ops[] = {u"*",   u"/",    u"%", nullptr, u"+",  u"-",  nullptr, nullptr,      u"<<",  u">>",
                           u">>>", nullptr, u"<", u"<=",   u">",  u">=", u"==",   u"!=",        u"===", u"!==",
                           u"&",   u"|",    u"^", nullptr, u"&&", u"||", u"in",   u"instanceof"};
  for (int32_t i = 0; i < 28; i++)
    if (ops[i]) put(t, 48 + i, wfFixed, ops[i]);
  const char16_t* unary[] = {u"~", u"!", u"+", u"-", u"PREINC", u"PREDEC", u"POSTINC", u"POSTDEC"};
  for (int32_t i = 0; i < 8; i++) put(t, 80 + i, wfFixed, unary[i]);
  const char16_t* punct[] = {u",", u"?", u":", u"{", u"}", u"[", u"]", u"(", u")", u";", u"End-of-line", u"<EOS>"};
  for (int32_t i = 0; i < 12; i++) put(t, 96 + i, wfFixed, punct[i]);
  put(t, 108, wfName, u"SYMBOL");
  put(t, 109, wfDotName, u"SYMBOL");
  put(t, 110, wfName, u"ASSIGN");
  put(t, 111, wfDotName, u"ASSIGN");
  put(t, 112, wfName, u"PROPTY");
  put(t, 113, wfOperand, u"FUNCTION");
  put(t, 114, wfPoolString, u"STRING");
  put(t, 115, wfPoolRegExp, u"STRING");
  put(t, 116, wfPoolValue, u"NUMBER");
  put(t, 117, wfName, u"EXCEPT");
  put(t, 118, wfPoolValue, u"ENTER");
  put(t, 119, wfFixed, u"NUMBER   NaN");
  put(t, 120, wfFixed, u"NUMBER   -0");
  put(t, 121, wfFixed, u"NUMBER   +Infinity");
  put(t, 122, wfFixed, u"NUMBER   -Infinity");
  put(t, 123, wfOperand, u"NUMBER ");
  put(t, 124, wfOperand, u"NPROP");
  // The text stays empty because the form finds the word through its atom, kind - 79: 128 gives
  // atom 49 and 186 gives 107.
  for (int32_t k = kTokFirstReserved; k <= kTokLastReserved; k++) t[k] = {wfReserved, u""};
  put(t, 192, wfOperand, u"LINE");
  // Index i stands for kind 193 + i. The nullptr at index 15 holds the place of 208, which keeps
  // its unknown row; without it TRY and all later names would shift.
  const char16_t* code[] = {u"JUMP",    u"JUMPF",    u"TESTT",     u"TESTF",    u"JUMPCASE", u"CALL",    u"CTOR",
                            u"INTCTOR", u"NEXTPROP", u"PUSHSCOPE", u"POPSCOPE", u"DUP",      u"STOP",    u"BAD",
                            u"POP",     nullptr,     u"TRY",       u"ENDTRY",   u"RETHROW",  u"ENDCASE", u"LASTLINE",
                            u"UNDEF",   u"LCLSYM",   u"FUNCDECL",  u"EXPF"};
  for (int32_t i = 0; i < 25; i++)
    if (code[i]) put(t, 193 + i, wfFixed, code[i]);
  // Changes the form alone and keeps the names set above. It has to follow the loop, whose put
  // calls would reset these rows to wfFixed.
  for (int32_t k : {193, 194, 195, 196, 197, 201, 209, 217}) t[k].form = wfJump;
  for (int32_t k : {198, 199, 200, 213, 216}) t[k].form = wfCount;
  put(t, 215, wfName, u"LCLSYM");
  put(t, 218, wfJump, u"TRYINFO");
  put(t, 219, wfFixed, u"POPTRY");
  put(t, 220, wfFixed, u"GOFINALLY");
  put(t, 221, wfFixed, u"POPITER");
  put(t, 222, wfFixed, u"RETVAL");
  put(t, 223, wfFixed, u"DEREF");
  return t;
}

constexpr Table kWordForms = buildTable();
static_assert(kWordForms.size() == 256, "one row per word kind");
// An entry inserted into code[] before the gap would give 208 a name and stop the build here.
static_assert(kWordForms[217].form == wfJump && kWordForms[208].form == wfUnknown, "code words 193-217");

}  // namespace

// The mask keeps the index within 0 to 255, so a whole word or a negative number is also accepted:
// -1 reads row 255.
const sWordFormRow& wordFormOf(int32_t kind) { return kWordForms[static_cast<std::size_t>(kind & kWordKindMask)]; }
