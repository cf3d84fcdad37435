/*
 * Unwinds a halted target's call stack and prints frames, locals, evaluated expressions, tool tips
 * and timings as tab-separated lines. SetUpCallStack has to run before the first PrintCallStack.
 * PrintCallStack begins with a cold unwind, because the later steps read the frames held by the
 * one CCallStack instance. The selected frame and the symbol scope are shared state too, so they
 * are set before names are resolved. Values pass through PrintValueLines, which reads the target
 * before it formats. The timings swap in a probe call table that counts memory reads.
 */
#include "tests/tools/targetquery/CallStackPrint.h"

#include "core/BaseTypes.h"
#include "core/EnumTable.h"
#include "core/NamedAddrRanges.h"
#include "core/PrefValues.h"
#include "core/RegisterSet.h"
#include "device/CoreInstCache.h"
#include "device/DataCache.h"
#include "device/RegCache.h"
#include "device/CoreModule.h"
#include "device/CoreRegSets.h"
#include "device/CoreRegisters.h"
#include "device/Device.h"
#include "device/ProbeCalls.h"
#include "symbols/elf/ElfLocation.h"
#include "symbols/store/ElfApi.h"
#include "values/CallFrame.h"
#include "values/CallStack.h"
#include "values/Expression.h"
#include "values/Symbol.h"
#include "ui/framework/ToolTip.h"

#include <QElapsedTimer>
#include <QObject>

#include <cstdio>
#include <cstring>

namespace {

// Limits the children printed below one value: an array of 1000 elements shows its first 16.
constexpr int kMaxChildren = 16;
constexpr U32 kTextBytes = 32;
constexpr U32 kUnwindTimeoutMs = 20000;

QByteArray Field(const QString& text)
{
  // A tab or newline inside a text would split the record, so each becomes a space. Callers may
  // pass constData() of the returned temporary to printf, since it lives until that call has
  // ended.
  QByteArray bytes = text.toUtf8();
  bytes.replace('\t', ' ');
  bytes.replace('\n', ' ');
  return bytes;
}

// Writes its own leading tab and prints the low 32 bits; a state other than valid gives a dash
// whatever the value holds.
void PrintAddressOrDash(U64 value, U8 state)
{
  if (state == FRAME_VALUE_VALID)
    std::printf("\t0x%08x", static_cast<U32>(value));
  else
    std::printf("\t-");
}

bool IsCharType(const CSymbol& s)
{
  // The base type is measured, not the symbol: a char* takes four bytes itself, but its base type
  // takes one.
  return s.GetTypeDesc().GetBaseTypeSize() == 1 && (s.IsPointer() || s.GetArrayInfo().elementCount > 0);
}

bool IsAggregate(const CSymbol& s)
{
  const U32 kind = s.GetKind();
  return kind == SYM_KIND_STRUCT || kind == SYM_KIND_UNION || kind == SYM_KIND_CLASS ||
         s.GetArrayInfo().elementCount > 0;
}

// Reads the value and, for character pointers and arrays, 32 bytes of text,
// as the symbol windows do.
void ReadValue(CSymbol& s)
{
  // A struct, union or class is not read here; its members are read when PrintValueLines reaches
  // them. A scalar passes its own size of 1 to 8 bytes, an array passes 4.
  if (!IsAggregate(s) && s.GetSize() >= 1 && s.GetSize() <= 8)
    s.ReadData(~U64(0), static_cast<int>(s.GetSize()), 0xFFFFFFFF, CNamedAddrRanges());
  else if (s.GetArrayInfo().elementCount > 0)
    s.ReadData(~U64(0), 4, 0xFFFFFFFF, CNamedAddrRanges());
  if (!IsCharType(s))
    return;
  const U64 address = s.GetTextAddress();
  if (address == ~U64(0))
    return;
  QByteArray text(static_cast<int>(kTextBytes), '\0');
  QByteArray states(static_cast<int>(kTextBytes), '\1');
  // The text is handed over only when the read returns 0; otherwise the symbol is left as it was.
  if (CDevice::Instance()->ReadMemDirect(static_cast<U32>(address), nullptr, kTextBytes,
                                         reinterpret_cast<U8*>(text.data()), reinterpret_cast<U8*>(states.data())) == 0)
    s.SetTextData(text);
}

QByteArray NumberText(const CSymbol& s)
{
  if (IsAggregate(s) || !s.HasValue() || s.GetKind() == SYM_KIND_FUNCTION)
    return "-";
  bool valid = false;
  if (s.IsPointer()) {
    const U64 v = s.GetValueU64(&valid, true);
    return valid ? QByteArray::number(static_cast<qulonglong>(v), 16).prepend("0x") : QByteArray("-");
  }
  if (s.GetKind() == BASE_TYPE_FLOAT || s.GetKind() == BASE_TYPE_DOUBLE) {
    const double d = s.GetValueF64(&valid);
    char buffer[64];
    // Seventeen significant digits are enough to get the same double back, so 0.1 prints as
    // 0.10000000000000001.
    std::snprintf(buffer, sizeof buffer, "%.17g", d);
    return valid ? QByteArray(buffer) : QByteArray("-");
  }
  const U64 v = s.GetIntValue(&valid);
  if (!valid)
    return "-";
  // With all 64 bits set, a signed type prints -1 and an unsigned one 18446744073709551615.
  return s.IsSigned() ? QByteArray::number(static_cast<qlonglong>(v)) : QByteArray::number(static_cast<qulonglong>(v));
}

QByteArray TextOrDash(const QString& text)
{
  return text.isEmpty() ? QByteArray("-") : Field(text);
}

void PrintValueLines(CSymbol& s, int level, int depth)
{
  // Must come first, as the number and the text below are formatted from what it read. The walk is
  // depth first and the limit is inclusive: depth 2 prints levels 0, 1 and 2.
  ReadValue(s);
  std::printf("value\t%d\t%s\t%s\t%u\t%s\t%s\t%s\n", level, Field(s.GetExpression()).constData(),
              Field(s.GetTypeName()).constData(), s.GetSize(), NumberText(s).constData(),
              TextOrDash(s.GetValueText(DISPLAY_FORMAT_DEC, true)).constData(),
              TextOrDash(s.GetLocationText(false)).constData());
  if (level >= depth)
    return;
  // A pointer has one child, what it points to, and none when it is null or has no value. The
  // depth limit is what ends a chain of pointers that loops.
  int count = s.IsPointer() ? (s.IsNullPointer() || !s.HasValue() ? 0 : 1) : s.GetMemberCount();
  if (count > kMaxChildren)
    count = kMaxChildren;
  for (int i = 0; i < count; ++i) {
    CSymbol& child = s.GetChild(i);
    // An unnamed child ends the list; the ones after it are not tried.
    if (child.GetName().isEmpty())
      break;
    PrintValueLines(child, level + 1, depth);
  }
}

void PrintBacktrace(const CCallStack& stack)
{
  for (int i = 0; i < stack.GetFrameCount(); ++i) {
    const CCallFrame& f = stack.GetFrame(i, 0);
    std::printf("frame\t%d", i);
    PrintAddressOrDash(GetFramePC(f), IsFramePCValid(f) ? FRAME_VALUE_VALID : FRAME_VALUE_NOT_AVAILABLE);
    PrintAddressOrDash(f.CFA, f.CFAState);
    PrintAddressOrDash(f.ReturnAddr, f.RAState);
    std::printf("\t%s\t%s\t%s\n", Field(GetFrameFuncText(f)).constData(), Field(GetFrameSourceText(f)).constData(),
                Field(GetFrameStackInfoText(f)).constData());
  }
  std::printf("stop\t%s\n", Field(stack.GetStopReasonText()).constData());
}

// A local of a lexical block counts only while the PC is inside every block
// around it, as the locals window shows them.
bool InScopeAt(ELF_SYM_HANDLE h, U32 pc)
{
  for (ELF_SYM_HANDLE scope : ElfApi::GetEnclosingScopes(h)) {
    if (ElfApi::GetSymTag(scope) != ElfApi::kTagLexicalBlock)
      continue;
    // A block with an empty range does not hide its locals. The end is exclusive: a PC equal to
    // GetEnd() is outside.
    const CAddrRange range = ElfApi::GetSymAddrRange(scope);
    if (range.size > 0 && (pc < range.start || pc >= range.GetEnd()))
      return false;
  }
  return true;
}

void PrintLocals(CCallStack& stack, int depth)
{
  for (int i = 0; i < stack.GetFrameCount(); ++i) {
    const CCallFrame f = stack.GetFrame(i, 0);
    if (!f.Func)
      continue;
    // Selected before the values are read, since a local kept in a register or on the stack has to
    // be taken from its own frame. Frame 0 is selected again after the loop.
    stack.SetSelectedFrame(i);
    ELF_SYM_LIST handles;
    ElfApi::GetLocalSyms(handles, f.Func);
    for (ELF_SYM_HANDLE h : handles) {
      if (!h || ElfApi::GetSymTag(h) == ElfApi::kTagSubprogram || !InScopeAt(h, static_cast<U32>(GetFramePC(f))))
        continue;
      CSymbol s(h, GetFramePC(f), 0);
      std::printf("local\t%d\t%s\n", i, Field(s.GetName()).constData());
      PrintValueLines(s, 0, depth);
    }
  }
  stack.SetSelectedFrame(0);
}

QByteArray RangesText(const QAddrRanges& ranges)
{
  QByteArray text;
  for (const CAddrRange& r : ranges) {
    if (!text.isEmpty())
      text += ',';
    // The start is hexadecimal and the size decimal: 16 bytes at 0x400 give 0x00000400+16.
    text += QByteArray::number(r.start, 16).rightJustified(8, '0').prepend("0x") + '+' + QByteArray::number(r.size);
  }
  return text;
}

void PrintEval(const std::string& text, int depth)
{
  CExpression e(QString::fromStdString(text));
  // The accessed ranges are printed before the result's own value is read, so they cover the
  // evaluation alone. A negative status leaves just the eval line.
  const I32 status = e.Evaluate(CSrcLoc());
  std::printf("eval\t%s\t%d\t%s\t%s\n", text.c_str(), status, Field(e.GetErrorText()).constData(),
              RangesText(e.m_AccessedRanges).constData());
  if (status < 0)
    return;
  CSymbol s = e.GetResult();
  PrintValueLines(s, 0, depth);
}

void PrintToolTip(const std::string& text)
{
  CSymbol s = EvaluateExpression(QString::fromStdString(text), CSrcLoc());
  ReadValue(s);
  CToolTip* tip = CToolTip::Instance();
  // The tip is a shared instance: rows of the previous tool tip have to go before GetToolTip is
  // called and the rows are listed.
  tip->Clear();
  std::printf("tip\tTitle\t%s\n", Field(s.GetToolTip(true)).constData());
  for (int i = 0; i < tip->GetNames().size(); ++i)
    std::printf("tip\t%s\t%s\n", Field(tip->GetNames().at(i)).constData(), Field(tip->GetValues().at(i)).constData());
}

// The frame the evaluations run in, as the call stack window selects it:
// names resolve in its function.
void SelectFrame(CCallStack& stack, int frame)
{
  // A frame number past the end falls back to frame 0. With an empty stack the scope address stays
  // as it was, as there is no PC to take.
  if (frame >= stack.GetFrameCount())
    frame = 0;
  stack.SetSelectedFrame(frame);
  if (stack.GetFrameCount() > 0)
    ElfApi::SetScopeAddr(static_cast<U32>(GetFramePC(stack.GetFrame(frame, 0))));
}

}  // namespace

void SetUpCallStack()
{
  // The plug-in host's part once it is built; 0 acts as 1.
  const I64 depth = GetPrefValue(PREF_CALLSTACK_DEPTH_LIMIT);
  // The second argument turns the highest index into a count: index 15 needs 16 entries.
  Core::InitRegSetTable(static_cast<U32>(depth > 0 ? depth : 1), Core::GetStaticInfo().maxUnwindRegIndex + 1);
  // The instruction cache as the load fills it: callers' PCs are the call
  // before their return address.
  Core::AnalyzeProgram();
}

namespace {

// Probe memory reads, counted for --repeat.
ProbeCalls g_counted;
// Counts calls, not bytes: one read of 64 bytes adds 1.
U64 g_reads = 0;

int CountReadMem(U32 address, U32 bytes, void* data)
{
  // Forwards to the library's own table. While counting is on, the table in force holds this very
  // function, and going through it would recurse without end.
  ++g_reads;
  return LibraryProbeCalls().ReadMem(address, bytes, data);
}
int CountReadMemEx(U32 address, U32 bytes, void* data, int width)
{
  ++g_reads;
  return LibraryProbeCalls().ReadMemEx(address, bytes, data, width);
}
int CountReadMemU8(U32 address, U32 items, U8* data, U8* status)
{
  ++g_reads;
  return LibraryProbeCalls().ReadMemU8(address, items, data, status);
}
int CountReadMemU16(U32 address, U32 items, U16* data, U8* status)
{
  ++g_reads;
  return LibraryProbeCalls().ReadMemU16(address, items, data, status);
}
int CountReadMemU32(U32 address, U32 items, U32* data, U8* status)
{
  ++g_reads;
  return LibraryProbeCalls().ReadMemU32(address, items, data, status);
}

// Unwinds from the halt to the end as the data manager would after a halt:
// the caches emptied first. False when it does not end in time.
bool UnwindCold(CCallStack* stack, const std::function<bool(const std::function<bool()>&, U32)>& wait)
{
  bool complete = false;
  // Each step after the last one's answer, from the event loop: a deep stack
  // answered from the caches never nests.
  const QMetaObject::Connection next =
      QObject::connect(stack, &CCallStack::UnwindNextFrameDone, stack, &CCallStack::UnwindNextFrame,
                       Qt::QueuedConnection);
  const QMetaObject::Connection done =
      QObject::connect(stack, &CCallStack::UnwindComplete, [&complete] { complete = true; });
  // The caches are emptied after both signals are connected and before the unwind starts, so that
  // no early answer is missed and the frames are read from the target again.
  DataCache_Clear();
  RegCache_Invalidate();
  stack->Clear();
  stack->Unwind();
  stack->UnwindNextFrame();
  const bool finished = wait([&complete] { return complete; }, kUnwindTimeoutMs);
  // Both connections must go before returning: one writes to the local `complete`, and the other,
  // left behind, would double the steps of the next unwind.
  QObject::disconnect(next);
  QObject::disconnect(done);
  return finished;
}

// Runs `body` with the probe's memory reads counted in g_reads; the
// nanoseconds it took.
qint64 TimeCountingReads(const std::function<void()>& body)
{
  g_counted = GetProbeCalls();
  g_counted.ReadMem = CountReadMem;
  g_counted.ReadMemEx = CountReadMemEx;
  g_counted.ReadMemU8 = CountReadMemU8;
  g_counted.ReadMemU16 = CountReadMemU16;
  g_counted.ReadMemU32 = CountReadMemU32;
  const ProbeCalls previous = GetProbeCalls();
  SetProbeCalls(&g_counted);
  g_reads = 0;
  QElapsedTimer timer;
  timer.start();
  body();
  const qint64 ns = timer.nsecsElapsed();
  // Static because SetProbeCalls takes a pointer: the table has to outlive this call, which the
  // local `previous` does not.
  static ProbeCalls restored;
  restored = previous;
  SetProbeCalls(&restored);
  return ns;
}

// `unwind COUNT FRAMES MICROSECONDS_PER_UNWIND READS_PER_FRAME`.
int PrintRepeatedUnwind(CCallStack* stack, int count,
                        const std::function<bool(const std::function<bool()>&, U32)>& wait)
{
  bool finished = true;
  const qint64 ns = TimeCountingReads([&] {
    for (int i = 0; i < count && finished; ++i)
      finished = UnwindCold(stack, wait);
  });
  if (!finished)
    return -1;
  const int frames = stack->GetFrameCount();
  // For 3 unwinds of 10 frames that took 3,000,000 ns and 120 reads this prints 1000.0 and 4.00.
  // The count must be above 0, which PrintCallStack checks; a stack without frames gives 0.00
  // reads.
  std::printf("unwind\t%d\t%d\t%.1f\t%.2f\n", count, frames, static_cast<double>(ns) / 1000.0 / count,
              frames > 0 ? static_cast<double>(g_reads) / count / frames : 0.0);
  return 0;
}

// `refresh COUNT EXPRESSIONS MS_PER_REFRESH READS_PER_REFRESH`: every
// expression evaluated again COUNT times, as a watch window refreshes.
void PrintRefreshes(const std::vector<std::string>& texts, int count)
{
  std::vector<CExpression> expressions;
  expressions.reserve(texts.size());
  for (const std::string& t : texts) {
    expressions.emplace_back(QString::fromStdString(t));
    expressions.back().Evaluate(CSrcLoc());
  }
  const qint64 ns = TimeCountingReads([&] {
    for (int i = 0; i < count; ++i)
      for (CExpression& e : expressions)
        e.Evaluate(CSrcLoc());
  });
  std::printf("refresh\t%d\t%zu\t%.2f\t%.2f\n", count, expressions.size(), static_cast<double>(ns) / 1e6 / count,
              static_cast<double>(g_reads) / count);
}

}  // namespace

int PrintCallStack(const CallStackOptions& options,
                   const std::function<bool(const std::function<bool()>&, U32)>& wait)
{
  CCallStack* stack = CCallStack::Instance();
  if (!UnwindCold(stack, wait))
    return -1;
  if (options.backtrace)
    PrintBacktrace(*stack);
  if (options.locals)
    PrintLocals(*stack, options.depth);
  // The program's register set with the core's registers, as the register
  // window lists them, for location texts.
  static RegisterSet registers;
  registers.ListCoreRegisters(Core::GetProbeIndicesOfRegs());
  SetProgramRegisterSet(&registers);
  // PrintLocals leaves frame 0 selected, so the wanted frame is chosen after it and before the
  // expressions are resolved.
  SelectFrame(*stack, options.frame);
  for (const std::string& e : options.evals)
    PrintEval(e, options.depth);
  for (const std::string& t : options.tooltips)
    PrintToolTip(t);
  if (options.refresh > 0)
    PrintRefreshes(options.evals, options.refresh);
  stack->SetSelectedFrame(0);
  // Comes last because each repetition clears the stack and the caches that the steps above use.
  if (options.repeat > 0 && PrintRepeatedUnwind(stack, options.repeat, wait) != 0)
    return -1;
  std::fflush(stdout);
  return 0;
}
