// The local and global data windows in their docks of the main window on the
// simulated "MPS2-AN386": the rows and values of the local data window next
// to gdb-multiarch on qemu-system-arm at the same halts, the frame it follows,
// its auto mode and title; the globals a function's text names; the global
// data listing next to nm's addresses.
#include "tests/ui/data/SymbolsSessionSupport.h"
#include "tests/support/Missing.h"

#include "tests/support/QemuRunner.h"
#include "tests/support/TestRegex.h"
#include "tests/support/ToolRunner.h"
#include "tests/values/ValuesTestSupport.h"
#include "ui/data/GlobalsWindow.h"
#include "ui/data/LocalsWindow.h"
#include "ui/framework/DockWindow.h"
#include "values/CallStack.h"

#include "ui/framework/TreeView.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTextStream>

#include <map>
#include <cstring>
#include <set>
#include <sstream>

namespace {

using tarsus::test::NmSymbol;

// One row of the window or one line of gdb: a name and its value.
struct ShownValue {
  std::string name;
  std::string value;
};

std::ostream& operator<<(std::ostream& os, const ShownValue& v)
{
  return os << v.name << " = " << v.value;
}

// A value as a number when it reads as one: a cast in front and a symbol
// behind dropped, digit blocks joined, hexadecimal by its "0x"; else none.
bool AsNumber(std::string text, long double* number)
{
  text = tarsus::test::Regex(R"(^\([^)]*\)\s*)").Replace(text, "");
  text = text.substr(0, text.find(' '));
  text.erase(std::remove(text.begin(), text.end(), '_'), text.end());
  if (text.empty())
    return false;
  try {
    size_t used = 0;
    if (text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0) {
      *number = static_cast<long double>(std::stoull(text, &used, 16));
    } else {
      *number = std::stold(text, &used);
    }
    return used == text.size();
  } catch (...) {
    return false;
  }
}

// Numbers are compared as numbers, anything else as text.
bool SameValue(std::string ours, const std::string& gdb)
{
  // Digit blocks are separated by a thin space.
  for (const char* blank : {"\u2008", "\u2009", "\u202F", "\u00A0"})
    for (size_t at = ours.find(blank); at != std::string::npos; at = ours.find(blank))
      ours.replace(at, std::strlen(blank), " ");
  long double a = 0, b = 0;
  // An address is shown in hexadecimal without prefix, in blocks of four.
  const std::string gdbNumber = tarsus::test::Regex(R"(^\([^)]*\)\s*)").Replace(gdb, "");
  if (gdbNumber.rfind("0x", 0) == 0 && ours.rfind("0x", 0) != 0 &&
      tarsus::test::Regex(R"([0-9A-Fa-f]{1,4}( [0-9A-Fa-f]{4})*)").Match(ours)) {
    ours.erase(std::remove(ours.begin(), ours.end(), ' '), ours.end());
    ours = "0x" + ours;
  }
  // gdb names the symbol an address points to after it: "0x2000030c <g_ring>".
  if (AsNumber(ours, &a) && AsNumber(gdbNumber.substr(0, gdbNumber.find(' ')), &b))
    return a == b;
  return ours == gdb;
}

// "name = value" lines of gdb's "info args" and "info locals"; none for
// "No arguments." and "No locals.".
std::vector<ShownValue> GdbValueLines(const std::string& answer)
{
  std::vector<ShownValue> values;
  std::istringstream in(answer);
  for (std::string line; std::getline(in, line);) {
    const size_t eq = line.find(" = ");
    // "frame N" also prints the frame's source line: "27\t  x = f(y);".
    if (eq == std::string::npos || tarsus::test::Regex(R"(^\d+\t)").Search(line))
      continue;
    values.push_back({line.substr(0, eq), line.substr(eq + 3)});
  }
  return values;
}

// gdb's output cut at the "@@name" lines echoed between the commands.
std::map<std::string, std::string> Sections(const std::string& out)
{
  std::map<std::string, std::string> sections;
  std::string current;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("@@", 0) == 0) {
      current = line.substr(2);
      continue;
    }
    if (!current.empty())
      sections[current] += line + "\n";
  }
  return sections;
}

// gdb's commands with a section marker before each answer that is looked at.
struct GdbScript {
  std::vector<std::string> commands;
  void Ask(const std::string& name, const std::string& command)
  {
    commands.push_back("echo @@" + name + "\\n");
    commands.push_back(command);
  }
  void Run(const std::string& command) { commands.push_back(command); }
};

ELF_SYM_HANDLE FunctionNamed(const QString& name)
{
  for (ELF_SYM_HANDLE h : ElfApi::GetFunctions())
    if (ElfApi::GetSymName(h, 0) == name)
      return h;
  return 0;
}

QStringList Names(const ELF_SYM_LIST& list)
{
  QStringList names;
  for (ELF_SYM_HANDLE h : list)
    names << ElfApi::GetSymName(h, 0);
  return names;
}

// A firmware source file's lines.
QStringList SourceLines(const QString& file)
{
  QFile f(QStringLiteral(TARSUS_SOURCE_DIR "/firmware/demo/") + file);
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
    return {};
  return QString::fromUtf8(f.readAll()).split('\n');
}

// A function's text in its source file: from the line that starts with its
// head to the first closing brace at the start of a line.
QString FunctionText(const QString& file, const QString& head)
{
  const QStringList lines = SourceLines(file);
  QStringList text;
  bool in = false;
  for (const QString& line : lines) {
    if (!in && line.startsWith(head))
      in = true;
    if (in) {
      text << line;
      if (line.startsWith('}'))
        break;
    }
  }
  return text.join('\n');
}

// The variables gdb's "info variables" lists under a file of that name.
std::set<std::string> GdbFileVariables(const std::string& answer, const std::string& fileName)
{
  std::set<std::string> names;
  std::istringstream in(answer);
  bool inFile = false;
  const tarsus::test::Regex pointerName(R"(\(\*\s*(?:const\s+)?([A-Za-z_]\w*))");
  const tarsus::test::Regex lastName(R"(([A-Za-z_]\w*)\s*$)");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("File ", 0) == 0) {
      const std::string path = line.substr(5, line.size() - 6);
      inFile = path.size() >= fileName.size() && path.compare(path.size() - fileName.size(), fileName.size(),
                                                              fileName) == 0 &&
               (path.size() == fileName.size() || path[path.size() - fileName.size() - 1] == '/');
      continue;
    }
    if (line.empty() || line.rfind("Non-debugging", 0) == 0) {
      inFile = false;
      continue;
    }
    if (!inFile)
      continue;
    // "54:\tint g_array[10];"
    std::string decl = line.substr(line.find('\t') == std::string::npos ? 0 : line.find('\t') + 1);
    if (!decl.empty() && decl.back() == ';')
      decl.pop_back();
    tarsus::test::RegexMatch m;
    if (pointerName.Search(decl, &m)) {
      names.insert(m[1].str());
      continue;
    }
    decl = tarsus::test::Regex(R"(\[[^\]]*\])").Replace(decl, "");
    if (lastName.Search(decl, &m))
      names.insert(m[1].str());
  }
  return names;
}

class SymbolsSession : public symbols_test::SymbolsSessionBase {
protected:
  static std::vector<ShownValue> Rows(CSymbolsWindow* window)
  {
    CSymbolsDataModel* model = window->GetSymbolsModel();
    std::vector<ShownValue> rows;
    for (int row = 0; row < model->GetRootCount(); ++row)
      rows.push_back({model->index(row, SYM_COL_NAME).data().toString().toStdString(),
                      model->index(row, SYM_COL_VALUE).data().toString().toStdString()});
    return rows;
  }

  static QAction* AutoModeAction(CLocalsWindow* window)
  {
    for (QAction* action : window->actions())
      if (action->isCheckable() && action->text().remove('&') == QLatin1String("Auto Mode"))
        return action;
    return nullptr;
  }
};

void ExpectRows(const std::vector<ShownValue>& ours, const std::vector<ShownValue>& gdb, const char* what)
{
  SCOPED_TRACE(what);
  ASSERT_EQ(ours.size(), gdb.size()) << testing::PrintToString(ours) << "\ngdb: " << testing::PrintToString(gdb);
  for (size_t i = 0; i < ours.size(); ++i) {
    EXPECT_EQ(ours[i].name, gdb[i].name) << "row " << i;
    EXPECT_TRUE(SameValue(ours[i].value, gdb[i].value)) << ours[i] << " gdb: " << gdb[i];
  }
}

std::vector<ShownValue> Joined(std::vector<ShownValue> a, const std::vector<ShownValue>& b)
{
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The local data window at the same halts as gdb on QEMU: in types_init with
// its auto mode, in the fourth recursive call of factorial with frames 1 and
// 4 selected, and in a member function.
TEST_F(SymbolsSession, LocalDataFollowsTheFramesAsGdbShowsThem)
{
  TARSUS_REQUIRE_QEMU_AND_GDB();
  GdbScript gdb;
  gdb.Run("break types.c:105");
  gdb.Run("continue");
  gdb.Ask("types_locals", "info locals");
  gdb.Run("delete");
  gdb.Run("break calltree.c:53");
  for (int i = 0; i < 4; ++i)
    gdb.Run("continue");
  gdb.Ask("f0_args", "info args");
  gdb.Ask("f0_locals", "info locals");
  gdb.Run("frame 1");
  gdb.Ask("f1_args", "info args");
  gdb.Ask("f1_locals", "info locals");
  gdb.Run("frame 4");
  gdb.Ask("f4_func", "info symbol $pc");
  gdb.Ask("f4_args", "info args");
  gdb.Ask("f4_locals", "info locals");
  gdb.Run("delete");
  gdb.Run("break shapes.cpp:43");
  gdb.Run("continue");
  gdb.Ask("push_args", "info args");
  gdb.Ask("push_locals", "info locals");
  gdb.Ask("push_this", "print this");
  const std::string out = tarsus::test::GdbOnQemu(Elf(), gdb.commands);
  std::map<std::string, std::string> answers = Sections(out);
  ASSERT_EQ(GdbValueLines(answers["f0_args"]).size(), 1u) << out;
  ASSERT_EQ(GdbValueLines(answers["f0_args"])[0].value, "7") << out;
  ASSERT_NE(answers["f4_func"].find("compute_results"), std::string::npos) << out;
  // The file's variables for the auto mode.
  const std::string variables = tarsus::test::GdbBatch(Elf(), {"info variables"});

  StartHalted();
  ShowMainWindow();
  ShowDock("Local Data");
  CLocalsWindow* locals = CLocalsWindow::Instance();
  ASSERT_TRUE(locals->IsOpen());
  CSymbolsDataModel* model = locals->GetSymbolsModel();
  int resets = 0;
  // The count lives in this frame: the connection ends with it, not with the model.
  QObject counting;
  QObject::connect(model, &QAbstractItemModel::modelReset, &counting, [&resets] { ++resets; });

  // ---- types_init at line 105, auto mode on and off ----
  Type("Break.Set types.c:105");
  ASSERT_EQ(ContinueToHalt(), "types_init");
  UnwindStack();
  WaitForValues(locals);
  const std::vector<ShownValue> typesLocals = GdbValueLines(answers["types_locals"]);
  ExpectRows(Rows(locals), typesLocals, "types_init's locals");
  EXPECT_EQ(locals->windowTitle(), "Local Data");
  QAction* autoMode = AutoModeAction(locals);
  ASSERT_NE(autoMode, nullptr);
  autoMode->trigger();
  ASSERT_TRUE(locals->GetAutoMode());
  WaitForValues(locals);
  {
    // After the locals, the file's variables whose names the function's
    // text uses as whole words.
    const QString text = FunctionText("types.c", "void types_init(void)");
    ASSERT_FALSE(text.isEmpty());
    std::set<std::string> expected;
    for (const std::string& name : GdbFileVariables(variables, "types.c"))
      if (text.contains(QRegularExpression("\\b" + QString::fromStdString(name) + "\\b")))
        expected.insert(name);
    // g_pairs_result is used there but lives in calltree.c.
    ASSERT_TRUE(text.contains("g_pairs_result"));
    EXPECT_EQ(expected.count("g_pairs_result"), 0u);
    EXPECT_EQ(expected.count("g_nodes"), 1u) << variables;
    const std::vector<ShownValue> rows = Rows(locals);
    ASSERT_GE(rows.size(), typesLocals.size());
    for (size_t i = 0; i < typesLocals.size(); ++i)
      EXPECT_EQ(rows[i].name, typesLocals[i].name) << "row " << i;
    std::set<std::string> shown;
    for (size_t i = typesLocals.size(); i < rows.size(); ++i)
      shown.insert(rows[i].name);
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(rows.size() - typesLocals.size(), expected.size()) << "a global listed twice";
  }
  autoMode->trigger();
  EXPECT_FALSE(locals->GetAutoMode());
  WaitForValues(locals);
  ExpectRows(Rows(locals), typesLocals, "auto mode off");
  Type("Break.ClearAll");

  // ---- factorial(7), the fourth halt ----
  Type("Break.Set calltree.c:53");
  for (int i = 0; i < 4; ++i)
    ASSERT_EQ(ContinueToHalt(), "factorial") << "halt " << i + 1;
  UnwindStack();
  ASSERT_GE(CCallStack::Instance()->GetFrameCount(), 5);
  WaitForValues(locals);
  EXPECT_EQ(locals->GetShownFrame(), 0);
  ExpectRows(Rows(locals), Joined(GdbValueLines(answers["f0_args"]), GdbValueLines(answers["f0_locals"])),
             "frame 0");
  EXPECT_EQ(locals->windowTitle(), "Local Data");

  // Frame 1, the same function: the rows stay, the values are frame 1's.
  CSymbol* firstRow = model->GetRootCount() > 0 ? model->GetSymbol(model->index(0, 0)) : nullptr;
  resets = 0;
  CCallStack::Instance()->SetSelectedFrame(1);
  CCallStack::Instance()->EvalFrameRegs(1);
  locals->OnCallFrameEvaluated(1);
  WaitForValues(locals);
  EXPECT_EQ(resets, 0) << "the list was built again";
  EXPECT_EQ(model->GetRootCount() > 0 ? model->GetSymbol(model->index(0, 0)) : nullptr, firstRow);
  ExpectRows(Rows(locals), Joined(GdbValueLines(answers["f1_args"]), GdbValueLines(answers["f1_locals"])),
             "frame 1");
  EXPECT_EQ(locals->windowTitle(), "Local Data @ factorial");

  // Frame 4, compute_results: built again.
  resets = 0;
  CCallStack::Instance()->SetSelectedFrame(4);
  CCallStack::Instance()->EvalFrameRegs(4);
  locals->OnCallFrameEvaluated(4);
  WaitForValues(locals);
  EXPECT_GE(resets, 1);
  EXPECT_EQ(ElfApi::GetSymName(locals->GetShownFunction(), 0), "compute_results");
  ExpectRows(Rows(locals), Joined(GdbValueLines(answers["f4_args"]), GdbValueLines(answers["f4_locals"])),
             "frame 4");
  EXPECT_EQ(locals->windowTitle(), "Local Data @ compute_results");
  CCallStack::Instance()->SetSelectedFrame(0);
  Type("Break.ClearAll");

  // ---- geo::Ring::push: v, then this ----
  Type("Break.Set shapes.cpp:43");
  ASSERT_TRUE(ContinueToHalt().contains("push"));
  UnwindStack();
  WaitForValues(locals);
  const std::vector<ShownValue> rows = Rows(locals);
  std::vector<std::string> names;
  for (const ShownValue& r : rows)
    names.push_back(r.name);
  EXPECT_EQ(names, (std::vector<std::string>{"v", "this"}));
  std::vector<ShownValue> pushArgs = GdbValueLines(answers["push_args"]);
  const auto gdbV = std::find_if(pushArgs.begin(), pushArgs.end(), [](const ShownValue& v) { return v.name == "v"; });
  ASSERT_NE(gdbV, pushArgs.end()) << answers["push_args"];
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_TRUE(SameValue(rows[0].value, gdbV->value)) << rows[0] << " gdb: " << gdbV->value;
  const std::string gdbThis = tarsus::test::PrintedValue(answers["push_this"].substr(0, answers["push_this"].find('\n')));
  ASSERT_FALSE(gdbThis.empty()) << answers["push_this"];
  EXPECT_TRUE(SameValue(rows[1].value, gdbThis)) << rows[1] << " gdb: " << gdbThis;
  Type("Break.ClearAll");
}

// The globals a function's text names: only those of the function's own
// file, only whole words.
TEST_F(SymbolsSession, GlobalsUsedByAFunction)
{
  Prepare();
  ASSERT_FALSE(ElfApi::GetGlobalVars().isEmpty());
  struct UsedCase {
    const char* function;
    QStringList expected;  // in any order
    QStringList never;     // used by the text, declared elsewhere
  };
  const std::vector<UsedCase> cases = {
    {"compute_results",
     {"g_root_result", "g_factorial_10", "g_even_7", "g_ops_result", "g_asm_result", "g_cxx_result", "g_scaled"},
     {"g_float", "g_array", "g_double"}},
    {"idle_step", {"g_loop_count"}, {"g_tick", "g_uchar"}},
    {"types_init",
     {"g_pattern", "g_nodes", "g_list", "g_cube", "g_records", "g_record", "g_ops", "g_lowram_buffer", "g_view",
      "s_file_counter", "s_file_tag", "g_text", "g_state"},
     {"g_pairs_result"}},
  };
  CGlobalsWindow* globals = CGlobalsWindow::Instance();
  const ELF_SYM_LIST all = ElfApi::GetGlobalVars();
  for (const UsedCase& c : cases) {
    SCOPED_TRACE(c.function);
    const ELF_SYM_HANDLE function = FunctionNamed(c.function);
    ASSERT_NE(function, 0u);
    const ELF_SYM_LIST found = globals->GetGlobalVars(function);
    QStringList names = Names(found);
    QStringList sorted = names;
    sorted.sort();
    QStringList expected = c.expected;
    expected.sort();
    EXPECT_EQ(sorted.join(' ').toStdString(), expected.join(' ').toStdString());
    for (const QString& name : c.never)
      EXPECT_FALSE(names.contains(name)) << name.toStdString();
    // In the store's order.
    int last = -1;
    for (ELF_SYM_HANDLE h : found) {
      const int at = all.indexOf(h);
      EXPECT_GT(at, last) << ElfApi::GetSymName(h, 0).toStdString();
      last = at;
    }
  }

  // Texts of compute_results' own file: a name inside a longer identifier
  // is no use of it.
  struct TextCase {
    const char* what;
    const char* text;
    QStringList expected;
  };
  const std::vector<TextCase> texts = {
    {"whole words", "g_even_7 = g_scaled;", {"g_even_7", "g_scaled"}},
    {"inside longer identifiers", "x = g_root_result_old + my_g_scaled + g_ops_result2;", {}},
    {"beside operators and brackets", "f(g_asm_result)[g_cxx_result]->g_loop_count;",
     {"g_asm_result", "g_cxx_result", "g_loop_count"}},
    {"a digit after the name", "g_factorial_100 = 1;", {}},
    {"another file's names", "g_float + g_array[3];", {}},
    {"no text", "", {}},
  };
  const ELF_SYM_HANDLE compute = FunctionNamed("compute_results");
  for (const TextCase& c : texts) {
    SCOPED_TRACE(c.what);
    QStringList names = Names(CGlobalsWindow::FindGlobalsUsedBy(compute, all, QString::fromLatin1(c.text)));
    names.sort();
    QStringList expected = c.expected;
    expected.sort();
    EXPECT_EQ(names.join(' ').toStdString(), expected.join(' ').toStdString());
  }
}

// Every global once: each listed address is nm's for that name and comes
// once; each constant name once. Closed, the window stays empty; shown, it
// fills.
TEST_F(SymbolsSession, GlobalDataListsEachGlobalOnceAtNmsAddress)
{
  // The first show settles the session before the program opens.
  ShowMainWindow();
  Prepare();
  CGlobalsWindow* globals = CGlobalsWindow::Instance();
  CSymbolsDataModel* model = globals->GetSymbolsModel();
  ASSERT_FALSE(globals->IsOpen());
  globals->Init();
  EXPECT_EQ(model->GetRootCount(), 0);
  ShowDock("Global Data");
  ASSERT_TRUE(globals->IsOpen());
  // Shown without rows, it fills itself once the program is in the store.
  WaitUntil([model] { return model->GetRootCount() > 0; });
  ASSERT_GT(model->GetRootCount(), 0);

  std::map<std::string, std::set<U64>> nm;
  for (const NmSymbol& s : tarsus::test::Nm(Elf()))
    nm[s.name].insert(s.addr);
  std::set<U64> addresses;
  std::set<std::string> constants;
  int located = 0;
  for (int row = 0; row < model->GetRootCount(); ++row) {
    const QModelIndex index = model->index(row, 0);
    CSymbol* symbol = model->GetSymbol(index);
    ASSERT_NE(symbol, nullptr);
    const std::string name = symbol->GetName().toStdString();
    QString location = model->index(row, SYM_COL_LOCATION).data().toString();
    if (symbol->IsConstant()) {
      EXPECT_TRUE(constants.insert(name).second) << "constant " << name << " twice";
      continue;
    }
    location.remove(QRegularExpression(QStringLiteral("[_\\s\\p{Zs}]")));
    if (location.startsWith("0x", Qt::CaseInsensitive))
      location = location.mid(2);
    bool ok = false;
    const U64 address = location.toULongLong(&ok, 16);
    ASSERT_TRUE(ok) << name << ": " << model->index(row, SYM_COL_LOCATION).data().toString().toStdString();
    EXPECT_TRUE(addresses.insert(address).second) << name << " at 0x" << std::hex << address << " twice";
    // A function's static is "name.N" in the symbol table.
    std::set<U64> nmAddresses = nm[name];
    for (auto it = nm.lower_bound(name + "."); it != nm.end() && it->first.rfind(name + ".", 0) == 0; ++it)
      nmAddresses.insert(it->second.begin(), it->second.end());
    ASSERT_FALSE(nmAddresses.empty()) << name << " not in nm's list";
    EXPECT_TRUE(nmAddresses.count(address)) << name << " at 0x" << std::hex << address;
    ++located;
  }
  // The demo's known globals are there.
  for (const char* name : {"g_int", "g_array", "g_root_result", "g_ring", "g_rect"}) {
    bool listed = false;
    for (CSymbol* s : model->GetRootSymbols())
      listed = listed || s->GetName() == QLatin1String(name);
    EXPECT_TRUE(listed) << name;
  }
  EXPECT_GT(located, 50);
}

// After a step in a member function, the members shown under "this" are
// read again once "this" is: none is left without its value.
TEST_F(SymbolsSession, MembersUnderAPointerAreReadAgainAfterAStep)
{
  StartHalted();
  ShowMainWindow();
  ShowDock("Local Data");
  CLocalsWindow* locals = CLocalsWindow::Instance();
  CSymbolsDataModel* model = locals->GetSymbolsModel();
  Type("Break.Set shapes.cpp:43");
  ASSERT_EQ(ContinueToHalt(), "push");
  UnwindStack();
  WaitForValues(locals);
  const QModelIndex self = locals->GetIndexOf("this", Qt::CaseSensitive);
  ASSERT_TRUE(self.isValid());
  locals->GetView()->expand(locals->MapFromSource(self));
  QApplication::processEvents();
  locals->UpdateData();
  Settle();
  const auto head = [&] {
    const QModelIndex parent = locals->GetIndexOf("this", Qt::CaseSensitive);
    for (int row = 0; row < model->rowCount(parent); ++row)
      if (model->index(row, 0, parent).data().toString() == "head")
        return model->index(row, 0, parent);
    return QModelIndex();
  };
  ASSERT_TRUE(head().isValid());
  EXPECT_EQ(head().sibling(head().row(), SYM_COL_VALUE).data().toString().toStdString(), "0");
  Type("Debug.StepOver");
  WaitUntil([] { return CDevice::Instance()->Halted.load(); });
  UnwindStack();
  for (int i = 0; i < 20; ++i) {
    QThread::msleep(20);
    Settle();
  }
  ASSERT_TRUE(head().isValid());
  EXPECT_EQ(model->GetReadState(head()), U32(SYM_VALID));
  EXPECT_EQ(head().sibling(head().row(), SYM_COL_VALUE).data().toString().toStdString(), "0");
}

}  // namespace
