// A host dispatcher for engine tests: global functions that reach into the
// engine the way embedding code does (stop it, raise an error, count calls,
// call a script function back), registered before the globals are built.
#pragma once

#include <memory>

#include "EngineFixture.h"
#include "script/javascript/ClassSupport.h"

namespace testhost {

inline int32_t& calls() {
  static int32_t n = 0;
  return n;
}

inline void hostStop(sCallContext* c) { jsEngineOf(c)->stop(); }
inline void hostRaise(sCallContext* c) {
  jsEngineOf(c)->raiseError(jsArgument(c, 0).toInteger(), jsToString(c, jsArgument(c, 1)), -1);
}
inline void hostCount(sCallContext* c) { c->result->setInteger(++calls()); }
// callBack(f, x): calls f(x) through the engine, as native code does.
inline void hostCallBack(sCallContext* c) {
  sStaticArgs arguments(&jsArgument(c, 1));
  jsEngineOf(c)->callFunction(jsArgument(c, 0), &arguments, *c->result, 0);
}
// spin(): a native loop that polls the engine, as long built-ins do.
inline void hostSpin(sCallContext* c) {
  while (jsEngineOf(c)->checkContinue()) {
  }
}

inline const sNativeMember kRows[] = {
    {"hostStop", 0, 0x20, hostStop},     {"hostRaise", 2, 0x20, hostRaise}, {"hostCount", 0, 0x20, hostCount},
    {"callBack", 2, 0x20, hostCallBack}, {"spin", 0, 0x20, hostSpin},       {nullptr, 0, 0, nullptr},
};

class Host : public sDispatcher {
 public:
  Host() {
    addClassName(u"TestHost");
    addTable(0, kRows);
  }
};

}  // namespace testhost

// An engine test whose engine has a host's functions among its globals once
// withHost() ran (dispatchers intern their names: they are made once the
// library runs).
template <typename HostType = testhost::Host>
class HostedEngineTest : public JsEngineTest {
 protected:
  void withHost() {
    host.reset(new HostType());
    engine->addDispatcher(host.get(), true);
    ASSERT_TRUE(engine->initGlobals());
  }
  void TearDown() override {
    JsEngineTest::TearDown();
    host.reset();
  }
  std::unique_ptr<HostType> host;
};
