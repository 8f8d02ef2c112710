/*
 * Runs compiled units statement by statement. enter fetches a unit from the cache and resets the
 * frame. execStatement advances pc_ and runs one statement, and run repeats it in slices, leaving
 * the outcome in state_. Call statements never call anything themselves: they record a pending
 * call (a function number with evaluated arguments, or a far scenario and sub) and return state 3,
 * and the scheduler carries the call out, using enterPendingCall for far and sub calls. saveFrame
 * and restore_frame move the frame, locals and arguments out and back in. Expressions use 32-bit
 * wrapping arithmetic, and a non-integer counts as 0 wherever an integer is needed.
 */
#include "script/script_vm.h"

#include "app/game_environment.h"
#include "core/log.h"
#include "core/tokenizer.h"
#include "script/scenario_compiler.h"

namespace {

// 32-bit two's-complement arithmetic without signed overflow.
int32_t wrap(uint32_t v) { return static_cast<int32_t>(v); }
// Example: wrap(u(INT_MAX) + 1u) gives INT_MIN.
uint32_t u(int32_t v) { return static_cast<uint32_t>(v); }

void logFrameEntry(const char16_t* format, int32_t scenario, int32_t number, int32_t pc) {
  // Returning early skips all three writes when trace logging is off.
  if (!IsLogLevelEnabled(LOG_TRACE)) return;
  LogWrite(LOG_TRACE, u"----------------------------------\n");
  LogWrite(LOG_TRACE, format, scenario, number, pc);
  LogWrite(LOG_TRACE, u"----------------------------------\n");
}

}  // namespace

ScriptVM::ScriptVM(const GameEnvironment* environment) : cache_(environment, 10) {}

// Shared entry for sets and subs. If the cache gives no unit, or pc is negative or past the
// statement count, it returns 0 before any frame field changes. A pc equal to the count enters the
// frame but returns 2 without touching state_. On success locals_ is refilled with numLocals zeros
// and args_ is emptied, so a caller that needs saved values must copy them back afterwards, as
// restore_frame does.
int32_t ScriptVM::enter(CompiledUnitCache::Kind kind, int32_t scenario, int32_t number, int32_t pc,
                        std::u16string_view caller) {
  CompiledUnit* unit = cache_.get(kind, scenario, number, unit_, caller);
  if (!unit || pc < 0 || static_cast<size_t>(pc) > unit->statements.size()) return 0;
  scenario_ = scenario;
  unit_ = unit;
  set_ = kind == CompiledUnitCache::kSet ? number : -1;
  sub_ = kind == CompiledUnitCache::kSub ? number : -1;
  scriptfunc_ = -1;
  pc_ = pc;
  locals_.assign(static_cast<size_t>(unit->numLocals), 0);
  args_.clear();
  if (static_cast<size_t>(pc) == unit->statements.size()) return 2;
  state_ = kRunning;
  return 1;
}

int32_t ScriptVM::exec_set(int32_t scenario, int32_t set, int32_t pc) {
  logFrameEntry(u"exec_set(%d, %d, %d)\n", scenario, set, pc);
  return enter(CompiledUnitCache::kSet, scenario, set, pc);
}

int32_t ScriptVM::exec_sub(int32_t scenario, int32_t sub, int32_t pc) {
  logFrameEntry(u"exec_sub(%d, %d, %d)\n", scenario, sub, pc);
  return enter(CompiledUnitCache::kSub, scenario, sub, pc);
}

// The arguments are ignored and no unit is entered. Because it always returns 0, restore_frame
// fails for a frame whose only non-negative number is scriptfunc.
int32_t ScriptVM::exec_scriptfunc(int32_t scenario, int32_t number, int32_t pc, const std::vector<int32_t>&) {
  logFrameEntry(u"exec_scriptfunc(%d, %d, %d)\n", scenario, number, pc);
  LogWrite(LOG_TRACE, u"loadScriptFunc(%d, %d)\n", scenario, number);
  return 0;
}

// Uses pc_ - 1 because execStatement advances pc_ before running a statement: while statement 4
// runs, pc_ is 5 and the place is the line of statement 4.
std::u16string ScriptVM::statementPlace() const {
  if (!unit_ || pc_ < 1 || unit_->path.empty()) return std::u16string();
  return tokenizer::PlaceText(unit_->path, {unit_->lineOf(static_cast<size_t>(pc_) - 1), 0});
}

// A far call uses farScenario_, and a sub call stays in the current scenario. Any other pending
// kind leaves result 0 and the state error. statementPlace() is evaluated as an argument before
// enter replaces unit_ and pc_, so the loader's messages name the calling statement.
int32_t ScriptVM::enterPendingCall() {
  int32_t result = 0;
  if (pendingKind_ == kFar || pendingKind_ == kSub) {
    const int32_t scenario = pendingKind_ == kFar ? farScenario_ : scenario_;
    logFrameEntry(u"exec_sub(%d, %d, %d)\n", scenario, callSub_, 0);
    result = enter(CompiledUnitCache::kSub, scenario, callSub_, 0, statementPlace());
  }
  if (result == 0) {
    state_ = kError;
  } else if (result == 2) {
    state_ = kFinished;
  }
  return result;
}

// The kind is chosen by the first non-negative number among set, sub and scriptfunc, in that
// order. Entering resets locals and arguments, so on 1 or 2 the saved numbers, pc, locals and
// arguments are copied back over them. On 0 the machine keeps its previous frame.
int32_t ScriptVM::restore_frame(const SavedFrame& f) {
  LogWrite(LOG_TRACE, u"restore_frame\n");
  int32_t result;
  if (f.set >= 0) {
    result = exec_set(f.scenario, f.set, f.pc);
  } else if (f.sub >= 0) {
    result = exec_sub(f.scenario, f.sub, f.pc);
  } else if (f.scriptfunc >= 0) {
    result = exec_scriptfunc(f.scenario, f.scriptfunc, f.pc, f.args);
  } else {
    return 0;
  }
  if (result == 1 || result == 2) {
    scenario_ = f.scenario;
    set_ = f.set;
    sub_ = f.sub;
    scriptfunc_ = f.scriptfunc;
    pc_ = f.pc;
    locals_ = f.locals;
    args_ = f.args;
  }
  return result;
}

// With rewind, pc is stored one back, so restoring runs again the statement that was running, such
// as a call or a waiting built-in. After statement 7 has run, pc_ is 8 and 7 is saved.
void ScriptVM::saveFrame(SavedFrame* out, bool rewind) const {
  out->scenario = scenario_;
  out->set = set_;
  out->sub = sub_;
  out->scriptfunc = scriptfunc_;
  out->pc = rewind ? pc_ - 1 : pc_;
  out->locals = locals_;
  out->args = args_;
}

void ScriptVM::setReflag(int32_t value) {
  reflag_ = value;
  LogWrite(LOG_TRACE, u"reflag = %d\n", value);
}

void ScriptVM::setWord(int32_t index, int32_t value) {
  if (int32_t* slot = globalSlot(word_, index)) {
    LogWrite(LOG_DEBUG, u"word(%d) = %d\n", index, value);
    *slot = value;
  }
}

// A negative index is dropped without a message. A valid index past the end grows the array with
// zeros to exactly index + 1 entries: index 10 in a 3-entry array leaves 11 entries, with 3 to 10
// set to zero. The returned pointer is valid only until the array is resized again.
int32_t* ScriptVM::globalSlot(std::vector<int32_t>& array, int32_t index) {
  if (index < 0) return nullptr;
  if (index >= kMaxScriptIndex) {
    LogWriteAt(LOG_WARN, statementPlace(), u"変数の番号が大きすぎます(%d)\n", index);
    return nullptr;
  }
  if (static_cast<size_t>(index) >= array.size()) array.resize(static_cast<size_t>(index) + 1, 0);
  return &array[static_cast<size_t>(index)];
}

// The opcode's distance from IDRefBit, taken modulo 7, picks the array: 0 is bit, 1 is flag and
// any other remainder is word. Reads, assignments, increments and decrements of all three come
// through here, so each of those opcode families must keep bit, flag and word at these remainders.
std::vector<int32_t>& ScriptVM::globalArray(int32_t opcode) {
  switch ((opcode - IDRefBit::kOpcode) % 7) {
    case 0: return bit_;
    case 1: return flag_;
    default: return word_;
  }
}

const char16_t* ScriptVM::globalName(int32_t opcode) const {
  switch ((opcode - IDRefBit::kOpcode) % 7) {
    case 0: return u"bit(%d) = %d\n";
    case 1: return u"flag(%d) = %d\n";
    default: return u"word(%d) = %d\n";
  }
}

// The first expression gives the function number, and a non-integer also becomes -2. The other
// expressions are evaluated now, left to right, so their side effects happen at the call
// statement, before the scheduler sees the call.
void ScriptVM::takeCall(const CallCode* call, int32_t kind) {
  pendingArgs_.clear();
  if (call->exprs.empty()) {
    pendingNumber_ = -2;  // a number no built-in has: the call fails as unknown
  } else {
    const APValue number = evalExpression(call->exprs[0]);
    pendingNumber_ = number.isInt() ? number.ivalue : -2;
    for (size_t i = 1; i < call->exprs.size(); ++i) pendingArgs_.push_back(evalExpression(call->exprs[i]));
  }
  pendingKind_ = kind;
}

// A negative table entry, or a label number outside the table, counts as undefined. pc_ already
// points past the jump statement, so returning early continues with the next statement.
void ScriptVM::jumpTo(int32_t label) {
  const std::vector<int32_t>& labels = unit_->labels;
  const int32_t target = (label >= 0 && static_cast<size_t>(label) < labels.size()) ? labels[static_cast<size_t>(label)] : -1;
  if (target < 0) {
    // Not a label of this unit: report it and go on with the next statement.
    ShowDebugMessageBox(u"jumpのとび先がlabelではない");
    LogWriteAt(LOG_ERROR, statementPlace(), u"jump:未定義のラベルです(%d)\n", label);
    return;
  }
  const size_t count = unit_->statements.size();
  // A target at or past the last statement is used as it is: the last statement runs next, or
  // execStatement finishes.
  if (static_cast<size_t>(target) + 1 >= count) {
    pc_ = target;
  } else if (unit_->statements[static_cast<size_t>(target)]->opcode == SLabel::kOpcode) {
    pc_ = target + 1;
  } else {
    // The target is kept even when it is not a label; the box reports it, and that statement runs
    // next.
    ShowDebugMessageBox(u"jumpのとび先がlabelではない");
    pc_ = target;
  }
}

// Returns one of the State codes. pc_ is advanced before the statement runs, so a jump overwrites
// it, statementPlace names this statement and a rewound saved frame points back at it. A missing
// unit, a pc outside the statements or a null statement counts as finished.
int32_t ScriptVM::execStatement() {
  if (!unit_ || pc_ < 0 || static_cast<size_t>(pc_) >= unit_->statements.size()) return kFinished;
  const Code* statement = unit_->statements[static_cast<size_t>(pc_)];
  if (!statement) return kFinished;
  ++pc_;
  switch (statement->opcode) {
    case SEval::kOpcode:
      // SIf, SIfNot and SSwitch test the kept result. SEvalNE discards its value and leaves
      // result_ as it was.
      result_ = evalExpression(static_cast<const OneChildCode*>(statement)->child);
      return kRunning;
    case SEvalNE::kOpcode:
      evalExpression(static_cast<const OneChildCode*>(statement)->child);
      return kRunning;
    case SCallUserfunc::kOpcode:
      takeCall(static_cast<const CallCode*>(statement), kBuiltin);
      return kPendingCall;
    case SCallFar::kOpcode: {
      const auto* call = static_cast<const TwoChildCode*>(statement);
      const APValue s = evalExpression(call->left);
      const APValue n = evalExpression(call->right);
      // Non-integers become -1, so they lead to the error below, and no pending call is recorded.
      const int32_t scenario = s.isInt() ? s.ivalue : -1;
      const int32_t sub = n.isInt() ? n.ivalue : -1;
      if (scenario < 0 || sub < 0) {
        LogWriteAt(LOG_WARN, statementPlace(), u"call_far:不正なPRG番号/SUB番号(prgno=%d, subno=%d)\n", scenario,
                   sub);
        return kError;
      }
      farScenario_ = scenario;
      callSub_ = sub;
      pendingKind_ = kFar;
      return kPendingCall;
    }
    case SCallSub::kOpcode: {
      const APValue n = evalExpression(static_cast<const OneChildCode*>(statement)->child);
      const int32_t sub = n.isInt() ? n.ivalue : -1;
      if (sub < 0) {
        LogWriteAt(LOG_WARN, statementPlace(), u"call:不正なSUB番号(subno=%d)\n", sub);
        return kError;
      }
      callSub_ = sub;
      pendingKind_ = kSub;
      return kPendingCall;
    }
    case SJump::kOpcode: {
      const APValue v = evalExpression(static_cast<const OneChildCode*>(statement)->child);
      // Only records the next scenario (-1 for a non-integer) and keeps running; the jump does not
      // leave this frame.
      nextScenario_ = v.isInt() ? v.ivalue : -1;
      return kRunning;
    }
    case SReturn::kOpcode:
      return kFinished;
    case SGoto::kOpcode:
      jumpTo(static_cast<const LabelCode*>(statement)->label);
      return kRunning;
    case SIf::kOpcode:
      if (result_.isTrue()) jumpTo(static_cast<const LabelCode*>(statement)->label);
      return kRunning;
    case SIfNot::kOpcode:
      if (!result_.isTrue()) jumpTo(static_cast<const LabelCode*>(statement)->label);
      return kRunning;
    case SSwitch::kOpcode: {
      const auto* sw = static_cast<const SSwitch*>(statement);
      // The key is result_ as an integer, 0 when it is not one. A key with no case goes to
      // defaultLabel through the same jumpTo checks.
      const auto it = sw->cases.find(intOf(result_));
      jumpTo(it != sw->cases.end() ? it->second : sw->defaultLabel);
      return kRunning;
    }
    case SLabel::kOpcode:
      return kRunning;
    case SCallScriptFunc::kOpcode:
      takeCall(static_cast<const CallCode*>(statement), kScriptFunc);
      return kPendingCall;
    default:
      // An unknown opcode is logged and skipped rather than giving the error state.
      LogWriteAt(LOG_ERROR, statementPlace(), u"execStatement:不正なオペコード(%d)\n", statement->opcode);
      return kRunning;
  }
}

// Stops at the first result other than running, or after kSliceStatements statements.
// statementsRun_ also counts the statement that finished, failed or left a call pending.
void ScriptVM::run() {
  int32_t r = kRunning;
  for (int32_t n = 0; n < kSliceStatements && r == kRunning; ++n) {
    r = execStatement();
    ++statementsRun_;
  }
  state_ = r;
}

APValue ScriptVM::evalExpression(const Code* node) {
  if (!node) return APValue(false);
  const int32_t op = node->opcode;
  const auto one = [node] { return static_cast<const OneChildCode*>(node)->child; };
  const auto two = [node] { return static_cast<const TwoChildCode*>(node); };
  switch (op) {
    case ConstBool::kOpcode: return APValue(static_cast<const ConstBool*>(node)->value);
    case ConstInt::kOpcode: return APValue(static_cast<const ConstInt*>(node)->value);
    case ConstString::kOpcode: return APValue(static_cast<const ConstString*>(node)->value);
    // Negation wraps: -INT_MIN stays INT_MIN.
    case EUMinus::kOpcode: return APValue(wrap(0u - u(evalInt(one()))));
    case EUBitwiseNot::kOpcode: return APValue(~evalInt(one()));
    case EULogicalNot::kOpcode: return APValue(evalExpression(one()).isTrue() ? 0 : 1);
    case EBDiv::kOpcode:
    case EBMod::kOpcode: {
      // The divisor is evaluated first. When it is zero the dividend is never evaluated, so the
      // dividend's side effects are skipped and the result is 0.
      const int32_t b = evalInt(two()->right);
      if (b == 0) {
        if (IsLogLevelEnabled(LOG_DEBUG)) {
          LogWriteAt(LOG_DEBUG, statementPlace(), op == EBDiv::kOpcode ? u"ゼロ除算をしました\n" : u"ゼロ剰余算をしました\n");
        }
        return APValue(0);
      }
      const int32_t a = evalInt(two()->left);
      if (b == -1) return APValue(op == EBDiv::kOpcode ? wrap(0u - u(a)) : 0);  // INT_MIN / -1 wraps
      // Division truncates toward zero: -7 / 2 is -3 and -7 % 2 is -1.
      return APValue(op == EBDiv::kOpcode ? a / b : a % b);
    }
    case EBLogicalAnd::kOpcode:
      // Both operators short-circuit: the right side runs only when the left does not decide the
      // result, which is normalised to 1 or 0.
      if (!evalExpression(two()->left).isTrue()) return APValue(0);
      return APValue(evalExpression(two()->right).isTrue() ? 1 : 0);
    case EBLogicalOr::kOpcode:
      if (evalExpression(two()->left).isTrue()) return APValue(1);
      return APValue(evalExpression(two()->right).isTrue() ? 1 : 0);
    case EBEqual::kOpcode:
    case EBNotEqual::kOpcode:
    case EBLogicalXor::kOpcode: {
      // Both sides are always evaluated, left first. Equality uses APValue's own comparison rather
      // than integer conversion, and xor compares truthiness.
      const APValue a = evalExpression(two()->left);
      const APValue b = evalExpression(two()->right);
      if (op == EBLogicalXor::kOpcode) return APValue(a.isTrue() != b.isTrue() ? 1 : 0);
      return APValue((a == b) == (op == EBEqual::kOpcode) ? 1 : 0);
    }
    case EThreeOp::kOpcode: {
      const auto* t = static_cast<const ThreeChildCode*>(node);
      // Only the chosen branch is evaluated.
      return evalExpression(evalExpression(t->condition).isTrue() ? t->thenCode : t->elseCode);
    }
    case IDRefAcc::kOpcode: return APValue(acc_);
    case IDRefReflag::kOpcode: return APValue(reflag_);
    case IDRefSce::kOpcode: return APValue(scenario_);
    case IDRefBit::kOpcode:
    case IDRefFlag::kOpcode:
    case IDRefWord::kOpcode: {
      // Reads never grow the array: a negative index, or one past the end, reads 0 without a
      // message.
      const int32_t i = evalInt(one());
      const std::vector<int32_t>& array = globalArray(op);
      return APValue(i >= 0 && static_cast<size_t>(i) < array.size() ? array[static_cast<size_t>(i)] : 0);
    }
    case IDRefLocal::kOpcode:
    case IDRefArgument::kOpcode: {
      const int32_t i = evalInt(one());
      const std::vector<int32_t>& array = op == IDRefLocal::kOpcode ? locals_ : args_;
      // Locals and arguments are sized by the frame; an index outside them logs an error and reads
      // 0.
      if (i < 0 || static_cast<size_t>(i) >= array.size()) {
        LogWriteAt(LOG_ERROR, statementPlace(),
                   op == IDRefLocal::kOpcode ? u"idref:不正なローカル変数インデックス(%d)\n"
                                             : u"idref:不正な引数インデックス(%d)\n",
                   i);
        return APValue(0);
      }
      return APValue(array[static_cast<size_t>(i)]);
    }
    case AssignAcc::kOpcode:
      acc_ = evalInt(one());
      return APValue(acc_);
    case AssignReflag::kOpcode:
      setReflag(evalInt(one()));
      return APValue(reflag_);
    case AssignBit::kOpcode:
    case AssignFlag::kOpcode:
    case AssignWord::kOpcode: {
      // The index and then the value are evaluated before the slot is looked up, so the value's
      // side effects happen even when the index is rejected and 0 is returned.
      const int32_t i = evalInt(two()->left);
      const int32_t v = evalInt(two()->right);
      int32_t* slot = globalSlot(globalArray(op), i);
      if (!slot) return APValue(0);
      LogWrite(LOG_DEBUG, globalName(op), i, v);
      *slot = v;
      return APValue(v);
    }
    case AssignLocal::kOpcode:
    case AssignArgument::kOpcode: {
      const int32_t i = evalInt(two()->left);
      const int32_t v = evalInt(two()->right);
      std::vector<int32_t>& array = op == AssignLocal::kOpcode ? locals_ : args_;
      // Unlike reads and increments, an out-of-range assignment logs the error and then, for an
      // index from 0 to kMaxScriptIndex - 1, grows the array and stores. With 2 locals, assigning
      // index 5 leaves 6 locals, with 2 to 4 set to zero.
      if (i < 0 || static_cast<size_t>(i) >= array.size()) {
        LogWriteAt(LOG_ERROR, statementPlace(),
                   op == AssignLocal::kOpcode ? u"assign:不正なローカル変数インデックス(%d)\n"
                                              : u"assign:不正な引数インデックス(%d)\n",
                   i);
        if (i < 0) return APValue(0);
        if (i >= kMaxScriptIndex) {
          LogWriteAt(LOG_WARN, statementPlace(), u"変数の番号が大きすぎます(%d)\n", i);
          return APValue(0);
        }
        array.resize(static_cast<size_t>(i) + 1, 0);
      }
      array[static_cast<size_t>(i)] = v;
      return APValue(v);
    }
    // These steps wrap. reflag goes through setReflag, so each change is traced.
    case PreincrAcc::kOpcode: acc_ = wrap(u(acc_) + 1u); return APValue(acc_);
    case PredecrAcc::kOpcode: acc_ = wrap(u(acc_) - 1u); return APValue(acc_);
    case PreincrReflag::kOpcode: setReflag(wrap(u(reflag_) + 1u)); return APValue(reflag_);
    case PredecrReflag::kOpcode: setReflag(wrap(u(reflag_) - 1u)); return APValue(reflag_);
    case PreincrBit::kOpcode:
    case PreincrFlag::kOpcode:
    case PreincrWord::kOpcode:
    case PredecrBit::kOpcode:
    case PredecrFlag::kOpcode:
    case PredecrWord::kOpcode: {
      const int32_t i = evalInt(one());
      // The array grows as it does for an assignment. The direction comes from opcode order:
      // increments are at or below PreincrWord and decrements above it, and adding 0xFFFFFFFF
      // modulo 2^32 subtracts 1.
      int32_t* slot = globalSlot(globalArray(op), i);
      if (!slot) return APValue(0);
      *slot = wrap(u(*slot) + (op <= PreincrWord::kOpcode ? 1u : 0xFFFFFFFFu));
      LogWrite(LOG_DEBUG, globalName(op), i, *slot);
      return APValue(*slot);
    }
    case PreincrLocal::kOpcode:
    case PreincrArgument::kOpcode:
    case PredecrLocal::kOpcode:
    case PredecrArgument::kOpcode: {
      const int32_t i = evalInt(one());
      const bool local = op == PreincrLocal::kOpcode || op == PredecrLocal::kOpcode;
      const bool incr = op == PreincrLocal::kOpcode || op == PreincrArgument::kOpcode;
      std::vector<int32_t>& array = local ? locals_ : args_;
      // Here an out-of-range local or argument is not grown: it logs the error and gives 0.
      if (i < 0 || static_cast<size_t>(i) >= array.size()) {
        const char16_t* message = incr ? (local ? u"incr:不正なローカル変数インデックス(%d)\n" : u"incr:不正な引数インデックスです(%d)\n")
                                       : (local ? u"decr:不正なローカル変数インデックスです(%d)\n" : u"decr:不正な引数インデックスです(%d)\n");
        LogWriteAt(LOG_ERROR, statementPlace(), message, i);
        return APValue(0);
      }
      int32_t& slot = array[static_cast<size_t>(i)];
      slot = wrap(u(slot) + (incr ? 1u : 0xFFFFFFFFu));
      return APValue(slot);
    }
    default:
      break;
  }
  // The remaining binary operators are found by the opcode range EBAdd to EBBitXor. An opcode in
  // that range with no inner case ends as an unknown opcode. Both sides are evaluated, left first.
  if (op >= EBAdd::kOpcode && op <= EBBitXor::kOpcode) {
    const int32_t a = evalInt(two()->left);
    const int32_t b = evalInt(two()->right);
    switch (op) {
      case EBAdd::kOpcode: return APValue(wrap(u(a) + u(b)));
      case EBSub::kOpcode: return APValue(wrap(u(a) - u(b)));
      case EBMul::kOpcode: return APValue(wrap(u(a) * u(b)));
      // Shift counts use only their low five bits, so a shift by 33 acts as a shift by 1. >> keeps
      // the sign (-8 >> 1 is -4), while the unsigned form fills with zeros (-8 gives 0x7FFFFFFC).
      case EBShiftLeft::kOpcode: return APValue(wrap(u(a) << (b & 31)));
      case EBShiftRight::kOpcode: return APValue(a >> (b & 31));
      case EBShiftRightUnsigned::kOpcode: return APValue(wrap(u(a) >> (b & 31)));
      case EBLess::kOpcode: return APValue(a < b ? 1 : 0);
      case EBGreat::kOpcode: return APValue(a > b ? 1 : 0);
      case EBLessEqual::kOpcode: return APValue(a <= b ? 1 : 0);
      case EBGreatEqual::kOpcode: return APValue(a >= b ? 1 : 0);
      case EBBitAnd::kOpcode: return APValue(a & b);
      case EBBitOr::kOpcode: return APValue(a | b);
      case EBBitXor::kOpcode: return APValue(a ^ b);
      default: break;
    }
  }
  LogWriteAt(LOG_ERROR, statementPlace(), u"evalExpression:不正なオペコード(%d)\n", op);
  return APValue(false);
}
