// The code-page encoder: the alias table that names the operating system's
// code pages, the choice of a page from an encoder name, and conversions
// through iconv, all or nothing: a text that does not convert whole gives no
// result, as the Windows code-page conversions give none.
#include "script/javascript/CodePageEncoder.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "script/javascript/EncoderSteps.h"

namespace {

// Names are compared with a comma on both sides, so no alias may hold one;
// every alias text is upper case with "-" for "_", as lookups normalize.
constexpr std::array<sCodePageAlias, 47> kAliases = {{
    {10000, 1, "MACINTOSH,X-MAC-ROMAN"},
    {65000, 0, "UTF-7,UTF7,UNICODE-1-1-UTF-7,X-UNICODE-2-0-UTF-7"},
    {28592, 0, "ISO-8859-2,ISO-8859-2,ISO-8859-2:1987,ISO-IR-101,LATIN2"},
    {28593, 0, "ISO-8859-3,ISO-8859-3,ISO-8859-3:1988,ISO-IR-109,LATIN3"},
    {28594, 0, "ISO-8859-4,ISO-8859-4,ISO-8859-4:1988,ISO-IR-110,LATIN4,BALTIC"},
    {28595, 0, "ISO-8859-5,ISO-8859-5,ISO-8859-5:1988,ISO-IR-144,CYRILLIC"},
    {28596, 0, "ISO-8859-6,ISO-8859-6,ISO-8859-6:1987,ISO-IR-127,ECMA-114,ASMO-708,ARABIC"},
    {28597, 0, "ISO-8859-7,ISO-8859-7,ISO-8859-7:1987,ISO-IR-126,ECMA-118,ELOT-928,GREEK8,GREEK"},
    {28598, 0, "ISO-8859-8,ISO-8859-8,ISO-8859-8:1988,ISO-IR-138,HEBREW"},
    {28599, 0, "ISO-8859-9,ISO-8859-9,ISO-8859-9:1989,ISO-IR-148,LATIN5,TURKISH"},
    {28600, 0, "ISO-8859-10,ISO-8859-10,ISO-8859-10:1992,ISO-IR-157,LATIN6"},
    {28603, 0, "ISO-8859-13,ISO-8859-13,ISO-IR-179,LATIN7"},
    {28604, 0, "ISO-8859-14,ISO-8859-14,ISO-8859-14,ISO-8859-14:1998,ISO-IR-199,LATIN8"},
    {28605, 0, "ISO-8859-15,ISO-8859-15,ISO-8859-15:1998,ISO-IR-203"},
    // ISO-8859-16 carries its standard names. "MS-EE" is Windows' name for
    // page 1250, so it is given to no page here rather than decode 1250 text
    // as Latin-10; page 1250 is reached as CP1250 or WINDOWS-1250.
    {28606, 0, "ISO-8859-16,ISO-8859-16:2001,ISO-IR-226,LATIN10"},
    {850, 1, "CP850,WINDOWS-850,IBM850"},
    {866, 0, "CP866,WINDOWS-866,IBM866"},
    {932, 0, "CP932,WINDOWS-932,SJIS,SHIFT-JIS,X-SJIS,X-MS-SJIS,MS-SJIS,MS-KANJI"},
    {936, 0, "CP936,WINDOWS-936,GBK,WINDOWS-936,GB2312,GB-2312-80,ISO-IR-58,CHINESE"},
    {949, 0, "CP949,WINDOWS-949,UHC,KSC-5601,KS-C-5601-1987,KS-C-5601-1989,ISO-IR-149,KOREAN"},
    {950, 0, "CP950,WINDOWS-950,BIG5,BIG-5,BIG-FIVE,BIGFIVE,CN-BIG5,X-X-BIG5"},
    {1251, 0, "CP1251,WINDOWS-1251,MS-CYRL"},
    {1252, 1, "CP1252,WINDOWS-1252,MS-ANSI"},
    {1253, 0, "CP1253,WINDOWS-1253,MS-GREEK"},
    {1254, 0, "CP1254,WINDOWS-1254,MS-TURK"},
    {1255, 0, "CP1255,WINDOWS-1255,MS-HEBR"},
    {1256, 0, "CP1256,WINDOWS-1256,MS-ARAB"},
    {1257, 0, "CP1257,WINDOWS-1257,WINBALTRIM"},
    {1258, 0, "CP1258,WINDOWS-1258"},
    {1361, 0, "CP1361,WINDOWS-1361,JOHAB"},
    {51932, 0, "EUC-JP,EUCJP,X-EUC-JP"},
    {51949, 0, "EUC-KR,EUCKR,X-EUC-KR"},
    {52936, 0, "HZ,HZ-GB-2312"},
    {10001, 0, "X-MAC-JAPANESE"},
    {10006, 0, "X-MAC-GREEK"},
    {10007, 0, "X-MAC-CYRILLIC"},
    {10029, 0, "X-MAC-LATIN"},
    {10079, 0, "X-MAC-ICELANDIC"},
    {10081, 0, "X-MAC-TURKISH"},
    // IBM437, not IBM850: registering this row would otherwise take the name
    // IBM850 from the page-850 encoder.
    {437, 1, "CP437,IBM437,WINDOWS-437"},
    {709, 0, "CP709,WINDOWS-709,ASMO-449,BCONV4"},
    {1026, 0, "EBCDIC"},
    {20866, 0, "KOI-8R"},
    {21886, 0, "KOI-8U"},
    {50221, 0, "ISO-2022-JP"},
    {50225, 0, "ISO-2022-KR"},
    {0, 0, nullptr},
}};
static_assert(kAliases.size() == 46 + 1, "46 rows and the end mark");

struct IconvName {
  uint16_t page;
  const char* name;
};
// Pages whose iconv name is not "CPn". Pages glibc lacks (52936 HZ, 10001,
// 10006, 10081) have no entry and so make no encoder.
constexpr IconvName kIconvNames[] = {
    {1200, "UTF-16LE"},
    {1201, "UTF-16BE"},
    {12000, "UTF-32LE"},
    {12001, "UTF-32BE"},
    {20127, "ANSI_X3.4-1968"},
    {65000, "UTF-7"},
    {65001, "UTF-8"},
    {10000, "MACINTOSH"},
    {10007, "MAC-CYRILLIC"},
    {10017, "MACUKRAINIAN"},
    {10029, "MAC-CENTRALEUROPE"},
    {10079, "MAC-IS"},
    {28591, "ISO-8859-1"},
    {28592, "ISO-8859-2"},
    {28593, "ISO-8859-3"},
    {28594, "ISO-8859-4"},
    {28595, "ISO-8859-5"},
    {28596, "ISO-8859-6"},
    {28597, "ISO-8859-7"},
    {28598, "ISO-8859-8"},
    {28599, "ISO-8859-9"},
    {28600, "ISO-8859-10"},
    {28603, "ISO-8859-13"},
    {28604, "ISO-8859-14"},
    {28605, "ISO-8859-15"},
    {28606, "ISO-8859-16"},
    {1361, "JOHAB"},
    {20932, "EUC-JP"},
    {51932, "EUC-JP"},
    {51936, "EUC-CN"},
    {51949, "EUC-KR"},
    {54936, "GB18030"},
    {708, "ASMO-708"},
    {709, "ASMO_449"},
    {1026, "IBM1026"},
    {20866, "KOI8-R"},
    {21866, "KOI8-U"},
    // The alias table names KOI8-U page 21886 where Windows numbers it
    // 21866; both reach the same character set.
    {21886, "KOI8-U"},
    {50220, "ISO-2022-JP"},
    {50221, "ISO-2022-JP"},
    {50222, "ISO-2022-JP"},
    {50225, "ISO-2022-KR"},
};

// Pages with a row in the alias table never need more than 16 bits; larger
// numbers (and page numbers too long to read) are refused.
constexpr uint64_t kLargestPage = 0xFFFFFFFFu;

constexpr const char* kUnitCharset = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? "UTF-16LE" : "UTF-16BE";
const iconv_t kNoDescriptor = reinterpret_cast<iconv_t>(-1);
constexpr size_t kScratchBytes = 1024;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The decimal number at `digits`; false when it does not fit a page number.
bool readPage(const char* digits, uint32_t& page) {
  uint64_t value = 0;
  for (const char* p = digits; isDigit(*p); ++p) {
    value = value * 10 + static_cast<uint64_t>(*p - '0');
    if (value > kLargestPage) return false;
  }
  page = static_cast<uint32_t>(value);
  return true;
}

const sCodePageAlias* rowForPage(uint32_t page) {
  for (const sCodePageAlias* row = kAliases.data(); row->page != 0; ++row)
    if (row->page == page) return row;
  return nullptr;
}

const sCodePageAlias* rowForName(const char* name) {
  const std::string wanted = std::string(",") + name + ",";
  for (const sCodePageAlias* row = kAliases.data(); row->page != 0; ++row) {
    const std::string listed = std::string(",") + row->aliases + ",";
    if (listed.find(wanted) != std::string::npos) return row;
  }
  return nullptr;
}

// Opens both directions for the page; false (nothing left open) when the
// system does not know it.
bool openPage(uint32_t page, iconv_t& toUnits, iconv_t& fromUnits) {
  char cp[24];
  char ibm[24];
  std::snprintf(cp, sizeof cp, "CP%u", page);
  std::snprintf(ibm, sizeof ibm, "IBM%03u", page);
  const char* candidates[] = {codePageIconvName(page), cp, ibm};
  for (const char* name : candidates) {
    if (!name) continue;
    toUnits = iconv_open(kUnitCharset, name);
    if (toUnits == kNoDescriptor) continue;
    fromUnits = iconv_open(name, kUnitCharset);
    if (fromUnits != kNoDescriptor) return true;
    iconv_close(toUnits);
  }
  toUnits = fromUnits = kNoDescriptor;
  return false;
}

// One conversion run over the whole input. The output goes to `out` (room
// `outBytes`) or, with `out` null (as for counting), is only counted. Input that the target
// cannot take fails the run, unless `replacement` is given: then each
// unconvertible unit (a surrogate pair as one) is written as the replacement
// text, itself converted. Answers the bytes written or counted, or -1.
long convertAll(iconv_t cd, const char* in, size_t inBytes, char* out, size_t outBytes, const char* replacement,
                size_t replacementBytes) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  const bool counting = out == nullptr;
  char scratch[kScratchBytes];
  size_t total = 0;
  char* inPtr = const_cast<char*>(in);
  size_t inLeft = inBytes;
  bool flushed = false;
  for (;;) {
    char* outPtr = counting ? scratch : out + total;
    size_t outLeft = counting ? sizeof scratch : outBytes - total;
    const size_t room = outLeft;
    size_t r;
    if (inLeft > 0) {
      r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    } else {
      // The end of the input returns a stateful page to its initial shift
      // state.
      r = iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
      flushed = r != static_cast<size_t>(-1);
    }
    total += room - outLeft;
    if (r != static_cast<size_t>(-1)) {
      if (flushed) return static_cast<long>(total);
      continue;
    }
    if (errno == E2BIG) {
      if (!counting) return -1;  // the caller's room is too small
      continue;                  // the scratch area is reused
    }
    if (!replacement) return -1;
    // EILSEQ or EINVAL with units as input: replace one character.
    const size_t unitBytes = sizeof(sUniChar);
    size_t skip = unitBytes < inLeft ? unitBytes : inLeft;
    if (inLeft >= 2 * unitBytes) {
      sUniChar first, second;
      std::memcpy(&first, inPtr, unitBytes);
      std::memcpy(&second, inPtr + unitBytes, unitBytes);
      if (first >= 0xD800 && first <= 0xDBFF && second >= 0xDC00 && second <= 0xDFFF) skip = 2 * unitBytes;
    }
    inPtr += skip;
    inLeft -= skip;
    char* repPtr = const_cast<char*>(replacement);
    size_t repLeft = replacementBytes;
    outPtr = counting ? scratch : out + total;
    outLeft = counting ? sizeof scratch : outBytes - total;
    const size_t repRoom = outLeft;
    if (iconv(cd, &repPtr, &repLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) return -1;
    total += repRoom - outLeft;
  }
}

const sUniChar kQuestionMark[1] = {u'?'};

}  // namespace

const sCodePageAlias* codePageAliasTable() { return kAliases.data(); }

const char* codePageIconvName(uint32_t page) {
  for (const IconvName& entry : kIconvNames)
    if (entry.page == page) return entry.name;
  return nullptr;
}

sUniversalEncoder* sUniversalEncoder::make(const char* name) {
  if (!name) return nullptr;
  const size_t length = std::strlen(name);
  uint32_t page = 0;
  bool numbered = false;
  if (length > 2 && std::strncmp(name, "CP", 2) == 0 && isDigit(name[2])) {
    numbered = readPage(name + 2, page);
    if (!numbered) return nullptr;
  } else if (length > 9 && std::strncmp(name, "WINDOWS-", 8) == 0 && isDigit(name[8])) {
    numbered = readPage(name + 8, page);
    if (!numbered) return nullptr;
  }
  const sCodePageAlias* row = numbered ? rowForPage(page) : rowForName(name);
  if (!numbered) {
    if (!row) return nullptr;
    page = row->page;
  }
  std::string names;
  if (row) {
    names = row->aliases;
  } else {
    char text[48];
    std::snprintf(text, sizeof text, "CP%u,WINDOWS-%u", page, page);
    names = text;
  }
  iconv_t toUnits, fromUnits;
  if (!openPage(page, toUnits, fromUnits)) return nullptr;
  try {
    return new sUniversalEncoder(page, row ? row->flag : 0, std::move(names), toUnits, fromUnits);
  } catch (...) {
    iconv_close(toUnits);
    iconv_close(fromUnits);
    throw;
  }
}

sUniversalEncoder::sUniversalEncoder(uint32_t page, int32_t flag, std::string names, void* toUnits, void* fromUnits)
    : names_(std::move(names)), page_(page), toUnits_(toUnits), fromUnits_(fromUnits) {
  width = flag;
}

sUniversalEncoder::~sUniversalEncoder() {
  iconv_close(static_cast<iconv_t>(toUnits_));
  iconv_close(static_cast<iconv_t>(fromUnits_));
}

int32_t sUniversalEncoder::decodedLength(const uint8_t* bytes, int32_t count) {
  const int32_t n = encoderRoom(bytes, count);
  if (n == 0) return 0;
  const long written = convertAll(static_cast<iconv_t>(toUnits_), reinterpret_cast<const char*>(bytes),
                                  static_cast<size_t>(n), nullptr, 0, nullptr, 0);
  return written < 0 ? n : static_cast<int32_t>(written / static_cast<long>(sizeof(sUniChar)));
}

int32_t sUniversalEncoder::encodedLength(const sUniChar* units, int32_t count) {
  const int32_t n = encoderRoom(units, count);
  if (n == 0) return 0;
  const long written = convertAll(static_cast<iconv_t>(fromUnits_), reinterpret_cast<const char*>(units),
                                  static_cast<size_t>(n) * sizeof(sUniChar), nullptr, 0,
                                  reinterpret_cast<const char*>(kQuestionMark), sizeof kQuestionMark);
  return written < 0 ? n : static_cast<int32_t>(written);
}

// The system conversions succeed for the whole input or not at all. A
// failure produces nothing: what iconv wrote before it stopped is cleared,
// so no half-converted text is left in the caller's buffer.
void sUniversalEncoder::decode(const uint8_t* bytes, int32_t count, sUniChar* out, int32_t capacity, bool continued) {
  encoderBegin(*this, continued);
  const int32_t n = encoderRoom(bytes, count);
  const int32_t room = encoderRoom(out, capacity);
  consumed = n;
  if (n == 0) return;
  const size_t roomBytes = static_cast<size_t>(room) * sizeof(sUniChar);
  uint16_t none[1];
  if (room == 0) out = reinterpret_cast<sUniChar*>(none);  // no room: the run must fail, not count
  const long written = convertAll(static_cast<iconv_t>(toUnits_), reinterpret_cast<const char*>(bytes),
                                  static_cast<size_t>(n), reinterpret_cast<char*>(out), roomBytes, nullptr, 0);
  if (written < 0) {
    if (room > 0) std::memset(out, 0, roomBytes);
    encoderFail(*this, kUnconvertible);
    return;
  }
  produced = static_cast<int32_t>(written / static_cast<long>(sizeof(sUniChar)));
}

void sUniversalEncoder::encode(const sUniChar* units, int32_t count, uint8_t* out, int32_t capacity, bool continued) {
  encoderBegin(*this, continued);
  const int32_t n = encoderRoom(units, count);
  const int32_t room = encoderRoom(out, capacity);
  consumed = n;
  if (n == 0) return;
  uint8_t none[1];
  if (room == 0) out = none;  // no room: the run must fail, not count
  const long written =
      convertAll(static_cast<iconv_t>(fromUnits_), reinterpret_cast<const char*>(units),
                 static_cast<size_t>(n) * sizeof(sUniChar), reinterpret_cast<char*>(out), static_cast<size_t>(room),
                 reinterpret_cast<const char*>(kQuestionMark), sizeof kQuestionMark);
  if (written < 0) {
    if (room > 0) std::memset(out, 0, static_cast<size_t>(room));
    encoderFail(*this, kUnconvertible);
    return;
  }
  produced = static_cast<int32_t>(written);
}
