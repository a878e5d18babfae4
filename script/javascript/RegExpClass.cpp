// The RegExp class: regular-expression objects over the engine's searcher
// (sRegExp), the class-wide results of the last successful search ($1..$9,
// lastMatch, leftContext ...), and the hidden members through which String's
// match, replace, search and split hand their work to a regular expression.
#include <algorithm>
#include <cmath>
#include <vector>

#include "script/core/RegExp.h"
#include "script/javascript/ClassSupport.h"

namespace {

sDataPool& pool() { return sDataPool::instance(); }

// The class-wide properties (rows on the constructor) and the instance ones.
constexpr uint32_t kCodeLastMatch = fourCharCode("LstM");
// The class-wide codes begin with a capital and the instance codes are all lower case. "Glob" and
// "glob" are thus two different properties, and mixing them up reads the constructor's setting in
// place of the object's flag.
constexpr uint32_t kCodeRightContext = fourCharCode("Rght");
constexpr uint32_t kCodeLeftContext = fourCharCode("Left");
constexpr uint32_t kCodeLastParen = fourCharCode("LstP");
constexpr uint32_t kCodeInput = fourCharCode("Inpt");
constexpr uint32_t kCodeMultilineAll = fourCharCode("Mult");
constexpr uint32_t kCodeGlobalAll = fourCharCode("Glob");
constexpr uint32_t kCodeIgnoreCaseAll = fourCharCode("Ignc");
constexpr uint32_t kCodeGlobal = fourCharCode("glob");
constexpr uint32_t kCodeIgnoreCase = fourCharCode("ignc");
constexpr uint32_t kCodeMultiline = fourCharCode("mult");
constexpr uint32_t kCodeSource = fourCharCode("patt");
constexpr uint32_t kCodeLastIndex = fourCharCode("lidx");
// $1 .. $9 are numbered 1 to 9.
constexpr uint32_t kLastNumberedCapture = 9;

// The two values differ in bit 0 alone. lastIndex uses the one without it, being the instance
// property that putProperty stores. The member table follows the same pattern: rows with 0x1E have
// a case in putProperty, rows with 0x1F are answered by getProperty alone.
constexpr int16_t kReadOnlyInstanceFlags = 0x0D;
constexpr int16_t kWritableInstanceFlags = 0x0C;
// The largest uint32_t, which is the type of reData::lastIndex. putProperty clamps to it before
// the cast.
constexpr double kMaxLastIndex = 4294967295.0;
// A "$" group number past every group (longer digit runs stop growing here).
constexpr size_t kNoSuchGroup = static_cast<size_t>(sRegExp::kMaxGroups) + 1;

// The native data of a RegExp object.
class reData : public sBase {
 public:
  reData() = default;
  ~reData() override { delete expression; }
  // The destructor deletes the searcher, so a copy would delete it a second time.
  reData(const reData&) = delete;
  reData& operator=(const reData&) = delete;

  sRegExp* expression = nullptr;  // owned
  sUniString source;
  uint8_t global = 0;
  uint8_t multiline = 0;
  uint8_t ignoreCase = 0;
  // Where the next search starts: lastIndex, which may exceed what the
  // searcher's 32-bit index holds (any such start lies past every text).
  uint32_t lastIndex = 0;
};

// The native data of the RegExp constructor: the last successful search of
// the engine and the class-wide settings.
class reGlobals : public sBase {
 public:
  // Replaced as a whole by execute after a success and left alone after a failure, so $1 keeps its
  // text through later searches that find nothing. Empty until the first success, hence the size
  // checks in getProperty.
  std::vector<sUniString> captures;  // slot 0 the whole match, unset groups ""
  sUniString text;
  // Set by scripts through "input" or "$_", not by a search. searchText falls back on it when exec
  // or test gets no argument.
  sUniString input;
  int32_t start = 0;
  int32_t end = 0;
  // These three apply to every RegExp object of the engine: execute combines ignoreCase and
  // multiline with the object's own flags by "or", and searchFromLastIndex does the same with
  // global. They can switch a behaviour on for an object but not off.
  uint8_t global = 0;
  uint8_t multiline = 0;
  uint8_t ignoreCase = 0;
};

// One search's result, copied out of the searcher (whose slots the next
// search or a recompilation replaces).
struct reMatch {
  int32_t start = 0;
  int32_t end = 0;
  std::vector<sUniString> slots;
  // Parallel to slots. It tells a group that took no part in the match from one that matched the
  // empty text, since both have "" in slots. Split and the replacement function pass the former on
  // as undefined.
  std::vector<bool> set;

  bool empty() const { return start == end; }
  // An index past the last group gives the empty string, so expandReplacement can pass group
  // numbers here unchecked.
  const sUniString& slot(size_t i) const { return i < slots.size() ? slots[i] : sUniString::emptyString; }
};

// Null for a missing object and for one whose native data is of another kind. The methods depend
// on this test, because a script can call them with any object as "this".
reData* dataOf(sObject* object) { return object ? dynamic_cast<reData*>(object->getNativeData()) : nullptr; }

// The searcher of a RegExp object, or null.
reData* regExpData(const sValue& value) {
  if (!value.isObject()) return nullptr;
  // The class atom is compared before the native data is cast. A value that is an object but
  // yields no sObject is recognised on the next line by its text "RegExp" and the native data of
  // the value itself.
  if (sObject* object = value.getObject()) return object->getClassAtom() == kAtomRegExpClass ? dataOf(object) : nullptr;
  return value.getText().equals(u"RegExp") ? dynamic_cast<reData*>(value.getNativeData()) : nullptr;
}

// ---- Compiling ----

bool compileRegExp(reData* data, const sUniString& source, const sUniString& flags) {
  // The data is changed in place from here on, before the outcome is known: after a false answer
  // the former source, searcher, flags and lastIndex are already gone.
  data->source = source;
  delete data->expression;
  // Cleared before the allocation below, so that an exception from it does not leave a dangling
  // pointer for the destructor to delete again.
  data->expression = nullptr;
  data->global = data->multiline = data->ignoreCase = 0;
  data->lastIndex = 0;
  data->expression = new sRegExp(source);
  // The searcher reports a bad pattern through a position, where any value from 0 up is an error,
  // and not through an exception.
  if (data->expression->errorPosition() >= 0) return false;
  // Flags may come in any order and may repeat: "gg" equals "g". Any other character makes the
  // whole call fail.
  for (int32_t i = 0; i < flags.length(); i++) {
    switch (flags.charAt(i)) {
      case u'g':
        data->global = 1;
        break;
      case u'i':
        data->ignoreCase = 1;
        break;
      case u'm':
        data->multiline = 1;
        break;
      default:
        return false;
    }
  }
  return true;
}

sUniString literalText(const reData* data) {
  sUniString text;
  // The flags come out in the fixed order g, i, m, whatever order they were given in: source "a+b"
  // compiled with "ig" gives "/a+b/gi".
  text.format(u"/%S/%ls%ls%ls", data->source, data->global ? u"g" : u"", data->ignoreCase ? u"i" : u"",
              data->multiline ? u"m" : u"");
  return text;
}

bool compileOrRaise(sRunEngine* engine, reData* data, const sUniString& source, const sUniString& flags) {
  // The error shows the flags as the script wrote them. literalText would show just those that
  // compileRegExp had accepted before it failed.
  if (compileRegExp(data, source, flags)) return true;
  sUniString detail;
  detail.format(u"/%S/%S", source, flags);
  engine->raiseError(kErrBadRegExp, detail, -1);
  return false;
}

// ---- Searching ----

// The engine's continue check stops a search (time limit, stop request) for
// as long as a native function of this class searches.
class SearchStop {
 public:
  // The searcher has one continue check for all expressions, so the engine that held it is
  // remembered here and put back by the destructor. Searches that nest must therefore end in
  // reverse order, which scoped objects guarantee.
  explicit SearchStop(sRunEngine* engine) : previous_(current_) {
    current_ = engine;
    sRegExp::setContinueCheck(check, engine);
  }
  ~SearchStop() {
    current_ = previous_;
    // Outside any search no check stays installed, so the searcher keeps no pointer to an engine
    // that may be gone by then.
    sRegExp::setContinueCheck(previous_ ? check : nullptr, previous_);
  }
  SearchStop(const SearchStop&) = delete;
  SearchStop& operator=(const SearchStop&) = delete;

 private:
  static bool check(void* engine) { return static_cast<sRunEngine*>(engine)->checkContinue(); }
  static sRunEngine* current_;
  sRunEngine* previous_;
};
sRunEngine* SearchStop::current_ = nullptr;

reGlobals* getRegExpGlobals(sRunEngine* engine) {
  // The globals live on the constructor object, found through the engine's global object, so each
  // engine has its own $1 and lastMatch. Callers must cope with null, which they get when there is
  // no such property or its value is not an object.
  sObject* global = engine->getGlobalObject();
  sProperty* p = global ? global->findProperty(kAtomRegExpClass, false) : nullptr;
  if (!p) return nullptr;
  sXValue value;
  p->getValue(global, value);
  sObject* constructor = value.isObject() ? value.getObject() : nullptr;
  if (!constructor) return nullptr;
  if (reGlobals* globals = dynamic_cast<reGlobals*>(constructor->getNativeData())) return globals;
  // Native data of another kind is left in place and not overwritten. The object is created at the
  // first use, when the constructor has none yet.
  if (constructor->getNativeData()) return nullptr;
  reGlobals* globals = new reGlobals();
  constructor->setNativeData(globals);
  return globals;
}

// Searches from the object's lastIndex, which then holds where the match
// ended (0 after a failure); a success is recorded in the globals. A search
// the searcher could not finish within its bounds is error 41, never a
// silent failure.
bool execute(sRunEngine* engine, reData* data, reGlobals* globals, const sUniString& text, reMatch* match) {
  sRegExp* re = data->expression;
  // Without a searcher this counts as "no match", and lastIndex stays as it was.
  if (!re) return false;
  const bool ignoreCase = data->ignoreCase || (globals && globals->ignoreCase);
  const bool multiline = data->multiline || (globals && globals->multiline);
  // Clamped before the cast, since a lastIndex above INT32_MAX would turn negative: 3000000000
  // becomes 2147483647, still beyond the end of any text.
  re->setCurrentIndex(static_cast<int32_t>(std::min<uint32_t>(data->lastIndex, INT32_MAX)));
  bool found;
  {
    // The inner block limits the check to the search itself. It is taken down before an error is
    // raised or results are copied.
    SearchStop stop(engine);
    found = re->exec(text, ignoreCase, multiline);
  }
  data->lastIndex = static_cast<uint32_t>(std::max(re->currentIndex(), 0));
  const sRegExp::StopReason why = re->stopReason();
  // A stop by the continue check is left out because it is the engine's own request to end and not
  // a fault of the pattern. The other stop reasons become a script error, so callers must look at
  // canContinue before they take false as "not found".
  if (why != sRegExp::kNotStopped && why != sRegExp::kStoppedByCheck && engine->canContinue()) {
    sUniString detail;
    detail.format(u"regular expression too complex: %S", literalText(data));
    engine->raiseError(kErrRange, detail, -1);
  }
  if (!found) return false;
  // At least one slot, so that slot 0, the whole match, exists after each success.
  const int32_t slots = std::max(re->captureCapacity(), 1);
  if (match) {
    match->start = re->lastMatchStart();
    match->end = re->currentIndex();
    // Every slot is reset first because callers reuse one reMatch over many searches. A group that
    // the loop below skips would otherwise keep its text from the previous match.
    match->slots.assign(static_cast<size_t>(slots), sUniString());
    match->set.assign(static_cast<size_t>(slots), false);
  }
  if (globals) {
    globals->text = text;
    globals->start = re->lastMatchStart();
    globals->end = re->currentIndex();
    globals->captures.assign(static_cast<size_t>(slots), sUniString());
  }
  for (int32_t i = 0; i < slots; i++) {
    const sUniString* s = re->capture(i);
    if (!s) continue;
    if (match) {
      match->slots[static_cast<size_t>(i)] = *s;
      match->set[static_cast<size_t>(i)] = true;
    }
    if (globals) globals->captures[static_cast<size_t>(i)] = *s;
  }
  return true;
}

void setIndexAndInput(sValue& result, int32_t index, const sUniString& input) {
  sObject* array = result.isObject() ? result.getObject() : nullptr;
  // A result that is not an array object, for instance after newArray failed, is passed over.
  if (!array) return;
  array->put(pool().internChars(u"index"), sXValue(index), false);
  array->put(pool().internChars(u"input"), sXValue(input), false);
}

void newMatchArray(sRunEngine* engine, const reMatch& match, const sUniString& text, sValue& result) {
  sStaticArgs elements;
  for (const sUniString& s : match.slots) elements.addString(s);
  engine->newArray(&elements, result);
  setIndexAndInput(result, match.start, text);
}

// The text exec and test search: argument 0, else the class-wide input.
sUniString searchText(sCallContext* c, reGlobals* globals) {
  const sValue& given = jsArgument(c, 0);
  if (!given.isUndefined()) return jsToString(c, given);
  return globals ? globals->input : sUniString();
}

// exec and test: a search from lastIndex for a global expression, from 0
// otherwise.
bool searchFromLastIndex(sCallContext* c, bool needText, reMatch& match, sUniString& text) {
  sRunEngine* engine = jsEngineOf(c);
  reGlobals* globals = getRegExpGlobals(engine);
  text = searchText(c, globals);
  if (!engine->canContinue()) return false;
  // exec alone asks for this error, and just when no argument was given and the class-wide input
  // is empty. An explicit "" is searched like any other text, and test searches the empty text.
  if (needText && text.isEmpty() && jsArgument(c, 0).isUndefined()) {
    engine->raiseError(kErrBadRegExp, sUniString(u"no input text"), -1);
    return false;
  }
  reData* data = dataOf(jsThisObject(c));
  if (!data) return false;
  // lastIndex is written after every search, for non-global expressions too. This reset makes
  // repeated exec calls on such an expression start at 0 each time.
  if (!data->global && !(globals && globals->global)) data->lastIndex = 0;
  return execute(engine, data, globals, text, &match);
}

// ---- The constructor and the methods ----

void addInstanceProperty(sCallContext* c, sObject* self, const sUniChar* name, uint32_t code, int16_t flags) {
  sPropertyInfo* info = new sPropertyInfo();
  info->dispatcher = c->dispatcher;
  info->atom = pool().internChars(name);
  // This code comes back as the call's reason when a script reads or writes the property, and
  // readInstanceProperty and putProperty choose by it.
  info->id = code;
  info->flags = static_cast<uint32_t>(flags);
  self->addNativePropertyOwning(c->dispatcher, info, info->atom);
}

void regExpConstructor(sCallContext* c) {
  sRunEngine* engine = jsEngineOf(c);
  sValue& pattern = jsArgument(c, 0);
  const sValue& flags = jsArgument(c, 1);
  if (pattern.isObject()) engine->resolveObjectValue(pattern, true);
  if (c->reason == kReasonCall) {
    // Called as a function: the same object back, or a new one made from
    // the call's arguments.
    if (regExpData(pattern) && flags.isUndefined()) {
      c->result->assign(pattern);
      return;
    }
    c->result->setObject(engine->newObject(kAtomRegExpClass, c->arguments, nullptr, nullptr, kRoleOrdinary));
    return;
  }
  sObject* self = jsThisObject(c);
  // An object that already carries native data is not initialised again, so existing data is not
  // replaced.
  if (!self || self->getNativeData()) return;
  sUniString flagText = flags.isUndefined() ? sUniString() : jsToString(c, flags);
  sUniString source;
  const reData* from = regExpData(pattern);
  if (!from && !pattern.isUndefined()) source = jsToString(c, pattern);
  // All conversions of arguments come before this check, so an error in one of them leaves the
  // object without native data and without the instance properties.
  if (!engine->canContinue()) return;
  reData* data = new reData();
  self->setNativeData(data);
  if (from) {
    // Flags beside a RegExp are refused, and the copy goes on without them.
    if (!flags.isUndefined()) engine->raiseError(kErrWrongKind, flagText, -1);
    // The pattern is compiled again because each reData deletes its own searcher, so two objects
    // cannot share one. The flags are copied as fields afterwards, since compileRegExp resets
    // them, and lastIndex starts at 0.
    compileRegExp(data, from->source, sUniString());
    data->global = from->global;
    data->ignoreCase = from->ignoreCase;
    data->multiline = from->multiline;
  } else {
    compileOrRaise(engine, data, source, flagText);
  }
  addInstanceProperty(c, self, u"global", kCodeGlobal, kReadOnlyInstanceFlags);
  addInstanceProperty(c, self, u"ignoreCase", kCodeIgnoreCase, kReadOnlyInstanceFlags);
  addInstanceProperty(c, self, u"multiline", kCodeMultiline, kReadOnlyInstanceFlags);
  addInstanceProperty(c, self, u"source", kCodeSource, kReadOnlyInstanceFlags);
  addInstanceProperty(c, self, u"lastIndex", kCodeLastIndex, kWritableInstanceFlags);
}

void regExpToString(sCallContext* c) {
  reData* data = dataOf(jsThisObject(c));
  c->result->setString(data ? literalText(data) : sUniString(u"//"));
}

void regExpCompile(sCallContext* c) {
  sRunEngine* engine = jsEngineOf(c);
  const sValue& pattern = jsArgument(c, 0);
  const sValue& flags = jsArgument(c, 1);
  sUniString source = pattern.isUndefined() ? sUniString() : jsToString(c, pattern);
  sUniString flagText = flags.isUndefined() ? sUniString() : jsToString(c, flags);
  if (!engine->canContinue()) return;
  sObject* self = jsThisObject(c);
  reData* data = dataOf(self);
  if (!data) return;
  // The object keeps its reData and just the contents change, so scripts that hold the object see
  // the new expression. The result is the object itself, and it is set on success alone.
  if (compileOrRaise(engine, data, source, flagText)) c->result->setObject(self);
}

void regExpExec(sCallContext* c) {
  reMatch match;
  sUniString text;
  const bool found = searchFromLastIndex(c, true, match, text);
  // Distinguishes "nothing found", which is null, from an error or a stop, where the result is
  // left untouched.
  if (!jsEngineOf(c)->canContinue()) return;
  if (!found) {
    c->result->setNull();
    return;
  }
  newMatchArray(jsEngineOf(c), match, text, *c->result);
}

void regExpTest(sCallContext* c) {
  reMatch match;
  sUniString text;
  const bool found = searchFromLastIndex(c, false, match, text);
  if (jsEngineOf(c)->canContinue()) c->result->setBoolean(found);
}

// ---- The hand-over from String ----

void regExpSearch(sCallContext* c) {
  sRunEngine* engine = jsEngineOf(c);
  sUniString text = jsToString(c, jsArgument(c, 0));
  reData* data = dataOf(jsThisObject(c));
  if (!engine->canContinue() || !data) return;
  // The search runs from 0 whatever lastIndex holds and restores it afterwards, because execute
  // overwrites it. The class-wide results are still updated by a match.
  const uint32_t saved = data->lastIndex;
  data->lastIndex = 0;
  reMatch match;
  const bool found = execute(engine, data, getRegExpGlobals(engine), text, &match);
  data->lastIndex = saved;
  if (engine->canContinue()) c->result->setInteger(found ? match.start : -1);
}

void regExpMatch(sCallContext* c) {
  sRunEngine* engine = jsEngineOf(c);
  reData* data = dataOf(jsThisObject(c));
  // Without the g flag this is exec, groups included. With it, the answer holds the whole matches
  // alone.
  if (!data || !data->global) {
    regExpExec(c);
    return;
  }
  sUniString text = jsToString(c, jsArgument(c, 0));
  // Fetched again because converting the argument can run a script's own toString, which may have
  // changed the object.
  data = dataOf(jsThisObject(c));
  if (!engine->canContinue() || !data) return;
  reGlobals* globals = getRegExpGlobals(engine);
  sStaticArgs matches;
  int32_t lastStart = -1;
  reMatch match;
  data->lastIndex = 0;
  // execute moves lastIndex to the end of each match, which drives the loop. For /a/g on "banana"
  // the matches start at 1, 3 and 5, lastIndex goes 2, 4, 6, and 6 ends the loop. The array's
  // "index" is then 5, the start of the last match.
  while (data->lastIndex < static_cast<uint32_t>(text.length())) {
    if (!engine->checkContinue()) return;
    if (!execute(engine, data, globals, text, &match)) break;
    matches.addString(match.slot(0));
    lastStart = match.start;
    // An empty match ends where it began. Without this step the next search would find it again at
    // the same place, without end.
    if (match.empty()) data->lastIndex++;
  }
  if (!engine->canContinue()) return;
  // No match is null, as a failed search of a script written for any other
  // engine expects (an empty array would be true).
  if (matches.count() == 0) {
    c->result->setNull();
    return;
  }
  engine->newArray(&matches, *c->result);
  setIndexAndInput(*c->result, lastStart, text);
}

// The replacement text for one match: "$$", "$&", "$'", "$`", "$+" (the last
// group, as RegExp.lastParen), "$_" and "$" with decimal digits (a group
// number; none such: nothing) stand for parts of the match; any other "$"
// stays as it is.
sUniString expandReplacement(const sUniString& pattern, const sUniString& text, const reMatch& match) {
  sUniString out;
  const int32_t n = pattern.length();
  for (int32_t i = 0; i < n; i++) {
    const sUniChar ch = pattern.charAt(i);
    // A "$" as the last character has nothing after it to select, so it is copied as it is.
    if (ch != u'$' || i + 1 >= n) {
      out.appendChar(ch);
      continue;
    }
    const sUniChar next = pattern.charAt(i + 1);
    if (next >= u'0' && next <= u'9') {
      size_t group = 0;
      int32_t j = i + 1;
      // All the digits that follow belong to the number: "$12" is group 12, not group 1 followed
      // by "2", and "$0" is the whole match. The cap keeps a long run of digits from overflowing
      // while still naming no existing group.
      for (; j < n && pattern.charAt(j) >= u'0' && pattern.charAt(j) <= u'9'; j++)
        group = std::min(group * 10 + static_cast<size_t>(pattern.charAt(j) - u'0'), kNoSuchGroup);
      out.appendString(match.slot(group));
      // Back to the last digit, because the loop's own increment then steps past it.
      i = j - 1;
      continue;
    }
    i++;
    switch (next) {
      case u'$':
        out.appendChar(u'$');
        break;
      case u'&':
        out.appendString(match.slot(0));
        break;
      case u'\'':
        out.appendString(text.substring(match.end));
        break;
      case u'`':
        out.appendString(text.substring(0, match.start));
        break;
      case u'+':
        // Slot 0 is the whole match, so fewer than two slots means that the pattern has no groups.
        out.appendString(match.slots.size() >= 2 ? match.slots.back() : sUniString());
        break;
      case u'_':
        out.appendString(text);
        break;
      default:
        out.appendChar(u'$');
        out.appendChar(next);
        break;
    }
  }
  return out;
}

// The replacement function's answer for one match: called with the groups
// (unset ones undefined), the match start and the whole text.
bool callReplacement(sRunEngine* engine, const sValue& function, const sUniString& text, const reMatch& match,
                     sUniString& out) {
  sStaticArgs arguments;
  for (size_t i = 0; i < match.slots.size(); i++) {
    if (match.set[i])
      arguments.addString(match.slots[i]);
    else
      arguments.addValue(sValue());
  }
  // For /(a)|(b)/ on "xb" the function receives "b", undefined, "b", 1, "xb".
  arguments.addNumber(match.start);
  arguments.addString(text);
  sXValue answer;
  engine->callFunction(function, &arguments, answer, 0);
  // Checked after the call and again after the conversion, since both can run script code that
  // fails. On false, out is unchanged and the caller gives up the whole replacement.
  if (!engine->canContinue()) return false;
  if (answer.isObject()) engine->toPrimitiveWithHint(answer, true);
  if (!engine->canContinue()) return false;
  out = answer.asString();
  return true;
}

// Every search runs on the original text while the answer is built beside
// it, so "$`", "$'" and the function's arguments see the text as given.
void regExpReplace(sCallContext* c) {
  sRunEngine* engine = jsEngineOf(c);
  sObject* self = jsThisObject(c);
  sUniString text = jsToString(c, jsArgument(c, 0));
  sValue& replacement = jsArgument(c, 1);
  if (replacement.isObject()) engine->resolveObjectValue(replacement, true);
  const bool calls = replacement.isObject();
  sUniString pattern = calls ? sUniString() : jsToString(c, replacement);
  if (!engine->canContinue()) return;
  const uint32_t length = static_cast<uint32_t>(text.length());
  sUniString out;
  // copied is the end of the text already handled, next the start of the next search. They part
  // after an empty match, where next goes one further so that the character stepped over is still
  // copied to the answer.
  int32_t copied = 0;
  uint32_t next = 0;
  for (;;) {
    if (!engine->checkContinue()) return;
    // Fetched anew each round: a replacement function may recompile it.
    reData* data = dataOf(self);
    if (!data) break;
    data->lastIndex = next;
    reMatch match;
    if (!execute(engine, data, getRegExpGlobals(engine), text, &match)) break;
    // Read before the replacement function runs, so that a recompilation inside it does not change
    // whether this round goes on.
    const bool global = data->global != 0;
    sUniString piece;
    if (!calls)
      piece = expandReplacement(pattern, text, match);
    else if (!callReplacement(engine, replacement, text, match, piece))
      return;
    // Text between the previous match and this one. Replacing /\d+/g in "a1b22" by "<$&>" adds "a"
    // and "<1>", then "b" and "<22>", giving "a<1>b<22>".
    out.appendString(text.substring(copied, match.start - copied));
    out.appendString(piece);
    copied = match.end;
    next = static_cast<uint32_t>(match.end) + (match.empty() ? 1 : 0);
    if (!global || next >= length) break;
  }
  if (!engine->canContinue()) return;
  out.appendString(text.substring(copied));
  c->result->setString(out);
}

// Splits at every match, as String's split does with a text separator; the
// groups of a match go between the pieces, and an empty match at the start
// of a piece splits nothing. A piece ends where its match starts. The limit
// counts the values of the answer; no empty piece follows a match that ends
// the text.
void regExpSplit(sCallContext* c) {
  sRunEngine* engine = jsEngineOf(c);
  sObject* self = jsThisObject(c);
  sUniString text = jsToString(c, jsArgument(c, 0));
  const sValue& limitValue = jsArgument(c, 1);
  // A missing limit becomes the largest count, so full() needs no separate case for it.
  const uint32_t limit = limitValue.isUndefined() ? UINT32_MAX : static_cast<uint32_t>(limitValue.toInteger());
  if (!engine->canContinue()) return;
  sStaticArgs pieces;
  auto full = [&]() { return static_cast<uint32_t>(pieces.count()) >= limit; };
  const int32_t length = text.length();
  reGlobals* globals = getRegExpGlobals(engine);
  reData* data = dataOf(self);
  if (limit == 0 || !data) {
    engine->newArray(&pieces, *c->result);
    return;
  }
  reMatch match;
  if (length == 0) {
    data->lastIndex = 0;
    // An empty text has nothing to cut: if the expression matches it the answer is an empty array,
    // otherwise an array holding the empty text.
    if (!execute(engine, data, globals, text, &match)) pieces.addString(text);
    if (engine->canContinue()) engine->newArray(&pieces, *c->result);
    return;
  }
  int32_t pieceStart = 0;
  int32_t from = 0;
  while (from < length && !full()) {
    if (!engine->checkContinue()) return;
    data = dataOf(self);
    if (!data) break;
    data->lastIndex = static_cast<uint32_t>(from);
    // A match that starts at the end of the text is an empty one with nothing behind it, so it
    // does not split.
    if (!execute(engine, data, globals, text, &match) || match.start >= length) break;
    // The search goes on one character later while the piece keeps its start. Splitting "ab" by an
    // expression that matches empty skips the match at 0, cuts "a" at 1, skips the repeated match
    // at 1 and leaves "b" as the tail.
    if (match.end == pieceStart) {
      from = match.start + 1;
      continue;
    }
    pieces.addString(text.substring(pieceStart, match.start - pieceStart));
    pieceStart = match.end;
    // The limit is tested before each group, as groups count too. "a1b" split by /(\d)/ gives "a",
    // "1", "b"; with limit 2 it stops after "1", and full() also keeps the tail out.
    for (size_t i = 1; i < match.slots.size() && !full(); i++) {
      if (match.set[i])
        pieces.addString(match.slots[i]);
      else
        pieces.addValue(sValue());
    }
    from = pieceStart;
  }
  if (!engine->canContinue()) return;
  if (!full() && (pieceStart < length || pieceStart == 0)) pieces.addString(text.substring(pieceStart));
  engine->newArray(&pieces, *c->result);
}

// In rows without a function the number is the code that getProperty and putProperty receive as
// the reason. Two names with one code, such as "$&" and "lastMatch", are therefore one property.
// The row with a null name ends the table.
const sNativeMember kRegExpMembers[] = {
    {"RegExp", 1, 0x20, regExpConstructor},
    {"toString", 0, 0x420, regExpToString},
    {"compile", 1, 0x420, regExpCompile},
    {"exec", 1, 0x420, regExpExec},
    {"", 1, 0x1420, regExpExec},
    {"test", 1, 0x420, regExpTest},
    {".split", 2, 0x1420, regExpSplit},
    {".replace", 2, 0x1420, regExpReplace},
    {".search", 1, 0x1420, regExpSearch},
    {".match", 1, 0x1420, regExpMatch},
    {"$1", 1, 0x1F, nullptr},
    {"$2", 2, 0x1F, nullptr},
    {"$3", 3, 0x1F, nullptr},
    {"$4", 4, 0x1F, nullptr},
    {"$5", 5, 0x1F, nullptr},
    {"$6", 6, 0x1F, nullptr},
    {"$7", 7, 0x1F, nullptr},
    {"$8", 8, 0x1F, nullptr},
    {"$9", 9, 0x1F, nullptr},
    {"$&", kCodeLastMatch, 0x1F, nullptr},
    {"$'", kCodeRightContext, 0x1F, nullptr},
    {"$`", kCodeLeftContext, 0x1F, nullptr},
    {"$+", kCodeLastParen, 0x1F, nullptr},
    {"$_", kCodeInput, 0x1E, nullptr},
    {"$*", kCodeMultilineAll, 0x1E, nullptr},
    {"lastMatch", kCodeLastMatch, 0x1F, nullptr},
    {"lastParen", kCodeLastParen, 0x1F, nullptr},
    {"leftContext", kCodeLeftContext, 0x1F, nullptr},
    {"rightContext", kCodeRightContext, 0x1F, nullptr},
    {"global", kCodeGlobalAll, 0x1E, nullptr},
    {"ignoreCase", kCodeIgnoreCaseAll, 0x1E, nullptr},
    {"multiline", kCodeMultilineAll, 0x1E, nullptr},
    {"input", kCodeInput, 0x1E, nullptr},
    {nullptr, 0, 0, nullptr},
};

class jsRegExpClass : public sDispatcher {
 public:
  jsRegExpClass() {
    addClassName(u"RegExp");
    addTable(0, kRegExpMembers);
  }

  void getProperty(sCallContext* c) override {
    // Instance codes are settled first, so the class-wide globals are looked up, and if need be
    // created, just for the other codes.
    if (readInstanceProperty(c)) return;
    reGlobals* globals = getRegExpGlobals(jsEngineOf(c));
    // Stands in when the globals cannot be had: texts read as empty and settings as false, with no
    // null test in each case.
    static const reGlobals kNone;
    const reGlobals& g = globals ? *globals : kNone;
    auto capture = [&](size_t i) { return i < g.captures.size() ? g.captures[i] : sUniString(); };
    switch (c->reason) {
      case kCodeLastMatch:
        c->result->setString(capture(0));
        return;
      case kCodeRightContext:
        c->result->setString(g.text.substring(g.end));
        return;
      case kCodeLeftContext:
        c->result->setString(g.text.substring(0, g.start));
        return;
      case kCodeLastParen:
        c->result->setString(g.captures.size() >= 2 ? g.captures.back() : sUniString());
        return;
      case kCodeInput:
        c->result->setString(g.input);
        return;
      case kCodeMultilineAll:
        c->result->setBoolean(g.multiline != 0);
        return;
      case kCodeGlobalAll:
        c->result->setBoolean(g.global != 0);
        return;
      case kCodeIgnoreCaseAll:
        c->result->setBoolean(g.ignoreCase != 0);
        return;
      default:
        if (c->reason >= 1 && c->reason <= kLastNumberedCapture) {
          c->result->setString(capture(c->reason));
          return;
        }
        sDispatcher::getProperty(c);
        return;
    }
  }

  void putProperty(sCallContext* c) override {
    sRunEngine* engine = jsEngineOf(c);
    const sValue& value = jsArgument(c, 0);
    if (c->reason == kCodeLastIndex) {
      // A copy, so that turning an object into a primitive does not alter the caller's argument.
      sXValue number(value);
      if (number.isObject()) engine->toPrimitiveWithHint(number, false);
      if (!engine->canContinue()) return;
      double x = number.toNumber();
      // NaN and values outside the range must be dealt with before the cast, whose result C++
      // leaves undefined for them. -1 gives 0, 5000000000 gives 4294967295, and 2.9 is cut to 2.
      if (std::isnan(x) || x < 0) x = 0;
      if (x > kMaxLastIndex) x = kMaxLastIndex;
      if (reData* data = dataOf(jsThisObject(c))) data->lastIndex = static_cast<uint32_t>(x);
      return;
    }
    reGlobals* globals = getRegExpGlobals(engine);
    switch (c->reason) {
      case kCodeInput: {
        sUniString text = jsToString(c, value);
        // Stored after the conversion has succeeded, so a failing toString leaves the former input
        // in place.
        if (globals && engine->canContinue()) globals->input = text;
        return;
      }
      case kCodeMultilineAll:
        if (globals) globals->multiline = value.toBoolean() ? 1 : 0;
        return;
      case kCodeGlobalAll:
        if (globals) globals->global = value.toBoolean() ? 1 : 0;
        return;
      case kCodeIgnoreCaseAll:
        if (globals) globals->ignoreCase = value.toBoolean() ? 1 : 0;
        return;
      default:
        sDispatcher::putProperty(c);
        return;
    }
  }

 private:
  // The properties of a RegExp object; false for the class-wide ones.
  static bool readInstanceProperty(sCallContext* c) {
    switch (c->reason) {
      case kCodeGlobal:
      case kCodeIgnoreCase:
      case kCodeMultiline:
      case kCodeSource:
      case kCodeLastIndex:
        break;
      default:
        return false;
    }
    const reData* data = dataOf(jsThisObject(c));
    // The code is an instance one but the object is no RegExp. True stops getProperty from looking
    // further, and the result stays as the caller set it.
    if (!data) return true;
    switch (c->reason) {
      case kCodeGlobal:
        c->result->setBoolean(data->global != 0);
        break;
      case kCodeIgnoreCase:
        c->result->setBoolean(data->ignoreCase != 0);
        break;
      case kCodeMultiline:
        c->result->setBoolean(data->multiline != 0);
        break;
      case kCodeSource:
        c->result->setString(data->source);
        break;
      default:
        c->result->setNumber(static_cast<double>(data->lastIndex));
        break;
    }
    return true;
  }
};

}  // namespace

// The searcher still belongs to the RegExp object: compiling that object again deletes it, so the
// pointer must not be kept across script code. Null for any value that is not a RegExp.
sRegExp* jsRegExpOf(const sValue& value) {
  reData* data = regExpData(value);
  return data ? data->expression : nullptr;
}

sDispatcher* jsMakeRegExpClass() { return new jsRegExpClass(); }
