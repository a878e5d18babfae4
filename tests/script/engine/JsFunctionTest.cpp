// Script functions: source texts (given, regenerated, and for text that does
// not compile), construction, the names a call's workspace makes on use.
#include "EngineFixture.h"

namespace {

// Makes script functions in two ways, from C++ with separate parameter and body texts and from
// declarations that a script runs, and looks at their source text, calls, construction and compile
// errors. Functions and objects made in C++ are locked at once and stay held to the end of the
// test, while the fixture deletes the engine only after those locks are gone.
class JsFunctionTest : public JsEngineTest {};

TEST_F(JsFunctionTest, FunctionFromParametersAndBodyKeepsItsTexts) {
  jsFunction* f = new jsFunction(engine, 0, uni("a, b"), uni("return a+b"), false);
  sObjectLock hold(f);
  EXPECT_EQ(show(f->getSourceText()), show(sUniString(u"function anonymous(a, b) {\n\treturn a+b\n}")));
  EXPECT_EQ(f->parameterCount(), 2);
  sXValue x(3), y(4), result;
  sStaticArgs arguments(&x);
  arguments.append(&y);
  f->call(engine->getGlobalObject(), &arguments, result);
  EXPECT_EQ(result.toNumber(), 7);
}

TEST_F(JsFunctionTest, TextThatDoesNotCompileGivesAFunctionHoldingTheError) {
  // The body "a a" has two statements on one line with nothing between them, so it does not
  // compile. The constructor still yields a usable object; the error is stored in it and becomes
  // the engine's error when the function is called.
  jsFunction* f = new jsFunction(engine, sDataPool::instance().internChars(u"broken"), uni("a"), uni("a a"), false);
  sObjectLock hold(f);
  ASSERT_NE(f->getCompileError(), nullptr);
  EXPECT_EQ(f->getCompileError()->code, kErrMissingToken);
  EXPECT_EQ(show(f->getSourceText()), show(sUniString(u"function broken (a) {\n    [syntax errors]\n}")));
  sXValue result;
  sStaticArgs none;
  EXPECT_FALSE(engine->runCall(kReasonCall, f, engine->getGlobalObject(), &none, result, 0, 0));
  EXPECT_EQ(engine->getError().code, kErrMissingToken);
}

TEST_F(JsFunctionTest, LiteralSourceTextIsRegeneratedFromItsTokens) {
  ASSERT_EQ(run("function add(a, b) { return a + b; } 0"), "0");
  sXValue add;
  ASSERT_TRUE(engine->getProperty(sXValue(engine->getGlobalObject()), sXValue(uni("add")), add, 0));
  // Regenerated text has its own layout: the blank after the comma is gone and the body stands
  // indented on its own line. A function built from given texts keeps "a, b" as written.
  EXPECT_EQ(show(add.getObject()->getSourceText()), show(sUniString(u"function add(a,b) {\n    return a + b;\n}")));
}

TEST_F(JsFunctionTest, ConstructionTakesTheReturnedObjectOnly) {
  // The returned 5 is no object, so the new object with a = 1 stays the result. In the next case
  // the returned object replaces it, and a is lost.
  EXPECT_EQ(run("function Five() { this.a = 1; return 5 } new Five().a"), "1");
  EXPECT_EQ(run("function Other() { this.a = 1; return {b: 2} } var o = new Other(); o.a + ',' + o.b"), "undefined,2");
  EXPECT_EQ(run("function P() {} P.prototype.k = 'shared'; new P().k"), "shared");
}

TEST_F(JsFunctionTest, CallNamesAreFoundUndeclaredAndHiddenByLocals) {
  // Inside the call, length is the number of declared parameters, 2, while arguments.length is the
  // number passed, 3.
  EXPECT_EQ(run("function f(a, b) { return typeof callee + ' ' + length + ' ' + arguments.length } f(1, 2, 3)"),
            "function 2 3");
  EXPECT_EQ(run("function g() { var length = 'mine'; return length } g()"), "mine");
  EXPECT_EQ(run("function h(arguments) { return arguments } h(9)"), "9");
  EXPECT_EQ(run("function k(length) { return length } k('param')"), "param");
}

TEST_F(JsFunctionTest, ArgumentsOutliveTheirCall) {
  EXPECT_EQ(run("function keep(a) { return arguments } var args = keep('x', 'y'); args[0] + args[1] + args.length"),
            "xy2");
}

TEST_F(JsFunctionTest, WholeScriptsCannotConstruct) {
  sFunction* script = engine->compileFunction(sDataPool::instance().internChars(u"main"), nullptr, uni("1"));
  sObjectLock hold(script);
  sObject* object = engine->newObject(kAtomObjectClass, nullptr, nullptr, nullptr, kRoleOrdinary);
  sObjectLock holdObject(object);
  sXValue result;
  sStaticArgs none;
  // The refusal is reported through the engine's error record, with the script's name as its
  // message.
  script->construct(object, &none, result, false);
  EXPECT_EQ(engine->getError().code, kErrCannotConstruct);
  EXPECT_EQ(show(engine->getError().message), "main");
}

}  // namespace
