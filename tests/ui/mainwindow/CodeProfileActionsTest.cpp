// The code profile window's actions and commands in a main-window session
// on the simulated "MPS2-AN386" with the trace buffer as trace source: the
// Profile and Coverage filter commands typed into the console or run through
// the command layer, their dialog answered as a user answers it, the include
// commands' availability and the coverage check box; NOP exclusion against
// arm-none-eabi-objdump; the context menu, the click signals and what a
// double click runs, per item kind; the export commands with the window's
// filters and an unwritable path.
#include "tests/ui/mainwindow/MainWindowSessionFixture.h"
#include "tests/support/Missing.h"

#include "device/CodeProfile.h"
#include "tests/support/DwarfDump.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/QStringPrinters.h"
#include "tests/support/ToolRunner.h"
#include "ui/framework/PopupMenu.h"
#include "ui/framework/TreeView.h"
#include "ui/source/SourceWindow.h"
#include "ui/trace/CodeProfileDataModel.h"
#include "ui/trace/CodeProfileFilterDialog.h"
#include "ui/trace/CodeProfileWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>
#include <map>
#include <set>

namespace tarsus::test::cprofile_actions {

constexpr char kO0[] = "demo_mps2_soft_O0_d5";
constexpr char kO2[] = "demo_mps2_soft_O2_d5";

std::string FirmwareElf(const char* name)
{
  return FirmwareDir() + "/" + name + ".elf";
}

QString HexText(uint64_t value)
{
  return QStringLiteral("0x") + QString::number(value, 16).toUpper();
}

// "0x" and 8 upper-case digits, as instructions are matched and exported.
QString Hex8(uint64_t value)
{
  return QStringLiteral("0x") + QString("%1").arg(value, 8, 16, QLatin1Char('0')).toUpper();
}

// The source file addr2line names for the address.
QString SourcePathOf(const std::string& elf, uint64_t address)
{
  const auto places = Addr2line(elf, {address});
  return places.empty() || places[0].empty() ? QString() : QString::fromStdString(places[0][0].file);
}

// The number of the first line of a source file that holds the text; 0 for none.
unsigned SourceLineOf(const QString& path, const QString& text)
{
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
    return 0;
  const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
  for (int i = 0; i < lines.size(); ++i)
    if (lines[i].contains(text))
      return unsigned(i + 1);
  return 0;
}

// A file's lines, its line ends removed.
QStringList FileLines(const QString& path)
{
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
    return {};
  QStringList lines = QString::fromLatin1(file.readAll()).split('\n');
  if (!lines.isEmpty() && lines.last().isEmpty())
    lines.removeLast();
  return lines;
}

// The cells of a report line after the name cell, trimmed: "  main   |  5  |  1 234  " gives {"5", "1 234"}.
QStringList ReportCells(const QString& line)
{
  QStringList cells = line.split('|').mid(1);
  for (QString& cell : cells)
    cell = cell.trimmed();
  return cells;
}

// The data line of the name in the report's table that begins with the title; empty when it has none.
QString ReportRow(const QStringList& report, const QString& table, const QString& name)
{
  const int start = report.indexOf(table);
  for (int i = start + 1; start >= 0 && i < report.size() && !report[i].endsWith(QLatin1String("Summary")); ++i)
    if (report[i].startsWith(QStringLiteral("  ") + name + QLatin1Char(' ')))
      return report[i];
  return QString();
}

// The addresses objdump disassembles as NOP ("nop", "nop.w", also its
// "nop" for MOV R8, R8) inside the ranges.
std::set<uint64_t> ObjdumpNops(const std::string& elf, const QAddrRanges& ranges)
{
  std::set<uint64_t> nops;
  for (const RefInstruction& inst : ObjdumpDisassembly(elf)) {
    if (inst.data || (inst.mnemonic != "nop" && inst.mnemonic != "nop.w"))
      continue;
    for (const CAddrRange& range : ranges)
      if (inst.addr >= range.start && inst.addr < range.GetEnd())
        nops.insert(inst.addr);
  }
  return nops;
}

// The first address of the line's code inside [start, end) as objdump's
// decoded line table lists it; 0 when there is none.
uint64_t FirstLineAddress(const std::string& elf, const std::string& file, unsigned line, uint64_t start, uint64_t end)
{
  uint64_t first = 0;
  for (const DecodedLine& row : ObjdumpDecodedLines(elf))
    if (!row.end && row.file == file && row.line == line && row.address >= start && row.address < end &&
        (first == 0 || row.address < first))
      first = row.address;
  return first;
}

class CodeProfileActions : public TypedConsoleSession {
protected:
  // The trace buffer as trace source, the code profile docked and shown,
  // the program opened; not connected.
  void OpenProgram(const std::string& elf)
  {
    ShowMainWindow();
    CMainWindow::Instance()->resize(1600, 1200);
    Type("Project.SetTraceSource (\"Trace Buffer\")");
    Type("Window.Show \"Code Profile\"");
    ConfirmPath(QFileInfo(TARSUS_CORE_PLUGIN_PATH).canonicalFilePath());
    Type(QString("Project.SetCorePlugin \"%1\"").arg(TARSUS_CORE_PLUGIN_PATH));
    Type("Project.SetDevice MPS2-AN386");
    ASSERT_TRUE(IsCorePluginLoaded()) << NewLines().join('\n').toStdString();
    Type(QString("File.Open %1").arg(QString::fromStdString(elf)));
    ASSERT_GT(Model()->rowCount(), 1) << NewLines().join('\n').toStdString();
    Mark();
  }

  static CCodeProfileWindow* Window() { return CCodeProfileWindow::Instance(); }
  static CCodeProfileDataModel* Model() { return Window()->GetModel(); }

  // The first child of that name (top level without parent); null when none.
  static const CodeProfileItem* Item(const QString& name, const CodeProfileItem* parent = nullptr)
  {
    for (const auto& child : (parent ? *parent : Model()->GetRoot()).children)
      if (child->name == name)
        return child.get();
    ADD_FAILURE() << name.toStdString() << " not in the code profile";
    return nullptr;
  }

  // The first child of the kind; null when none.
  static const CodeProfileItem* ChildOfKind(const CodeProfileItem* parent, U32 kind)
  {
    for (const auto& child : (parent ? *parent : Model()->GetRoot()).children)
      if (child->kind == kind)
        return child.get();
    ADD_FAILURE() << "no item of kind " << kind;
    return nullptr;
  }

  static QModelIndex ViewIndex(const CodeProfileItem* item)
  {
    return Window()->MapFromSource(Model()->IndexOfItem(item, 0));
  }

  // Expanded in the view as a click on its branch expands it.
  static void Expand(const CodeProfileItem* item)
  {
    Window()->ExpandItem(ViewIndex(item));
    Settle();
  }

  // Scrolled into the viewport and made current, as a press on it does.
  static void MakeCurrent(const CodeProfileItem* item)
  {
    const QModelIndex index = ViewIndex(item);
    Window()->ScrollTo(index, QAbstractItemView::EnsureVisible);
    Window()->SetCurrentIndex(index);
    Settle();
    Window()->UpdateActions();
  }

  static QString Cell(const CodeProfileItem* item, int column)
  {
    return Model()->data(Model()->IndexOfItem(item, column), Qt::DisplayRole).toString();
  }

  // The filter commands the window listed since `before` of them.
  static QStringList FilterCommandsSince(int before) { return Window()->GetFilterCommands().mid(before); }

  // The command history Show Filters lists.
  static QStringList ShownFilterHistory()
  {
    QString history;
    ModalAnswer<CCodeProfileFilterDialog> answer([&history](CCodeProfileFilterDialog* dialog) {
      if (auto* text = dialog->findChild<QPlainTextEdit*>(QStringLiteral("textEditFilterHistory")))
        history = text->toPlainText();
      dialog->reject();
    });
    Window()->actionCPShowFilters->trigger();
    EXPECT_EQ(answer.Shown(), 1) << "Show Filters showed no dialog";
    return history.split('\n', Qt::SkipEmptyParts);
  }
};

// ---- The filter commands and their dialog ----

// Typed with a pattern the command applies it and lists its line; the
// include commands wait for something excluded; a command typed while
// unavailable changes nothing.
TEST_F(CodeProfileActions, FilterCommandsExcludeAndListTheirLines)
{
  TARSUS_REQUIRE_FIRMWARE();
  OpenProgram(FirmwareElf(kO0));
  CCodeProfileWindow* window = Window();
  const CodeProfileItem* leaf = Item("ct_leaf");
  ASSERT_NE(leaf, nullptr);
  EXPECT_FALSE(Cell(leaf, CP_COL_LOAD).isEmpty());

  struct Step {
    const char* line;
    bool leafLoadExcluded;
    bool leafCoverageExcluded;
    bool includeAvailable;
    QStringList listed;   // the filter command lines the step adds
    QStringList console;  // what the console shows for the line
  };
  const Step steps[] = {
    {"", false, false, false, {}, {}},
    // Unavailable: nothing runs.
    {"Profile.Include ct_leaf", false, false, false, {}, {"Profile.Include: Command disabled"}},
    {"Coverage.Include ct_leaf", false, false, false, {}, {"Coverage.Include: Command disabled"}},
    {"Profile.Exclude ct_leaf", true, false, true, {"Profile.Exclude (\"ct_leaf\");"}, {}},
    {"Profile.Include ct_leaf", false, false, false, {"Profile.Include (\"ct_leaf\");"}, {}},
    {"Coverage.Exclude ct_leaf", false, true, true, {"Coverage.Exclude (\"ct_leaf\");"}, {}},
    {"Coverage.Include ct_leaf", false, false, false, {"Coverage.Include (\"ct_leaf\");"}, {}},
    {"Profile.Exclude ct_leaf", true, false, true, {"Profile.Exclude (\"ct_leaf\");"}, {}},
  };
  for (const Step& step : steps) {
    const int before = window->GetFilterCommands().size();
    Mark();
    if (*step.line)
      Type(step.line);
    // A call that ran echoes as the window lists it.
    EXPECT_EQ(NewLines(), step.listed.isEmpty() ? step.console : step.listed) << step.line;
    leaf = Item("ct_leaf");
    ASSERT_NE(leaf, nullptr);
    EXPECT_EQ(Model()->IsExcluded(*leaf, CP_STAT_LOAD), step.leafLoadExcluded) << step.line;
    EXPECT_EQ(Model()->IsExcluded(*leaf, CP_STAT_COVERAGE), step.leafCoverageExcluded) << step.line;
    // An excluded statistic's cells are empty; the other's stay.
    EXPECT_EQ(Cell(leaf, CP_COL_LOAD).isEmpty(), step.leafLoadExcluded) << step.line;
    EXPECT_EQ(Cell(leaf, CP_COL_INST_COVERAGE).isEmpty(), step.leafCoverageExcluded) << step.line;
    for (QAction* include : {window->actionProfileInclude, window->actionCoverageInclude}) {
      EXPECT_EQ(include->isEnabled(), step.includeAvailable)
        << step.line << ": " << include->objectName().toStdString();
    }
    EXPECT_EQ(IsCommandEnabled(kProfileInclude, false), step.includeAvailable) << step.line;
    EXPECT_EQ(IsCommandEnabled(kCoverageInclude, false), step.includeAvailable) << step.line;
    for (QAction* exclude : {window->actionProfileExclude, window->actionCoverageExclude,
                             window->actionCoverageExcludeNOPs, window->actionProfileExport,
                             window->actionProfileExportCSV}) {
      EXPECT_TRUE(exclude->isEnabled()) << step.line << ": " << exclude->objectName().toStdString();
    }
    EXPECT_EQ(FilterCommandsSince(before), step.listed) << step.line;
  }
  EXPECT_EQ(ShownFilterHistory(), window->GetFilterCommands());
}

// Without a pattern the exclude dialog opens preset to the current item's
// match text and runs, through OK, the commands of the checked boxes only;
// Cancel runs nothing.
TEST_F(CodeProfileActions, ExcludeWithoutPatternAsksTheDialog)
{
  TARSUS_REQUIRE_FIRMWARE();
  const std::string elf = FirmwareElf(kO0);
  OpenProgram(elf);
  CCodeProfileWindow* window = Window();
  const uint32_t root = Symbol("ct_root");
  const QString calltree = SourcePathOf(elf, root);
  const unsigned rootLine = SourceLineOf(calltree, "= ct_a(seed)");
  ASSERT_GT(rootLine, 0u);

  // The line of ct_root that calls ct_a and its first instruction.
  const CodeProfileItem* function = Item("ct_root");
  ASSERT_NE(function, nullptr);
  Expand(function);
  const CodeProfileItem* line = nullptr;
  for (const auto& child : Item("ct_root")->children)
    if (child->kind == CPI_LINE && child->srcLoc.line == rootLine)
      line = child.get();
  ASSERT_NE(line, nullptr) << "no line " << rootLine << " below ct_root";
  Expand(line);
  const CodeProfileItem* inst = ChildOfKind(line, CPI_INST);
  ASSERT_NE(inst, nullptr);
  const uint64_t instAddress = FirstLineAddress(elf, "calltree.c", rootLine, root, root + 0x100);
  ASSERT_NE(instAddress, 0u);

  struct DialogCase {
    const char* what;
    std::function<const CodeProfileItem*()> current;
    std::function<void()> run;
    QString preset;
    bool load, coverage, ok;
    QStringList listed;   // the filter command lines added
    QStringList console;  // the calls echoed
  };
  const QString lineCall = QString("Profile.Exclude (\"calltree.c:%1\");").arg(rootLine);
  const QString instCall = "Coverage.Exclude (\"" + Hex8(instAddress) + "\");";
  const DialogCase cases[] = {
    {"typed, OK with both boxes unchecked", [] { return Item("main"); }, [this] { Type("Profile.Exclude"); },
     "main", false, false, true, {}, {"Profile.Exclude();"}},
    {"run, Cancel with both boxes checked", [] { return Item("main"); },
     [] { PerformCommand(kProfileExclude); }, "main", true, true, false, {}, {"Profile.Exclude();"}},
    {"run on a line, OK with load", [line] { return line; }, [] { PerformCommand(kProfileExclude); },
     QString("calltree.c:%1").arg(rootLine), true, false, true, {lineCall}, {"Profile.Exclude();", lineCall}},
    {"typed Coverage.Exclude on an instruction, OK with coverage", [inst] { return inst; },
     [this] { Type("Coverage.Exclude"); }, Hex8(instAddress), false, true, true, {instCall},
     {"Coverage.Exclude();", instCall}},
    // The arguments of a typed call are not those of the next menu click.
    {"menu entry after a typed pattern, Cancel", [] { return Item("main"); },
     [this] {
       Type("Profile.Exclude ct_b");
       Window()->actionProfileExclude->trigger();
     },
     "main", true, true, false, {"Profile.Exclude (\"ct_b\");"}, {"Profile.Exclude (\"ct_b\");", "Profile.Exclude();"}},
    {"typed, OK with both", [] { return Item("ct_leaf"); }, [this] { Type("Profile.Exclude"); }, "ct_leaf", true,
     true, true, {"Profile.Exclude (\"ct_leaf\");", "Coverage.Exclude (\"ct_leaf\");"},
     {"Profile.Exclude();", "Profile.Exclude (\"ct_leaf\");", "Coverage.Exclude (\"ct_leaf\");"}},
  };
  for (const DialogCase& c : cases) {
    const CodeProfileItem* current = c.current();
    ASSERT_NE(current, nullptr) << c.what;
    MakeCurrent(current);
    ASSERT_EQ(&window->GetCurrentItem(), current) << c.what;
    const int before = window->GetFilterCommands().size();
    QString preset;
    QString title;
    ModalAnswer<CCodeProfileFilterDialog> answer([&](CCodeProfileFilterDialog* dialog) {
      title = dialog->windowTitle();
      auto* pattern = dialog->findChild<QLineEdit*>(QStringLiteral("editBoxFilter"));
      auto* load = dialog->findChild<QCheckBox*>(QStringLiteral("checkBoxLoad"));
      auto* coverage = dialog->findChild<QCheckBox*>(QStringLiteral("checkBoxCoverage"));
      auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
      if (!pattern || !load || !coverage || !buttons) {
        ADD_FAILURE() << "the dialog lacks its pattern, boxes or buttons";
        dialog->reject();
        return;
      }
      preset = pattern->text();
      load->setChecked(c.load);
      coverage->setChecked(c.coverage);
      QPushButton* button = buttons->button(c.ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel);
      EXPECT_NE(button, nullptr) << (c.ok ? "no OK button" : "no Cancel button");
      if (button)
        button->click();
      else
        dialog->reject();
    });
    Mark();
    c.run();
    Settle();
    EXPECT_EQ(answer.Shown(), 1) << c.what;
    EXPECT_EQ(title, "Exclude Items") << c.what;
    EXPECT_EQ(preset, c.preset) << c.what;
    EXPECT_EQ(FilterCommandsSince(before), c.listed) << c.what;
    EXPECT_EQ(NewLines(), c.console) << c.what;
  }
  const CodeProfileItem* main = Item("main");
  ASSERT_NE(main, nullptr);
  EXPECT_FALSE(Model()->IsExcluded(*main, CP_STAT_LOAD));
  EXPECT_FALSE(Model()->IsExcluded(*main, CP_STAT_COVERAGE));
  EXPECT_TRUE(Model()->IsExcluded(*Item("ct_leaf"), CP_STAT_LOAD));
  EXPECT_TRUE(Model()->IsExcluded(*Item("ct_leaf"), CP_STAT_COVERAGE));
}

// "Excluded From Code Covera&ge" clicked: unchecked for an excluded item
// it runs Coverage.Include with the item's match text; checked for an
// excluded item, or unchecked for one that is not, it runs nothing.
TEST_F(CodeProfileActions, CoverageCheckBoxIncludesOnlyAnExcludedItem)
{
  TARSUS_REQUIRE_FIRMWARE();
  OpenProgram(FirmwareElf(kO0));
  CCodeProfileWindow* window = Window();
  Type("Coverage.Exclude ct_root");
  ASSERT_TRUE(Model()->IsExcluded(*Item("ct_root"), CP_STAT_COVERAGE));

  struct ClickCase {
    const char* item;
    bool checkedAfterClick;
    QStringList listed;
  };
  const ClickCase cases[] = {
    {"ct_root", true, {}},
    {"ct_leaf", false, {}},
    {"ct_root", false, {"Coverage.Include (\"ct_root\");"}},
  };
  QAction* action = window->actionCPExcludeFromCov;
  EXPECT_EQ(action->text(), "Excluded From Code Covera&ge");
  for (const ClickCase& c : cases) {
    MakeCurrent(Item(c.item));
    const bool excluded = Model()->IsExcluded(*Item(c.item), CP_STAT_COVERAGE);
    EXPECT_EQ(action->isChecked(), excluded) << c.item;
    const int before = window->GetFilterCommands().size();
    Mark();
    // A click toggles the check mark, then triggers.
    action->setChecked(!c.checkedAfterClick);
    action->trigger();
    Settle();
    EXPECT_EQ(FilterCommandsSince(before), c.listed) << c.item << " checked " << c.checkedAfterClick;
    // The call echoes as the window lists it.
    EXPECT_EQ(NewLines(), c.listed) << c.item;
  }
  EXPECT_FALSE(Model()->IsExcluded(*Item("ct_root"), CP_STAT_COVERAGE));
  EXPECT_FALSE(action->isChecked());
}

// ---- NOP exclusion ----

// Every NOP of the profiled ranges as objdump lists them: the message with
// their number, a Coverage.Exclude line for each address.
TEST_F(CodeProfileActions, ExcludeNopsFiltersObjdumpsNops)
{
  TARSUS_REQUIRE_FIRMWARE();
  const std::string elf = FirmwareElf(kO2);
  OpenProgram(elf);
  const QAddrRanges ranges = Window()->GetProfileRanges();
  ASSERT_FALSE(ranges.isEmpty());
  const std::set<uint64_t> want = ObjdumpNops(elf, ranges);
  ASSERT_FALSE(want.empty()) << "objdump lists no NOP in " << elf;

  Type("Coverage.ExcludeNOPs");
  const QString message =
    QString("Coverage.ExcludeNOPs(): filtered %1 NOP instructions from the code coverage statistic").arg(want.size());
  EXPECT_EQ(NewLines(), (QStringList{"Coverage.ExcludeNOPs();", message}));
  const QStringList listed = ShownFilterHistory();
  EXPECT_EQ(listed, Window()->GetFilterCommands());
  EXPECT_EQ(listed.size(), int(want.size()));
  const QRegularExpression form(QStringLiteral("^Coverage\\.Exclude \\(\"0x([0-9A-Fa-f]+)\"\\);$"));
  std::set<uint64_t> addresses;
  for (const QString& line : listed) {
    const QRegularExpressionMatch match = form.match(line);
    EXPECT_TRUE(match.hasMatch()) << line.toStdString();
    if (match.hasMatch())
      addresses.insert(match.captured(1).toULongLong(nullptr, 16));
  }
  EXPECT_EQ(addresses, want);
}

// A program whose profiled code holds no NOP: the command writes nothing
// and lists nothing.
TEST_F(CodeProfileActions, ExcludeNopsWithoutNopsWritesNothing)
{
  TARSUS_REQUIRE_FIRMWARE();
  const std::string gcc = CrossTool("gcc");
  if (!HaveProgram(gcc))
    TARSUS_MISSING() << gcc << " missing";
  QTemporaryDir dir;
  const QString source = dir.filePath("nonop.c");
  {
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Text));
    file.write("int main(void)\n{\n  return 0;\n}\n");
  }
  const std::string elf = dir.filePath("nonop.elf").toStdString();
  const ToolResult built = RunTool({gcc, "-mcpu=cortex-m4", "-mthumb", "-O2", "-g", "-nostdlib", "-nostartfiles",
                                    "-e", "main", "-Wl,-Ttext=0x400", "-o", elf, source.toStdString()});
  ASSERT_EQ(built.exitCode, 0) << built.err;
  OpenProgram(elf);
  const QAddrRanges ranges = Window()->GetProfileRanges();
  ASSERT_FALSE(ranges.isEmpty());
  ASSERT_TRUE(ObjdumpNops(elf, ranges).empty());

  Type("Coverage.ExcludeNOPs");
  // The echo alone.
  EXPECT_EQ(NewLines(), QStringList{"Coverage.ExcludeNOPs();"});
  EXPECT_TRUE(Window()->GetFilterCommands().isEmpty());
  EXPECT_EQ(ShownFilterHistory(), QStringList{"No filter commands executed"});
}

// ---- Menus and clicks per item kind ----

// Per item kind: the context menu's entries at the item's row (the common
// entries after the filter commands as one tail), the signals a click
// emits and what a double click runs.
TEST_F(CodeProfileActions, MenuEntriesAndClickSignalsPerItemKind)
{
  TARSUS_REQUIRE_FIRMWARE();
  const std::string elf = FirmwareElf(kO0);
  OpenProgram(elf);
  CCodeProfileWindow* window = Window();
  const uint32_t leaf = Symbol("ct_leaf");
  const QString calltree = SourcePathOf(elf, leaf);
  const unsigned leafLine = SourceLineOf(calltree, "ct_leaf(uint32_t");
  const unsigned bodyLine = SourceLineOf(calltree, "return mix32(v)");
  ASSERT_GT(leafLine, 0u);
  ASSERT_GT(bodyLine, 0u);
  const uint64_t bodyAddress = FirstLineAddress(elf, "calltree.c", bodyLine, leaf, leaf + 0x40);
  ASSERT_NE(bodyAddress, 0u);
  // A file's code starts where its unit's does.
  uint64_t mainFileStart = 0;
  for (const RefDie& die : ReadelfDies(elf))
    if (die.tag == "DW_TAG_compile_unit" && QString::fromStdString(die.Text("DW_AT_name")).endsWith("/main.c"))
      mainFileStart = die.Number("DW_AT_low_pc");
  ASSERT_NE(mainFileStart, 0u);

  const QString viewSource = GetCommandAction(kViewSource)->text();
  const QString viewDisassembly = GetCommandAction(kViewDisassembly)->text();
  const QStringList filterEntries = {"-", "E&xclude from Load && Code Coverage", "Excluded From Code Covera&ge",
                                     "Excluded From &Load"};
  const QStringList tail = {"-",
                            "Exclude All &NOP Instructions",
                            "E&xclude...",
                            "&Include...",
                            "&Remove All Filters",
                            "&Show Filters...",
                            "-",
                            "-",
                            "&Reset Execution Counters",
                            "-",
                            "Execution Counters in S&ource",
                            "Execution Counters in Disasse&mbly",
                            "Group B&y Files",
                            "Sort Res&pects Filters",
                            "Parent-Relative L&oad",
                            "&Filter Bar",
                            "-",
                            "&Export..."};

  struct KindCase {
    const char* kind;
    bool grouped;  // Group By Files on
    std::function<const CodeProfileItem*()> item;
    QStringList entries;  // before the filter entries
    QStringList signalsEmitted;
    QString ran;  // the command a double click runs; "open <file>" for a file opened
  };
  const auto line = [bodyLine] {
    const CodeProfileItem* function = Item("ct_leaf");
    Expand(function);
    for (const auto& child : Item("ct_leaf")->children)
      if (child->kind == CPI_LINE && child->srcLoc.line == bodyLine)
        return static_cast<const CodeProfileItem*>(child.get());
    return static_cast<const CodeProfileItem*>(nullptr);
  };
  const QString body = QString("calltree.c:%1").arg(bodyLine);
  const KindCase cases[] = {
    {"function", false, [] { return Item("ct_leaf"); }, {viewSource, viewDisassembly},
     {"FuncSelected ct_leaf", QString("SrcLocSelected calltree.c:%1 0").arg(leafLine), "InstSelected " + HexText(leaf)},
     QString("View.Source (\"calltree.c:%1\");").arg(leafLine)},
    {"line", false, line, {viewSource, viewDisassembly},
     {"SrcLocSelected " + body + " 0", "InstSelected " + HexText(bodyAddress)},
     "View.Source (\"" + body + "\");"},
    {"instruction", false,
     [line] {
       const CodeProfileItem* parent = line();
       if (parent)
         Expand(parent);
       return parent ? ChildOfKind(parent, CPI_INST) : nullptr;
     },
     {viewDisassembly}, {"InstSelected " + HexText(bodyAddress)},
     "View.Disassembly (\"" + HexText(bodyAddress) + "\");"},
    {"[Unaccounted]", false, [] { return ChildOfKind(nullptr, CPI_UNACCOUNTED); }, {}, {}, ""},
    {"file", true, [] { return Item("main.c"); }, {"Open F&ile"},
     {"SrcLocSelected main.c:0 0", "InstSelected " + HexText(mainFileStart)}, "open main.c"},
    {"[NoSource]", true, [] { return ChildOfKind(nullptr, CPI_NO_SOURCE); }, {}, {}, ""},
  };

  QStringList emitted;
  QObject::connect(window, &CWindow::FuncSelected, window, [&emitted](ELF_SYM_HANDLE function) {
    emitted << "FuncSelected " + ElfApi::GetSymName(function, 0);
  });
  QObject::connect(window, QOverload<CSrcLoc, int>::of(&CWindow::SrcLocSelected), window,
                   [&emitted](CSrcLoc location, int type) {
                     emitted << QString("SrcLocSelected %1 %2").arg(CSrcLoc::GetDisplayText(location)).arg(type);
                   });
  QObject::connect(window, &CWindow::InstSelected, window,
                   [&emitted](I64 address) { emitted << "InstSelected " + HexText(uint64_t(address)); });
  CSourceWindow* sources = CSourceWindow::Instance();
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.kind);
    if (window->actionCPGroupBySrcFile->isChecked() != c.grouped) {
      window->actionCPGroupBySrcFile->trigger();
      Settle();
    }
    const CodeProfileItem* item = c.item();
    ASSERT_NE(item, nullptr);
    MakeCurrent(item);
    const QRect rect = window->GetView()->visualRect(ViewIndex(item));
    ASSERT_TRUE(window->GetView()->viewport()->rect().contains(rect.center()));

    QStringList entries;
    {
      ModalAnswer<CPopupMenu> answer([&entries](CPopupMenu* menu) {
        for (QAction* action : menu->actions()) {
          // The framework's expand and collapse entries follow the tree's state.
          const QString name = action->objectName();
          if (name != "actionExpandAll" && name != "actionCollapseAll")
            entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
        }
        menu->close();
      });
      window->OnContextMenuRequested(rect.center());
      EXPECT_EQ(answer.Shown(), 1);
    }
    EXPECT_EQ(entries, c.entries + filterEntries + tail);

    emitted.clear();
    window->OnItemClicked(Model()->IndexOfItem(item, 0));
    EXPECT_EQ(emitted, c.signalsEmitted);

    const QString activeBefore = sources->GetActiveFile().path;
    Mark();
    window->OnItemDoubleClicked(Model()->IndexOfItem(item, 0));
    Settle();
    const QStringList lines = NewLines();
    if (c.ran.startsWith("open ")) {
      EXPECT_TRUE(lines.isEmpty()) << lines.join('\n').toStdString();
      EXPECT_EQ(QFileInfo(sources->GetActiveFile().path).fileName(), c.ran.mid(5));
      EXPECT_NE(sources->GetActiveFile().path, activeBefore) << "the file was open before";
    } else {
      EXPECT_EQ(lines, c.ran.isEmpty() ? QStringList() : QStringList{c.ran});
    }
  }
}

// ---- Export commands ----

// The export commands take the window's filters as they are at each
// export; an unwritable path gives -1 and an error that names it.
TEST_F(CodeProfileActions, ExportCommandsUseTheWindowsFilters)
{
  TARSUS_REQUIRE_FIRMWARE();
  const std::string elf = FirmwareElf(kO0);
  OpenProgram(elf);
  // Counts as the trace would bring them: main's first instruction 3 times, ct_leaf's twice.
  const uint32_t main = Symbol("main");
  const uint32_t leaf = Symbol("ct_leaf");
  const std::vector<U32> pcs = {main, leaf, main, leaf, main};
  CodeProfile_AddFetches(U32(pcs.size()), pcs.data());
  ASSERT_EQ(GetFetchCount(int(main)), 3u);
  QTemporaryDir dir;

  struct ReportCase {
    const char* before;  // a line typed first
    QString mainFetches;
    QString totalFetches;
  };
  const ReportCase reports[] = {{"", "3", "5"}, {"Profile.Exclude main", "0", "2"}};
  for (const ReportCase& r : reports) {
    SCOPED_TRACE(r.before);
    if (*r.before)
      Type(r.before);
    const QString path = dir.filePath(QString("report%1.txt").arg(*r.before ? 2 : 1));
    Mark();
    Type(QString("Profile.Export \"%1\"").arg(path));
    EXPECT_EQ(GetCommandResult(kProfileExport), 0);
    EXPECT_EQ(NewLines(), (QStringList{QString("Profile.Export (\"%1\");").arg(path), "Code profile data exported."}));
    const QStringList report = FileLines(path);
    ASSERT_FALSE(report.isEmpty());
    EXPECT_EQ(report.first(), "Tarsus Code Profile Report");
    const QStringList profile = ReportCells(ReportRow(report, "Code Profile Summary", "main"));
    ASSERT_EQ(profile.size(), 2) << "main's profile row";
    EXPECT_EQ(profile[1], r.mainFetches);
    EXPECT_EQ(ReportCells(ReportRow(report, "Code Profile Summary", "ct_leaf")).value(1), "2");
    EXPECT_EQ(ReportCells(ReportRow(report, "Code Profile Summary", "Total")).value(1), r.totalFetches);
    // Excluded from load only: its coverage row stays as it was.
    EXPECT_FALSE(ReportRow(report, "Code Coverage Summary", "main").isEmpty());
  }

  // Variant 2: the instruction header, rows by address, main's first
  // instruction with the load filter's zeros, ct_leaf's with its fetches.
  const QString csv = dir.filePath("insts.csv");
  Type(QString("Profile.ExportCSV (\"%1\", CSV_INSTS)").arg(csv));
  EXPECT_EQ(GetCommandResult(kProfileExportCSV), 0);
  const QStringList rows = FileLines(csv);
  ASSERT_GT(rows.size(), 2);
  EXPECT_EQ(rows.first(), "Address,Opcode,Times Fetched,Times Executed,Times Not Executed,Is Conditional");
  std::map<uint64_t, QStringList> byAddress;
  uint64_t previous = 0;
  for (int i = 1; i < rows.size(); ++i) {
    const QStringList cells = rows[i].split(',');
    ASSERT_EQ(cells.size(), 6) << rows[i].toStdString();
    const uint64_t address = cells[0].toULongLong(nullptr, 16);
    EXPECT_GT(address, previous) << rows[i].toStdString();
    previous = address;
    byAddress[address] = cells;
  }
  std::map<uint64_t, std::string> mnemonics;
  for (const RefInstruction& inst : ObjdumpDisassembly(elf))
    mnemonics[inst.addr] = inst.mnemonic;
  for (const auto& [address, fetched] : {std::pair<uint32_t, QString>{main, "0"}, {leaf, "2"}}) {
    const QStringList cells = byAddress[address];
    ASSERT_EQ(cells.size(), 6) << HexText(address).toStdString() << " has no row";
    EXPECT_EQ(cells[0], Hex8(address));
    EXPECT_EQ(cells[1].toLower().toStdString(), mnemonics[address]);
    EXPECT_EQ(cells[2], fetched) << HexText(address).toStdString();
  }

  // A folder that is a file: nothing written, -1 and the path in an error line.
  const QString blocked = dir.filePath("report1.txt/sub/out.txt");
  struct FailCase {
    QString line;
    int command;
  };
  const FailCase failures[] = {{QString("Profile.Export \"%1\"").arg(blocked), kProfileExport},
                               {QString("Profile.ExportCSV (\"%1\", CSV_FUNCS)").arg(blocked), kProfileExportCSV}};
  for (const FailCase& f : failures) {
    Mark();
    Type(f.line);
    EXPECT_EQ(GetCommandResult(f.command), -1) << f.line.toStdString();
    EXPECT_EQ(NewLines().filter("Cannot export code profile data: " + blocked + ": ").size(), 1)
      << NewLines().join('\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(blocked));
  }
}

}  // namespace tarsus::test::cprofile_actions
