// The call frames and the unwinder over caches the test fills: registers in
// the call stack's top register set (the task context, as an RTOS task is
// shown), memory in the target data cache, and a core plug-in table of the
// test's own that unwinds chosen PCs with rules of its own and leaves the
// others to the program's call-frame information. The target is "halted"
// and not connected: nothing reaches a probe.
#include "device/CoreModule.h"
#include "device/CoreRegSets.h"
#include "device/DataCache.h"
#include "device/Device.h"
#include "device/DeviceDataManager.h"
#include "symbols/store/ElfApi.h"
#include "tests/support/QtMessages.h"
#include "tests/values/UnwindTestSupport.h"
#include "values/CallStack.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace tarsus::test {
namespace {

class CallStackTest : public UnwindFixture {};

TEST_F(CallStackTest, DepthLimitStopsAfterThatManyFrames)
{
  Start("demo_O0_d5", 3);
  const std::vector<U32> pcs = FunctionPCs(5);
  ChainPluginFrames(pcs, kStack);
  Seed(pcs[0], kStack);
  const UnwindResult r = Unwind();
  ASSERT_EQ(r.frames.size(), 3u);
  EXPECT_EQ(r.reason, STOP_DEPTH_LIMIT);
  EXPECT_EQ(r.text, QStringLiteral("Top of stack - depth limit reached"));
  for (size_t i = 0; i < 3; ++i)
    EXPECT_EQ(GetFramePC(r.frames[i]), pcs[i]) << i;
  // Frame 5 of three: the empty frame.
  EXPECT_EQ(CCallStack::Instance()->GetFrame(5, 0).Context, -1);
  EXPECT_EQ(CCallStack::Instance()->GetFrame(5, 0).Index, -1);
}

TEST_F(CallStackTest, ReturnAddressOutsideTheProgramEndsWithItsText)
{
  Start("demo_O0_d5", 50);
  const std::vector<U32> pcs = FunctionPCs(1);
  ChainPluginFrames({pcs[0], 0x30000000}, kStack);
  Seed(pcs[0], kStack);
  const UnwindResult r = Unwind();
  ASSERT_EQ(r.frames.size(), 1u);
  EXPECT_EQ(r.reason, STOP_RA_OUT_OF_RANGE);
  EXPECT_EQ(r.text, QStringLiteral("Top of stack - return address out of range: 0x30000000"));
  EXPECT_EQ(r.frames[0].RAState, FRAME_VALUE_NOT_AVAILABLE);
  EXPECT_EQ(r.frames[0].ReturnAddr, 0x30000000u);
}

TEST_F(CallStackTest, ExceptionReturnContinuesWithTheStackedContext)
{
  Start("demo_O0_d5", 50);
  const std::vector<U32> pcs = FunctionPCs(3);
  // The handler returns to an exception return value; the plug-in unwinds
  // that "frame", whose return address is the interrupted PC.
  ChainPluginFrames({pcs[0], 0xFFFFFFF9, pcs[1] + 2, pcs[2]}, kStack);
  Seed(pcs[0], kStack);
  const UnwindResult r = Unwind();
  ASSERT_GE(r.frames.size(), 3u);
  EXPECT_EQ(r.frames[0].ReturnAddr, 0xFFFFFFF9u);
  EXPECT_EQ(r.frames[0].RAState, FRAME_VALUE_VALID);
  EXPECT_EQ(GetFramePC(r.frames[1]), 0xFFFFFFF9u);
  EXPECT_EQ(GetFrameFuncText(r.frames[1]), QStringLiteral("Test frame"));
  // The interrupted PC exactly, not the instruction before it.
  EXPECT_EQ(GetFramePC(r.frames[2]), pcs[1] + 2);
}

TEST_F(CallStackTest, FunctionWithoutCallFrameInformationEndsWithReasonOne)
{
  Start("demo_O0_d5", 50);
  const U32 pc = FunctionAddr("asm_checksum");
  Seed(pc, kStack);
  const UnwindResult r = Unwind();
  ASSERT_EQ(r.frames.size(), 1u);
  EXPECT_EQ(r.reason, STOP_NO_CFA_RULE);
  EXPECT_EQ(r.text, QString::asprintf("Top of stack - no unwinding symbols at 0x%08X", pc));
}

TEST_F(CallStackTest, UnreadableSavedValuesEndWithTheirRuleTexts)
{
  Start("demo_O0_d5", 50);
  const std::vector<U32> pcs = FunctionPCs(2);
  struct Case {
    const char* name;
    U32 cfaAddress;   // 0: the CFA is a constant
    U32 raAddress;
    U32 reason;
    const char* text;
  };
  const Case cases[] = {
    {"CFA", 0x20002000, 0x20001004, STOP_CFA_READ, "Top of stack - stack pointer location out of range: [20002000]"},
    {"RA", 0, 0x20002004, STOP_RA_READ, "Top of stack - return address location out of range: [20002004]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearPluginFrames();
    PluginRules rules = PluginRules::Empty();
    rules.Set(kSp, c.cfaAddress ? Mem(c.cfaAddress) : Const(kStack + 16));
    rules.Set(kLr, Mem(c.raAddress));
    AddPluginFrame(pcs[0], rules);
    StoreWord(0x20001004, pcs[1]);
    FailMemory(0x20002000, 8);
    Seed(pcs[0], kStack);
    const UnwindResult r = Unwind();
    EXPECT_EQ(r.frames.size(), 1u);
    EXPECT_EQ(r.reason, c.reason);
    EXPECT_EQ(r.text, QString::fromLatin1(c.text));
  }
}

TEST_F(CallStackTest, FrameSizeIsTheCfaAboveTheStackPointer)
{
  Start("demo_O0_d5", 2);
  const std::vector<U32> pcs = FunctionPCs(2);
  struct Case {
    U32 cfa;
    U32 size;
  };
  const Case cases[] = {{kStack + 256, 256}, {kStack - 4, 0}, {kStack + 100001, 0}, {kStack + 100000, 100000}};
  for (const Case& c : cases) {
    ClearPluginFrames();
    PluginRules rules = PluginRules::Empty();
    rules.Set(kSp, Const(c.cfa));
    rules.Set(kLr, Mem(kStack + 4));
    AddPluginFrame(pcs[0], rules);
    StoreWord(kStack + 4, pcs[1]);
    Seed(pcs[0], kStack);
    const UnwindResult r = Unwind();
    ASSERT_FALSE(r.frames.empty());
    EXPECT_EQ(r.frames[0].CFA, c.cfa);
    EXPECT_EQ(r.frames[0].FrameSize, c.size) << c.cfa;
  }
}

TEST_F(CallStackTest, LinkRegisterOfAnOuterFrameIsUndefinedBelowAnOrdinaryFrame)
{
  Start("demo_O0_d5", 50);
  // Frame 0 comes from the program's call-frame information, frame 1 from
  // the plug-in: LR in frame 1 is what frame 0's call overwrote.
  const U32 leafPc = FunctionAddr("ct_leaf");
  const std::vector<U32> pcs = FunctionPCs(2);
  Seed(leafPc, kStack, pcs[0] + 4);
  StoreWord(kStack, pcs[1]);
  const UnwindResult r = Unwind();
  ASSERT_GE(r.frames.size(), 2u);
  QtMessages messages;
  ELF_LOC_PIECE lr{};
  lr.kind = ELF_LOC_REG;
  lr.reg = kLr;
  EXPECT_EQ(EvalFrameLocPiece(r.frames[1], lr).kind, ELF_LOC_NONE);
  EXPECT_TRUE(messages.Texts().contains(QStringLiteral("Failed to evaluate register data location: R14")))
      << messages.Texts().join('\n').toStdString();
  // In the innermost frame LR is the register itself.
  EXPECT_EQ(EvalFrameLocPiece(r.frames[0], lr).kind, ELF_LOC_REG);
}

TEST_F(CallStackTest, FrameBaseInMemoryIsAlignedWithAWarning)
{
  Start("demo_O0_d5", 50);
  const std::vector<U32> pcs = FunctionPCs(2);
  // Frame 0 saved the caller's r7 and r13 at addresses the test chooses: the
  // caller's frame base (r7 or r13 plus an offset) then lies in memory.
  PluginRules rules = PluginRules::Empty();
  rules.Set(kSp, Mem(0x20003002));
  rules.Set(7, Mem(0x20003002));
  rules.Set(kLr, Mem(kStack + 4));
  AddPluginFrame(pcs[0], rules);
  StoreWord(kStack + 4, pcs[1]);
  StoreWord(0x20003000, 0x20004000);
  StoreWord(0x20003004, 0x20004000);
  Seed(pcs[0], kStack);
  const UnwindResult r = Unwind();
  ASSERT_GE(r.frames.size(), 2u);
  QtMessages messages;
  CCallFrame caller = r.frames[1];
  EvalFrameBase(caller);
  ASSERT_EQ(caller.FrameBaseLoc.count, 1u);
  EXPECT_EQ(caller.FrameBaseLoc.pieces[0].address, 0x20003000u);
  const QString function = FormatFunctionAddr(caller);
  EXPECT_TRUE(messages.Texts().contains("function base pointer memory location not word-aligned. Function @ " +
                                        function + " BP @ 0x20003002"))
      << messages.Texts().join('\n').toStdString();
}

TEST_F(CallStackTest, UnreadableFrameBaseFallsBackToTheStackPointer)
{
  Start("demo_O0_d5", 50);
  const U32 pc = FunctionAddr("ct_leaf") + 6;
  QtMessages messages;
  SeedWithout(pc, kStack, {7});
  const CCallFrame& top = CCallStack::Instance()->GetFrame(0, 0);
  EXPECT_EQ(top.FrameBaseState, FRAME_VALUE_VALID);
  EXPECT_EQ(top.FrameBase, kStack);
  EXPECT_TRUE(messages.Texts().contains(QStringLiteral("Invalid BP data location for function ct_leaf. Falling back to SP")))
      << messages.Texts().join('\n').toStdString();
}

TEST_F(CallStackTest, InlineFrameAddsItsCallerWithoutReading)
{
  Start("demo_O2_d5", 50);
  const InlineSite site = FindInlineSite();
  ASSERT_NE(site.expansion, 0u);
  Seed(site.pc, kStack);
  SetConnected(false);
  const UnwindResult r = Unwind(1);
  ASSERT_GE(r.frames.size(), 2u);
  const CCallFrame& inlined = r.frames[0];
  EXPECT_EQ(inlined.Inline, 1u);
  EXPECT_EQ(inlined.Func, site.expansion);
  EXPECT_EQ(inlined.CFA, kStack);
  EXPECT_EQ(inlined.ReturnAddr, site.expansionEnd);
  EXPECT_EQ(GetFrameStackInfoText(inlined), "<inline>: " + FormatHex8(site.expansionEnd));
  // The caller runs at the same PC, in the scope around the expansion.
  EXPECT_EQ(GetFramePC(r.frames[1]), site.pc);
  EXPECT_EQ(r.frames[1].Func, site.scope);
  EXPECT_EQ(GetFrameSP(r.frames[1]), kStack);
  EXPECT_EQ(r.reason, STOP_NONE);
}

TEST_F(CallStackTest, CompletionsForAnotherLocationOrAZoneChangeNothing)
{
  Start("demo_O0_d5", 50);
  const std::vector<U32> pcs = FunctionPCs(2);
  PluginRules rules = PluginRules::Empty();
  rules.Set(kSp, RegPlus(kSp, 8));
  rules.Set(kLr, Mem(kStack + 4));
  AddPluginFrame(pcs[0], rules);
  StoreWord(kStack + 4, pcs[1]);
  Seed(pcs[0], kStack);
  // A running target: register reads are left to the caller.
  SetHalted(false);
  CCallStack* primary = CCallStack::Instance();
  primary->Unwind();
  primary->UnwindNextFrame();
  CCallStack* secondary = Secondary();
  const CCallFrame& top = primary->GetFrame(0, 1);
  ASSERT_EQ(top.FrameBaseState, FRAME_VALUE_NOT_DETERMINED);
  // The frame base read waits; so would any other.
  const ELF_SYM_LOC pending = top.FrameBaseLoc;
  ASSERT_EQ(pending.count, 1u);
  U8 data[8] = {0x00, 0x50, 0x00, 0x20};
  ELF_SYM_LOC other = pending;
  other.pieces[0].offset += 4;
  secondary->OnDeviceReadLocDone(other, 4, nullptr, data);
  secondary->OnDeviceReadLocDone(pending, 4, "Zone", data);
  EXPECT_EQ(primary->GetFrame(0, 1).FrameBaseState, FRAME_VALUE_NOT_DETERMINED);
  // The matching answer: the frame base, then the CFA read waits.
  secondary->OnDeviceReadLocDone(pending, 4, nullptr, data);
  EXPECT_EQ(primary->GetFrame(0, 1).FrameBaseState, FRAME_VALUE_VALID);
  EXPECT_EQ(primary->GetFrame(0, 1).FrameBase, 0x20005000u + static_cast<U32>(LocOffset(pending)));
  EXPECT_EQ(primary->GetFrame(0, 1).CFAState, FRAME_VALUE_NOT_DETERMINED);
  // A failed read counts as a read of nothing; the return address's memory
  // read then waits for its job, and fails too.
  secondary->OnDeviceReadLocFailed(RegPlusLoc(kSp, 8), 4, nullptr);
  EXPECT_EQ(primary->GetFrame(0, 0).CFAState, FRAME_VALUE_NOT_DETERMINED) << "not committed before its end";
  secondary->OnDeviceReadLocFailed(Mem(kStack + 4), 4, nullptr);
  EXPECT_EQ(primary->GetFrame(0, 0).CFAState, FRAME_VALUE_NOT_AVAILABLE);
  EXPECT_EQ(primary->GetStopReason(), STOP_CFA_READ);
}

}  // namespace
}  // namespace tarsus::test
