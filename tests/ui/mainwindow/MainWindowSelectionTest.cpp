// Selections announced by a debug window become the pending arguments of
// the navigation commands, on demo_O0_d5 and demo_O2_d5 with the core
// plug-in loaded; objdump's line rows, addr2line and nm say what each
// selection must give.
#include "tests/ui/mainwindow/MainWindowSessionFixture.h"

#include "core/NumberText.h"
#include "core/ui/BacktracePosition.h"
#include "symbols/store/SrcLoc.h"
#include "symbols/store/StoreLock.h"
#include "tests/support/TestRegex.h"
#include "ui/data/SymbolsWindow.h"
#include "values/Symbol.h"

#include <QAction>
#include <QDockWidget>
#include <QFile>

#include <memory>

#include <set>

namespace {

// A debug window whose selections the main window hears, as the window
// list connects them.
class SelectingWindow : public CWindow {
public:
  explicit SelectingWindow(CMainWindow* main) : CWindow(nullptr, "Selecting")
  {
    connect(this, qOverload<CSrcLoc, int>(&CWindow::SrcLocSelected), main,
            qOverload<CSrcLoc, int>(&CMainWindow::OnSrcLocSelected));
    connect(this, &CWindow::InstSelected, main, &CMainWindow::OnInstSelected);
    connect(this, &CWindow::SymbolSelected, main, &CMainWindow::OnSymbolSelected);
    connect(this, &CWindow::FuncSelected, main, &CMainWindow::OnFuncSelected);
    connect(this, &CWindow::BacktraceSelected, main, &CMainWindow::OnBacktraceSelected);
    connect(main, &CWindow::BacktraceSelectionChanged, main, &CMainWindow::OnBacktraceSelectionChanged);
    connect(main, &CWindow::BacktraceSelectionChanged, this, [this](I64 index) { heard << index; });
  }
  void SelectLine(const CSrcLoc& loc, int mode) { emit SrcLocSelected(loc, mode); }
  void SelectInst(I64 addr) { emit InstSelected(addr); }
  void SelectSymbol(U64 id) { emit SymbolSelected(id); }
  void SelectFunc(ELF_SYM_HANDLE func) { emit FuncSelected(func); }
  void SelectBacktrace(I64 index) { emit BacktraceSelected(index); }
  QList<I64> heard;
};

// A symbols window in a dock of the main window that knows one value.
class OneSymbolWindow : public CSymbolsWindow {
public:
  OneSymbolWindow(QWidget* main, U64 id, CSymbol* symbol)
      : CSymbolsWindow(new QDockWidget(main), "Locals"), m_id(id), m_symbol(symbol)
  {
  }
  CSymbol* GetSymbol(U64 id) const override { return id == m_id ? m_symbol : nullptr; }

private:
  U64 m_id;
  CSymbol* m_symbol;
};

const int kNavigationCommands[] = {kViewSource, kViewDisassembly, kViewCalLGraph, kViewData, kViewMemoryMap};

class SelectionRouting : public TypedConsoleSession, public testing::WithParamInterface<const char*> {
protected:
  std::string VariantElf() const { return tarsus::test::FirmwareDir() + "/" + GetParam() + ".elf"; }

  void LoadVariant()
  {
    ConfirmPath(QFileInfo(TARSUS_CORE_PLUGIN_PATH).canonicalFilePath());
    Type(QString("Project.SetCorePlugin \"%1\"").arg(TARSUS_CORE_PLUGIN_PATH));
    Type("Project.SetDevice MPS2-AN386");
    ASSERT_TRUE(IsCorePluginLoaded()) << NewLines().join('\n').toStdString();
    Type(QString("File.Open %1").arg(QString::fromStdString(VariantElf())));
    m_rows = tarsus::test::ObjdumpDecodedLines(VariantElf());
    ASSERT_FALSE(m_rows.empty());
  }

  U32 NmAddr(const std::string& name) const
  {
    for (const tarsus::test::NmSymbol& s : tarsus::test::Nm(VariantElf()))
      if (s.name == name)
        return static_cast<U32>(s.addr & ~1ull);
    ADD_FAILURE() << name << " not in nm's list";
    return 0;
  }

  static QStringList Args(int command) { return GetCommandArgs(command); }
  static bool Visible(int command) { return GetCommandAction(command)->isVisible(); }
  static QString Hex(U64 value) { return FormatHex(value, 0, true, false); }

  bool HasRow(const std::string& file, unsigned line) const
  {
    for (const tarsus::test::DecodedLine& r : m_rows)
      if (!r.end && r.file == file && r.line == line)
        return true;
    return false;
  }

  std::vector<tarsus::test::DecodedLine> m_rows;
};

TEST_P(SelectionRouting, LinesInstructionsAndSymbolsFillTheNavigationCommands)
{
  TARSUS_REQUIRE_FIRMWARE();
  LoadVariant();
  CMainWindow* main = CMainWindow::Instance();
  SelectingWindow window(main);

  // A comment line: no row in the line table, so no code.
  ASSERT_FALSE(HasRow("main.c", 1));
  const CSrcLoc comment = CSrcLoc::FromFileLineText("main.c:1");
  ASSERT_TRUE(comment.IsUsable());
  {
    QFile source(CSrcLoc::GetFilePath(comment));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly)) << CSrcLoc::GetFilePath(comment).toStdString();
    ASSERT_TRUE(source.readLine().startsWith("/*"));
  }
  window.SelectLine(comment, 0);
  EXPECT_EQ(Args(kViewSource), QStringList{"main.c:1"});
  EXPECT_EQ(Args(kViewDisassembly), QStringList());
  EXPECT_EQ(Args(kViewCalLGraph), QStringList());
  EXPECT_FALSE(Visible(kViewCalLGraph));

  // The first statement line of main.c whose every address addr2line puts in
  // one function, and no inline expansion.
  unsigned codeLine = 0;
  std::string function;
  for (const tarsus::test::DecodedLine& r : m_rows) {
    if (r.end || r.file != "main.c" || !r.statement)
      continue;
    std::vector<uint64_t> addrs;
    for (const tarsus::test::DecodedLine& o : m_rows)
      if (!o.end && o.file == "main.c" && o.line == r.line)
        addrs.push_back(o.address);
    std::set<std::string> names;
    bool plain = true;
    for (const auto& places : tarsus::test::Addr2line(VariantElf(), addrs, true)) {
      plain = plain && places.size() == 1;
      for (const auto& p : places)
        names.insert(p.function);
    }
    if (plain && names.size() == 1) {
      codeLine = r.line;
      function = *names.begin();
      break;
    }
  }
  ASSERT_NE(codeLine, 0u);
  const QString lineText = QString("main.c:%1").arg(codeLine);
  const CSrcLoc code = CSrcLoc::FromFileLineText(lineText);
  window.SelectLine(code, 0);
  EXPECT_EQ(Args(kViewSource), QStringList{lineText});
  EXPECT_EQ(Args(kViewDisassembly), QStringList{lineText});
  EXPECT_EQ(Args(kViewCalLGraph), QStringList{QString::fromStdString(function)});
  EXPECT_TRUE(Visible(kViewCalLGraph));

  // -1 clears all five; mode 1 then leaves the disassembly without argument.
  window.SelectInst(-1);
  for (int n : kNavigationCommands)
    EXPECT_EQ(Args(n), QStringList()) << n;
  EXPECT_FALSE(Visible(kViewCalLGraph));
  window.SelectLine(code, 1);
  EXPECT_EQ(Args(kViewSource), QStringList{lineText});
  EXPECT_EQ(Args(kViewDisassembly), QStringList());
  EXPECT_EQ(Args(kViewCalLGraph), QStringList{QString::fromStdString(function)});

  // An instruction of a libgcc function: its address, its function as nm
  // names it, the program counter's 4 bytes; the source as the line table has it.
  const U32 d2f = NmAddr("__aeabi_d2f");
  const QString at = Hex(d2f + 2);
  window.SelectInst(d2f + 2);
  EXPECT_EQ(Args(kViewDisassembly), QStringList{at});
  // nm gives the function two names at one address; either is right.
  QStringList names;
  for (const tarsus::test::NmSymbol& sym : tarsus::test::Nm(VariantElf()))
    if ((sym.kind == 'T' || sym.kind == 't') && (sym.addr & ~1ull) == d2f)
      names << QString::fromStdString(sym.name);
  ASSERT_TRUE(names.contains("__aeabi_d2f"));
  ASSERT_EQ(Args(kViewCalLGraph).size(), 1);
  EXPECT_TRUE(names.contains(Args(kViewCalLGraph).first())) << Args(kViewCalLGraph).first().toStdString();
  EXPECT_EQ(Args(kViewData), QStringList({at, "4"}));
  EXPECT_EQ(Args(kViewMemoryMap), QStringList({at, "4"}));
  bool rowed = false;
  for (const tarsus::test::DecodedLine& r : m_rows)
    rowed = rowed || (!r.end && r.address == d2f);
  EXPECT_EQ(Args(kViewSource), rowed ? QStringList{at} : QStringList());

  // Data with no symbol window knowing the identifier: the address's symbol.
  const U32 array = NmAddr("g_array");
  window.SelectSymbol(array);
  EXPECT_EQ(Args(kWatchAdd), QStringList{"g_array"});
  EXPECT_EQ(Args(kDataGraphAdd), QStringList{"g_array"});
  EXPECT_EQ(Args(kViewSource), QStringList{"g_array"});
  EXPECT_EQ(Args(kViewData), QStringList({"", ""}));
  // An address that starts nothing clears the four and sets nothing.
  window.SelectSymbol(array + 1);
  for (int n : {kViewData, kViewMemoryMap, kViewSource, kViewDisassembly})
    EXPECT_EQ(Args(n), QStringList()) << n;

  // A function: its location in the form the parsers read back, its start
  // (nm) and its name; a handle of nothing leaves the four empty.
  const U32 mainAddr = NmAddr("main");
  window.SelectFunc(ElfApi::GetFuncAtAddr(mainAddr, true));
  ASSERT_EQ(Args(kViewSource).size(), 1);
  const CSrcLoc back = CSrcLoc::FromFileLineText(Args(kViewSource).first());
  EXPECT_EQ(back.file, comment.file) << Args(kViewSource).first().toStdString();
  EXPECT_TRUE(back.line > 1) << Args(kViewSource).first().toStdString();
  EXPECT_EQ(Args(kViewDisassembly), QStringList{Hex(mainAddr)});
  EXPECT_EQ(Args(kViewCalLGraph), QStringList{"main"});
  EXPECT_EQ(Args(kViewMemoryMap), QStringList{"main"});
  window.SelectFunc(0);
  for (int n : {kViewSource, kViewDisassembly, kViewCalLGraph, kViewMemoryMap})
    EXPECT_EQ(Args(n), QStringList()) << n;
}

TEST_P(SelectionRouting, OneBacktraceEntrySelectedTwiceIsAnnouncedOnce)
{
  TARSUS_REQUIRE_FIRMWARE();
  LoadVariant();
  CMainWindow* main = CMainWindow::Instance();
  SelectingWindow window(main);
  window.SelectBacktrace(-1);
  window.heard.clear();
  window.SelectBacktrace(3);
  window.SelectBacktrace(3);
  EXPECT_EQ(window.heard, QList<I64>{3});
  EXPECT_EQ(GetBacktraceIndex(), 3);
  EXPECT_TRUE(IsBacktraceSelected());
  window.SelectBacktrace(-1);
  EXPECT_EQ(window.heard, QList<I64>({3, -1}));
  EXPECT_FALSE(IsBacktraceSelected());
}

// gdb's scope list of fib names its argument's register, from some address
// on; there the value has no address and is reached by its name.
TEST_P(SelectionRouting, AValueInARegisterGivesItsExpressionAsTheAddress)
{
  TARSUS_REQUIRE_FIRMWARE();
  LoadVariant();
  const std::string scope = tarsus::test::GdbBatch(VariantElf(), {"info scope fib"});
  tarsus::test::RegexMatch m;
  const tarsus::test::Regex inRegister(
    R"(Symbol (\w+) is (?:multi-location:\s*Range (0x[0-9a-f]+)-0x[0-9a-f]+: )?a variable in \$r\d+)");
  if (!inRegister.Search(scope, &m)) {
    ASSERT_NE(std::string(GetParam()), "demo_O2_d5") << scope;
    GTEST_SKIP() << "gdb puts no argument of fib in a register: " << scope;
  }
  const QString name = QString::fromStdString(m[1]);
  const U64 pc = m[2].matched ? std::stoull(m[2], nullptr, 16) : NmAddr("fib");
  ELF_SYM_HANDLE local = 0;
  {
    SymbolStoreLocker lock;
    ELF_SYM_LIST locals;
    ElfApi::GetLocalSyms(locals, ElfApi::GetFuncAtAddr(NmAddr("fib"), true));
    for (ELF_SYM_HANDLE h : locals)
      if (ElfApi::GetSymName(h, 0) == name)
        local = h;
  }
  ASSERT_NE(local, ELF_SYM_HANDLE(0)) << name.toStdString();
  auto symbol = std::make_unique<CSymbol>(local, pc, 0);
  CMainWindow* main = CMainWindow::Instance();
  SelectingWindow window(main);
  auto* locals = new OneSymbolWindow(main, 77, symbol.get());
  window.SelectSymbol(77);
  const QString size = Hex(symbol->GetSize());
  EXPECT_EQ(Args(kViewData), QStringList({name, size}));
  EXPECT_EQ(Args(kViewMemoryMap), QStringList({name, size}));
  EXPECT_EQ(Args(kWatchAdd), QStringList{name});
  EXPECT_EQ(Args(kViewSource), QStringList{name});
  delete locals->parentWidget();
}

INSTANTIATE_TEST_SUITE_P(Demo, SelectionRouting, testing::Values("demo_O0_d5", "demo_O2_d5"));

using BacktraceSelection = TypedConsoleSession;

// Backtrace entry 0 is the instruction the target halted at; without a
// connection there is none.
TEST_F(BacktraceSelection, EntryZeroIsWhereTheTargetHalted)
{
  TARSUS_REQUIRE_FIRMWARE();
  SelectingWindow window(CMainWindow::Instance());
  window.SelectBacktrace(0);
  EXPECT_EQ(GetBacktraceIndex(), 0);
  EXPECT_FALSE(IsBacktraceAddressValid());
  window.SelectBacktrace(-1);
  StartHalted();
  window.SelectBacktrace(0);
  EXPECT_TRUE(IsBacktraceAddressValid());
  EXPECT_EQ(GetBacktraceAddress(), Symbol("main"));
  window.SelectBacktrace(-1);
}

}  // namespace
