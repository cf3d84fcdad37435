// Register values on the simulated target through the register window's
// model: the shipped register set against gdb on QEMU at main of the
// SysTick demo, memory answers shared by neighbours, and writes through
// the target commands with their constraints and write modes.
#include "tests/ui/mainwindow/MainWindowSessionFixture.h"

#include "tests/support/QStringPrinters.h"
#include "tests/support/QemuRunner.h"
#include "tests/support/TestRegex.h"
#include "commands/CommandIds.h"
#include "device/CoreModule.h"
#include "plugins/include/CorePluginApi.h"
#include "ui/data/RegisterWindow.h"
#include "ui/data/RegistersDataModel.h"
#include "ui/framework/TreeView.h"
#include "values/CallStack.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>

namespace {

constexpr char kSysTickFirmware[] = "demo_mps2_systick_O0_d5";

QString ShippedCpuSet()
{
  return QStringLiteral(TARSUS_CORE_PLUGIN_DIR) + "/CortexM4F.xml";
}

class RegistersValues : public TypedConsoleSession {
protected:
  CRegisterWindow* Window() { return CRegisterWindow::GetInstance(0); }
  CRegistersDataModel* Model() { return Window()->GetRegistersModel(); }

  // The SysTick demo on the simulated target, halted at main.
  void StartSysTickDemo()
  {
    ConfirmPath(QFileInfo(TARSUS_CORE_PLUGIN_PATH).canonicalFilePath());
    Type(QString("Project.SetCorePlugin \"%1\"").arg(TARSUS_CORE_PLUGIN_PATH));
    Type("Project.SetDevice MPS2-AN386");
    Type("Project.SetTargetIF SWD");
    Type(QString("File.Open %1").arg(QString::fromStdString(SysTickElf())));
    Type("Debug.Start");
    WaitUntil([] {
      CDevice* d = CDevice::Instance();
      return d->Connected && d->Halted && !d->IsJobScheduled(JT_ANY);
    });
    ASSERT_TRUE(CDevice::Instance()->Halted);
  }

  static std::string SysTickElf() { return tarsus::test::FirmwareDir() + "/" + kSysTickFirmware + ".elf"; }

  // Every register of the group read, as the view asks for them.
  void ReadGroup(const QString& name)
  {
    const CRegisterItem* group = Model()->FindItem(RIT_GROUP, name);
    ASSERT_NE(group, nullptr) << name.toStdString();
    for (const CRegister* reg : Model()->GetGroupRegisters(group, true))
      Model()->UpdateItem(Model()->IndexOf(reg));
    WaitUntil([] { return !CDevice::Instance()->IsJobScheduled(JT_ANY); });
  }

  // The register's row shown in the view, so that memory answers reach it.
  void ShowRegister(const CRegisterItem* reg)
  {
    CTreeView* view = Window()->GetView();
    if (!view)
      return;
    view->collapseAll();
    const QModelIndex index = Window()->MapFromSource(Model()->IndexOf(reg));
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
      view->expand(up);
    view->scrollTo(index);
    Settle();
  }

  // The register's value; one not held yet is read with its row shown, as
  // the window reads only what it shows.
  U64 Value(const QString& name)
  {
    const CRegisterItem* reg = Model()->FindItem(RIT_REGISTER, name);
    EXPECT_NE(reg, nullptr) << name.toStdString();
    bool valid = false;
    U64 value = reg ? Model()->GetItemValue(reg, &valid) : 0;
    if (reg && !valid) {
      ShowRegister(reg);
      Model()->UpdateItem(Model()->IndexOf(reg));
      WaitUntil([] { return !CDevice::Instance()->IsJobScheduled(JT_ANY); });
      value = Model()->GetItemValue(reg, &valid);
    }
    EXPECT_TRUE(valid) << name.toStdString();
    return value;
  }
};

TEST_F(RegistersValues, ShippedRegisterSetAgreesWithGdbOnQemu)
{
  TARSUS_REQUIRE_FIRMWARE();
  const std::string mainAddress = tarsus::test::NmAddressText(SysTickElf(), "main");
  ASSERT_FALSE(mainAddress.empty());
  const std::string gdb = tarsus::test::GdbOnQemu(
    SysTickElf(), {"break *" + mainAddress, "continue", "echo @@regs\\n", "info all-registers", "echo @@systick\\n",
                   "x/2wx 0xE000E010", "echo @@cpuid\\n", "x/wx 0xE000ED00", "echo @@end\\n"});
  ASSERT_FALSE(gdb.empty());
  const size_t regsAt = gdb.find("@@regs");
  const size_t tickAt = gdb.find("@@systick");
  ASSERT_NE(regsAt, std::string::npos) << gdb;
  ASSERT_NE(tickAt, std::string::npos) << gdb;
  const std::map<std::string, uint64_t> expected = tarsus::test::GdbRegisterValues(gdb.substr(regsAt, tickAt - regsAt));

  ShowMainWindow();
  StartSysTickDemo();
  ShowDock("Registers 1");
  ASSERT_NE(Window(), nullptr);
  Model()->LoadFiles({ShippedCpuSet()});
  TakeJobs();
  ReadGroup("Core");
  // The group in one register read at most.
  std::vector<U32> jobs = TakeJobs();
  EXPECT_LE(std::count(jobs.begin(), jobs.end(), U32(JT_READ_REGS)), 1);
  ReadGroup("System");
  // CONTROL by its name, once.
  jobs = TakeJobs();
  EXPECT_EQ(std::count(jobs.begin(), jobs.end(), U32(JT_READ_CP_REG)), 1);
  ReadGroup("FPU");
  std::vector<std::string> names;
  for (int i = 0; i <= 12; ++i)
    names.push_back("r" + std::to_string(i));
  for (const char* n : {"sp", "lr", "pc", "xpsr", "fpscr"})
    names.push_back(n);
  for (int i = 0; i < 32; ++i)
    names.push_back("s" + std::to_string(i));
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const auto it = expected.find(name);
    if (it == expected.end()) {
      ADD_FAILURE() << "gdb shows no " << name;
      continue;
    }
    EXPECT_EQ(Value(QString::fromStdString(name).toUpper()), it->second);
  }

  // gdb on this QEMU lists no system registers: at main, in privileged
  // thread mode on the main stack, MSP is gdb's sp and CONTROL 0.
  EXPECT_EQ(Value("MSP"), expected.at("sp"));
  EXPECT_EQ(Value("CONTROL"), 0u);
  EXPECT_EQ(Value("PRIMASK"), 0u);

  // SysTick's control and reload as gdb reads them; COUNTFLAG (bit 16)
  // tells whether the counter wrapped since the last read: timing, not state.
  tarsus::test::RegexMatch m;
  const std::string tick = gdb.substr(tickAt);
  ASSERT_TRUE(tarsus::test::Regex(R"(0xe000e010:\s+(0x[0-9a-f]+)\s+(0x[0-9a-f]+))").Search(tick, &m));
  for (const auto& [name, text] : {std::pair<QString, std::string>{"CSR", m[1]}, {"RVR", m[2]}}) {
    const CRegisterItem* reg = Model()->FindItem(RIT_REGISTER, name);
    ASSERT_NE(reg, nullptr);
    ShowRegister(reg);
    Model()->UpdateItem(Model()->IndexOf(reg));
    WaitUntil([] { return !CDevice::Instance()->IsJobScheduled(JT_ANY); });
    const U64 countFlag = name == "CSR" ? 0x10000 : 0;
    EXPECT_EQ(Value(name) & ~countFlag, std::stoull(text, nullptr, 16) & ~countFlag) << name.toStdString();
  }
  EXPECT_EQ(Value("RVR"), 0x61A7u);

  // CPUID: the one listed difference, the revision (ours r0p1, QEMU's r0p0).
  const size_t cpuidAt = gdb.find("@@cpuid");
  ASSERT_NE(cpuidAt, std::string::npos);
  const std::string cpuidText = gdb.substr(cpuidAt);
  ASSERT_TRUE(tarsus::test::Regex(R"(0xe000ed00:\s+(0x[0-9a-f]+))").Search(cpuidText, &m));
  const CRegisterItem* cpuid = Model()->FindItem(RIT_REGISTER, "CPUID");
  ASSERT_NE(cpuid, nullptr);
  ShowRegister(cpuid);
  Model()->UpdateItem(Model()->IndexOf(cpuid));
  WaitUntil([] { return !CDevice::Instance()->IsJobScheduled(JT_ANY); });
  const U64 qemu = std::stoull(m[1], nullptr, 16);
  EXPECT_EQ(Value("CPUID") & ~0xFull, qemu & ~0xFull);
  EXPECT_EQ(Value("CPUID") & 0xF, 1u);
  EXPECT_EQ(qemu & 0xF, 0u);
}

// The registers of the caller's frame: sp as gdb's frame 1 has it, pc at
// the call.
TEST_F(RegistersValues, ValuesOfACallersFrame)
{
  TARSUS_REQUIRE_FIRMWARE();
  const std::string elf = Elf();
  const std::string out = tarsus::test::GdbOnQemu(
    elf, {"set backtrace past-main on", "break idle_step", "continue", "frame 1", "echo @@regs\\n",
          "info registers pc sp"});
  const size_t at = out.find("@@regs");
  ASSERT_NE(at, std::string::npos) << out;
  const std::map<std::string, uint64_t> gdb = tarsus::test::GdbRegisterValues(out.substr(at));
  ASSERT_TRUE(gdb.count("pc") && gdb.count("sp")) << out;

  StartHalted();
  Type("Break.Set idle_step");
  Type("Debug.Continue");
  WaitUntil([] { return CDevice::Instance()->Halted && !CDevice::Instance()->IsJobScheduled(JT_ANY); });
  UnwindStack();
  ASSERT_GE(CCallStack::Instance()->GetFrameCount(), 2);
  Model()->LoadFiles({ShippedCpuSet()});
  Model()->SetRegValuesFromFrame(1);
  // The unwinder keeps a caller's PC at its call (a 4-byte BL here), gdb
  // the address the call returns to.
  EXPECT_EQ((Value("PC") & ~1ull) + 4, gdb.at("pc") & ~1ull);
  EXPECT_EQ(Value("SP"), gdb.at("sp"));
  Type("Break.ClearAll");
}

// A group whose registers follow the CPU mode takes the plug-in's indices
// of the mode in force, and shows the mode's name.
TEST_F(RegistersValues, ModeDependentGroups)
{
  TARSUS_REQUIRE_FIRMWARE();
  StartHalted();
  QTemporaryDir dir;
  const QString cpu = dir.filePath("modes.xml");
  QFile file(cpu);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(R"(<cpu><groups><group><name>Banked</name><cpumodedependent>1</cpumodedependent><registers>
<register><name>B0</name><index>0</index></register>
<register><name>B1</name><index>1</index></register>
<register><name>B2</name><index>2</index></register>
</registers></group></groups></cpu>)");
  file.close();
  Model()->LoadFiles({cpu});
  const QModelIndex group = Model()->IndexOf(Model()->FindItem(RIT_GROUP, "Banked"), 1);
  // The real plug-in at main: privileged thread mode.
  EXPECT_EQ(Model()->data(group, Qt::DisplayRole).toString(), "Thread mode (privileged)");
  {
    // A plug-in table of our own for the mode and its register indices.
    const CORE_PLUGIN_API* loaded = Core::GetPluginApi();
    ASSERT_NE(loaded, nullptr);
    CORE_PLUGIN_API table = *loaded;
    table.GetKestrelRegIndex = +[](U32 k) -> U32 { return 100 + k; };
    table.GetCPUMode = +[](U32* mode) -> int {
      *mode = 7;
      return 0;
    };
    table.GetCPUModeText = +[](U32 mode, char* text, U32 size) -> int {
      std::snprintf(text, size, "Mode %u", mode);
      return 0;
    };
    Core::SetPluginApi(&table);
    Model()->MapCoreRegIndices();
    EXPECT_EQ(Model()->GetRegIdx("B0"), 100);
    EXPECT_EQ(Model()->GetRegIdx("B2"), 102);
    EXPECT_EQ(Model()->GetRegNames(101, true), QStringList({"B1"}));
    EXPECT_EQ(Model()->data(group, Qt::DisplayRole).toString(), "Mode 7");
    Core::SetPluginApi(loaded);
  }
}

// ---- Writes ----

const char kRamDevice[] = R"(<device><peripherals><peripheral>
<name>RAMREGS</name><baseAddress>0x20001000</baseAddress><registers>
  <register><name>W32</name><addressOffset>0</addressOffset><size>32</size>
    <fields>
      <field><name>LOW</name><bitOffset>0</bitOffset><bitWidth>4</bitWidth></field>
      <field><name>MID</name><bitOffset>4</bitOffset><bitWidth>2</bitWidth></field>
    </fields></register>
  <register><name>W32B</name><addressOffset>4</addressOffset><size>32</size></register>
  <register><name>W16</name><addressOffset>8</addressOffset><size>16</size></register>
  <register><name>W8</name><addressOffset>0xA</addressOffset><size>8</size></register>
  <register><name>NOREAD</name><addressOffset>0xC</addressOffset><size>32</size><readAction>clear</readAction></register>
  <register><name>FLAGS</name><addressOffset>0x10</addressOffset><size>32</size>
    <fields>
      <field><name>A</name><bitOffset>0</bitOffset><bitWidth>1</bitWidth><modifiedWriteValues>oneToClear</modifiedWriteValues></field>
      <field><name>B</name><bitOffset>1</bitOffset><bitWidth>1</bitWidth><modifiedWriteValues>oneToClear</modifiedWriteValues></field>
      <field><name>E</name><bitOffset>4</bitOffset><bitWidth>2</bitWidth>
        <writeConstraint><useEnumeratedValues>1</useEnumeratedValues></writeConstraint>
        <enumeratedValues><enumeratedValue><name>ONE</name><value>1</value></enumeratedValue></enumeratedValues></field>
    </fields></register>
</registers></peripheral></peripherals></device>)";

TEST_F(RegistersValues, WritesGoThroughTheTargetCommands)
{
  TARSUS_REQUIRE_FIRMWARE();
  ShowMainWindow();
  StartHalted();
  ShowDock("Registers 1");
  QTemporaryDir dir;
  const QString device = dir.filePath("ram.svd");
  QFile file(device);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(kRamDevice);
  file.close();
  Model()->LoadFiles({ShippedCpuSet(), device});
  const auto reg = [this](const char* name) {
    return static_cast<const CRegister*>(Model()->FindItem(RIT_REGISTER, name));
  };
  const auto field = [&](const char* regName, int k) {
    return static_cast<const CRegisterField*>(reg(regName)->Children[k]);
  };

  // A core register by name, decimal.
  Mark();
  Model()->WriteItemValue(Model()->IndexOf(reg("R3")), 12, ~U64(0), 0, 0);
  Settle();
  EXPECT_TRUE(NewLines().contains("Target.SetReg (\"R3\", 12);")) << NewLines().join('\n').toStdString();
  EXPECT_EQ(PerformCommand(kTargetGetReg, "R3"), 12);
  // A system register by its name, in hexadecimal.
  Mark();
  Model()->WriteItemValue(Model()->IndexOf(reg("CONTROL")), 4, ~U64(0), 0, 0);
  Settle();
  EXPECT_TRUE(NewLines().contains("Target.SetReg (\"CONTROL\", 0x4);")) << NewLines().join('\n').toStdString();
  EXPECT_EQ(PerformCommand(kTargetGetReg, "CONTROL"), 4);

  // Memory-mapped by width; a field edit keeps the other bits (modify).
  struct MemoryCase {
    const char* name;
    U64 value;
    U64 mask;
    U32 shift;
    U64 regValue;
    const CRegisterItem* edited;
    const char* line;
  };
  Type("Target.WriteU32 20001000 0x0F");
  const MemoryCase cases[] = {
    {"W32", 3, 0x30, 4, 0x0F, field("W32", 1), "Target.WriteU32 (0x20001000, 0x3F);"},
    {"W16", 0xBEEF, ~U64(0), 0, 0, nullptr, "Target.WriteU16 (0x20001008, 0xBEEF);"},
    {"W8", 0x5A, ~U64(0), 0, 0, nullptr, "Target.WriteU8 (0x2000100A, 0x5A);"},
    // Of two set write-one-to-clear flags, clearing A writes only its bit.
    {"FLAGS", 0, 0x1, 0, 0x3, field("FLAGS", 0), "Target.WriteU32 (0x20001010, 0x1);"},
  };
  for (const MemoryCase& c : cases) {
    SCOPED_TRACE(c.name);
    Mark();
    Model()->WriteItemValue(Model()->IndexOf(reg(c.name)), c.value, c.mask, c.shift, c.regValue, c.edited);
    Settle();
    EXPECT_TRUE(NewLines().contains(c.line)) << NewLines().join('\n').toStdString();
  }
  EXPECT_EQ(PerformCommand(kTargetReadU32, "20001000"), 0x3F);
  EXPECT_EQ(PerformCommand(kTargetReadU16, "20001008"), 0xBEEF);
  EXPECT_EQ(PerformCommand(kTargetReadU8, "2000100a"), 0x5A);

  // Nothing for an unchanged value; a constraint failure says so.
  Mark();
  Model()->WriteItemValue(Model()->IndexOf(reg("W32B")), 7, ~U64(0), 0, 7);
  Model()->WriteItemValue(Model()->IndexOf(reg("FLAGS")), 2, 0x30, 4, 0, field("FLAGS", 2));
  Settle();
  const QString lines = NewLines().join('\n');
  EXPECT_FALSE(lines.contains("Target.Write")) << lines.toStdString();
  EXPECT_TRUE(lines.contains("Cannot write register \"E\": value 0x2 does not fulfill write constraint."))
    << lines.toStdString();

  // Memory answers: 8 bytes fill two 32-bit registers; 3 bytes are ignored;
  // a register with a read action is never read and stays without value.
  const CRegister* w32 = reg("W32");
  ShowRegister(w32);
  const U8 eight[8] = {1, 0, 0, 0, 2, 0, 0, 0};
  const U8 ok[8] = {};
  Model()->SetMemData(0x20001000, 8, eight, ok);
  bool valid = false;
  EXPECT_EQ(Model()->GetItemValue(w32, &valid), 1u);
  EXPECT_EQ(Model()->GetItemValue(reg("W32B"), &valid), 2u);
  const U8 three[3] = {9, 9, 9};
  Model()->SetMemData(0x20001000, 3, three, ok);
  EXPECT_EQ(Model()->GetItemValue(w32, &valid), 1u);
  TakeJobs();
  Model()->UpdateItem(Model()->IndexOf(reg("NOREAD")));
  Settle();
  const std::vector<U32> jobs = TakeJobs();
  EXPECT_EQ(std::count(jobs.begin(), jobs.end(), U32(JT_READ_MEM)), 0);
}

// Core registers in a sub-group are read with it, as the engine reads them;
// one-bit fields give the flags text.
TEST_F(RegistersValues, SubGroupRegistersAndFlags)
{
  TARSUS_REQUIRE_FIRMWARE();
  ShowMainWindow();
  StartHalted();
  // A hidden window takes no answers.
  ShowDock("Registers 1");
  QTemporaryDir dir;
  const QString cpu = dir.filePath("cpu.xml");
  QFile file(cpu);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(R"(<cpu><groups><group><name>Core</name><registers>
<register><name>XPSR</name><index>16</index><fields>
  <field><name>N</name><bitOffset>31</bitOffset><bitWidth>1</bitWidth></field>
  <field><name>Z</name><bitOffset>30</bitOffset><bitWidth>1</bitWidth></field>
  <field><name>C</name><bitOffset>29</bitOffset><bitWidth>1</bitWidth></field>
  <field><name>V</name><bitOffset>28</bitOffset><bitWidth>1</bitWidth></field>
  <field><name>ISR</name><bitOffset>0</bitOffset><bitWidth>9</bitWidth></field></fields></register>
<register><name>MSP</name><index>17</index><groupName>Stacks</groupName></register>
<register><name>PSP</name><index>18</index><groupName>Stacks</groupName></register>
</registers></group></groups></cpu>)");
  file.close();
  Model()->LoadFiles({cpu});
  const CRegisterItem* stacks = Model()->FindItem(RIT_REGISTER, "MSP")->Parent;
  ASSERT_EQ(stacks->Type, U32(RIT_SUBGROUP));
  Model()->UpdateItem(Model()->IndexOf(stacks->Children[0]));
  WaitUntil([] { return !CDevice::Instance()->IsJobScheduled(JT_ANY); });
  for (const char* name : {"MSP", "PSP"})
    EXPECT_EQ(Value(name), U64(PerformCommand(kTargetGetReg, name))) << name;

  Model()->UpdateItem(Model()->IndexOf(Model()->FindItem(RIT_REGISTER, "XPSR")));
  WaitUntil([] { return !CDevice::Instance()->IsJobScheduled(JT_ANY); });
  const U64 xpsr = Value("XPSR");
  QString flags;
  for (int bit = 31; bit >= 28; --bit)
    flags += (xpsr >> bit & 1) ? QString("NZCV").at(31 - bit) : QString("nzcv").at(31 - bit);
  EXPECT_EQ(Model()->GetFlagsText(static_cast<const CRegister*>(Model()->FindItem(RIT_REGISTER, "XPSR"))), flags);
}

}  // namespace
