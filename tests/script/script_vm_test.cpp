// The script machine: every operation run from small scenario texts
// (arithmetic and comparison, control flow and labels, variables and frames,
// calls), hand-built units for what no form produces, and the unit cache.
#include "script/script_vm.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/game_environment.h"
#include "core/log.h"
#include "platform/utf8.h"
#include "script/scenario_compiler.h"
#include "tests/support/test_support.h"

namespace {

// Turns an integer into its decimal UTF-16 text so it can be spliced into scenario source; for
// example, N(2) gives u"2", which enter() puts in the "(a3:define-set (0 2)" header.
std::u16string N(int64_t v) { return platform::FromUtf8(std::to_string(v)); }

// Gives values in the form the tests compare: bools as #t/#f, integers in decimal, anything else
// as its string in double quotes. So the integer 5 shows as "5" and the string "5" shows as
// "\"5\"", and the two never match by accident.
std::string show(const APValue& v) {
  if (v.isBool()) return v.flag ? "#t" : "#f";
  if (v.isInt()) return std::to_string(v.ivalue);
  return '"' + platform::ToUtf8(v.svalue) + '"';
}

// Checks only the start of each line for the level tag. An empty text therefore matches any line
// of that level, and several tests use this to ask only whether some ERROR or WARN line was
// written.
bool logged(const LogCapture& log, const std::string& level, const std::string& text) {
  for (const std::string& line : log.lines()) {
    if (line.rfind(level, 0) == 0 && line.find(text) != std::string::npos) return true;
  }
  return false;
}

// "Mk" in a statement list stands for a statement that appends the digit k
// to acc, so acc tells which marked statements ran, in order.
std::u16string expandMarks(std::u16string_view text) {
  // Each "M" and the one character after it become a statement that sets acc to acc * 10 + that
  // character. Starting from acc 0, "M1 M3" leaves 13. The character is copied as it stands, so
  // only a digit gives a valid integer.
  std::u16string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // The bound check leaves an "M" at the very end as plain text instead of reading past the end.
    if (text[i] == u'M' && i + 1 < text.size()) {
      out += u"(a3:eval-noeffect (a3:assign-acc (a3:bop-add (a3:bop-mul (a3:idref-acc) 10) ";
      // Pre-increment consumes the digit here, so the loop does not copy it a second time.
      out += text[++i];
      out += u")))";
    } else {
      out += text[i];
    }
  }
  return out;
}

// Builds the node through the unit's make(), so it belongs to the same unit as the statements that
// point at it. Hand-built units use this for integer operands.
ConstInt* intNode(CompiledUnit* unit, int32_t value) {
  ConstInt* node = unit->make<ConstInt>();
  node->value = value;
  return node;
}

// The machine has no environment, so only units placed in its cache can run. Each entry goes under
// scenario 3 with a fresh set number, which keeps earlier units from being hit again.
class ScriptVMTest : public testing::Test {
 protected:
  // Some tests change the global log mask, so the value captured when the fixture was built is put
  // back here.
  ~ScriptVMTest() override { SetLogLevelMask(oldMask_); }

  // Caches the unit as a new set of scenario 3 and enters it at statement 0.
  int32_t enterUnit(std::unique_ptr<CompiledUnit> unit) {
    // Set numbers start at 1 and only go up within one test, so each insert adds a new cache entry
    // and never replaces a unit that is still referenced.
    const int32_t set = nextSet_++;
    vm_.cache().insert(CompiledUnitCache::kSet, 3, set, std::move(unit));
    // The result of exec_set is passed through unchanged. The tests treat 1 as entered, 0 as
    // refused with nothing changed, and 2 as a start at the end.
    return vm_.exec_set(3, set, 0);
  }
  int32_t enter(std::u16string_view statements, int32_t locals = 0) {
    // The statements are compiled as set 0, with the marks expanded and the given local count, and
    // the unit is then cached under the next set number. For example, enter(u"M1", 2) compiles
    // "(a3:define-set (0 2) (a3:eval-noeffect ...))".
    const std::u16string text = u"(a3:define-set (0 " + N(locals) + u") " + expandMarks(statements) + u")";
    auto unit = CompileScenarioText(text, 0, -1, u"test");
    // A compile failure counts as a test failure, but 0 is still returned so that callers see "not
    // entered" and do not run a null unit.
    EXPECT_NE(unit, nullptr) << platform::ToUtf8(text);
    return unit ? enterUnit(std::move(unit)) : 0;
  }
  // Runs the statements to a stop; the state (-1 when not entered).
  int32_t run(std::u16string_view statements, int32_t locals = 0) {
    // -1 is not one of the states the tests expect, so a failed entry makes the caller's state
    // check fail.
    if (enter(statements, locals) != 1) return -1;
    vm_.run();
    return vm_.state();
  }
  std::string eval(std::u16string_view expression) {
    // The expression is the only statement, so after the run result() holds its value. "<not run>"
    // matches no expected value, so a failed run shows up in the comparison.
    if (run(u"(a3:eval " + std::u16string(expression) + u")") != ScriptVM::kFinished) return "<not run>";
    return show(vm_.result());
  }

  // The arguments of the call now pending, in the same text form as show(), so they can be
  // compared with string lists.
  std::vector<std::string> pendingArgs() {
    std::vector<std::string> out;
    for (const APValue& v : vm_.pendingArgs()) out.push_back(show(v));
    return out;
  }

  // Declared first, so the mask is read before any test body changes it.
  uint32_t oldMask_ = GetLogLevelMask();
  // With no environment, a set or sub missing from the cache cannot be loaded.
  // PendingCallsEnterTheirTargetOrStopCleanly relies on this for sub 8.
  ScriptVM vm_{nullptr};
  LogCapture log_;
  int32_t nextSet_ = 1;
};

// --- Arithmetic and comparison ---

TEST_F(ScriptVMTest, ArithmeticWrapsInThirtyTwoBitsAndDividesTowardZero) {
  // Some worked cases. 65536 * 65536 = 2^32 wraps to 0. 7 / -2 truncates to -3, and 7 % -2 keeps
  // the dividend's sign, giving 1. INT_MIN / -1 stays INT_MIN with remainder 0. A zero divisor
  // gives 0. A shift of 33 acts as a shift of 1, and an unsigned shift of 32 leaves -16 as it was.
  // Strings and bools count as 0 in arithmetic, so "3" + 4 = 4 and (bitwise-not #t) = -1.
  const std::pair<const char16_t*, const char*> cases[] = {
      {u"(a3:bop-add 2147483647 1)", "-2147483648"}, {u"(a3:bop-sub -2147483648 1)", "2147483647"},
      {u"(a3:bop-mul 65536 65536)", "0"}, {u"(a3:bop-mul 7 -6)", "-42"},
      {u"(a3:bop-div 7 -2)", "-3"}, {u"(a3:bop-mod 7 -2)", "1"},
      {u"(a3:bop-mod -7 2)", "-1"}, {u"(a3:bop-div -2147483648 -1)", "-2147483648"},
      {u"(a3:bop-mod -2147483648 -1)", "0"}, {u"(a3:bop-div 9 -1)", "-9"},
      {u"(a3:bop-div 5 0)", "0"}, {u"(a3:bop-mod 5 0)", "0"},
      {u"(a3:bop-div 5 #t)", "0"},  // a non-integer counts as 0
      {u"(a3:bop-add \"3\" 4)", "4"}, {u"(a3:minus 5)", "-5"},
      {u"(a3:minus -2147483648)", "-2147483648"}, {u"(a3:bitwise-not 0)", "-1"},
      {u"(a3:bitwise-not #t)", "-1"}, {u"(a3:boolean-not 0)", "1"},
      {u"(a3:boolean-not \"\")", "1"}, {u"(a3:boolean-not \"a\")", "0"},
      {u"(a3:boolean-not #f)", "1"}, {u"(a3:bop-shift-left 1 33)", "2"},
      {u"(a3:bop-shift-left 1 31)", "-2147483648"}, {u"(a3:bop-shift-right -16 2)", "-4"},
      {u"(a3:bop-shift-right -1 60)", "-1"}, {u"(a3:bop-shift-right-unsigned -1 28)", "15"},
      {u"(a3:bop-shift-right-unsigned -16 32)", "-16"}, {u"(a3:bop-bit-and 12 10)", "8"},
      {u"(a3:bop-bit-or 12 10)", "14"}, {u"(a3:bop-bit-xor 12 10)", "6"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(eval(text), expected) << platform::ToUtf8(text);
}

TEST_F(ScriptVMTest, ComparisonsEqualityLogicAndThreeOp) {
  // Ordering treats a string as 0, so "a" > -1. Equality also compares kinds, so 1 is not #t and 0
  // is not #f, while strings compare by content. In the logic operators "" and #f are false and
  // any other string is true. three-op returns the chosen operand unchanged, of whatever kind it
  // is.
  const std::pair<const char16_t*, const char*> cases[] = {
      {u"(a3:bop-less? 1 2)", "1"},         {u"(a3:bop-less? 2 2)", "0"},
      {u"(a3:bop-less? -1 0)", "1"},        {u"(a3:bop-great? 3 2)", "1"},
      {u"(a3:bop-great? 2 2)", "0"},        {u"(a3:bop-great? \"a\" -1)", "1"},
      {u"(a3:bop-less-equal? 2 2)", "1"},   {u"(a3:bop-less-equal? 3 2)", "0"},
      {u"(a3:bop-great-equal? 2 2)", "1"},  {u"(a3:bop-great-equal? 1 2)", "0"},
      {u"(a3:bop-equal? 1 #t)", "0"},       {u"(a3:bop-equal? 0 #f)", "0"},
      {u"(a3:bop-equal? 2 2)", "1"},        {u"(a3:bop-equal? \"ab\" \"ab\")", "1"},
      {u"(a3:bop-equal? \"ab\" \"b\")", "0"}, {u"(a3:bop-equal? #t #t)", "1"},
      {u"(a3:bop-not-equal? 1 #t)", "1"},   {u"(a3:bop-not-equal? 2 2)", "0"},
      {u"(a3:bop-logical-and 1 \"x\")", "1"}, {u"(a3:bop-logical-and 1 0)", "0"},
      {u"(a3:bop-logical-and 0 1)", "0"},   {u"(a3:bop-logical-or 0 \"\")", "0"},
      {u"(a3:bop-logical-or 0 #t)", "1"},   {u"(a3:bop-logical-or 5 0)", "1"},
      {u"(a3:bop-logical-xor 1 \"a\")", "0"}, {u"(a3:bop-logical-xor 1 0)", "1"},
      {u"(a3:bop-logical-xor #f \"\")", "0"},
      {u"(a3:three-op \"\" 1 2)", "2"},     {u"(a3:three-op 3 \"yes\" 2)", "\"yes\""},
      {u"(a3:three-op #f 1 #t)", "#t"},     {u"\"text\"", "\"text\""},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(eval(text), expected) << platform::ToUtf8(text);
}

TEST_F(ScriptVMTest, OperandOrderShortCircuitsAndZeroDivisors) {
  // DEBUG is enabled so that the zero-division and zero-remainder messages reach the captured log.
  SetLogLevelMask(LOG_DEBUG | LOG_WARN);
  // acc after the expression: which operands ran, and in which order.
  const std::pair<const char16_t*, int32_t> cases[] = {
      {u"(a3:bop-sub (a3:assign-acc 6) (a3:assign-acc 2))", 2},
      {u"(a3:bop-div (a3:assign-acc 6) (a3:assign-acc 2))", 6},  // divisor first
      {u"(a3:bop-mod (a3:assign-acc 6) (a3:assign-acc 4))", 6},
      {u"(a3:bop-div (a3:assign-acc 9) 0)", 0},                  // dividend skipped
      {u"(a3:bop-mod (a3:assign-acc 9) 0)", 0},
      {u"(a3:bop-logical-and 0 (a3:assign-acc 5))", 0},
      {u"(a3:bop-logical-or 1 (a3:assign-acc 5))", 0},
      {u"(a3:bop-logical-and 1 (a3:assign-acc 5))", 5},
      {u"(a3:bop-logical-xor 1 (a3:assign-acc 5))", 5},
      {u"(a3:three-op 0 (a3:assign-acc 1) (a3:assign-acc 2))", 2},
  };
  // The value of acc afterwards shows which operands ran, and in what order. Subtraction runs left
  // then right (2). Division and modulo run the divisor first (6), and skip the dividend when the
  // divisor is 0 (acc stays 0). and/or stop at a deciding first operand, xor always runs both, and
  // three-op runs only the branch it picks.
  for (const auto& [text, acc] : cases) {
    // acc belongs to the machine and outlives each run, so it is reset for every case.
    vm_.setAcc(0);
    eval(text);
    EXPECT_EQ(vm_.acc(), acc) << platform::ToUtf8(text);
  }
  // Running the divisor first does not change the quotient: 6 / 2 = 3.
  EXPECT_EQ(eval(u"(a3:bop-div (a3:assign-acc 6) (a3:assign-acc 2))"), "3");
  EXPECT_TRUE(logged(log_, "[DEBUG]", "ゼロ除算をしました")) << log_.all();
  EXPECT_TRUE(logged(log_, "[DEBUG]", "ゼロ剰余算をしました")) << log_.all();
}

// --- Control flow and labels ---

TEST_F(ScriptVMTest, BranchesSwitchesAndLoopsFollowTheirLabels) {
  // Traces from acc 0. goto skips M2, giving 13. if jumps on a truthy last result, so eval 1 skips
  // M2 (3), while "" and #f fall through (23). ifnot does the reverse. The loop appends 1 while
  // acc < 100 (1, 11, 111) and then M2 gives 1112. return ends the set before M2 and ignores its
  // arguments.
  const std::pair<const char16_t*, int32_t> cases[] = {
      {u"M1 (a3:goto 1) M2 (a3:label 1) M3", 13},
      {u"(a3:eval 1) (a3:if 1) M2 (a3:label 1) M3", 3},
      {u"(a3:eval \"\") (a3:if 1) M2 (a3:label 1) M3", 23},
      {u"(a3:eval #f) (a3:if 1) M2 (a3:label 1) M3", 23},
      {u"(a3:eval 0) (a3:ifnot 1) M2 (a3:label 1) M3", 3},
      {u"(a3:eval \"x\") (a3:ifnot 1) M2 (a3:label 1) M3", 23},
      // Label 0 sits on statement 0.
      {u"(a3:label 0) M1 (a3:eval (a3:bop-less? (a3:idref-acc) 100)) (a3:if 0) M2", 1112},
      {u"M1 (a3:return 1 2) M2", 1},  // arguments ignored
  };
  for (const auto& [text, trace] : cases) {
    vm_.setAcc(0);
    EXPECT_EQ(run(text), ScriptVM::kFinished) << platform::ToUtf8(text);
    EXPECT_EQ(vm_.acc(), trace) << platform::ToUtf8(text);
  }
  // Each branch ends with goto 99, so only one mark runs. Key 2 reaches label 20 (2), key 0
  // reaches label 10 (1), and key 7 falls to default 30 (3).
  const std::u16string table =
      u"(a3:switch (0 10) (2 20) (default 30)) (a3:label 10) M1 (a3:goto 99) (a3:label 20) M2 (a3:goto 99) "
      u"(a3:label 30) M3 (a3:label 99)";
  // The string "2" and #t both reach key 0's label, so a non-integer key counts as 0.
  const std::pair<const char16_t*, int32_t> keys[] = {{u"2", 2}, {u"0", 1}, {u"7", 3}, {u"\"2\"", 1}, {u"#t", 1}};
  for (const auto& [key, trace] : keys) {
    vm_.setAcc(0);
    EXPECT_EQ(run(u"(a3:eval " + std::u16string(key) + u") " + table), ScriptVM::kFinished);
    EXPECT_EQ(vm_.acc(), trace) << platform::ToUtf8(key);
  }
}

TEST_F(ScriptVMTest, JumpToAnUndefinedLabelIsReportedAndTheRunGoesOn) {
  // A trace of 123 means every mark ran: a jump to a missing label is reported and the run goes on
  // with the next statement. This covers a hole in the table, an index past the table, a unit with
  // no labels, and a switch default that names no label.
  const char16_t* cases[] = {
      u"M1 (a3:goto 7) M2 (a3:label 5) M3",    // inside the table, never defined
      u"M1 (a3:goto 500) M2 (a3:label 5) M3",  // beyond the table
      u"M1 (a3:goto 0) M2 M3",                 // no table at all
      u"M1 (a3:eval 0) (a3:switch (default 4)) M2 M3",
  };
  for (const char16_t* text : cases) {
    SCOPED_TRACE(platform::ToUtf8(text));
    vm_.setAcc(0);
    log_.clear();
    // The debug message goes to stderr instead of the log, so it is captured separately from log_.
    testing::internal::CaptureStderr();
    EXPECT_EQ(run(text), ScriptVM::kFinished);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(vm_.acc(), 123);
    EXPECT_NE(err.find("[デバッグメッセージ] jumpのとび先がlabelではない\n"), std::string::npos) << err;
    EXPECT_TRUE(logged(log_, "[ERROR]", "")) << log_.all();
  }
}

TEST_F(ScriptVMTest, JumpTargetsAtTheEndOrOnOtherStatements) {
  // A label in the middle: pc goes past it.
  ASSERT_EQ(enter(u"(a3:goto 1) M1 (a3:label 1) M2"), 1);
  // Statements are goto(0), M1(1), label(2), M2(3). The jump leaves pc on 3, the statement after
  // the label.
  EXPECT_EQ(vm_.execStatement(), ScriptVM::kRunning);
  EXPECT_EQ(vm_.pc(), 3);
  // A label on the last statement: pc lands on the label itself.
  ASSERT_EQ(enter(u"(a3:goto 4) M1 (a3:label 4)"), 1);
  EXPECT_EQ(vm_.execStatement(), ScriptVM::kRunning);
  EXPECT_EQ(vm_.pc(), 2);
  EXPECT_EQ(vm_.execStatement(), ScriptVM::kRunning);
  EXPECT_EQ(vm_.execStatement(), ScriptVM::kFinished);
  EXPECT_EQ(vm_.acc(), 0);

  // A table entry naming a statement that is no label: reported, and that
  // statement runs next.
  auto unit = std::make_unique<CompiledUnit>();
  // The table's only entry, label 0, names statement 1, which is an SEval and not a label. After
  // the report, pc is 1 instead of one past it, so that eval runs next and yields 5.
  SGoto* go = unit->make<SGoto>();
  SEval* first = unit->make<SEval>();
  first->child = intNode(unit.get(), 5);
  SEval* second = unit->make<SEval>();
  second->child = intNode(unit.get(), 6);
  unit->statements = {go, first, second};
  unit->labels = {1};
  ASSERT_EQ(enterUnit(std::move(unit)), 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(vm_.execStatement(), ScriptVM::kRunning);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[デバッグメッセージ] jumpのとび先がlabelではない"), std::string::npos) << err;
  EXPECT_EQ(vm_.pc(), 1);
  EXPECT_EQ(vm_.execStatement(), ScriptVM::kRunning);
  EXPECT_EQ(show(vm_.result()), "5");
  EXPECT_EQ(vm_.execStatement(), ScriptVM::kRunning);
  EXPECT_EQ(show(vm_.result()), "6");
  EXPECT_EQ(vm_.execStatement(), ScriptVM::kFinished);
}

TEST_F(ScriptVMTest, JumpSetsTheNextScenarioAndUnknownOperationCodesAreLogged) {
  // jump only records the next scenario and does not stop the set: M1 still runs, so acc is 1.
  EXPECT_EQ(run(u"(a3:jump 42) M1"), ScriptVM::kFinished);
  EXPECT_EQ(vm_.nextScenario(), 42);
  EXPECT_EQ(vm_.acc(), 1);
  EXPECT_EQ(run(u"(a3:jump \"s\")"), ScriptVM::kFinished);
  // A non-integer target is recorded as -1.
  EXPECT_EQ(vm_.nextScenario(), -1);

  // An integer node sits where a statement should be, and a statement node where an expression
  // should be. Each is logged at ERROR with its operation code. The run still finishes, and the
  // bad expression yields #f.
  auto unit = std::make_unique<CompiledUnit>();
  SEval* eval = unit->make<SEval>();
  eval->child = unit->make<SReturn>();  // a statement node used as an expression
  unit->statements = {intNode(unit.get(), 1), eval};
  ASSERT_EQ(enterUnit(std::move(unit)), 1);
  vm_.run();
  EXPECT_EQ(vm_.state(), ScriptVM::kFinished);
  EXPECT_EQ(show(vm_.result()), "#f");
  EXPECT_TRUE(logged(log_, "[ERROR]", "execStatement:不正なオペコード(2)")) << log_.all();
  EXPECT_TRUE(logged(log_, "[ERROR]", "evalExpression:不正なオペコード(10)")) << log_.all();
}

// --- Variables and frames ---

TEST_F(ScriptVMTest, RegistersIncrementWrapAndTheSceneNumberReads) {
  // TRACE is enabled so that the "reflag = 7" line is captured.
  SetLogLevelMask(LOG_TRACE | LOG_WARN);
  // acc persists between these evals, so each line builds on the one before: incrementing
  // 2147483647 wraps to -2147483648, and decrementing wraps back. Assigning a string stores 0.
  EXPECT_EQ(eval(u"(a3:assign-acc 2147483647)"), "2147483647");
  EXPECT_EQ(eval(u"(a3:pre-incr-acc)"), "-2147483648");
  EXPECT_EQ(eval(u"(a3:pre-decr-acc)"), "2147483647");
  EXPECT_EQ(eval(u"(a3:idref-acc)"), "2147483647");
  EXPECT_EQ(eval(u"(a3:assign-acc \"x\")"), "0");
  EXPECT_EQ(eval(u"(a3:assign-reflag 7)"), "7");
  EXPECT_TRUE(logged(log_, "[TRACE]", "reflag = 7")) << log_.all();
  EXPECT_EQ(eval(u"(a3:pre-incr-reflag)"), "8");
  EXPECT_EQ(eval(u"(a3:pre-decr-reflag)"), "7");
  EXPECT_EQ(eval(u"(a3:idref-reflag)"), "7");
  EXPECT_EQ(vm_.reflag(), 7);
  // The scene number is 3 because enterUnit caches every unit under scenario 3.
  EXPECT_EQ(eval(u"(a3:idref-sce)"), "3");
}

// A write grows an array to index + 1: bit 1000 gives 1001 bits, the pre-decr of flag 4 gives 5
// flags, and word 3 gives 4 words. Reads past the end give 0 without growing the array (word 5). A
// negative index gives 0 and changes nothing. Bits hold whole integers, so decrementing bit 0
// gives -1.
TEST_F(ScriptVMTest, GlobalArraysGrowOnDemandUpToTheCap) {
  SetLogLevelMask(LOG_DEBUG | LOG_WARN);
  const std::pair<const char16_t*, const char*> cases[] = {
      {u"(a3:assign-bit 1000 1)", "1"}, {u"(a3:assign-flag 2 -9)", "-9"}, {u"(a3:assign-word 0 \"x\")", "0"},
      {u"(a3:idref-bit 1000)", "1"}, {u"(a3:idref-bit 1001)", "0"},  {u"(a3:idref-flag 2)", "-9"},
      {u"(a3:idref-flag -1)", "0"},  {u"(a3:idref-word 5)", "0"},    {u"(a3:pre-incr-word 3)", "1"},
      {u"(a3:pre-incr-word 3)", "2"}, {u"(a3:pre-decr-flag 4)", "-1"}, {u"(a3:pre-decr-bit 0)", "-1"},
      {u"(a3:pre-incr-bit 0)", "0"},  {u"(a3:assign-bit -1 5)", "0"}, {u"(a3:pre-incr-flag -1)", "0"},
      {u"(a3:pre-decr-word -2)", "0"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(eval(text), expected) << platform::ToUtf8(text);
  EXPECT_TRUE(logged(log_, "[DEBUG]", "bit(1000) = 1")) << log_.all();
  EXPECT_TRUE(logged(log_, "[DEBUG]", "flag(2) = -9")) << log_.all();
  EXPECT_TRUE(logged(log_, "[DEBUG]", "word(3) = 2")) << log_.all();
  EXPECT_EQ(vm_.flags(), (std::vector<int32_t>{0, 0, -9, 0, -1}));
  EXPECT_EQ(vm_.words(), (std::vector<int32_t>{0, 0, 0, 2}));
  EXPECT_EQ(vm_.bits().size(), 1001u);

  // Up to 65536 entries; a larger index is logged and ignored.
  EXPECT_EQ(eval(u"(a3:assign-word 65535 4)"), "4");
  EXPECT_EQ(vm_.words().size(), 65536u);
  // Index 65535 grew words to 65536 entries. The three writes that follow are past that cap: each
  // yields 0 and grows nothing, and after clear() exactly three lines are logged, at least one of
  // them at WARN.
  log_.clear();
  for (const char16_t* text : {u"(a3:assign-word 65536 4)", u"(a3:pre-incr-bit 70000)", u"(a3:pre-decr-flag 65536)"}) {
    EXPECT_EQ(eval(text), "0") << platform::ToUtf8(text);
  }
  vm_.setWord(-1, 5);
  EXPECT_EQ(vm_.words().size(), 65536u);
  EXPECT_EQ(vm_.bits().size(), 1001u);
  EXPECT_EQ(vm_.flags().size(), 5u);
  EXPECT_EQ(log_.lines().size(), 3u) << log_.all();
  EXPECT_TRUE(logged(log_, "[WARN ]", "")) << log_.all();
}

TEST_F(ScriptVMTest, LocalsAndArgumentsReportBadIndexes) {
  // The define-set count sizes locals at 2, so index 1 is in range. A clean run logs nothing.
  ASSERT_EQ(run(u"(a3:eval-noeffect (a3:assign-local 1 7)) (a3:eval (a3:pre-incr-local 1))", 2), ScriptVM::kFinished);
  EXPECT_EQ(vm_.locals(), (std::vector<int32_t>{0, 8}));
  EXPECT_TRUE(log_.lines().empty()) << log_.all();

  struct Case {
    const char16_t* text;
    const char* value;
    const char* message;  // logged at ERROR
    std::vector<int32_t> locals;
    std::vector<int32_t> args;
  };
  // Reads, increments and decrements outside the range yield 0 and change nothing. A positive
  // assign past the end grows the array: local 3 gives {0,0,0,9}, and argument 1 gives {0,4}.
  // Negative indexes and 65536 are refused. The message text differs by operation, and each case
  // matches it exactly.
  const Case cases[] = {
      {u"(a3:idref-local 2)", "0", "idref:不正なローカル変数インデックス(2)", {0, 0}, {}},
      {u"(a3:idref-argument 0)", "0", "idref:不正な引数インデックス(0)", {0, 0}, {}},
      {u"(a3:assign-local 3 9)", "9", "assign:不正なローカル変数インデックス(3)", {0, 0, 0, 9}, {}},
      {u"(a3:assign-local -1 9)", "0", "assign:不正なローカル変数インデックス(-1)", {0, 0}, {}},
      {u"(a3:assign-argument 1 4)", "4", "assign:不正な引数インデックス(1)", {0, 0}, {0, 4}},
      {u"(a3:assign-argument -3 4)", "0", "assign:不正な引数インデックス(-3)", {0, 0}, {}},
      {u"(a3:pre-incr-local 2)", "0", "incr:不正なローカル変数インデックス(2)", {0, 0}, {}},
      {u"(a3:pre-incr-argument 0)", "0", "incr:不正な引数インデックスです(0)", {0, 0}, {}},
      {u"(a3:pre-decr-local -1)", "0", "decr:不正なローカル変数インデックスです(-1)", {0, 0}, {}},
      {u"(a3:pre-decr-argument 0)", "0", "decr:不正な引数インデックスです(0)", {0, 0}, {}},
      {u"(a3:assign-local 65536 1)", "0", "assign:不正なローカル変数インデックス(65536)", {0, 0}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::ToUtf8(c.text));
    log_.clear();
    ASSERT_EQ(run(u"(a3:eval " + std::u16string(c.text) + u")", 2), ScriptVM::kFinished);
    EXPECT_EQ(show(vm_.result()), c.value);
    EXPECT_TRUE(logged(log_, "[ERROR]", c.message)) << log_.all();
    EXPECT_EQ(vm_.locals(), c.locals);
    EXPECT_EQ(vm_.args(), c.args);
  }
  EXPECT_TRUE(logged(log_, "[WARN ]", "")) << log_.all();  // the 65536 one

  // A new frame starts with no arguments, so assign-argument 0 creates one, and decrementing it
  // gives 4.
  ASSERT_EQ(run(u"(a3:eval-noeffect (a3:assign-argument 0 5)) (a3:eval (a3:pre-decr-argument 0))"),
            ScriptVM::kFinished);
  EXPECT_EQ(show(vm_.result()), "4");
}

TEST_F(ScriptVMTest, EnteringAFrameChecksTheStartAndResetsVariables) {
  // The argument and local 4 grow the frame beyond what set declared.
  ASSERT_EQ(run(u"(a3:eval-noeffect (a3:assign-argument 0 1)) (a3:eval-noeffect (a3:assign-local 4 1))", 1),
            ScriptVM::kFinished);
  const int32_t set = nextSet_ - 1;
  // Entering the same set again brings locals back to the declared count {0} and clears the
  // arguments.
  ASSERT_EQ(vm_.exec_set(3, set, 0), 1);
  EXPECT_EQ(vm_.locals(), (std::vector<int32_t>{0}));
  EXPECT_TRUE(vm_.args().empty());

  // A start past the end or before the start, an unknown set or sub: nothing changes.
  vm_.execStatement();
  // Two statements make 0 to 2 the valid starts, so 3 and -1 are refused, as is the unknown set
  // 99. pc stays at 1 and the one argument set by the step above survives.
  for (const auto& [number, pc] : {std::pair{set, 3}, std::pair{set, -1}, std::pair{99, 0}}) {
    EXPECT_EQ(vm_.exec_set(3, number, pc), 0);
  }
  EXPECT_EQ(vm_.exec_sub(3, set, 0), 0);
  EXPECT_EQ(vm_.exec_scriptfunc(3, 1, 0, {}), 0);
  EXPECT_EQ(std::make_pair(vm_.pc(), vm_.args().size()), std::make_pair(1, size_t{1}));

  // At the end: 2, the state as it was.
  vm_.setState(ScriptVM::kPendingCall);
  // A start equal to the statement count returns 2 and leaves the state alone. The next step then
  // finishes.
  EXPECT_EQ(vm_.exec_set(3, set, 2), 2);
  EXPECT_EQ(vm_.state(), ScriptVM::kPendingCall);
  EXPECT_EQ(vm_.execStatement(), ScriptVM::kFinished);
}

TEST_F(ScriptVMTest, SavedFramesComeBackWithLocalsAndArguments) {
  // The run stops at the call, statement 2, with locals {0,7} and arguments {4}.
  ASSERT_EQ(run(u"(a3:eval-noeffect (a3:assign-local 1 7)) (a3:eval-noeffect (a3:assign-argument 0 4)) "
                u"(a3:call-user-func 1) M5",
                2),
            ScriptVM::kPendingCall);
  SavedFrame frame, rewound;
  // A plain save records pc 3, after the call. A rewound save records 2, so restoring it performs
  // the call again.
  vm_.saveFrame(&frame, false);
  vm_.saveFrame(&rewound, true);
  EXPECT_EQ(std::tie(frame.scenario, frame.set, frame.sub, frame.scriptfunc, frame.pc, rewound.pc),
            std::make_tuple(3, nextSet_ - 1, -1, -1, 3, 2));
  EXPECT_EQ(frame.locals, (std::vector<int32_t>{0, 7}));
  EXPECT_EQ(frame.args, (std::vector<int32_t>{4}));

  // Running another set replaces the current frame. Restoring puts back pc, locals and arguments,
  // and the run then continues with M5, leaving acc at 5.
  ASSERT_EQ(run(u"(a3:eval 1)"), ScriptVM::kFinished);  // another frame
  EXPECT_EQ(vm_.restore_frame(frame), 1);
  EXPECT_EQ(std::make_tuple(vm_.scenario(), vm_.set(), vm_.pc()), std::make_tuple(3, frame.set, 3));
  EXPECT_EQ(vm_.locals(), frame.locals);
  EXPECT_EQ(vm_.args(), frame.args);
  vm_.run();
  EXPECT_EQ(vm_.state(), ScriptVM::kFinished);
  EXPECT_EQ(vm_.acc(), 5);

  EXPECT_EQ(vm_.restore_frame(rewound), 1);
  vm_.run();
  EXPECT_EQ(vm_.state(), ScriptVM::kPendingCall);  // the call again

  // Four statements, so pc 4 is the end. restore_frame returns 2 and still restores the arguments.
  frame.pc = 4;  // at the end
  EXPECT_EQ(vm_.restore_frame(frame), 2);
  EXPECT_EQ(vm_.args(), frame.args);

  // A sub frame.
  auto sub = CompileScenarioText(u"(a3:define-sub (6 1) (a3:eval 1))", -1, 6, u"test");
  // A sub frame is resolved through the sub cache under scenario 3. Its restored locals and
  // arguments come from the frame, not from the sub's declared count.
  ASSERT_NE(sub, nullptr);
  vm_.cache().insert(CompiledUnitCache::kSub, 3, 6, std::move(sub));
  const SavedFrame subFrame{3, -1, 6, -1, 0, {9}, {8}};
  EXPECT_EQ(vm_.restore_frame(subFrame), 1);
  EXPECT_EQ(std::make_pair(vm_.set(), vm_.sub()), std::make_pair(-1, 6));
  EXPECT_EQ(vm_.locals(), (std::vector<int32_t>{9}));
  EXPECT_EQ(vm_.args(), (std::vector<int32_t>{8}));

  // No frame kind, or a script function (which does not exist): nothing changes.
  for (const SavedFrame& bad : {SavedFrame{3, -1, -1, -1, 0, {}, {}}, SavedFrame{3, -1, -1, 2, 0, {}, {}},
                                SavedFrame{3, frame.set, -1, -1, 9, {}, {}}}) {
    // A frame naming neither a set nor a sub, a script-function frame, and a set frame with pc 9
    // past the end are all refused. The sub 6 frame restored above stays in place.
    EXPECT_EQ(vm_.restore_frame(bad), 0);
    EXPECT_EQ(vm_.sub(), 6);
    EXPECT_EQ(vm_.args(), (std::vector<int32_t>{8}));
  }
}

// --- Calls ---

TEST_F(ScriptVMTest, CallsStopTheMachineWithAPendingCall) {
  ASSERT_EQ(enter(u"(a3:call-user-func 5 1 \"a\" #t) (a3:call-user-func) (a3:call-user-func \"x\" 2) "
                  u"(a3:send-string wait-w 3) (a3:call-far 4 (a3:bop-add 1 1)) (a3:call-sub 7)"),
            1);
  // Built-in calls: the number (-2 when missing or not an integer) and the arguments.
  const std::pair<int32_t, std::vector<std::string>> calls[] = {
      {5, {"1", "\"a\"", "#t"}}, {-2, {}}, {-2, {"2"}}, {-1, {"-3", "3"}}};
  // Each run() stops at the next call and resumes after it. The builtin number is the first
  // expression, or -2 when it is missing or not an integer. send-string calls number -1 with the
  // word code first.
  for (const auto& [number, args] : calls) {
    vm_.run();
    ASSERT_EQ(vm_.state(), ScriptVM::kPendingCall);
    EXPECT_EQ(vm_.pendingKind(), ScriptVM::kBuiltin);
    EXPECT_EQ(vm_.pendingNumber(), number);
    EXPECT_EQ(pendingArgs(), args);
  }
  vm_.run();
  // The far call records scenario 4 and the sub number 2, evaluated from (a3:bop-add 1 1).
  EXPECT_EQ(std::make_tuple(vm_.state(), vm_.pendingKind(), vm_.farScenario(), vm_.callSub()),
            std::make_tuple(3, 2, 4, 2));
  vm_.run();
  EXPECT_EQ(std::make_tuple(vm_.state(), vm_.pendingKind(), vm_.callSub()), std::make_tuple(3, 3, 7));
  vm_.run();
  EXPECT_EQ(vm_.state(), ScriptVM::kFinished);
}

// The scheduler enters the target of a far or sub call through the machine:
// a sub that cannot run never leaves the call pending.
TEST_F(ScriptVMTest, PendingCallsEnterTheirTargetOrStopCleanly) {
  // Sub 6 has one statement and sub 7 has none. Sub 8 is left out of the cache and cannot be
  // loaded, since the machine has no environment.
  vm_.cache().insert(CompiledUnitCache::kSub, 3, 6, CompileScenarioText(u"(a3:define-sub (6 1) (a3:eval 9))", -1, 6, u"t"));
  vm_.cache().insert(CompiledUnitCache::kSub, 3, 7, CompileScenarioText(u"(a3:define-sub (7 0))", -1, 7, u"t"));
  ASSERT_EQ(enter(u"(a3:call-sub 6) (a3:call-sub 7) (a3:call-sub 8)"), 1);
  vm_.run();
  ASSERT_EQ(vm_.state(), ScriptVM::kPendingCall);
  // Only the first call has run. Entering it switches the frame to sub 6 with its single local.
  EXPECT_EQ(vm_.enterPendingCall(), 1);  // a sub with statements runs
  EXPECT_EQ(std::make_tuple(vm_.sub(), vm_.set(), vm_.state()), std::make_tuple(6, -1, 1));
  EXPECT_EQ(vm_.locals().size(), 1u);

  ASSERT_EQ(enter(u"(a3:call-sub 7)"), 1);
  vm_.run();
  EXPECT_EQ(vm_.enterPendingCall(), 2);  // an empty sub returns at once
  EXPECT_EQ(vm_.state(), ScriptVM::kFinished);

  // No environment: scenario 3's sub 8 cannot be loaded.
  ASSERT_EQ(enter(u"(a3:call-sub 8)"), 1);
  // A sub that cannot be loaded returns 0 and leaves the machine in kError, with no call pending.
  vm_.run();
  EXPECT_EQ(vm_.enterPendingCall(), 0);
  EXPECT_EQ(vm_.state(), ScriptVM::kError);

  // call-far to the scenario the machine is in finds sub 6 in the cache under scenario 3.
  ASSERT_EQ(enter(u"(a3:call-far 3 6)"), 1);
  vm_.run();
  EXPECT_EQ(vm_.enterPendingCall(), 1);
  EXPECT_EQ(std::make_tuple(vm_.scenario(), vm_.sub()), std::make_tuple(3, 6));
}

TEST_F(ScriptVMTest, BadCallTargetsStopWithAnError) {
  const std::pair<const char16_t*, const char*> cases[] = {
      {u"(a3:call-far -1 2)", "call_far:不正なPRG番号/SUB番号(prgno=-1, subno=2)"},
      {u"(a3:call-far 1 \"s\")", "call_far:不正なPRG番号/SUB番号(prgno=1, subno=-1)"},
      {u"(a3:call-sub -3)", "call:不正なSUB番号(subno=-3)"},
      {u"(a3:call-sub #t)", "call:不正なSUB番号(subno=-1)"},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(platform::ToUtf8(text));
    // A bad target stops the run with kError before M1, so acc stays 0. A non-integer argument is
    // reported as -1.
    EXPECT_EQ(run(std::u16string(text) + u" M1"), ScriptVM::kError);
    EXPECT_TRUE(logged(log_, "[WARN ]", message)) << log_.all();
    EXPECT_EQ(vm_.pendingKind(), ScriptVM::kNone);
  }
  EXPECT_EQ(vm_.acc(), 0);
}

TEST_F(ScriptVMTest, ScriptFunctionCallFromAHandBuiltUnit) {
  auto unit = std::make_unique<CompiledUnit>();
  SCallScriptFunc* call = unit->make<SCallScriptFunc>();
  ConstString* text = unit->make<ConstString>();
  text->value = u"引数";
  // The function number comes from the first expression and is not among the pending arguments,
  // which keep their kinds.
  call->exprs = {intNode(unit.get(), 9), text, intNode(unit.get(), -4)};
  unit->statements = {call};
  ASSERT_EQ(enterUnit(std::move(unit)), 1);
  vm_.run();
  EXPECT_EQ(vm_.state(), ScriptVM::kPendingCall);
  EXPECT_EQ(vm_.pendingKind(), ScriptVM::kScriptFunc);
  EXPECT_EQ(vm_.pendingNumber(), 9);
  EXPECT_EQ(pendingArgs(), (std::vector<std::string>{"\"引数\"", "-4"}));
  // The call is the only statement, so the next step after it finishes the set.
  EXPECT_EQ(vm_.execStatement(), ScriptVM::kFinished);
}

// --- The unit cache ---

// Scenario 1 holds sets 1..12 (set n has n locals and evaluates n) and sub 1.
class UnitCacheTest : public testing::Test {
 protected:
  UnitCacheTest() {
    // The naming rule puts scenario 1 in scene/s0001.scm, relative to the current directory that
    // the fixture's cwd_ sets.
    env_.resource().script = {u"scene", u"s", 4, u"scm"};
    std::string text = "(a3:define-sub (1 0) (a3:eval 100))\n";
    for (int n = 1; n <= 12; ++n) {
      text += "(a3:define-set (" + std::to_string(n) + " " + std::to_string(n) + ") (a3:eval " +
              std::to_string(n) + "))\n";
    }
    file_ = dir_.write("scene/s0001.scm", text);
  }
  ~UnitCacheTest() override { SetLogLevelMask(oldMask_); }

  // Asks about set `set` of scenario 1 through contains(), which the tests use to look at the
  // cache without loading anything.
  bool cached(int32_t set) { return vm_.cache().contains(CompiledUnitCache::kSet, 1, set); }

  uint32_t oldMask_ = GetLogLevelMask();
  TempDir dir_;
  ScopedCurrentDir cwd_{dir_.path()};
  GameEnvironment env_{platform::FromUtf8(dir_.path().string()), {}, {}};
  std::filesystem::path file_;
  // Members are built in declaration order, so the directory, the current-directory change and the
  // environment all exist before the machine takes &env_. Cache misses load from the file.
  ScriptVM vm_{&env_};
  LogCapture log_;
};

TEST_F(UnitCacheTest, MissesAddAndHitsEvictTheOldestDownToTen) {
  SetLogLevelMask(LOG_TRACE | LOG_WARN);
  // Eleven misses add eleven sets and evict nothing. The running set 11 has 11 locals.
  for (int32_t n = 1; n <= 11; ++n) ASSERT_EQ(vm_.exec_set(1, n, 0), 1) << n;
  EXPECT_TRUE(logged(log_, "[TRACE]", "loadSet(1, 3) numLocals(3)")) << log_.all();
  EXPECT_EQ(vm_.locals().size(), 11u);
  EXPECT_EQ(vm_.cache().size(CompiledUnitCache::kSet), 11u);  // a miss does not evict

  // The hit moves set 1 to newest and then evicts the oldest until ten remain. Set 2 goes and set
  // 3 stays.
  ASSERT_EQ(vm_.exec_set(1, 1, 0), 1);  // a hit makes set 1 the newest
  EXPECT_EQ(vm_.cache().size(CompiledUnitCache::kSet), 10u);
  EXPECT_TRUE(cached(1));
  EXPECT_FALSE(cached(2));
  EXPECT_TRUE(cached(3));
  // The miss on set 12 grows the cache to 11. The hit that follows evicts set 3, the oldest,
  // bringing it back to 10.
  ASSERT_EQ(vm_.exec_set(1, 12, 0), 1);
  EXPECT_EQ(vm_.cache().size(CompiledUnitCache::kSet), 11u);
  ASSERT_EQ(vm_.exec_set(1, 12, 0), 1);
  EXPECT_EQ(vm_.cache().size(CompiledUnitCache::kSet), 10u);
  EXPECT_FALSE(cached(3));
  EXPECT_TRUE(cached(4));

  // Cached units need no file; the others do.
  std::filesystem::remove(file_);
  // With the file gone, cached set 4 still runs and yields 4. Evicted set 2 fails with
  // file-not-found, and set 4 stays current with the cache unchanged.
  log_.clear();
  ASSERT_EQ(vm_.exec_set(1, 4, 0), 1);
  vm_.run();
  EXPECT_EQ(show(vm_.result()), "4");
  EXPECT_EQ(vm_.exec_set(1, 2, 0), 0);
  EXPECT_TRUE(logged(log_, "[WARN ]", "シナリオファイルが見つからない(scene/s0001.scm)")) << log_.all();
  EXPECT_EQ(vm_.set(), 4);
  EXPECT_EQ(vm_.cache().size(CompiledUnitCache::kSet), 10u);
}

TEST_F(UnitCacheTest, SubsAreCachedApartAndFailedLoadsAddNothing) {
  // A sub goes in its own table. It sets set to -1 and yields 100 when run.
  ASSERT_EQ(vm_.exec_sub(1, 1, 0), 1);
  EXPECT_EQ(std::make_pair(vm_.set(), vm_.sub()), std::make_pair(-1, 1));
  vm_.run();
  EXPECT_EQ(show(vm_.result()), "100");
  // Neither set 99 nor sub 2 is defined in the file, so each load fails with a parse message and
  // nothing is added to either table.
  EXPECT_EQ(vm_.exec_set(1, 99, 0), 0);
  EXPECT_EQ(vm_.exec_sub(1, 2, 0), 0);
  EXPECT_TRUE(logged(log_, "[WARN ]", "シナリオファイルの解析に失敗(scene/s0001.scm)")) << log_.all();
  EXPECT_EQ(vm_.cache().size(CompiledUnitCache::kSub), 1u);
  EXPECT_EQ(vm_.cache().size(CompiledUnitCache::kSet), 0u);
}

TEST_F(UnitCacheTest, TheRunningUnitIsNeverEvicted) {
  ASSERT_EQ(vm_.exec_set(1, 1, 0), 1);
  // Passing the running unit to get() protects it. Sets 2 to 11 are misses, which leaves 11
  // entries.
  for (int32_t n = 2; n <= 11; ++n) ASSERT_NE(vm_.cache().get(CompiledUnitCache::kSet, 1, n, vm_.unit()), nullptr);
  // The hit on set 5 evicts down to ten. Set 1 is the oldest but is running, so set 2 goes
  // instead, and set 1 still runs to yield 1.
  ASSERT_NE(vm_.cache().get(CompiledUnitCache::kSet, 1, 5, vm_.unit()), nullptr);  // a hit
  EXPECT_EQ(vm_.cache().size(CompiledUnitCache::kSet), 10u);
  EXPECT_TRUE(cached(1));  // the oldest, but running
  EXPECT_FALSE(cached(2));
  vm_.run();
  EXPECT_EQ(show(vm_.result()), "1");

  // Once another unit runs, set 1 is just the oldest.
  ASSERT_EQ(vm_.exec_set(1, 6, 0), 1);
  // Set 6 is now running, so this miss on set 12 gives 11 entries. The hit when set 12 is entered
  // then evicts the oldest, which is set 1.
  ASSERT_NE(vm_.cache().get(CompiledUnitCache::kSet, 1, 12, vm_.unit()), nullptr);
  ASSERT_EQ(vm_.exec_set(1, 12, 0), 1);
  EXPECT_FALSE(cached(1));
  EXPECT_EQ(vm_.cache().size(CompiledUnitCache::kSet), 10u);
}

}  // namespace
