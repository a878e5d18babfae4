// The layout of the 32-bit token and code words (kind in bits 0-7, a signed
// 24-bit operand above it), the kinds the lexer produces, the code-word kinds
// the listing names, and the lexical error numbers.
#pragma once

#include <cstdint>

// ---- Word layout ----
constexpr int32_t kWordKindMask = 0xFF;
constexpr int32_t kWordOperandShift = 8;
constexpr int32_t kMaxWordOperand = 8388607;   // 2^23 - 1
constexpr int32_t kMinWordOperand = -8388608;  // -2^23
constexpr int32_t kWordKindCount = 256;

constexpr int32_t makeWord(int32_t kind, int32_t operand) {
  return static_cast<int32_t>((static_cast<uint32_t>(operand) << kWordOperandShift) |
                              static_cast<uint32_t>(kind & kWordKindMask));
}
constexpr int32_t wordKind(int32_t word) { return word & kWordKindMask; }
// The operand read back by an arithmetic shift.
constexpr int32_t wordOperand(int32_t word) { return word >> kWordOperandShift; }

// ---- Token kinds ----
constexpr int32_t kTokNop = 0;
constexpr int32_t kTokArgBegin = 1;
constexpr int32_t kTokComment = 2;
constexpr int32_t kTokFirstAssign = 16;  // "*=" ... "^=" are operator - 32
constexpr int32_t kTokAssign = 32;       // "="
constexpr int32_t kTokLastAssign = 38;
constexpr int32_t kTokMul = 48;
constexpr int32_t kTokDiv = 49;
constexpr int32_t kTokMod = 50;
constexpr int32_t kTokAdd = 52;
constexpr int32_t kTokSub = 53;
constexpr int32_t kTokShl = 56;
constexpr int32_t kTokShr = 57;
constexpr int32_t kTokUShr = 58;
constexpr int32_t kTokLess = 60;
constexpr int32_t kTokLessEq = 61;
constexpr int32_t kTokGreater = 62;
constexpr int32_t kTokGreaterEq = 63;
constexpr int32_t kTokEq = 64;
constexpr int32_t kTokNotEq = 65;
constexpr int32_t kTokStrictEq = 66;
constexpr int32_t kTokStrictNotEq = 67;
constexpr int32_t kTokBitAnd = 68;
constexpr int32_t kTokBitOr = 69;
constexpr int32_t kTokBitXor = 70;
constexpr int32_t kTokAnd = 72;
constexpr int32_t kTokOr = 73;
constexpr int32_t kTokLastOperator = 75;  // "instanceof"
constexpr int32_t kCompoundOffset = 32;   // operator kind - 32 = its compound assignment
constexpr int32_t kTokBitNot = 80;
constexpr int32_t kTokNot = 81;
constexpr int32_t kTokUnaryPlus = 82;  // code words only: the lexer gives "+" and "-"
constexpr int32_t kTokUnaryMinus = 83;
constexpr int32_t kTokPreInc = 84;  // "++" as the lexer gives it
constexpr int32_t kTokPreDec = 85;
constexpr int32_t kTokPostInc = 86;
constexpr int32_t kTokPostDec = 87;
constexpr int32_t kTokComma = 96;
constexpr int32_t kTokQuestion = 97;
constexpr int32_t kTokColon = 98;
constexpr int32_t kTokLBrace = 99;
constexpr int32_t kTokRBrace = 100;
constexpr int32_t kTokLBracket = 101;
constexpr int32_t kTokRBracket = 102;
constexpr int32_t kTokLParen = 103;
constexpr int32_t kTokRParen = 104;
constexpr int32_t kTokSemicolon = 105;
constexpr int32_t kTokEndOfLine = 106;
constexpr int32_t kTokEndOfStream = 107;
constexpr int32_t kTokSymbol = 108;
constexpr int32_t kTokDotSymbol = 109;
constexpr int32_t kTokPropty = 112;
constexpr int32_t kTokFunction = 113;
constexpr int32_t kTokString = 114;
constexpr int32_t kTokRegExp = 115;
constexpr int32_t kTokNumber = 116;
constexpr int32_t kTokEnter = 118;
constexpr int32_t kTokInteger = 123;
constexpr int32_t kTokFirstReserved = 128;  // reserved word kind = atom + 79
constexpr int32_t kTokLastReserved = 186;
constexpr int32_t kReservedKindOffset = 79;
constexpr int32_t kTokFalse = 147;
constexpr int32_t kTokNull = 164;
constexpr int32_t kTokThis = 175;
constexpr int32_t kTokTrue = 179;
constexpr int32_t kTokLine = 192;
constexpr int32_t kTokBad = 206;
constexpr int32_t kTokIn = 157;  // the reserved word "in"
constexpr int32_t kTokInstanceof = 158;
constexpr int32_t kTokIdentifierIn = 74;  // the operators' own codes
constexpr int32_t kTokIdentifierInstanceof = 75;

// The reserved words the compiler reads (atom + 79).
constexpr int32_t kTokBreak = 130;
constexpr int32_t kTokCase = 132;
constexpr int32_t kTokCatch = 133;
constexpr int32_t kTokConst = 136;
constexpr int32_t kTokContinue = 137;
constexpr int32_t kTokDebugger = 138;
constexpr int32_t kTokDefault = 139;
constexpr int32_t kTokDelete = 140;
constexpr int32_t kTokDo = 141;
constexpr int32_t kTokElse = 143;
constexpr int32_t kTokExport = 145;
constexpr int32_t kTokFinally = 149;
constexpr int32_t kTokFor = 151;
constexpr int32_t kTokFunctionWord = 152;
constexpr int32_t kTokIf = 154;
constexpr int32_t kTokImport = 156;
constexpr int32_t kTokNew = 163;
constexpr int32_t kTokReturn = 169;
constexpr int32_t kTokSwitch = 173;
constexpr int32_t kTokThrow = 176;
constexpr int32_t kTokTry = 180;
constexpr int32_t kTokTypeof = 181;
constexpr int32_t kTokVar = 182;
constexpr int32_t kTokVoid = 183;
constexpr int32_t kTokWhile = 185;
constexpr int32_t kTokWith = 186;

// ---- Code words the compiler writes beyond the token kinds ----
constexpr int32_t kOpNaN = 119;
constexpr int32_t kOpMinusZero = 120;
constexpr int32_t kOpPlusInfinity = 121;
constexpr int32_t kOpMinusInfinity = 122;
constexpr int32_t kOpNumberProperty = 124;  // NPROP
constexpr int32_t kOpExcept = 117;
constexpr int32_t kOpJump = 193;
constexpr int32_t kOpJumpFalse = 194;
constexpr int32_t kOpTestTrue = 195;
constexpr int32_t kOpTestFalse = 196;
constexpr int32_t kOpJumpCase = 197;
constexpr int32_t kOpCall = 198;
constexpr int32_t kOpConstruct = 199;
constexpr int32_t kOpArrayLiteral = 200;  // INTCTOR
constexpr int32_t kOpNextProperty = 201;
constexpr int32_t kOpPushScope = 202;
constexpr int32_t kOpPopScope = 203;
constexpr int32_t kOpDup = 204;
constexpr int32_t kOpStop = 205;
constexpr int32_t kOpPop = 207;
constexpr int32_t kOpTry = 209;
constexpr int32_t kOpEndTry = 210;
constexpr int32_t kOpRethrow = 211;
constexpr int32_t kOpEndCase = 212;
constexpr int32_t kOpLastLine = 213;
constexpr int32_t kOpUndefined = 214;
constexpr int32_t kOpLocalSymbol = 215;  // LCLSYM
constexpr int32_t kOpFunctionDeclaration = 216;
constexpr int32_t kOpCatchCondition = 217;  // EXPF
// Leaving a try statement, a for-in loop or a return through a finally:
// each try statement has its end (where its finally part or RETHROW
// stands) in the TRYINFO word after TRY; a jump out of it first pops the
// record (POPTRY) or runs the finally part and comes back (GOFINALLY); a
// jump out of a for-in loop pops its enumeration (POPITER); a return that
// must run finally parts first keeps its value (RETVAL) and ends with STOP.
constexpr int32_t kOpTryInfo = 218;
constexpr int32_t kOpPopTry = 219;
constexpr int32_t kOpGoFinally = 220;
constexpr int32_t kOpPopIterator = 221;
constexpr int32_t kOpReturnValue = 222;
// Reads a reference on top into its value, where a later part of the
// expression could change what it reads (operands are evaluated from left
// to right).
constexpr int32_t kOpDereference = 223;

// The atoms of the reserved words ("abstract" to "with").
constexpr int32_t kFirstReservedAtom = 49;
constexpr int32_t kLastReservedAtom = 107;
static_assert(kFirstReservedAtom + kReservedKindOffset == kTokFirstReserved, "reserved kinds follow their atoms");
static_assert(kLastReservedAtom + kReservedKindOffset == kTokLastReserved, "59 reserved words");

// ---- Word texts ----
// How the listing writes a word of each kind.
enum sWordForm : uint8_t {
  wfUnknown,     // "???      %02X"
  wfFixed,       // the fixed text
  wfName,        // the text padded to 9, then the operand's atom name
  wfDotName,     // the same with "." before the name
  wfOperand,     // the text padded to 9, then the operand
  wfPoolString,  // the text padded to 9, then the quoted pool string
  wfPoolRegExp,  // the text padded to 9, then "/pool text/"
  wfPoolValue,   // the text padded to 9, then the pool value's text
  wfReserved,    // the reserved word of atom kind - 79
  wfJump,        // "%-8ls %ld": the absolute target when the position is known
  wfCount,       // "%-8ls %ld" with the operand
};

struct sWordFormRow {
  sWordForm form;
  const char16_t* text;
};

// The row of a kind (only the low 8 bits are looked at).
const sWordFormRow& wordFormOf(int32_t kind);
