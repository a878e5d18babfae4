// Character classes and case mapping: the listed ranges, generated table
// spot checks, and the round trips of the case pairs.
#include <gtest/gtest.h>

#include "script/core/CharClasses.h"

namespace {

TEST(CharClasses, WhiteSpaceAndFormatControls) {
  // The loops keep the code as unsigned until the call, so that std::hex prints a number in the
  // failure message.
  for (unsigned c : {0x09u, 0x0Du, 0x20u, 0xA0u, 0x1680u, 0x2000u, 0x200Bu, 0x202Fu, 0x3000u})
    EXPECT_TRUE(isUniWhiteSpace(static_cast<sUniChar>(c))) << std::hex << c;
  // 0x08 and 0x0E lie just outside the controls accepted above. 0x200B counts as white space but
  // its neighbour 0x200C does not; that one is a format control, as is 0xFEFF.
  for (unsigned c : {0x08u, 0x0Eu, 0x21u, 0x85u, 0x200Cu, 0x2028u, 0xFEFFu})
    EXPECT_FALSE(isUniWhiteSpace(static_cast<sUniChar>(c))) << std::hex << c;
  for (unsigned c :
       {0x070Fu, 0x180Bu, 0x180Eu, 0x200Cu, 0x200Fu, 0x202Au, 0x202Eu, 0x206Au, 0x206Fu, 0xFEFFu, 0xFFF9u, 0xFFFBu})
    EXPECT_TRUE(isUniFormatControl(static_cast<sUniChar>(c))) << std::hex << c;
  // 0x180F and 0xFFFC come right after the accepted 0x180E and 0xFFFB, so a range that reaches one
  // unit too far fails here.
  for (unsigned c : {0x0041u, 0x180Fu, 0x2010u, 0x2029u, 0xFFFCu})
    EXPECT_FALSE(isUniFormatControl(static_cast<sUniChar>(c))) << std::hex << c;
}

TEST(CharClasses, Letters) {
  // The dollar sign and underscore count as letters. 0x3400 and 0x4DB5, 0x4E00 and 0x9FA5, 0xAC00
  // and 0xD7A3 are first and last units of long ranges; the list below holds the unit after each
  // end.
  unsigned letters[] = {'$',    '_',    'A',    'z',    0xAA,   0xB5,   0xBA,   0xC0,   0xD6,   0xD8,
                        0xF6,   0xF8,   0xFF,   0x3400, 0x4DB5, 0x4E00, 0x6C34, 0x9FA5, 0xAC00, 0xD7A3,
                        0x0391, 0x05D0, 0x0627, 0x0710, 0x0905, 0x0E01, 0x10D0, 0x1100, 0x1E00, 0x2160,
                        0x3041, 0x30A2, 0x3131, 0xA000, 0xF900, 0xFB00, 0xFF21, 0xFFDC};
  for (unsigned c : letters) EXPECT_TRUE(isUniLetter(static_cast<sUniChar>(c))) << std::hex << c;
  // 0xD7 and 0xF7 are the gaps within the accented Latin-1 letters. 0x0300 and 0x0660 are refused
  // here yet accepted as identifier parts in the next test, which keeps the two classes apart.
  unsigned others[] = {'0',    '9',    ' ',    '-',    0xD7,   0xF7,   0xB7,   0x4DB6, 0x4DC0, 0x9FA6,
                       0x9FBB, 0xD7A4, 0x0300, 0x0660, 0x1900, 0x0221, 0x0800, 0xE000, 0x2200, 0xFFFF};
  for (unsigned c : others) EXPECT_FALSE(isUniLetter(static_cast<sUniChar>(c))) << std::hex << c;
}

TEST(CharClasses, IdentifierParts) {
  unsigned parts[] = {'0',    '9',    '_',    'a',    0x0300, 0x0660, 0x06F0, 0x0966, 0x093F, 0x0E50, 0x203F,
                      0x20D0, 0x3099, 0xFB1E, 0xFE33, 0xFF10, 0xFF3F, 0x1369, 0x17E0, 0x1810, 0x30FB, 0xFF65};
  for (unsigned c : parts) EXPECT_TRUE(isUniIdentifierPart(static_cast<sUniChar>(c))) << std::hex << c;
  // Being a number is not enough to be an identifier part: superscript two (0xB2) and 0x1372,
  // which follows the Ethiopic digits, are refused.
  unsigned others[] = {' ', '-', '.', 0xB2, 0x2028, 0x2070, 0x1D00, 0x0589, 0x1372, 0xFFFF};
  for (unsigned c : others) EXPECT_FALSE(isUniIdentifierPart(static_cast<sUniChar>(c))) << std::hex << c;
}

TEST(CharClasses, CaseMappingRanges) {
  struct Case {
    // The distance between the two cases varies by range: 32 for 'A', 80 for 0x401, 48 for 0x531,
    // 16 for 0x2160, 26 for 0x24B6, and minus 8 for 0x1F08. In 0x100 the even unit is the capital,
    // in 0x139 the odd one.
    unsigned upper, lower;
  } pairs[] = {{'A', 'a'},       {0xC0, 0xE0},   {0xDE, 0xFE},     {0x391, 0x3B1},   {0x410, 0x430},
               {0x401, 0x451},   {0x531, 0x561}, {0x2160, 0x2170}, {0x24B6, 0x24D0}, {0x1F08, 0x1F00},
               {0x100, 0x101},   {0x14A, 0x14B}, {0x139, 0x13A},   {0x1CB, 0x1CC},   {0x1E00, 0x1E01},
               {0xFF21, 0xFF41}, {0x179, 0x17A}, {0x181, 0x253},   {0x18F, 0x259},   {0x1F1, 0x1F3}};
  for (const Case& c : pairs) {
    EXPECT_EQ(uniToLower(static_cast<sUniChar>(c.upper)), c.lower) << std::hex << c.upper;
    EXPECT_TRUE(isUniUpper(static_cast<sUniChar>(c.upper))) << std::hex << c.upper;
    // Without this check a class that called both halves of a pair upper case would pass.
    EXPECT_FALSE(isUniUpper(static_cast<sUniChar>(c.lower))) << std::hex << c.lower;
  }
  // Upper-casing with its own range rules.
  struct Up {
    // These include mappings that do not come back: dotless i (0x131) goes to 'I' and long s
    // (0x17F) to 'S', so the pair table above cannot hold them. 0xFF leaves Latin-1 for 0x178.
    unsigned in, out;
  } ups[] = {{'a', 'A'},     {0xE0, 0xC0},   {0xFF, 0x178},    {0x131, 'I'},   {0x17F, 'S'},
             {0x451, 0x401}, {0x561, 0x531}, {0x1F00, 0x1F08}, {0x101, 0x100}, {0x13A, 0x139},
             {0x254, 0x186}, {0x3CC, 0x38C}, {0x259, 0x18F}};
  for (const Up& u : ups) EXPECT_EQ(uniToUpper(static_cast<sUniChar>(u.in)), u.out) << std::hex << u.in;
}

TEST(CharClasses, CaseMappingSpecialsAndStays) {
  EXPECT_EQ(uniToLower(0x130), 'i');
  EXPECT_EQ(uniToLower(0x178), 0xFF);
  // Units without a partner that lie in or near mapped ranges. Adding 32 to the multiplication
  // sign 0xD7 would give the division sign 0xF7, and the even units from 0x482 would move up by
  // one under a parity rule.
  for (unsigned c : {0xD7u, 0x220u, 0x482u, 0x484u, 0x486u, 0x488u, 0x48Au, 0x31u})
    EXPECT_EQ(uniToLower(static_cast<sUniChar>(c)), c) << std::hex << c;
  for (unsigned c : {0xD7u, 0xF7u, 0x220u, 0x482u, 0x484u, 0x486u, 0x488u, 0x48Au, 0x31u})
    EXPECT_EQ(uniToUpper(static_cast<sUniChar>(c)), c) << std::hex << c;
  // Odd units in the "even adds one" ranges are lower case already.
  EXPECT_EQ(uniToLower(0x101), 0x101);
  EXPECT_EQ(uniToUpper(0x100), 0x100);
}

// Units whose Unicode 3.0 mapping the range rules alone miss (either parity,
// title-case digraphs, one-way mappings) or get wrong (onto an unassigned
// unit, or between two small letters).
TEST(CharClasses, CaseMappingFollowsUnicode30WhereTheRangeRulesDoNot) {
  struct Case {
    // A unit with no mapping in one direction stands for itself in that column. 0x1C5 goes up to
    // 0x1C4 and down to 0x1C6; 0x3C2 must reach 0x3A3, because subtracting 32 would land on the
    // unassigned 0x3A2.
    unsigned unit, upper, lower;
  } table[] = {
      {0x182, 0x182, 0x183},    {0x183, 0x182, 0x183},    {0x1F8, 0x1F8, 0x1F9},    {0x1F9, 0x1F8, 0x1F9},
      {0xB5, 0x39C, 0xB5},      {0x1C4, 0x1C4, 0x1C6},    {0x1C5, 0x1C4, 0x1C6},    {0x1C6, 0x1C4, 0x1C6},
      {0x1F1, 0x1F1, 0x1F3},    {0x1F2, 0x1F1, 0x1F3},    {0x1F3, 0x1F1, 0x1F3},    {0x259, 0x18F, 0x259},
      {0x400, 0x400, 0x450},    {0x450, 0x400, 0x450},    {0x40D, 0x40D, 0x45D},    {0x45D, 0x40D, 0x45D},
      {0x3C2, 0x3A3, 0x3C2},    {0x3A2, 0x3A2, 0x3A2},    {0x345, 0x399, 0x345},    {0x3D1, 0x398, 0x3D1},
      {0x1E96, 0x1E96, 0x1E96}, {0x1E9B, 0x1E60, 0x1E9B}, {0x1F50, 0x1F50, 0x1F50}, {0x1F71, 0x1FBB, 0x1F71},
      {0x1F80, 0x1F80, 0x1F80}, {0x1F88, 0x1F88, 0x1F80}, {0x1FBE, 0x399, 0x1FBE},  {0x2126, 0x2126, 0x3C9},
      {0x212A, 0x212A, 'k'},    {0x212B, 0x212B, 0xE5},   {0x10A0, 0x10A0, 0x10D0}, {0x221, 0x221, 0x221},
  };
  for (const Case& c : table) {
    EXPECT_EQ(uniToUpper(static_cast<sUniChar>(c.unit)), c.upper) << std::hex << c.unit;
    EXPECT_EQ(uniToLower(static_cast<sUniChar>(c.unit)), c.lower) << std::hex << c.unit;
  }
}

TEST(CharClasses, LowerCaseOfAnUpperCaseUnitIsNotUpperCase) {
  // Some mappings go one way only (U+2126 lowers to U+03C9, which upper-cases
  // to U+03A9), but a lower-cased unit is never upper case.
  int upper = 0;
  // The counter is wider than 16 bits so that it can reach 0x10000; a 16-bit one would wrap to 0
  // and never end the loop.
  for (unsigned c = 0; c < 0x10000; c++) {
    sUniChar u = static_cast<sUniChar>(c);
    if (!isUniUpper(u)) continue;
    upper++;
    EXPECT_FALSE(isUniUpper(uniToLower(u))) << std::hex << c;
  }
  // Guards against an empty pass: if isUniUpper refused everything, the loop would check nothing
  // and still succeed.
  EXPECT_GT(upper, 500);
}

}  // namespace
