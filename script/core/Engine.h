// The engine: the one object through which every script runs. sEngine is the
// abstract interface with the error record; sRunEngine implements it without
// knowing the language: the object ring and its collector, the registered
// dispatchers, the global object, named scripts and libraries, the value,
// context and iterator stacks, time limits and timed tasks, and the one call
// routine that every run of script or native code goes through.
#pragma once

#include <cstdint>
#include <vector>

#include "script/core/Base.h"
#include "script/core/Containers.h"
#include "script/core/Dispatcher.h"
#include "script/core/EngineHooks.h"
#include "script/core/Errors.h"
#include "script/core/Object.h"
#include "script/core/UniString.h"
#include "script/core/Value.h"

class sEngine;
class sRunEngine;
class sFunction;
class sBPManager;
class sAPI;
class sRegExp;

// Engine types, call reasons and API objects are four-character codes.
constexpr uint32_t kEngineTypeJavaScript = fourCharCode("jscr");
constexpr uint32_t kReasonStart = fourCharCode("star");  // a library's top-level run
// Engine options of sEngine::create.
constexpr uint32_t kEngineDebuggerObject = 0x01;  // the debugger object "$" on the global object

// Call flags of runCall.
constexpr uint32_t kCallNumberHint = 0x01;    // an object result becomes a primitive, hint 1
constexpr uint32_t kCallPrimitive = 0x02;     // an object result becomes a primitive, hint 0
constexpr uint32_t kCallLockResult = 0x04;    // lock an object result (no conversion asked)
constexpr uint32_t kCallBreakAtStart = 0x08;  // with a debugger: stop at the first line
constexpr uint32_t kCallGlobalThis = 0x10;    // evaluate: the script's this is the global object
constexpr uint32_t kCallOnlyReturned = 0x20;  // evaluate: keep only a returned value
constexpr uint32_t kCallErrorObject = 0x40;   // on error the result is the error object

// Time is counted in ticks of 50 ms.
constexpr int32_t kTickMilliseconds = 50;
// More nested calls than this end the run with -27.
constexpr int32_t kMaxCallDepth = 500;
// A new automatic collection runs once the live objects have grown by this
// many, or by half the live heap when that is more.
constexpr int32_t kCollectGrowth = 100;
// The default limit of evaluateInContext: 50 s.
constexpr int32_t kContextEvaluationTicks = 1000;
// Timed-task intervals are capped at this many ticks (about 5.8 days).
constexpr int32_t kMaxTaskInterval = 10000000;

// The embedding application's callbacks; this component attaches none. Each
// does nothing unless the host overrides it.
class sEngineCallback {
 public:
  virtual ~sEngineCallback() = default;
  virtual void tick(sEngine* engine) { (void)engine; }
  virtual void errorRaised(sEngine* engine) { (void)engine; }
  virtual void beforeBreak(sEngine* engine) { (void)engine; }
  virtual void afterBreak(sEngine* engine, bool resume) {
    (void)engine;
    (void)resume;
  }
  // A value for a name missing on an object; false: none.
  virtual bool query(sEngine* engine, const sValue& name, sValue& value) {
    (void)engine;
    (void)name;
    (void)value;
    return false;
  }
  // Rewrites a message text in place.
  virtual void localize(sEngine* engine, sUniString& text) {
    (void)engine;
    (void)text;
  }
};

// The interface an IDE library hands over at library start. Plain types cross
// the library boundary, so that the library needs none of the engine's code.
class sDebuggerInterface {
 public:
  virtual ~sDebuggerInterface() = default;
  virtual void runBegins(sEngine* engine) = 0;
  virtual void breakInto(sEngine* engine) = 0;
  virtual void resume(sEngine* engine, bool step) = 0;
  virtual void runEnded(sEngine* engine) = 0;
  virtual void tick(sEngine* engine) = 0;
  // `length` UTF-16 units of output.
  virtual void write(sEngine* engine, const char16_t* text, int32_t length) = 0;
  virtual void hide(sEngine* engine) = 0;
};

class sEngineData : public sBase {
 public:
  sEngineCallback* hostCallback = nullptr;
};

// One activation of script code; the language layer implements it.
class sRuntime : public sBase {
 public:
  // Step flags.
  static constexpr uint8_t kStepLines = 2;  // stop at every line
  static constexpr uint8_t kStepAtEnd = 4;  // stop once when the code ends
  static constexpr uint8_t kStepOver = 8;   // with 2: calls do not inherit it

  sRuntime(sRunEngine* engine, sObject* function, sObject* thisObject, sObject* scope);
  ~sRuntime() override;

  virtual const sUniString& getSourceName() = 0;
  // Marks what the activation holds (the running function, this, scope).
  virtual void mark();
  virtual sUniString getCallText() = 0;
  virtual sUniString getFunctionName() = 0;
  virtual int32_t getLine() = 0;

  // Becomes the engine's current runtime; leave hands the step state back.
  void enter();
  void leave();

  sRuntime* previous = nullptr;
  sObject* function;
  sObject* thisObject;
  sObject* scope;
  sRunEngine* engine;
  uint8_t stepFlags = 0;
  bool entered = false;
};

// The value stack: slots are made once and reused, so a reference to a slot
// stays valid while the slot is in use.
class sExprStack {
 public:
  static constexpr int32_t kGrain = 16;

  sExprStack();
  ~sExprStack();
  sExprStack(const sExprStack&) = delete;
  sExprStack& operator=(const sExprStack&) = delete;

  int32_t depth() const { return top_; }
  // A new top slot holding undefined.
  sXValue& push();
  sXValue& push(const sValue& value);
  void pop(int32_t n = 1) { cutBack(top_ - n); }
  // Slot `fromTop` below the top (0: the top itself).
  sXValue& top(int32_t fromTop = 0) { return *slots_.at(top_ - 1 - fromTop); }
  sXValue& at(int32_t index) { return *slots_.at(index); }
  // Drops every slot above `depth` (their values become undefined).
  void cutBack(int32_t depth);
  // Frees the slots above the top beyond the next multiple of 16.
  void trim();
  // Empty, with 16 undefined slots.
  void reset();
  void mark();

 private:
  void grow();
  tsArray<sXValue> slots_;
  int32_t top_ = 0;
};

struct sContextInfo {
  sContextInfo* previous;
  sObject* object;  // locked while linked
};

// A for-in enumeration: a snapshot of the object's enumerable names.
struct sIterator {
  sObject* object;  // locked while the iterator lives
  std::vector<int32_t> names;
  int32_t position = -1;
};

// A script method registered on an object (the object's detached identity
// is kept, so that the method comes back when the object is made anew).
struct sMethodData {
  sValue object;
  int32_t name = 0;
  sUniString parameters;
  sUniString body;
};

// One timed task: script text run after an interval, once or repeatedly.
class sSchedulerData : public sUniString {
 public:
  sSchedulerData(sRunEngine* engine, const sUniString& text) : sUniString(text), engine(engine) {}
  ~sSchedulerData() override;
  sSchedulerData(const sSchedulerData&) = delete;
  sSchedulerData& operator=(const sSchedulerData&) = delete;

  sRunEngine* engine;
  sObject* function = nullptr;  // compiled on the first run, then locked
  sStaticArgs arguments;
  uint32_t id = 0;
  int32_t interval = 0;  // ticks
  uint32_t due = 0;      // tick
  bool repeat = false;
};

// The detached-object table's objects of one class, by role.
class sRoleTable : public sBase {
 public:
  tsBigArray<sObject> objects;
};

// An API object of the engine, found by its four-character code.
class sAPI : public sBase {
 public:
  sAPI(uint32_t code, sRunEngine* engine) : code(code), engine(engine) {}
  uint32_t code;
  sRunEngine* engine;
};

// The abstract engine: the factory, the error record and the debug level.
class sEngine : public sBase {
 public:
  // A new engine for the type code ('jscr'); null for any other code.
  // Options: kEngineDebuggerObject gives it the debugger object "$".
  static sEngine* create(uint32_t code, uint32_t options = 0);

  sEngine();
  ~sEngine() override;
  sEngine(const sEngine&) = delete;
  sEngine& operator=(const sEngine&) = delete;

  uint32_t getFlavourCode() const { return flavour_; }
  virtual void setFlavourCode(uint32_t flavour) { flavour_ = flavour; }
  sEngineCallback* getHostCallback() const { return data_->hostCallback; }
  void setHostCallback(sEngineCallback* callback) { data_->hostCallback = callback; }
  int32_t getDebugLevel() const { return debugLevel_; }
  void setDebugLevel(int32_t level);

  // ---- Errors ----
  const sErrorInfo& getError() const { return error_; }
  sErrorInfo& errorRecord() { return error_; }
  bool hasPendingError() const { return error_.code != 0; }
  void clearError() { error_.clear(); }
  // Records under the precedence rule; answers what the error hook answers
  // (0 when refused).
  int32_t raiseError(int32_t code, const sUniString& detail, int32_t line);
  int32_t raiseErrorCode(int32_t code) { return raiseError(code, sUniString(), -1); }
  int32_t raiseErrorForName(int32_t code, int32_t atom);
  int32_t raiseErrorInfo(const sErrorInfo& info);

  // ---- The operations every engine has ----
  virtual bool checkContinue() = 0;
  virtual bool evaluate(const sUniString& text, sValue& result, int32_t limit, uint32_t flags,
                        const sValue* thisValue) = 0;
  virtual bool initGlobals() = 0;
  virtual void stop() = 0;
  virtual bool isRunning() const = 0;
  virtual void collectGarbage() = 0;
  virtual void addDispatcher(sDispatcher* dispatcher, bool global) = 0;
  virtual sDispatcher* findDispatcher(const sUniString& className) = 0;
  virtual int32_t setTimeLimit(int32_t milliseconds) = 0;
  virtual const sUniString& getSourceName() = 0;
  virtual int32_t onError() = 0;
  // Whether a script exception is on its way out of a callee; an error that
  // a script could catch is then not raised (the exception goes first).
  virtual bool exceptionTravelling() const { return false; }

 protected:
  uint32_t flavour_;
  sErrorInfo error_;
  sEngineData* data_;
  int32_t debugLevel_ = 0;
};

class sRunEngine : public sEngine, public sEngineHooks {
 public:
  sRunEngine();
  ~sRunEngine() override;

  // ---- sEngineHooks ----
  uint32_t getFlavour() const override { return flavour_; }
  int32_t raiseError(int32_t code, const sUniString& detail) override { return sEngine::raiseError(code, detail, -1); }
  using sEngine::raiseError;
  sObject* getObjectPrototype() const override { return objectPrototype_; }
  sObject* getGlobalObject() const override { return global_; }
  sObject* getContextObject() const override { return contexts_ ? contexts_->object : nullptr; }
  sDispatcher* findDispatcherByAtom(int32_t classAtom) override;
  sDispatcher* getMainGlobalDispatcher() const override { return mainGlobal_; }
  sDispatcher* getExtraGlobalDispatcher() const override { return extraGlobal_; }
  sObject* findDetachedObject(int32_t classAtom, int32_t role) override;
  void registerDetachedObject(int32_t classAtom, int32_t role, sObject* object) override;
  void unregisterDetachedObject(int32_t classAtom, int32_t role, sObject* object) override;
  void resolveObjectValue(sValue& value, bool create) override;
  void pushValue(const sValue& value) override { stack_.push(value); }
  sObject* newNativeFunction(sDispatcher* classDispatcher, sPropertyInfo* member) override;
  sObject* getFunctionPrototype() const override { return functionPrototype_; }
  sObject* getFunctionConstructor() const override { return functionConstructor_; }
  sObject* newObject(int32_t classAtom, sObject* constructor) override;
  bool queryHost(sObject* object, int32_t atom, sValue& answer) override;

  // ---- Running ----
  bool checkContinue() override;
  bool evaluate(const sUniString& text, sValue& result, int32_t limit, uint32_t flags,
                const sValue* thisValue) override;
  // Runs text with `thisObject` as this; the error record is left as it was.
  bool evaluateInContext(sObject* thisObject, const sUniString& text, sValue& result);
  bool compileScript(const sUniString& source, const sUniString& name);
  bool callFunction(const sValue& function, sStaticArgs* arguments, sValue& result, uint32_t flags);
  bool callMethod(const sValue& object, const sUniString& method, sStaticArgs* arguments, sValue& result,
                  uint32_t flags);
  bool getProperty(const sValue& object, const sValue& name, sValue& result, uint32_t flags);
  bool putProperty(const sValue& object, const sValue& name, const sValue& value, uint32_t flags);
  bool toPrimitive(sValue& value);
  void toPrimitiveWithHint(sValue& value, bool stringHint);
  // The one call routine: every run of script or native code.
  bool runCall(uint32_t reason, sObject* target, sObject* thisObject, sStaticArgs* arguments, sValue& result,
               uint32_t flags, int32_t limit);
  void stop() override;
  bool isRunning() const override { return callDepth_ > 0; }
  // An exception a script threw that travels out of its activation to a
  // caller's try statement; native code between them sees the run stop.
  void setThrowing(const sValue& value);
  bool isThrowing() const { return throwing_; }
  bool takeThrown(sValue& value);
  // Neither an error pending nor an exception travelling.
  bool canContinue() const { return error_.code == 0 && !throwing_; }
  bool isStopped() const { return stopped_; }
  void setStopped(bool stopped) { stopped_ = stopped; }

  // ---- Globals and classes ----
  bool initGlobals() override;
  void addDispatcher(sDispatcher* dispatcher, bool global) override;
  sDispatcher* findDispatcher(const sUniString& className) override;
  // A new object of the class, made by the constructor (null: the global
  // property of the class name), with the native data attached.
  sObject* newObject(int32_t classAtom, sStaticArgs* arguments, sObject* constructor, sBase* nativeData, int32_t role);
  bool toObject(sValue& value, bool convert);
  void lockValue(sValue& value);
  void unlockValue(sValue& value);
  void releaseObject(sValue& value);
  void clearProperties(sValue& value, int32_t level);
  void listPropertyNames(const sValue& value, std::vector<sUniString>& names);
  void getArrayElements(const sValue& value, sValues& out, int32_t first, int32_t count);
  // The global object and the Object and Function classes.
  sObject* getObjectConstructor() const { return objectConstructor_; }

  // ---- Libraries, named scripts and registered methods ----
  void addLibrary(const sUniString& source, const sUniString& name, const sUniString& before);
  void removeLibrary(const sUniString& name);
  bool runLibraries(int32_t milliseconds);
  void registerMethod(const sValue& object, const sUniString& name, const sUniString& parameters,
                      const sUniString& body);
  // The code data of a library or named script (its code unit), else null.
  const void* getScriptCodeData(const sUniString& name);

  // ---- Collection ----
  void collectGarbage() override;
  void collectIfNeeded();

  // ---- Time ----
  int32_t setTimeLimit(int32_t milliseconds) override;
  uint32_t suspendTimeout(bool suspend);
  uint32_t scheduleTask(const sUniString& text, double milliseconds, bool repeat);
  void cancelTask(uint32_t id, bool repeat);
  void clearTasks();
  void runDueTasks();
  int32_t taskCount() const { return static_cast<int32_t>(tasks_.size()); }
  // A task's interval in ticks (-1 when there is no such task).
  int32_t taskInterval(uint32_t id) const;
  int32_t getDefaultTimeLimit() const { return defaultLimit_; }
  uint32_t getDeadline() const { return deadline_; }

  // ---- Debugging ----
  sDebuggerInterface* getDebugger() const { return debugger_; }
  void setDebugger(sDebuggerInterface* debugger) { debugger_ = debugger; }
  sBPManager* getBreakpointManager();
  sBPManager* findBreakpointManager() const { return breakpoints_; }
  void debuggerBreak(const sUniString& condition);
  int32_t onError() override;
  bool exceptionTravelling() const override { return throwing_; }
  sObject* getDebugFrameObject();

  // ---- API objects ----
  sAPI* getAPI(uint32_t code);
  sAPI* findAPI(uint32_t code) const;
  // The options word of the Korrath API object (0 without one).
  uint32_t korrathOptions() const;

  // ---- Stacks ----
  sExprStack& getStack() { return stack_; }
  sRuntime* getCurrentRuntime() const { return runtime_; }
  void setCurrentRuntime(sRuntime* runtime) { runtime_ = runtime; }
  sObject* getCurrentNativeThis() const { return nativeThis_; }
  bool pushContext(sValue& value);
  bool popContext(sValue* value);
  void pushIterator(sObject* object);
  // The next name of the top iterator; 0 when done (the iterator is popped).
  int32_t nextIteratorName();
  int32_t iteratorDepth() const { return static_cast<int32_t>(iterators_.size()); }
  void popIterators(int32_t depth);
  // Call depth: more than 500 nested calls, or a native stack nearly used
  // up, raise -27 and answer false.
  bool enterCall();
  void leaveCall();
  int32_t getCallDepth() const { return callDepth_; }

  const sUniString& getSourceName() override;

  // ---- Language layer ----
  // A function compiled from source text: a whole script (no parameter
  // text) or a parameter list and a body. Never null; a function holding a
  // compile error reports it when called.
  virtual sFunction* compileFunction(int32_t nameAtom, const sUniString* parameters, const sUniString& body) = 0;
  // Defines the function's declared functions on the target, or removes
  // them again.
  virtual void defineFunctions(sObject* function, sObject* target) = 0;
  virtual void removeFunctions(sObject* function, sObject* target) = 0;
  // A library's function and every function of its code are kept from one
  // set of globals to the next: this makes them new for the current globals
  // (no property a run left on them, the current Function prototype), as if
  // the library had been compiled again.
  virtual void renewFunctions(sObject* function) = 0;
  virtual void newArray(sStaticArgs* arguments, sValue& result) = 0;
  virtual sObject* createWorkspace() = 0;
  // The error object of the pending error.
  virtual void newErrorObject(sValue& result) = 0;
  // The compiled regular expression of a RegExp value, else null (an engine
  // without the RegExp class has none).
  virtual sRegExp* getRegExp(const sValue& value) {
    (void)value;
    return nullptr;
  }
  // Makes the API object of a code (null: none of that code).
  virtual sAPI* makeAPI(uint32_t code);

 protected:
  // Resets what a run leaves after a caught failure (outermost level only).
  void resetRunState();
  // A failure caught in a public operation: the run state reset when asked
  // (only the outermost run does), then -28 or -29 raised with its text.
  void raiseCaughtFailure(int32_t code, const sUniString& detail, bool reset);
  // The registration of one class on the global object.
  void registerClass(sDispatcher* dispatcher, int32_t classAtom);
  void installMethods(sObject* object);
  void installMembers(sObject* object, sDispatcher* dispatcher, int32_t classAtom, bool classMembers);
  void deleteIterators();
  void markRoots();
  sFunction* findNamedScript(const sUniString& name) const;
  void dropNamedScript(const sUniString& name);
  int32_t findLibrary(const sUniString& name) const;

  struct LibraryEntry {
    sUniString name;
    sFunction* function;
  };

  // Dispatchers by class atom; detached objects by class atom, then role.
  tsBigArray<sDispatcher> dispatchers_;
  std::vector<sDispatcher*> dispatcherOrder_;
  tsBigArray<sRoleTable> detached_;
  void clearDetachedTable();
  sDispatcher* mainGlobal_ = nullptr;
  sDispatcher* extraGlobal_ = nullptr;
  sDispatcher* debuggerClass_ = nullptr;  // the engine's own '$' dispatcher
  sDebuggerInterface* debugger_ = nullptr;
  sBPManager* breakpoints_ = nullptr;
  std::vector<sAPI*> apis_;
  std::vector<sSchedulerData*> tasks_;
  tsHashTable<sFunction> namedScripts_;
  std::vector<sFunction*> namedScriptList_;
  std::vector<sMethodData*> methods_;
  std::vector<LibraryEntry> libraries_;
  sExprStack stack_;
  std::vector<sIterator*> iterators_;
  sRuntime* runtime_ = nullptr;
  sObject* nativeThis_ = nullptr;
  sContextInfo* contexts_ = nullptr;
  int32_t liveAfterCollection_ = 0;

  // Time.
  uint32_t lastTick_ = 0;
  int32_t defaultLimit_ = 0;
  uint32_t deadline_ = 0;
  int32_t suspensions_ = 0;
  uint32_t suspendedAt_ = 0;
  uint32_t lastTaskId_ = 0;

  int32_t callDepth_ = 0;
  uint32_t continueCalls_ = 0;
  bool stopped_ = false;

  sXValue thrown_;
  bool throwing_ = false;

  sObject* global_ = nullptr;
  sObject* objectConstructor_ = nullptr;
  sObject* objectPrototype_ = nullptr;
  sObject* functionConstructor_ = nullptr;
  sObject* functionPrototype_ = nullptr;
};

// A dispatcher registered before the engine exists, by the library start:
// the JavaScript layer's built-in classes, in registration order.
sDispatcher* findBuiltinDispatcher(int32_t i);

// ---- The engine library ----
// Starts the process-wide state (counted: only the first start creates it,
// and a start after a failed one begins afresh). Answers whether the state
// is there.
bool sInitialize(void* module, int32_t aboutDialogId);
// Undoes one start; the last one tears the state down. Refused (false) while
// engines are alive.
bool sTerminate();
bool sIsInitialized();
// 0x20037: major 2, minor 0, build 55.
uint32_t sVersion();
constexpr uint32_t kEngineLibraryVersion = 0x20037;
// The process-wide debugger interface from the IDE library (null without).
sDebuggerInterface* sProcessDebugger();
// Engines alive (made by sEngine::create or constructed directly).
int32_t sLiveEngineCount();
