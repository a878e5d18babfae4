// Character classes and the engine's case mapping: fixed ranges and the
// generated page bitmaps and case-mapping fixes of CharTables.cpp.
#include "script/core/CharClasses.h"

#include "script/core/CharTables.h"

namespace {

// The high byte picks a page and the low byte a bit in its 32 bytes. For 0x0141 the page is
// pages[1], the byte is 0x41 >> 3 = 8 and the mask is 0x80 >> 1 = 0x40.
bool inPageMap(const uint8_t (*bits)[32], const uint8_t* pages, sUniChar c) {
  uint8_t page = pages[c >> 8];
  if (page == 0xFF) return false;
  uint8_t low = static_cast<uint8_t>(c & 0xFF);
  return (bits[page][low >> 3] & (0x80 >> (low & 7))) != 0;
}

bool inRange(sUniChar c, unsigned first, unsigned last) { return c >= first && c <= last; }

// The mapping of `c` in a sorted {unit, mapping} table, or -1 when absent.
int32_t findFix(const sUniChar (*fixes)[2], int count, sUniChar c) {
  // A binary search, so the table must stay sorted by unit. The result is wider than a code unit,
  // which keeps -1 apart from any mapping.
  int low = 0;
  int high = count - 1;
  while (low <= high) {
    const int mid = (low + high) / 2;
    if (fixes[mid][0] == c) return fixes[mid][1];
    if (fixes[mid][0] < c) {
      low = mid + 1;
    } else {
      high = mid - 1;
    }
  }
  return -1;
}

}  // namespace

bool isUniWhiteSpace(sUniChar c) {
  // U+000A and U+000D count as white space here, so a caller that cares about line ends must test
  // for them first. U+FEFF is a format control instead, and the two classes share no unit.
  return inRange(c, 0x09, 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 || inRange(c, 0x2000, 0x200B) || c == 0x202F ||
         c == 0x3000;
}

bool isUniFormatControl(sUniChar c) {
  return c == 0x070F || inRange(c, 0x180B, 0x180E) || inRange(c, 0x200C, 0x200F) || inRange(c, 0x202A, 0x202E) ||
         inRange(c, 0x206A, 0x206F) || c == 0xFEFF || inRange(c, 0xFFF9, 0xFFFB);
}

bool isUniLetter(sUniChar c) {
  if (c == '$' || c == '_') return true;
  // Three long unbroken runs are answered by range, without a look at the bitmaps.
  if (inRange(c, 0x3400, 0x4DB5) || inRange(c, 0x4E00, 0x9FA5) || inRange(c, 0xAC00, 0xD7A3)) return true;
  return inPageMap(kLetterBits, kLetterPage, c);
}

bool isUniIdentifierPart(sUniChar c) {
  return isUniLetter(c) || inPageMap(kIdentifierPartBits, kIdentifierPartPage, c);
}

// The range rules give most mappings; the generated fixes, looked up first,
// hold every unit of Unicode 3.0 whose mapping the rules miss or get wrong.
sUniChar uniToLower(sUniChar c) {
  unsigned u = c;
  // ASCII returns before the fixes are searched, so a fix for a unit below 0x80 would have no
  // effect.
  if (u < 0x80) return inRange(c, 'A', 'Z') ? static_cast<sUniChar>(u + 32) : c;
  const int32_t fixed = findFix(kLowerCaseFixes, kLowerCaseFixesCount, c);
  if (fixed >= 0) return static_cast<sUniChar>(fixed);
  // Reached only without a fix. Several of these units lie inside a range below that would map
  // them wrongly: 0xD7 would become 0xF7, and 0x40D would become 0x45D.
  switch (u) {
    case 0xD7:
    case 0x220:
    case 0x400:
    case 0x40D:
    case 0x482:
    case 0x484:
    case 0x486:
    case 0x488:
    case 0x48A:
      return c;
    case 0x130:
      return 'i';
    case 0x178:
      return 0xFF;
    default:
      break;
  }
  if (inRange(c, 'A', 'Z') || inRange(c, 0xC0, 0xDE) || inRange(c, 0x391, 0x3AB) || inRange(c, 0x410, 0x42F) ||
      inRange(c, 0xFF21, 0xFF3A))
    return static_cast<sUniChar>(u + 32);
  if (inRange(c, 0x401, 0x40F)) return static_cast<sUniChar>(u + 80);
  if (inRange(c, 0x531, 0x556) || inRange(c, 0x10A0, 0x10C5)) return static_cast<sUniChar>(u + 48);
  if (inRange(c, 0x2160, 0x216F)) return static_cast<sUniChar>(u + 16);
  if (inRange(c, 0x24B6, 0x24CF)) return static_cast<sUniChar>(u + 26);
  // In this block each run of 16 has its capitals in the upper half: 0x1F08 becomes 0x1F00, while
  // 0x1F10 stays as it is.
  if (inRange(c, 0x1F08, 0x1F6F)) return (u & 15) >= 8 ? static_cast<sUniChar>(u - 8) : c;
  // In these ranges the capital is the even unit and its small letter the next odd one: 0x100
  // becomes 0x101.
  if ((u & 1) == 0) {
    if (inRange(c, 0x100, 0x136) || inRange(c, 0x14A, 0x176) || inRange(c, 0x1DE, 0x1EE) || inRange(c, 0x222, 0x232) ||
        inRange(c, 0x3DA, 0x3EE) || inRange(c, 0x460, 0x4BE) || inRange(c, 0x4D0, 0x4E8) || inRange(c, 0x1E00, 0x1EFE))
      return static_cast<sUniChar>(u + 1);
    return c;
  }
  // Here the pairs start on an odd unit: 0x139 becomes 0x13A. The even units have already returned
  // above, so 0x13A is not moved on to 0x13B.
  if (inRange(c, 0x139, 0x147) || inRange(c, 0x1CB, 0x1DB)) return static_cast<sUniChar>(u + 1);
  return c;
}

sUniChar uniToUpper(sUniChar c) {
  unsigned u = c;
  if (u < 0x80) return inRange(c, 'a', 'z') ? static_cast<sUniChar>(u - 32) : c;
  const int32_t fixed = findFix(kUpperCaseFixes, kUpperCaseFixesCount, c);
  if (fixed >= 0) return static_cast<sUniChar>(fixed);
  // The counterpart of the switch in uniToLower: without it 0xF7, inside 0xE0..0xFE, would become
  // 0xD7.
  switch (u) {
    case 0xD7:
    case 0xF7:
    case 0x220:
    case 0x450:
    case 0x45D:
    case 0x482:
    case 0x484:
    case 0x486:
    case 0x488:
    case 0x48A:
      return c;
    case 0xFF:
      return 0x178;
    case 0x131:
      return 'I';
    // One-way, like 0x131 above: 'S' goes back to 's', not to 0x17F, so upper then lower need not
    // restore a unit.
    case 0x17F:
      return 'S';
    default:
      break;
  }
  if (inRange(c, 'a', 'z') || inRange(c, 0xE0, 0xFE) || inRange(c, 0x3B1, 0x3CB) || inRange(c, 0x430, 0x44F) ||
      inRange(c, 0xFF41, 0xFF5A))
    return static_cast<sUniChar>(u - 32);
  if (inRange(c, 0x451, 0x45F)) return static_cast<sUniChar>(u - 80);
  if (inRange(c, 0x561, 0x586)) return static_cast<sUniChar>(u - 48);
  if (inRange(c, 0x2170, 0x217F)) return static_cast<sUniChar>(u - 16);
  if (inRange(c, 0x24D0, 0x24E9)) return static_cast<sUniChar>(u - 26);
  // Small letters fill the lower half of each 16: 0x1F00 becomes 0x1F08.
  if (inRange(c, 0x1F00, 0x1F67)) return (u & 15) < 8 ? static_cast<sUniChar>(u + 8) : c;
  if (u & 1) {
    if (inRange(c, 0x101, 0x137) || inRange(c, 0x14B, 0x177) || inRange(c, 0x1DF, 0x1EF) || inRange(c, 0x221, 0x233) ||
        inRange(c, 0x3DB, 0x3EF) || inRange(c, 0x461, 0x4BF) || inRange(c, 0x4D1, 0x4E9) || inRange(c, 0x1E01, 0x1EFF))
      return static_cast<sUniChar>(u - 1);
    return c;
  }
  // Only even units get this far, so 0x13A becomes 0x139, while 0x139 has returned unchanged.
  if (inRange(c, 0x13A, 0x148) || inRange(c, 0x1CC, 0x1DC)) return static_cast<sUniChar>(u - 1);
  return c;
}

bool isUniUpper(sUniChar c) { return uniToLower(c) != c; }
