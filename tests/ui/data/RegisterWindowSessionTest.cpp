// The register window in the real main window on the simulated target: its
// instances, names and form; values, frames and change colours against gdb
// on QEMU; its menu and the queries of commands; the description files it
// finds for the core; its filter in the user file; register tool tips.
#include "tests/ui/data/RegisterTestFiles.h"
#include "tests/ui/mainwindow/MainWindowSessionFixture.h"

#include "tests/support/ModalAnswer.h"
#include "tests/support/QStringPrinters.h"
#include "tests/support/QemuRunner.h"
#include "tests/support/TestPrefs.h"
#include "tests/support/TestRegex.h"
#include "commands/ActionLinking.h"
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "commands/Project.h"
#include "core/EnumTable.h"
#include "core/NumberText.h"
#include "core/PrefValues.h"
#include "core/RegisterSet.h"
#include "device/CoreDescriptionFiles.h"
#include "device/CoreModule.h"
#include "device/DataCache.h"
#include "device/RegCache.h"
#include "plugins/include/CorePluginApi.h"
#include "ui/data/RegisterFilterDialog.h"
#include "ui/data/RegisterProxyModel.h"
#include "ui/data/RegisterWindow.h"
#include "ui/data/RegistersDataModel.h"
#include "ui/framework/ToolTip.h"
#include "ui/framework/TreeView.h"
#include "values/CallFrame.h"
#include "values/CallStack.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <map>
#include <set>

namespace {

// A peripheral file of two peripherals in a folder and one on its own.
const char kPeripherals[] = R"(<device><name>TEST</name><peripherals>
<peripheral><name>GPIOA</name><groupName>GPIO</groupName><baseAddress>0x20001000</baseAddress><registers>
  <register><name>MODER</name><addressOffset>0x10</addressOffset><size>32</size>
    <fields><field><name>MODE0</name><bitOffset>0</bitOffset><bitWidth>2</bitWidth></field></fields></register>
</registers></peripheral>
<peripheral><name>GPIOB</name><groupName>GPIO</groupName><baseAddress>0x20001100</baseAddress><registers>
  <register><name>IDR</name><addressOffset>0</addressOffset><size>32</size></register>
</registers></peripheral>
<peripheral><name>UART0</name><baseAddress>0x20001200</baseAddress><registers>
  <register><name>DATA</name><addressOffset>0</addressOffset><size>32</size></register>
</registers></peripheral>
</peripherals></device>)";

// The visible entries of a menu, submenus in brackets, disabled ones in
// parentheses.
QStringList Entries(const QMenu* menu)
{
  QStringList entries;
  for (QAction* action : menu->actions()) {
    if (!action->isVisible())
      continue;
    QString text = action->isSeparator() ? QStringLiteral("-") : QString(action->text()).remove('&');
    if (action->menu())
      text += " [" + Entries(action->menu()).join(',') + "]";
    entries << (action->isEnabled() ? text : "(" + text + ")");
  }
  return entries;
}

class RegisterWindowSession : public TypedConsoleSession {
protected:
  static CRegisterWindow* Window(int n = 0) { return CRegisterWindow::GetInstance(n); }
  static CRegistersDataModel* Model(int n = 0) { return Window(n)->GetRegistersModel(); }

  static const CRegisterItem* Item(U32 type, const QString& name, int n = 0)
  {
    const CRegisterItem* item = Model(n)->FindItem(type, name);
    EXPECT_NE(item, nullptr) << name.toStdString();
    return item;
  }
  static QModelIndex Row(const CRegisterItem* item, int n = 0)
  {
    return Window(n)->MapFromSource(Model(n)->IndexOf(item));
  }
  // The item made current in the view, its parents opened.
  static void MakeCurrent(const CRegisterItem* item, int n = 0)
  {
    const QModelIndex row = Row(item, n);
    for (QModelIndex up = row.parent(); up.isValid(); up = up.parent())
      Window(n)->GetView()->expand(up);
    Window(n)->SetCurrentIndex(row);
    Window(n)->UpdateActions();
  }
  static U64 Value(const QString& name, bool* valid)
  {
    return Model()->GetItemValue(Model()->FindItem(RIT_REGISTER, name), valid);
  }
  // Reads what the first window shows until nothing is pending.
  void Refresh()
  {
    Window()->UpdateData();
    WaitUntil([] { return !CDevice::Instance()->IsJobScheduled(JT_ANY); });
  }
  // Halted at idle_step with the registers shown.
  void HaltInIdleStep()
  {
    ShowMainWindow();
    StartHalted();
    ShowDock("Registers 1");
    Type("Break.Set idle_step");
    Type("Debug.Continue");
    WaitUntil([] { return CDevice::Instance()->Halted && !CDevice::Instance()->IsJobScheduled(JT_ANY); });
    Type("Break.ClearAll");
    UnwindStack();
    Refresh();
  }

  // The context menu's entries.
  static QStringList RunContextMenu()
  {
    QStringList shown;
    QTimer::singleShot(0, [&shown] {
      if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        shown = Entries(menu);
        menu->close();
      }
    });
    CRegisterWindow* window = Window();
    const QRect current = window->GetView()->visualRect(window->GetCurrentIndex(0));
    QMetaObject::invokeMethod(window, "OnContextMenuRequested", Q_ARG(QPoint, current.center()));
    return shown;
  }
};

// ---- Instances, names and form ----

TEST_F(RegisterWindowSession, InstancesNamesAndForm)
{
  {
    // The form's size; the framework lifts its limits once there is content.
    CRegisterWindow plain;
    EXPECT_EQ(plain.width(), 220);
    EXPECT_FALSE(plain.windowIcon().isNull());
    EXPECT_EQ(plain.GetFilterDialogAction()->text(), "&Display Registers...");
    EXPECT_EQ(plain.GetFilterDialogAction()->toolTip(), "Select Register Groups to Display");
  }
  ShowMainWindow();
  Prepare();
  CMainWindow::Instance()->AddRegisterWindow();
  ASSERT_NE(Window(1), nullptr);
  EXPECT_EQ(Window(0)->GetName(), "Registers 1");
  EXPECT_EQ(Window(1)->GetName(), "Registers 2");
  EXPECT_EQ(Window(2), nullptr);
  EXPECT_EQ(Window(-1), nullptr);
  EXPECT_TRUE(Window(0)->IsMatched("Registers")) << "the first window, as the alias table has it";
  EXPECT_FALSE(Window(1)->IsMatched("Registers"));
  EXPECT_TRUE(Window(1)->IsMatched("Registers 2"));

  // The device's CPU file and a peripheral file the project adds.
  QTemporaryDir dir;
  const QString svd = tarsus::test::WriteDescriptionFile(dir, "periph.svd", kPeripherals);
  Type(QString("Project.AddSvdFile \"%1\"").arg(svd));
  for (int n : {0, 1}) {
    EXPECT_TRUE(Window(n)->HasPeripheralSvdFile(svd)) << n;
    EXPECT_TRUE(Window(n)->HasCpuSvdFile()) << n;
  }
  EXPECT_EQ(Window(0)->GetDisplayName(), "Registers 1 (CPU, Peripherals)");
  EXPECT_EQ(Window(1)->GetDisplayName(), "Registers 2 (CPU, Peripherals)");
  // Each window its own filter.
  Window(0)->GetRegistersProxy()->SetFilteredItems({"CPU", "Peripherals"});
  EXPECT_EQ(Window(0)->GetDisplayName(), "Registers 1");
  EXPECT_EQ(Window(1)->GetDisplayName(), "Registers 2 (CPU, Peripherals)");
}

// ---- Following the target ----

// At idle_step the values gdb shows on QEMU; frame 1 takes the caller's
// registers and names it in the title; a step marks exactly what changed.
TEST_F(RegisterWindowSession, FollowsHaltsFramesAndStepsAsGdbOnQemu)
{
  TARSUS_REQUIRE_FIRMWARE();
  // At the function's first instruction, as Break.Set puts it.
  const std::string entry = "*" + tarsus::test::NmAddressText(Elf(), "idle_step");
  const std::string out = tarsus::test::GdbOnQemu(
    Elf(), {"set backtrace past-main on", "break " + entry, "continue", "echo @@halt\\n", "info registers",
            "echo @@frame\\n", "frame 1", "info registers pc sp", "frame 0", "echo @@step\\n", "stepi",
            "info registers", "echo @@end\\n"});
  const size_t halt = out.find("@@halt"), frame = out.find("@@frame"), step = out.find("@@step");
  ASSERT_TRUE(halt != std::string::npos && frame != std::string::npos && step != std::string::npos) << out;
  const auto atHalt = tarsus::test::GdbRegisterValues(out.substr(halt, frame - halt));
  const auto inFrame1 = tarsus::test::GdbRegisterValues(out.substr(frame, step - frame));
  const auto afterStep = tarsus::test::GdbRegisterValues(out.substr(step));

  HaltInIdleStep();
  std::vector<std::string> names;
  for (int i = 0; i <= 12; ++i)
    names.push_back("r" + std::to_string(i));
  for (const char* n : {"sp", "lr", "pc", "xpsr"})
    names.push_back(n);
  for (const std::string& name : names) {
    bool valid = false;
    const U64 value = Value(QString::fromStdString(name).toUpper(), &valid);
    EXPECT_TRUE(valid) << name;
    if (atHalt.count(name)) {
      EXPECT_EQ(value, atHalt.at(name)) << name;
    } else {
      ADD_FAILURE() << "gdb shows no " << name;
    }
  }
  EXPECT_EQ(Window()->windowTitle(), Window()->GetDisplayName());

  // Frame 1: main, the caller's pc and sp.
  CCallStack* stack = CCallStack::Instance();
  ASSERT_GE(stack->GetFrameCount(), 2);
  stack->SetSelectedFrame(1);
  stack->EvalFrameRegs(1);
  Settle();
  EXPECT_EQ(Window()->windowTitle(), "Registers 1 @ main");
  EXPECT_FALSE(Window()->IsCurrentFrameSelected());
  Refresh();
  bool valid = false;
  // The unwinder keeps a caller's PC at its call (a 4-byte BL), gdb the return address.
  EXPECT_EQ((Value("PC", &valid) & ~1ull) + 4, inFrame1.at("pc") & ~1ull);
  EXPECT_EQ(Value("SP", &valid), inFrame1.at("sp"));
  // A register answer meanwhile describes frame 0: dropped.
  const U64 r0 = Value("R0", &valid);
  Window()->OnDeviceReadRegDone(0, r0 + 0x55);
  EXPECT_EQ(Value("R0", &valid), r0);

  stack->SetSelectedFrame(0);
  stack->EvalFrameRegs(0);
  Settle();
  EXPECT_EQ(Window()->windowTitle(), Window()->GetDisplayName());
  Refresh();

  // One instruction: the change colours mark what gdb's stepi changed.
  CDevice::Instance()->StepInstAsync();
  WaitUntil([] { return CDevice::Instance()->Halted && !CDevice::Instance()->IsJobScheduled(JT_ANY); });
  Refresh();
  std::set<std::string> changed, marked;
  for (const std::string& name : names) {
    if (atHalt.at(name) != afterStep.at(name))
      changed.insert(name);
    const CRegisterItem* reg = Model()->FindItem(RIT_REGISTER, QString::fromStdString(name).toUpper());
    const U8 age = Window()->GetChangeAge(Model()->IndexOf(reg, 1));
    if (age >= 1 && age <= 3)
      marked.insert(name);
    EXPECT_EQ(Value(QString::fromStdString(name).toUpper(), &valid), afterStep.at(name)) << name;
  }
  EXPECT_EQ(marked, changed);
}

// A frame without a function shows its program counter in the title.
TEST_F(RegisterWindowSession, TitleOfAFrameWithoutFunction)
{
  TARSUS_REQUIRE_FIRMWARE();
  HaltInIdleStep();
  CCallStack* stack = CCallStack::Instance();
  ASSERT_GE(stack->GetFrameCount(), 2);
  CCallFrame& frame = const_cast<CCallFrame&>(stack->GetFrame(1, 0));
  const ELF_SYM_HANDLE function = frame.Func;
  frame.Func = 0;
  SetHexBlocksPrefReader(+[] { return false; });
  stack->SetSelectedFrame(1);
  Window()->UpdateWindowTitle();
  EXPECT_EQ(Window()->windowTitle(), "Registers 1 @ " + FormatHex(GetFramePC(frame), 8, false, false));
  EXPECT_TRUE(Window()->windowTitle().contains(QRegularExpression(" @ [0-9A-F]{8}$"))) << Window()->windowTitle().toStdString();
  SetHexBlocksPrefReader(nullptr);
  frame.Func = function;
  stack->SetSelectedFrame(0);
}

// Reset mode 3 leaves the window alone; a CPU mode change remaps the
// registers; Refresh All empties the default zone's cache and the register
// cache; a hidden window reads nothing.
TEST_F(RegisterWindowSession, ResetsModesRefreshesAndHiddenWindows)
{
  TARSUS_REQUIRE_FIRMWARE();
  HaltInIdleStep();
  bool valid = false;
  const U64 r0 = Value("R0", &valid);
  ASSERT_TRUE(valid);
  const QString title = Window()->windowTitle();
  Window()->OnDeviceResetDone(0, RESET_MODES(3));
  EXPECT_EQ(Value("R0", &valid), r0);
  EXPECT_TRUE(valid) << "mode 3 invalidates nothing";
  EXPECT_EQ(Window()->windowTitle(), title);

  {
    const CORE_PLUGIN_API* loaded = Core::GetPluginApi();
    CORE_PLUGIN_API table = *loaded;
    QTemporaryDir dir;
    Model()->LoadFiles({tarsus::test::WriteDescriptionFile(dir, "modes.xml", R"(<cpu><groups><group><name>Banked</name>
<cpumodedependent>1</cpumodedependent><registers>
<register><name>B0</name><index>0</index></register><register><name>B1</name><index>1</index></register>
</registers></group></groups></cpu>)")});
    table.GetKestrelRegIndex = +[](U32 k) -> U32 { return 40 + k; };
    Core::SetPluginApi(&table);
    Window()->OnDeviceCPUModeChanged(1);
    EXPECT_EQ(Window()->GetKestrelRegIdx("B1"), 41);
    Core::SetPluginApi(loaded);
    Window()->OnDeviceCPUModeChanged(0);
    EXPECT_EQ(Window()->GetKestrelRegIdx("B1"), 1);
    Window()->Init();
  }

  const U8 bytes[4] = {1, 2, 3, 4};
  ASSERT_EQ(DataCache_StoreByName("", 0x20000000, 4, bytes, nullptr), 4);
  // A register no shown row reads again: S4 of the closed FPU group.
  const U32 index = 30;
  ASSERT_EQ(RegCache_Store(index, 0x1234, 0), 0);
  ASSERT_EQ(RegCache_Read(1, &index, nullptr, nullptr), 0u);
  TakeJobs();
  QMetaObject::invokeMethod(Window(), "OnActionRefreshAllTriggered");
  EXPECT_EQ(DataCache_LoadByName("", 0x20000000, 4, nullptr, nullptr), 3u);
  EXPECT_EQ(RegCache_Read(1, &index, nullptr, nullptr), 3u);
  WaitUntil([] { return !CDevice::Instance()->IsJobScheduled(JT_ANY); });
  EXPECT_GE(Count(TakeJobs(), JT_READ_REGS), 1) << "what is shown is read again";

  // Hidden: the refresh timer and the halt read nothing.
  Dock("Registers 1")->hide();
  Settle();
  TakeJobs();
  Window()->OnUpdateTimerTimeout();
  Window()->OnActionRefreshAllTriggered();
  Settle();
  const std::vector<U32> jobs = TakeJobs();
  EXPECT_EQ(Count(jobs, JT_READ_REGS) + Count(jobs, JT_READ_MEM) + Count(jobs, JT_READ_CP_REG), 0);
}

// ---- Menu and queries ----

TEST_F(RegisterWindowSession, MenuActionsFormatsAndQueries)
{
  TARSUS_REQUIRE_FIRMWARE();
  HaltInIdleStep();
  CRegisterWindow* window = Window();
  bool valid = false;
  const U64 lr = Value("LR", &valid);
  ASSERT_TRUE(valid);
  ASSERT_EQ(lr & 1, 1u) << "a Thumb return address";
  MakeCurrent(Item(RIT_REGISTER, "LR"));
  // Hexadecimal without leading zeros.
  EXPECT_EQ(GetCommandArgs(kViewData).value(0), "0x" + QString::number(lr, 16).toUpper());
  EXPECT_EQ(GetCommandArgs(kViewSource).value(0), "0x" + QString::number(lr - 1, 16).toUpper());
  EXPECT_EQ(GetCommandArgs(kViewDisassembly).value(0), "0x" + QString::number(lr - 1, 16).toUpper());
  for (int command : {kViewData, kViewSource, kViewDisassembly}) {
    EXPECT_TRUE(GetCommandAction(command)->isVisible()) << command;
  }
  const QStringList registerMenu = RunContextMenu();
  EXPECT_TRUE(registerMenu.contains(QString(GetCommandAction(kViewSource)->text()).remove('&')))
    << registerMenu.join('|').toStdString();

  // A field: no place to go, and fields follow one format of their own.
  const CRegisterItem* xpsr = Item(RIT_REGISTER, "XPSR");
  ASSERT_FALSE(xpsr->Children.isEmpty());
  MakeCurrent(xpsr->Children.first());
  for (int command : {kViewData, kViewSource, kViewDisassembly}) {
    EXPECT_FALSE(GetCommandAction(command)->isVisible()) << command;
  }
  const QStringList fieldMenu = RunContextMenu();
  const QString joined = fieldMenu.join('|');
  EXPECT_TRUE(joined.contains("(Display As [")) << joined.toStdString();
  EXPECT_TRUE(joined.contains("Display All As [")) << joined.toStdString();
  EXPECT_TRUE(fieldMenu.last() == "Display Registers...") << joined.toStdString();
  const U8 windowFormat = window->GetDisplayFormat();
  window->SetDisplayFormat(DISPLAY_FORMAT_HEX);
  EXPECT_EQ(Model()->GetFieldDisplayFormat(), U32(DISPLAY_FORMAT_HEX));
  EXPECT_EQ(window->GetDisplayFormat(), windowFormat) << "registers keep the window's format";
  MakeCurrent(xpsr);
  window->SetDisplayFormat(DISPLAY_FORMAT_DEC);
  EXPECT_EQ(window->GetDisplayFormat(), U8(DISPLAY_FORMAT_DEC));
  EXPECT_EQ(Model()->GetFieldDisplayFormat(), U32(DISPLAY_FORMAT_HEX));

  // The selected item as an address.
  MakeCurrent(Item(RIT_REGISTER, "SP"));
  EXPECT_EQ(window->GetSelectedItemAddr(valid), Value("SP", &valid));
  EXPECT_TRUE(valid);
  const CRegisterItem* rvr = Item(RIT_REGISTER, "RVR");
  MakeCurrent(rvr);
  bool mapped = false;
  EXPECT_EQ(window->GetSelectedItemAddr(valid), CRegistersDataModel::GetItemAddress(rvr, &mapped));
  EXPECT_TRUE(valid);
  EXPECT_EQ(CRegistersDataModel::GetItemAddress(rvr, &mapped), 0xE000E014u);
  MakeCurrent(Item(RIT_GROUP, "Core"));
  EXPECT_EQ(window->GetSelectedItemAddr(valid), 0u);
  EXPECT_FALSE(valid);

  // Found only while shown; also by the alias.
  window->CollapseAll();
  EXPECT_FALSE(window->GetModelIndex("PC").isValid());
  MakeCurrent(Item(RIT_REGISTER, "PC"));
  EXPECT_EQ(window->GetModelIndex("PC"), Model()->IndexOf(Item(RIT_REGISTER, "PC")));
  EXPECT_EQ(window->GetModelIndex("R15"), Model()->IndexOf(Item(RIT_REGISTER, "PC")));
  EXPECT_FALSE(window->GetModelIndex("pc").isValid()) << "with case by default";
  EXPECT_TRUE(window->GetModelIndex("pc", Qt::CaseInsensitive).isValid());

  ASSERT_NE(window->GetCPReg("CONTROL"), nullptr);
  EXPECT_EQ(window->GetCPReg("CONTROL")->Name, "CONTROL");
  EXPECT_EQ(window->GetCPReg("control"), nullptr);
  EXPECT_EQ(window->GetKestrelRegIdx("sp"), 13);
  EXPECT_EQ(window->MapToLogicRegIdx("sp"), 13);
  EXPECT_EQ(window->GetKestrelRegIdx("nosuch"), -1);
  EXPECT_EQ(window->GetKestrelRegIdx(""), -1);

  // Edit.DisplayFormat with a register name reaches the first window's item.
  Type("Edit.DisplayFormat (PC, DISPLAY_FORMAT_HEX)");
  EXPECT_EQ(Model()->IndexOf(Item(RIT_REGISTER, "PC")).data(ITEM_ROLE_DISPLAY_FORMAT).toInt(),
            int(DISPLAY_FORMAT_HEX));
}

// The core's register names: one per logical register, cut at "_"; the
// program's list holds the names, then the aliases.
TEST_F(RegisterWindowSession, CoreRegisterNames)
{
  TARSUS_REQUIRE_FIRMWARE();
  ShowMainWindow();
  Prepare();
  CRegisterWindow* window = Window();
  const QStringList names = window->GetCoreRegNames();
  EXPECT_EQ(names.size(), int(Core::GetStaticInfo().regCount));
  EXPECT_EQ(names.size(), 96);
  EXPECT_EQ(names.mid(0, 3), (QStringList{"R0", "R1", "R2"}));
  EXPECT_EQ(names.value(13), "SP");
  const RegisterSet& set = CMainWindow::Instance()->GetRegisterSet();
  EXPECT_EQ(set.GetNames().value(0), "R0");
  EXPECT_TRUE(set.GetNames().contains("R13"));
  EXPECT_GT(set.GetNames().indexOf("R13"), set.GetNames().indexOf("XPSR")) << "aliases after the names";
  EXPECT_EQ(set.FindProbeIndex("r14"), 14);
  EXPECT_EQ(set.GetProbeNames(14), (QStringList{"LR", "R14"}));
  EXPECT_TRUE(set.IsSystemRegister("CONTROL"));

  QTemporaryDir dir;
  window->GetRegistersModel()->LoadFiles({tarsus::test::WriteDescriptionFile(dir, "r13.xml", R"(<cpu><groups><group><name>Core</name>
<registers><register><name>R13_SP</name><index>13</index></register>
<register><name>R0</name><index>0</index></register></registers></group></groups></cpu>)")});
  const QStringList cut = window->GetCoreRegNames();
  EXPECT_EQ(cut.size(), 96);
  EXPECT_EQ(cut.value(13), "R13");
  EXPECT_EQ(cut.value(0), "R0");
}

// ---- Description files ----

// The file the core plug-in names, found beside it; in the install
// directory written with its macro; the finder reports nothing meanwhile.
TEST_F(RegisterWindowSession, DefaultFilesOfTheCore)
{
  TARSUS_REQUIRE_FIRMWARE();
  ShowMainWindow();
  // A copy of the plug-in below the test's own directory.
  QTemporaryDir dir(QCoreApplication::applicationDirPath() + "/plugin-copy-XXXXXX");
  ASSERT_TRUE(dir.isValid());
  const QString plugin = dir.filePath(QFileInfo(TARSUS_CORE_PLUGIN_PATH).fileName());
  ASSERT_TRUE(QFile::copy(TARSUS_CORE_PLUGIN_PATH, plugin));
  ASSERT_TRUE(QFile::copy(QStringLiteral(TARSUS_CORE_PLUGIN_DIR) + "/CortexM4F.xml", dir.filePath("CortexM4F.xml")));
  ConfirmPath(QFileInfo(plugin).canonicalFilePath());
  Type(QString("Project.SetCorePlugin \"%1\"").arg(plugin));
  Type("Project.SetDevice MPS2-AN386");
  Mark();
  const QString expected =
    "$(InstallDir)/" + QDir(QCoreApplication::applicationDirPath()).relativeFilePath(dir.filePath("CortexM4F.xml"));
  EXPECT_EQ(Window()->GetDefaultCpuSvdFile(), expected);
  EXPECT_TRUE(Window()->GetPeriphSVDFileForCore(int(CDevice::Instance()->GetTargetDeviceInfo().CoreId)).isEmpty());
  EXPECT_FALSE(NewLines().join('\n').contains("File path resolved")) << NewLines().join('\n').toStdString();
  // The device's file went into the project and every window read it.
  EXPECT_EQ(CProject::Instance()->GetSvdFiles(), QStringList{expected});
  EXPECT_TRUE(Window()->HasCpuSvdFile(QCoreApplication::applicationDirPath() + "/" + expected.mid(14)));

  // A peripheral file is never looked for beside the plug-in.
  const CORE_PLUGIN_API* loaded = Core::GetPluginApi();
  CORE_PLUGIN_API table = *loaded;
  table.GetPeriphSVDFile = +[](U32, char* path, U32 size) -> int {
    std::snprintf(path, size, "CortexM4F.xml");
    return 0;
  };
  Core::SetPluginApi(&table);
  EXPECT_TRUE(Window()->GetPeriphSVDFileForCore(int(CDevice::Instance()->GetTargetDeviceInfo().CoreId)).isEmpty());

  // Only a leading install directory becomes the macro: the same text
  // further on is part of the file's own path.
  const QString install = QCoreApplication::applicationDirPath();
  const QString nested = dir.filePath("again" + install);
  ASSERT_TRUE(QDir().mkpath(nested));
  ASSERT_TRUE(QFile::copy(dir.filePath("CortexM4F.xml"), nested + "/CortexM4F.xml"));
  static QByteArray s_named;
  s_named = (nested + "/CortexM4F.xml").toUtf8();
  table.GetCpuSVDFile = +[](U32, char* path, U32 size) -> int {
    std::snprintf(path, size, "%s", s_named.constData());
    return 0;
  };
  EXPECT_EQ(Window()->GetDefaultCpuSvdFile(),
            "$(InstallDir)/" + QDir(install).relativeFilePath(nested + "/CortexM4F.xml"));
  EXPECT_EQ(Window()->GetDefaultCpuSvdFile().count("$(InstallDir)"), 1);
  Core::SetPluginApi(loaded);
}

// The project's list proposed for the connected core: its peripheral
// files, then the core's CPU file; a change only where the project's
// positions differ.
TEST_F(RegisterWindowSession, UpdatingTheProjectsFiles)
{
  TARSUS_REQUIRE_FIRMWARE();
  ShowMainWindow();
  Prepare();
  QTemporaryDir dir;
  const QString periph = tarsus::test::WriteDescriptionFile(dir, "periph.svd", kPeripherals);
  const QString oldCpu = tarsus::test::WriteDescriptionFile(dir, "old_cpu.xml", R"(<cpu><groups><group><name>Old</name><registers>
<register><name>R0</name><index>0</index></register></registers></group></groups></cpu>)");
  const QString cpu = Window()->GetDefaultCpuSvdFile();
  ASSERT_FALSE(cpu.isEmpty());
  struct Case {
    QStringList project;
    bool changed;
    QStringList updated;
  };
  const Case cases[] = {
    {{periph}, false, {periph, cpu}},
    {{oldCpu, periph}, true, {periph, cpu}},
    {{}, true, {cpu}},
    {{dir.filePath("missing.svd"), periph}, false, {periph, cpu}},
  };
  CProject* project = CProject::Instance();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.project.join(' ').toStdString());
    project->ClearSvdFiles();
    for (const QString& file : c.project)
      project->AddSvdFile(file);
    QStringList updated;
    EXPECT_EQ(Window()->UpdateSVDFiles(updated), c.changed);
    EXPECT_EQ(updated, c.updated);
  }

  // Other letter case names the same loaded file.
  project->ClearSvdFiles();
  project->AddSvdFile(oldCpu);
  EXPECT_TRUE(Window()->HasCpuSvdFile(oldCpu.toUpper()));
  EXPECT_FALSE(Window()->HasPeripheralSvdFile(oldCpu.toUpper()));
}

// Without a device nothing is read; a project whose files wait for one
// keeps its peripheral files when the device comes.
TEST_F(RegisterWindowSession, FilesOfAProjectOpenedBeforeItsDevice)
{
  TARSUS_REQUIRE_FIRMWARE();
  ShowMainWindow();
  QTemporaryDir dir;
  const QString periph = tarsus::test::WriteDescriptionFile(dir, "periph.svd", kPeripherals);
  CProject::Instance()->AddSvdFile(periph);
  EXPECT_EQ(Model()->rowCount(), 0) << "no device: nothing read";
  EXPECT_FALSE(Window()->HasPeripheralSvdFile());

  ConfirmPath(QFileInfo(TARSUS_CORE_PLUGIN_PATH).canonicalFilePath());
  Type(QString("Project.SetCorePlugin \"%1\"").arg(TARSUS_CORE_PLUGIN_PATH));
  Type("Project.SetDevice MPS2-AN386");
  EXPECT_TRUE(CProject::Instance()->GetSvdFiles().contains(periph));
  EXPECT_TRUE(Window()->HasPeripheralSvdFile(periph));
  EXPECT_NE(Model()->FindPeripheral("GPIOA"), nullptr);
}

// ---- Filter ----

TEST_F(RegisterWindowSession, FiltersOfEachWindowInTheUserFile)
{
  TARSUS_REQUIRE_FIRMWARE();
  ShowMainWindow();
  Prepare();
  QTemporaryDir dir;
  Type(QString("Project.AddSvdFile \"%1\"").arg(tarsus::test::WriteDescriptionFile(dir, "periph.svd", kPeripherals)));
  CMainWindow::Instance()->AddRegisterWindow();
  ShowDock("Registers 1");
  ShowDock("Registers 2");

  // The dialog of the first window: GPIOA unchecked.
  {
    ModalAnswer<CRegisterFilterDialog> answer([](CRegisterFilterDialog* dialog) {
      QListWidget* list = dialog->findChild<QListWidget*>("listWidget");
      for (int row = 0; row < list->count(); ++row)
        if (list->item(row)->text() == "GPIOA")
          list->item(row)->setCheckState(Qt::Unchecked);
      dialog->accept();
    });
    Window(0)->GetFilterDialogAction()->trigger();
    EXPECT_EQ(answer.Shown(), 1);
  }
  EXPECT_EQ(Window(0)->GetRegistersProxy()->GetFilteredItems(), QStringList{"GPIOA"});
  EXPECT_TRUE(Window(1)->GetRegistersProxy()->GetFilteredItems().isEmpty());
  Window(1)->GetRegistersProxy()->SetFilteredItems({"UART0", "Core"});

  const QString userFile = dir.filePath("session.user");
  const auto lineOf = [&userFile](const QString& window) {
    QFile file(userFile);
    if (!file.open(QIODevice::ReadOnly))
      return QString();
    for (const QString& line : QString::fromUtf8(file.readAll()).split('\n'))
      if (line.contains("OpenWindow=\"" + window + "\""))
        return line.trimmed();
    return QString();
  };
  CMainWindow::Instance()->SaveUserFile(userFile);
  EXPECT_TRUE(lineOf("Registers 1").endsWith(", FilteredItems=[GPIOA]")) << lineOf("Registers 1").toStdString();
  EXPECT_TRUE(lineOf("Registers 2").endsWith(", FilteredItems=[UART0;Core]")) << lineOf("Registers 2").toStdString();

  // Not saved: the file's value is written back.
  {
    TestPrefs prefs;
    prefs.Set(PREF_SESSION_SAVE_FLAGS, DISABLE_SAVE_SELECTED_REGS);
    Window(0)->GetRegistersProxy()->SetFilteredItems({"GPIOB"});
    CMainWindow::Instance()->SaveUserFile(userFile);
  }
  EXPECT_TRUE(lineOf("Registers 1").endsWith(", FilteredItems=[GPIOA]")) << lineOf("Registers 1").toStdString();

  // A new main window makes the second window again, each with its filter.
  delete CMainWindow::Instance();
  ShowMainWindow();
  EXPECT_EQ(Window(1), nullptr);
  CMainWindow::Instance()->LoadUserFile(userFile);
  ASSERT_NE(Window(1), nullptr);
  EXPECT_EQ(Window(0)->GetRegistersProxy()->GetFilteredItems(), QStringList{"GPIOA"});
  EXPECT_EQ(Window(1)->GetRegistersProxy()->GetFilteredItems(), (QStringList{"UART0", "Core"}));
  EXPECT_EQ(Model(0)->FindPeripheral("GPIOA") != nullptr, true);
  EXPECT_FALSE(Window(0)->MapFromSource(Model(0)->IndexOf(Model(0)->FindPeripheral("GPIOA"))).isValid());
}

// ---- Tool tips ----

TEST_F(RegisterWindowSession, RegisterToolTipAsGdbOnQemu)
{
  TARSUS_REQUIRE_FIRMWARE();
  const std::string out = tarsus::test::GdbOnQemu(
    Elf(), {"break *" + tarsus::test::NmAddressText(Elf(), "idle_step"), "continue", "echo @@sp\\n", "p/x $sp",
            "echo @@end\\n"});
  tarsus::test::RegexMatch m;
  ASSERT_TRUE(tarsus::test::Regex(R"(@@sp\s+\$\d+ = (0x[0-9a-f]+))").Search(out, &m)) << out;
  const U64 sp = std::stoull(m[1], nullptr, 16);

  HaltInIdleStep();
  TestPrefs prefs;
  prefs.Set(PREF_SHOW_HEX_BLOCKS, 0);
  CToolTip* tip = CToolTip::Instance();
  EXPECT_TRUE(Window()->ShowRegisterTooltip("sp", 0));
  EXPECT_EQ(tip->GetText(), "sp");
  EXPECT_EQ(tip->GetNames(), (QStringList{"Dec", "Hex"}));
  EXPECT_EQ(tip->GetValues(), (QStringList{QString::number(sp), "0x" + QString("%1").arg(sp, 8, 16, QChar('0')).toUpper()}));
  tip->Cancel();
  EXPECT_FALSE(Window()->ShowRegisterTooltip("nosuch", 0));
}

}  // namespace
