// Token streams: the bag that keeps everything one compilation produces
// (source text, name, constant pool, first error, the lexer's token words and
// the compiler's code words), and the stream that iterates, lists and prints
// its words and regenerates source text from token words.
#pragma once

#include <cstdint>
#include <vector>

#include "script/core/Base.h"
#include "script/core/Containers.h"
#include "script/core/Errors.h"
#include "script/core/UniString.h"
#include "script/core/Value.h"

class sEngine;
class jsFunction;
class jsTokenStreamBag;

// One unit of code: the names and function lists of a script or function
// literal. The lexer's stream has an empty one.
class jsCodeUnit : public sBase {
 public:
  sUniString text;
  std::vector<int32_t> parameters;  // atoms in order; an earlier duplicate is 0
  std::vector<int32_t> variables;
  std::vector<int32_t> constants;
  int32_t name = 0;  // atom; 0 for anonymous units and stream 0
  uint8_t wholeScript = 0;
  // Borrowed here; the functions step owns and releases them.
  tsArray<jsFunction> declaredFunctions;
  tsArray<jsFunction> otherFunctions;
};

// Where an iteration stands: the index of the next word and the word read.
struct sTokenCursor {
  int32_t index = 0;
  int32_t word = 0;
  int32_t kind = 0;
  int32_t operand = 0;
  // The atom's value, the pool entry or the operand as a number; never null
  // after a call of next.
  const sValue* value = nullptr;
};

class sTokenStreamBag;

class sTokenStream : public sBase {
 public:
  ~sTokenStream() override = default;
  // Reads the word at cursor.index and moves on; false at the end.
  virtual bool next(sTokenCursor& cursor) = 0;
  virtual sTokenStreamBag* getBag() const = 0;
  virtual const std::vector<sUniString>& getParameterNames() = 0;
  // Source text from `count` words (-1: all) starting at `start`.
  virtual sUniString regenerate(int32_t start, int32_t count, int32_t indent) = 0;
  virtual sUniString listing() = 0;
  virtual sUniString wordLine(int32_t word) = 0;

  sUniString name;
};

class sTokenStreamBag : public sBase {
 public:
  ~sTokenStreamBag() override = default;
  // Null for a negative index or one beyond the list.
  virtual sTokenStream* getStream(int32_t index) const;

  sUniString name;
  tsArray<sTokenStream> streams;
  sErrorInfo errorRecord;  // the compiled source text and the first error
};

class jsTokenStream : public sTokenStream {
 public:
  // Takes the unit (owned); copies the words.
  jsTokenStream(jsTokenStreamBag* bag, const std::vector<int32_t>& words, jsCodeUnit* unit);
  ~jsTokenStream() override;
  jsTokenStream(const jsTokenStream&) = delete;
  jsTokenStream& operator=(const jsTokenStream&) = delete;

  bool next(sTokenCursor& cursor) override;
  sTokenStreamBag* getBag() const override;
  const std::vector<sUniString>& getParameterNames() override;
  sUniString regenerate(int32_t start, int32_t count, int32_t indent) override;
  // Lines "%04d: %02X %06X %ls\n": index, kind, 24-bit operand, word text.
  sUniString listing() override;
  // "%02X %06X %S" without a position.
  sUniString wordLine(int32_t word) override;
  // The word's text; with a position (its index) jumps show their target.
  sUniString wordText(int32_t word, int32_t position = -1) const;

  jsTokenStreamBag* bag() const { return bag_; }
  jsCodeUnit* unit() const { return unit_; }
  const std::vector<int32_t>& words() const { return words_; }

 private:
  // The pool entry of an operand, or null.
  const sXValue* poolEntry(int32_t index) const;
  int32_t kindAt(int32_t index) const;

  jsTokenStreamBag* bag_;
  jsCodeUnit* unit_;
  std::vector<int32_t> words_;
  const tsArray<sXValue>* pool_;
  std::vector<sUniString> parameterNames_;
  bool parameterNamesMade_ = false;
  sXValue scratch_;
};

class jsTokenStreamBag : public sTokenStreamBag {
 public:
  // Made with new: the bag deletes itself when its last stream other than
  // stream 0 is released.
  jsTokenStreamBag(sEngine* engine, const sUniString& name, const sUniString& source);
  ~jsTokenStreamBag() override;
  jsTokenStreamBag(const jsTokenStreamBag&) = delete;
  jsTokenStreamBag& operator=(const jsTokenStreamBag&) = delete;

  // A new stream of a copy of `words` with `unit` (owned) at `index`
  // (negative or beyond the list: appended); answers the index used.
  int32_t addTokenStream(jsCodeUnit* unit, const std::vector<int32_t>& words, int32_t index);
  int32_t appendConstant(const sValue& value);
  int32_t appendString(const sUniString& text);
  // Deletes a stream the bag holds (its slot becomes null); when no stream
  // from index 1 on is left, deletes the bag too and answers true.
  bool releaseStream(sTokenStream* stream);

  const sUniString& getSourceText() const { return errorRecord.source; }
  bool hasError() const { return errorRecord.code != 0; }
  // Keeps the first error only.
  void recordError(int16_t code, int32_t line, int32_t position, const sUniString& detail);

  sEngine* engine;
  tsArray<sXValue> constantPool;
  // The options word of the engine's Korrath API object (bit 0x40 allows
  // regular-expression literals); 0 while no engine supplies one.
  uint32_t krthOptions = 0;
};
