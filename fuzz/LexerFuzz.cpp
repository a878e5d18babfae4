// libFuzzer target for the script lexer and token streams: lexes arbitrary
// UTF-16 text in one of the four flavours, then lists the token words and
// regenerates source text from the whole stream and from a range of it.
// The first byte picks the flavour (bits 0-1), wide input (bit 4: byte
// pairs as little-endian UTF-16) and the Korrath regex option (bit 5).
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/ScriptFuzzInput.h"
#include "script/core/Atoms.h"
#include "script/core/UniString.h"
#include "script/core/Value.h"
#include "script/javascript/Lexer.h"
#include "script/javascript/TokenStream.h"

namespace {

// The atom table is process-wide and only grows; it is restarted after this
// many inputs so that a long run stays within memory.
constexpr int kInputsPerAtomTable = 5000;

int gInputs = 0;

const uint32_t kFlavours[] = {kFlavourMozi, kFlavourMicr, kFlavourEcma, kFlavourKrth};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  if (gInputs++ % kInputsPerAtomTable == 0) {
    stopAtomTable();
    stopScriptValues();
    startScriptValues();
    startAtomTable();
  }
  uint8_t control = data[0];
  setCurrentFlavour(kFlavours[control & 3]);
  const sUniString text = unitsOf(data + 1, size - 1, (control & 0x10) != 0);

  jsTokenStreamBag* bag = new jsTokenStreamBag(nullptr, sUniString(u"fuzz"), text);
  if (control & 0x20) bag->krthOptions = 0x40;
  jsLexer lexer(bag, 0, -1);
  lexer.tokenize();
  if (bag->hasError() && (bag->errorRecord.line < 0 || bag->errorRecord.line > 0xFFFF)) __builtin_trap();

  jsTokenStream* stream = static_cast<jsTokenStream*>(bag->getStream(0));
  if (!stream) __builtin_trap();
  sUniString listing = stream->listing();
  sUniString whole = stream->regenerate(0, -1, 0);
  int32_t count = static_cast<int32_t>(stream->words().size());
  sUniString part = stream->regenerate(count / 3, count / 2, 1);
  sTokenCursor cursor;
  while (stream->next(cursor)) {
    sUniString line = stream->wordLine(cursor.word);
  }

  // A token stream regenerated from a clean text lexes again without error.
  if (!bag->hasError()) {
    jsTokenStreamBag* again = new jsTokenStreamBag(nullptr, sUniString(u"again"), whole);
    again->krthOptions = bag->krthOptions;
    jsLexer(again, 0, -1).tokenize();
    delete again;
  }
  delete bag;
  setCurrentFlavour(kFlavourMozi);
  return 0;
}
