// The compiler: code words of expressions and statements (folding, the
// ECMA-262 3rd edition precedence, jumps, the unwinding on the way out of a
// with, catch, try, finally, switch or for-in), and the syntax errors with
// their codes, lines and details.
#include "EngineFixture.h"

namespace {

// Compiles short script texts with the fixture's code() and compares the rendered words, or the
// rendered syntax error, with literal expectations. Most tests walk a table of cases and pass each
// result through body(), which drops the head words that simple one-line units share. A few tests
// also run the text, to show that the words have the intended effect. The fixture makes a new
// engine for each test, so declarations and flavour changes do not pass from one test to the next.
class CompilerTest : public JsEngineTest {};

struct CodeCase {
  const char* source;
  const char* code;  // the words after LASTLINE and LINE 0
};

// The code after the unit's head words (LASTLINE, LINE 0).
std::string body(const std::string& all) {
  // A text that does not begin with exactly this head comes back whole: an error, a unit of
  // several lines, one with an ENTER word, or a bare "LASTLINE 1". Such a result therefore fails
  // against a stripped expectation instead of being cut wrongly.
  const std::string head = "LASTLINE 1 | LINE 0 | ";
  return all.compare(0, head.size(), head) == 0 ? all.substr(head.size()) : all;
}

TEST_F(CompilerTest, ConstantsFoldAsTheInterpreterComputes) {
  // Folding works from the inside out: in "5 % 1/0" the remainder gives 0, then 0/0 gives NaN. A
  // symbol stops it, so "-!x" keeps both operators. Some constant operands stay unfolded too: ===
  // and in keep their words, and "0 || null" keeps its test. In "o['p' + 1]" the folded string
  // "p1" turns the index into a plain member access.
  const CodeCase cases[] = {
      {"1 + 2 * 3", "NUMBER 7 | ;"},
      {"'a' + 1", "STRING \"a1\" | ;"},
      {"-!0", "NUMBER -1 | ;"},
      {"-!x", "SYMBOL x | ! | - | ;"},
      {"0/0 == 0/0", "false | ;"},
      {"0/0 != 0/0", "true | ;"},
      {"1/0", "NUMBER +Infinity | ;"},
      {"-1/0", "NUMBER -Infinity | ;"},
      {"-0", "NUMBER -0 | ;"},
      {"0/0", "NUMBER NaN | ;"},
      {"5 % 1/0", "NUMBER NaN | ;"},
      {"++1", "NUMBER 1 | ;"},
      {"1 === 1", "NUMBER 1 | NUMBER 1 | === | ;"},
      {"'a' < 'b'", "true | ;"},
      {"2 in o", "NUMBER 2 | SYMBOL o | in | ;"},
      {"8388607 + 0", "NUMBER 8388607 | ;"},
      {"1 && 'x'", "STRING \"x\" | ;"},
      {"0 || null", "NUMBER 0 | TESTT 5 | null | ;"},
      {"o['p' + 1]", "SYMBOL o | SYMBOL .p1 | ;"},
  };
  // The source is appended to the failure text because the cases share this one line; EXPECT lets
  // the remaining cases run after a mismatch.
  for (const CodeCase& c : cases) EXPECT_EQ(body(code(c.source)), c.code) << c.source;
}

TEST_F(CompilerTest, OperatorsGroupAtTheStandardPrecedence) {
  // Operands come before their operator, so the order of the words shows the grouping: in "a == b
  // < c" the < stands before ==, which means b < c is computed first. "a - b - c" groups from the
  // left, "a = b = c" from the right.
  const CodeCase cases[] = {
      {"a || b && c", "SYMBOL a | TESTT 7 | SYMBOL b | TESTF 7 | SYMBOL c | ;"},
      {"a | b ^ c & d", "SYMBOL a | SYMBOL b | SYMBOL c | SYMBOL d | & | ^ | | | ;"},
      {"a == b < c", "SYMBOL a | SYMBOL b | SYMBOL c | < | == | ;"},
      {"a < b in c", "SYMBOL a | SYMBOL b | < | SYMBOL c | in | ;"},
      {"a * b instanceof c", "SYMBOL a | SYMBOL b | * | SYMBOL c | instanceof | ;"},
      {"a - b - c", "SYMBOL a | SYMBOL b | - | SYMBOL c | - | ;"},
      {"a = b = c", "SYMBOL a | SYMBOL b | SYMBOL c | = | = | ;"},
      {"a ? b : c ? d : e",
       "SYMBOL a | JUMPF 6 | SYMBOL b | JUMP 11 | SYMBOL c | JUMPF 10 | SYMBOL d | JUMP 11 | SYMBOL e | ;"},
      {"a << b + c", "SYMBOL a | SYMBOL b | SYMBOL c | + | << | ;"},
  };
  for (const CodeCase& c : cases) EXPECT_EQ(body(code(c.source)), c.code) << c.source;
}

TEST_F(CompilerTest, StatementsCompileToTheirWords) {
  const CodeCase cases[] = {
      {"f(1, 2)", "SYMBOL f | ARGBGN | NUMBER 1 | NUMBER 2 | CALL 2 | ;"},
      {"o.m(x)", "SYMBOL o | SYMBOL .m | ARGBGN | SYMBOL x | CALL 1 | ;"},
      {"[1, 2]", "SYMBOL Array | NUMBER 1 | NUMBER 2 | INTCTOR 2 | ;"},
      {"({a: 1, 2: b})", "SYMBOL Object | CTOR 0 | PROPTY a | NUMBER 1 | = | POP | NPROP 2 | SYMBOL b | = | POP | ;"},
      {"new F(1).g", "SYMBOL F | ARGBGN | NUMBER 1 | CTOR 1 | SYMBOL .g | ;"},
      {"x = i + i++", "SYMBOL x | SYMBOL i | DEREF | SYMBOL i | POSTINC | + | = | ;"},
      {"f(i, i = 2)", "SYMBOL f | ARGBGN | SYMBOL i | DEREF | SYMBOL i | NUMBER 2 | = | CALL 2 | ;"},
      // The condition of a while is "(" expression ")": "(y)" is the body.
      {"while (x) (y);", "SYMBOL x | JUMPF 7 | SYMBOL y | ; | JUMP 1"},
      {"for (k in o) ;", "SYMBOL o | in | SYMBOL k | NEXTPROP 7 | JUMP 4"},
      {"with (o) x;", "SYMBOL o | PUSHSCOPE | SYMBOL x | ; | POPSCOPE"},
      {"try { a } catch (e) { b } finally { c }",
       "TRY 7 | TRYINFO 12 | SYMBOL a | ; | ENDTRY | EXCEPT e | SYMBOL b | ; | POPSCOPE | ENDTRY | finally | SYMBOL c "
       "| ; | RETHROW"},
      {"switch (x) { case 1: a; default: b }",
       "SYMBOL x | case | JUMP 10 | SYMBOL a | ; | SYMBOL b | ; | JUMP 13 | NUMBER 1 | JUMPCASE 5 | JUMP 7 | ENDCASE"},
  };
  for (const CodeCase& c : cases) EXPECT_EQ(body(code(c.source)), c.code) << c.source;
}

// A jump leaves each construct it passes: POPSCOPE for with and catch scopes,
// GOFINALLY (the finally part runs first) or POPTRY for a try, POPITER for a
// for-in, ENDCASE for a switch.
TEST_F(CompilerTest, JumpsUnwindWhatTheyLeave) {
  // The words that leave a construct stand before the jump, innermost first: the break inside with
  // inside for-in gives POPSCOPE, POPITER, JUMP 13. The second POPSCOPE there belongs to the
  // normal end of the with. The continue in the nested for-in has no POPITER, because it stays in
  // its own loop and that iterator is still needed. The continue in the switch emits its own
  // ENDCASE at 5 and so jumps to 11, past the shared one at 10.
  const CodeCase cases[] = {
      {"for (;;) { try { break } finally { x } }",
       "TRY 7 | TRYINFO 7 | GOFINALLY | JUMP 12 | ENDTRY | finally | SYMBOL x | ; | RETHROW | JUMP 1"},
      {"for (;;) { try { break } catch (e) { } }",
       "TRY 7 | TRYINFO 10 | POPTRY | JUMP 12 | ENDTRY | EXCEPT e | POPSCOPE | ENDTRY | RETHROW | JUMP 1"},
      {"for (;;) { try { } catch (e) { break } }",
       "TRY 5 | TRYINFO 11 | ENDTRY | EXCEPT e | POPSCOPE | POPTRY | JUMP 13 | POPSCOPE | ENDTRY | RETHROW | JUMP 1"},
      {"for (k in o) { with (k) break }",
       "SYMBOL o | in | SYMBOL k | NEXTPROP 13 | SYMBOL k | PUSHSCOPE | POPSCOPE "
       "| POPITER | JUMP 13 | POPSCOPE | JUMP 4"},
      {"for (k in o) { for (j in p) continue }",
       "SYMBOL o | in | SYMBOL k | NEXTPROP 13 | SYMBOL p | in | SYMBOL j | NEXTPROP 12 | JUMP 8 | JUMP 8 | JUMP 4"},
      {"for (;;) { switch (x) { case 1: continue } }",
       "SYMBOL x | case | JUMP 8 | ENDCASE | JUMP 11 | JUMP 10 | NUMBER 1 | JUMPCASE 5 | ENDCASE | JUMP 1"},
      {"function f() { try { return 1 } finally { } }", "LASTLINE 1"},
  };
  for (const CodeCase& c : cases) EXPECT_EQ(body(code(c.source)), c.code) << c.source;
  // The return in the function: its value is kept, the finally part runs,
  // then the run ends.
  jsFunction* f = new jsFunction(engine, 0, sUniString(), uni("try { return 1 } finally { x }"), false);
  sObjectLock hold(f);
  ASSERT_EQ(f->getCompileError(), nullptr);
  std::string words;
  for (int32_t w : f->code()->words()) words += show(f->code()->wordText(w)) + "|";
  // The four words must follow each other directly. With STOP before GOFINALLY the run would end
  // without the finally part.
  EXPECT_NE(collapse(words).find("NUMBER 1|RETVAL|GOFINALLY|STOP|"), std::string::npos) << words;
}

TEST_F(CompilerTest, StatementsEndAtLineBreaksBracesAndTheEnd) {
  EXPECT_EQ(code("a = 1 b = 2"), "error 25 line 0: ;");
  EXPECT_EQ(code("a = 1\nb = 2"),
            "LASTLINE 2 | LINE 0 | SYMBOL a | NUMBER 1 | = | ; | LINE 1 | SYMBOL b | NUMBER 2 | = | ;");
  EXPECT_EQ(body(code("if (a) { b } c")), "SYMBOL a | JUMPF 6 | SYMBOL b | ; | SYMBOL c | ;");
  EXPECT_EQ(body(code("return")), "STOP");
  EXPECT_EQ(code("function f() { return\n 5 }"), "LASTLINE 2");
}

TEST_F(CompilerTest, DeclarationsDeclareWhateverFollows) {
  // A function statement followed by "(" is still a declaration.
  EXPECT_EQ(run("function f() { return 7 } (1); f()"), "7");
  // In flavour mozi a function inside an if body is defined when the body runs.
  EXPECT_EQ(run("typeof g"), "undefined");
  // FUNCDECL is word 4 of the unit and JUMPF 5 steps over it, so a false condition leaves g
  // undefined.
  EXPECT_EQ(body(code("if (c) function g() {}")), "SYMBOL c | JUMPF 5 | FUNCDECL 0");
  EXPECT_EQ(run("if (false) function g() {} typeof g"), "undefined");
  EXPECT_EQ(run("if (true) function h() { return 2 } h()"), "2");
  EXPECT_EQ(code("var a = 1, b"), "LASTLINE 1 | ENTER a,b | LINE 0 | LCLSYM a | NUMBER 1 | = | POP");
}

struct ErrorCase {
  const char* source;
  const char* error;  // "error CODE line LINE: DETAIL", lines from 0
};

TEST_F(CompilerTest, SyntaxErrorsCarryTheirCodeLineAndDetail) {
  const ErrorCase cases[] = {
      {"{ a;", "error 14 line 0: "},
      {"}", "error 13 line 0: }"},
      {"[1,,2]", "error 18 line 0: ,"},
      {"break", "error 10 line 0: break"},
      {"continue", "error 10 line 0: continue"},
      {"x: { continue x; }", "error 10 line 0: x"},
      {"for (;;) { break nowhere; }", "error 11 line 0: nowhere"},
      {"try { }", "error 15 line 0: try"},
      {"catch (e) {}", "error 16 line 0: catch"},
      {"var 5", "error 17 line 0: 5"},
      {"var if", "error 9 line 0: if"},
      {"switch (x) { default: default: }", "error 39 line 0: default"},
      {"try {} catch (e) {} catch (f) {}", "error 42 line 0: catch"},
      {"new 5", "error 8 line 0: 5"},
      {"1 .x", "error 8 line 0: .x"},
      {"({a getter: 1})", "error 7 line 0: getter"},
      {"({a: 1", "error 25 line 0: }"},
      {"a ? b", "error 25 line 0: :"},
      {"if x", "error 25 line 0: ("},
      {"do x; until (y)", "error 25 line 0: while"},
      {"\n\nvar x = 1 +;", "error 18 line 2: ;"},
      {"for (var a, b in c) ;", "error 8 line 0: in"},
      {"function (a, 1) {}", "error 17 line 0: 1"},
      {"x = '", "error 4 line 0: "},
  };
  for (const ErrorCase& c : cases)
    EXPECT_EQ(code(c.source).substr(0, std::string(c.error).size()), c.error) << c.source;
}

TEST_F(CompilerTest, FlavoursExcludeTheirConstructs) {
  // The flavour stays set on the engine until the next call, so each setting governs the
  // compilations below it.
  engine->setFlavourCode(kFlavourEcma);
  EXPECT_EQ(code("a: for (;;) break a;"), "error 7 line 0: \"label:\"");
  engine->setFlavourCode(kFlavourMicr);
  EXPECT_EQ(code("const x = 1"), "error 7 line 0: const");
  engine->setFlavourCode(kFlavourKrth);
  EXPECT_EQ(code("try {} finally {}"), "error 7 line 0: try");
  EXPECT_EQ(code("switch (1) {}"), "error 7 line 0: switch");
  EXPECT_EQ(code("for (;;) continue"), "error 7 line 0: continue");
  engine->setFlavourCode(kFlavourMozi);
}

TEST_F(CompilerTest, NestingBeyondTheLimitIsASyntaxError) {
  // Each text nests in another way: parentheses, array literals, blocks, unary operators, and
  // assignments, which group from the right and so go one level deeper with every "a = ".
  const std::string deep[] = {
      std::string(5000, '(') + "1" + std::string(5000, ')'), std::string(5000, '[') + std::string(5000, ']'),
      std::string(5000, '{') + std::string(5000, '}'), "x = " + std::string(20000, '-') + "1", "x = " + [] {
        std::string s;
        for (int i = 0; i < 3000; i++) s += "a = ";
        return s;
      }() + "1"};
  for (const std::string& text : deep) EXPECT_EQ(code(text), "error 37 line 0: nested too deeply");
  // Long flat texts are not deep.
  std::string sum = "x = 1";
  // Additions group from the left, so 100000 of them add length but no nesting; the sum is 1 +
  // 100000.
  for (int i = 0; i < 100000; i++) sum += " + 1";
  EXPECT_EQ(run(sum + "; x"), "100001");
}

}  // namespace
