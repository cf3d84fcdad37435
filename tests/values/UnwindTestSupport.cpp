/*
 * Unwinds call stacks with no target behind them: frame 0's registers go into register set 0,
 * stack words into the data cache, and per-PC rules into one static map that the plug-in callbacks
 * read. Start comes first, since it loads the program, installs the plug-in table and sizes the
 * register sets. Seed or SeedWithout then supplies frame 0, and Unwind steps the primary stack and
 * copies its frames out. The map, the cache and the call stack outlive a single test, so both
 * Start and TearDown clear them.
 */
#include "tests/values/UnwindTestSupport.h"
#include "tests/support/Missing.h"

#include "core/PrefValues.h"
#include "device/CoreModule.h"
#include "device/CoreRegSets.h"
#include "device/DataCache.h"
#include "device/Device.h"
#include "device/DeviceDataManager.h"
#include "symbols/store/ElfApi.h"
#include "tests/device/ThumbCoreInfo.h"
#include "tests/values/ValuesTestSupport.h"

#include <cstring>
#include <map>

namespace tarsus::test {

namespace {

// The test plug-in's answers, by PC.
std::map<U32, PluginRules>& PluginFrames()
{
  // The callbacks are plain functions without a fixture argument, so the rules live in one static
  // map that they share with the fixture.
  static std::map<U32, PluginRules> frames;
  return frames;
}

// A result of 1 means no rules for this PC, and nothing has been written by then. The count is
// checked before status[kPc] is read, so a set too small to hold the PC is refused and not
// overrun.
int TestGetUnwindRules(CORE_REG_SET* regs, CORE_UNWIND_QUERY* query)
{
  if (!regs || !query || !regs->rules || regs->count <= kPc || regs->status[kPc] != 0)
    return 1;
  const auto it = PluginFrames().find(static_cast<U32>(regs->values[kPc]));
  if (it == PluginFrames().end())
    return 1;
  // Bounded by the set and by the rule list; registers past the shorter one keep the rule the
  // caller had there.
  for (U32 r = 0; r < regs->count && r < it->second.rules.size(); ++r)
    regs->rules[r] = it->second.rules[r];
  query->raIndex = it->second.raIndex;
  return 0;
}

int TestGetFrameName(const CORE_REG_SET* regs, char* text, U32 size)
{
  if (!regs || regs->count <= kPc || !PluginFrames().count(static_cast<U32>(regs->values[kPc])))
    return 1;
  std::strncpy(text, "Test frame", size);
  return 0;
}

// Returns the number unchanged, so kSp, kLr and kPc index the register set directly.
U32 TestProbeIndex(U32 reg)
{
  return reg;
}

// Value-initialised, so the callbacks not assigned here stay null.
CORE_PLUGIN_API MakeApi()
{
  CORE_PLUGIN_API api{};
  api.GetUnwindRules = TestGetUnwindRules;
  api.GetFrameName = TestGetFrameName;
  api.GetKestrelRegIndex = TestProbeIndex;
  return api;
}

CORE_STATIC_INFO MakeInfo()
{
  return device_test::ThumbCoreInfo(kRegisters, kRegisters - 1);
}

ELF_SYM_LOC OnePiece(U32 kind, U32 address, U32 reg, I32 offset, U64 value)
{
  ELF_SYM_LOC loc{};
  loc.count = 1;
  loc.pieces[0].kind = kind;
  loc.pieces[0].address = address;
  loc.pieces[0].reg = reg;
  loc.pieces[0].offset = offset;
  loc.pieces[0].value = value;
  return loc;
}

}  // namespace

ELF_SYM_LOC Const(U64 value)
{
  return OnePiece(ELF_LOC_CONST, 0, 0, 0, value);
}

ELF_SYM_LOC Mem(U32 address)
{
  return OnePiece(ELF_LOC_MEM, address, 0, 0, 0);
}

ELF_SYM_LOC RegPlus(U32 reg, I32 offset)
{
  return OnePiece(ELF_LOC_REG_OFFSET, 0, reg, offset, 0);
}

// A result of 0 can mean a zero offset, a kind without one, or a location that isn't exactly one
// piece. RegPlus(13, 8) gives 8, Mem(0x20001004) gives 0.
I32 LocOffset(const ELF_SYM_LOC& loc)
{
  if (loc.count != 1)
    return 0;
  const U32 kind = loc.pieces[0].kind;
  return kind == ELF_LOC_MEM_OFFSET || kind == ELF_LOC_REG_OFFSET || kind == ELF_LOC_REG_INDIRECT
             ? loc.pieces[0].offset
             : 0;
}

// Fills all 16 entries, which Set relies on: it indexes the list without growing it, so rules must
// start from here and not from a default-constructed object.
PluginRules PluginRules::Empty()
{
  PluginRules rules;
  ELF_SYM_LOC same{};
  same.count = 1;
  same.pieces[0].kind = ELF_LOC_REG;
  same.pieces[0].reg = ELF_REG_SAME_VALUE;
  rules.rules.assign(kRegisters, same);
  return rules;
}

UnwindFixture::UnwindFixture() = default;
UnwindFixture::~UnwindFixture() = default;

// A failed ASSERT returns from this function only; the calling test runs on with the later steps
// undone unless it checks for the failure.
void UnwindFixture::Start(const std::string& variant, U32 depth)
{
  const FirmwareVariant* fw = FindFirmware(variant);
  TARSUS_REQUIRE_FIRMWARE();
  ASSERT_TRUE(fw) << variant;
  program_ = std::make_unique<LoadedProgram>(fw->Elf());
  ASSERT_TRUE(program_->Ok());
  // Static because the core receives its address, which has to stay valid after Start returns.
  static const CORE_PLUGIN_API api = MakeApi();
  Core::SetStaticInfo(MakeInfo());
  Core::SetPluginApi(&api);
  PluginFrames().clear();
  ASSERT_EQ(Core::InitRegSetTable(depth, kRegisters), 0);
  DataCache_Clear();
  CDeviceDataManager::SetTaskContextShown(true);
  CCallStack::Instance()->Clear();
  CCallStack::Instance()->GetSecondary()->Clear();
  SetConnected(false);
  SetHalted(true);
}

void UnwindFixture::TearDown()
{
  CCallStack::Instance()->Clear();
  CCallStack::Instance()->GetSecondary()->Clear();
  CDeviceDataManager::SetTaskContextShown(false);
  SetHalted(false);
  SetConnected(false);
  DataCache_Clear();
  Core::SetPluginApi(nullptr);
  // Puts the table back to the preference's depth with one register per set, in place of the
  // test's depth and 16 registers.
  Core::InitRegSetTable(GetPrefValue(PREF_CALLSTACK_DEPTH_LIMIT), 1);
  PluginFrames().clear();
  // Closes the symbol store, so it comes after the stacks have dropped their frames. It does
  // nothing if Start stopped before loading a program.
  program_.reset();
}

void UnwindFixture::SetHalted(bool halted)
{
  CDevice::Instance()->Halted.store(halted);
  CDevice::Instance()->HaltDetected.store(halted);
}

void UnwindFixture::SetConnected(bool connected)
{
  CDevice::Instance()->Connected.store(connected);
}

void UnwindFixture::Seed(U32 pc, U32 sp, U32 lr)
{
  SeedWithout(pc, sp, {});
  Core::SetRegValue(0, 0, kLr, lr, 0);
  // Handed over again because SeedWithout did so while LR still held its filler value, 0x10E.
  CCallStack::Instance()->SetTopFrameRegs(Core::GetRegSet(0, 0));
}

void UnwindFixture::SeedWithout(U32 pc, U32 sp, std::initializer_list<U32> unavailable)
{
  CCallStack::Instance()->Clear();
  Core::ResetRegSet(Core::GetRegSet(0, 0));
  // Each register gets a value of its own, r0 0x100 up to r12 0x10C, so a wrong register shows in
  // a test's result.
  for (U32 r = 0; r < kRegisters; ++r)
    Core::SetRegValue(0, 0, r, 0x100 + r, 0);
  Core::SetRegValue(0, 0, 7, sp, 0);
  Core::SetRegValue(0, 0, kSp, sp, 0);
  Core::SetRegValue(0, 0, kPc, pc, 0);
  // Runs after the assignments above so that SP or PC can be listed too. The non-zero status on
  // the PC makes TestGetUnwindRules decline the frame.
  for (U32 r : unavailable)
    Core::SetRegValue(0, 0, r, 0, 1);
  CCallStack::Instance()->SetTopFrameRegs(Core::GetRegSet(0, 0));
}

void UnwindFixture::StoreWord(U32 address, U32 value)
{
  U8 bytes[4];
  std::memcpy(bytes, &value, 4);
  ASSERT_EQ(DataCache_StoreValue(DataCache_GetOrAddZone(nullptr), address, 4, bytes), 0);
}

void UnwindFixture::FailMemory(U32 address, U32 size)
{
  DataCache_InvalidateRange(DataCache_GetOrAddZone(nullptr), address, size, 1);
}

void UnwindFixture::AddPluginFrame(U32 pc, const PluginRules& rules)
{
  PluginFrames()[pc] = rules;
}

void UnwindFixture::ClearPluginFrames()
{
  PluginFrames().clear();
}

// With stack 0x20001000, frame 0 gets SP 0x20001010 and reads pcs[1] from 0x20001004; frame 1 gets
// SP 0x20001020 and reads pcs[2] from 0x20001014. The PCs have to differ, as the map keeps one set
// of rules for each.
void UnwindFixture::ChainPluginFrames(const std::vector<U32>& pcs, U32 stack)
{
  // Written as k + 1 < size because size() - 1 would wrap around for an empty list.
  for (size_t k = 0; k + 1 < pcs.size(); ++k) {
    PluginRules rules = PluginRules::Empty();
    rules.Set(kSp, Const(stack + 16 * (k + 1)));
    rules.Set(kLr, Mem(static_cast<U32>(stack + 16 * k + 4)));
    AddPluginFrame(pcs[k], rules);
    StoreWord(static_cast<U32>(stack + 16 * k + 4), pcs[k + 1]);
  }
}

UnwindResult UnwindFixture::Unwind(int steps)
{
  UnwindResult result;
  CCallStack* primary = CCallStack::Instance();
  bool complete = false;
  // Connected before Unwind so that a completion during that first call is seen too. The lambda
  // refers to a local, hence the disconnect before returning.
  const QMetaObject::Connection done =
      QObject::connect(primary, &CCallStack::UnwindComplete, [&complete] { complete = true; });
  primary->Unwind();
  for (int i = 0; i < steps && !complete; ++i)
    primary->UnwindNextFrame();
  // The step limit ran out first, so the frames found so far are committed by hand.
  if (!complete)
    primary->CommitUnwind();
  QObject::disconnect(done);
  result.complete = complete;
  for (int i = 0; i < primary->GetFrameCount(); ++i)
    result.frames.push_back(primary->GetFrame(i, 0));
  result.reason = primary->GetStopReason();
  result.text = primary->GetStopReasonText();
  return result;
}

std::vector<U32> UnwindFixture::FunctionPCs(size_t n) const
{
  std::vector<U32> pcs;
  for (const char* name : {"ct_leaf", "ct_c", "ct_b", "ct_a", "ct_d", "ct_root", "factorial", "is_even", "apply_ops", "main"}) {
    if (pcs.size() == n)
      break;
    const U32 start = FunctionAddr(name);
    if (start)
      pcs.push_back(start + 4);
  }
  // There are ten candidate names, so a larger n fails here.
  EXPECT_EQ(pcs.size(), n);
  return pcs;
}

U32 UnwindFixture::FunctionAddr(const char* name) const
{
  for (ELF_SYM_HANDLE h : ElfApi::FindSymsByName(QString::fromLatin1(name), true, false, false, true, false))
    if (ElfApi::IsFunction(h) && ElfApi::GetSymName(h, 0) == QLatin1String(name)) {
      const I64 address = ElfApi::GetSymAddr(h);
      // Bit 0 marks Thumb code in a function's address and is no part of the location: 0x1d5
      // becomes 0x1d4.
      if (address > 0)
        return static_cast<U32>(address) & ~1u;
    }
  ADD_FAILURE() << "no function " << name;
  return 0;
}

QString UnwindFixture::FormatFunctionAddr(const CCallFrame& frame) const
{
  const ELF_SYM_HANDLE function = ElfApi::GetFuncAtAddr(static_cast<U32>(GetFramePC(frame)), true);
  return FormatHex(static_cast<U64>(ElfApi::GetSymAddr(function)), 0, true, false);
}

// An expansion at the very start of its function is returned at once; otherwise the first one
// found anywhere is kept. With none at all, the result's expansion is 0.
InlineSite UnwindFixture::FindInlineSite() const
{
  InlineSite best;
  for (const char* name : {"ct_leaf", "ct_b", "main", "idle_step", "ct_c", "apply_ops"}) {
    for (ELF_SYM_HANDLE h : ElfApi::FindSymsByName(QString::fromLatin1(name), true, false, false, true, false)) {
      if (!ElfApi::IsFunction(h) || ElfApi::GetSymTag(h) != ElfApi::kTagSubprogram)
        continue;
      const CAddrRange range = ElfApi::GetSymAddrRange(h);
      // Thumb instructions are aligned to two bytes, so a step of 2 misses no start address.
      for (U32 pc = range.start; pc < range.start + range.size; pc += 2) {
        const ELF_SYM_HANDLE inner = ElfApi::GetFuncAtAddr(pc, false);
        if (!inner || ElfApi::GetSymTag(inner) != ElfApi::kTagInlinedSubroutine)
          continue;
        const CAddrRange expansion = ElfApi::GetSymAddrRange(inner);
        if (expansion.start != pc)
          continue;
        InlineSite site;
        site.pc = pc;
        site.expansion = inner;
        site.scope = ElfApi::GetEnclosingFunc(inner);
        // Widened before adding, so an expansion that ends at the top of the 32-bit space does not
        // wrap to 0.
        site.expansionEnd = U64(expansion.start) + expansion.size;
        if (pc == range.start)
          return site;
        if (!best.expansion)
          best = site;
      }
    }
  }
  return best;
}

}  // namespace tarsus::test
