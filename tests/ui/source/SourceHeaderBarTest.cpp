// The source window's header bar on the firmware's units: its scope and
// symbol lists against readelf's entry tree (classes and namespaces around
// the functions, declaration lines), the choices kept per document, the PC's
// function, the lower-case order with its duplicate rules, and the bar's
// hiding and locking with the update timer fired by the test.
#include "core/PrefValues.h"
#include "core/ui/Icons.h"
#include "device/CoreInstCache.h"
#include "device/CoreModule.h"
#include "device/CorePluginHost.h"
#include "device/Device.h"
#include "symbols/files/FileFinder.h"
#include "symbols/store/ElfApi.h"
#include "tests/support/CoreProgram.h"
#include "tests/support/DwarfDump.h"
#include "tests/support/Firmware.h"
#include "tests/support/GuiRunEnvironment.h"
#include "tests/support/TestPrefs.h"
#include "ui/source/SideBar.h"
#include "ui/source/SourceEditor.h"
#include "ui/source/SourceWindow.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QFile>
#include <QFrame>
#include <QLayout>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

namespace tarsus::test {
namespace {


// What readelf says of one unit's defined functions.
struct HbRefFunction {
  std::string name;
  int declLine = 0;
  std::set<std::string> scopes;  // enclosing classes and namespaces
  bool artificial = false;       // made by the compiler
};

// The entry a concrete function's name and place come from: its
// DW_AT_abstract_origin and out-of-line declaration links followed.
std::vector<int> HbDeclChain(const std::vector<RefDie>& dies, const std::map<uint64_t, int>& byOffset, int at)
{
  std::vector<int> chain{at};
  for (int guard = 0; guard < 8; ++guard) {
    const RefDie& die = dies[chain.back()];
    const char* link = die.Has("DW_AT_abstract_origin") ? "DW_AT_abstract_origin"
                       : die.Has("DW_AT_specification") ? "DW_AT_specification"
                                                        : nullptr;
    if (!link)
      break;
    auto it = byOffset.find(die.Number(link));
    if (it == byOffset.end())
      break;
    chain.push_back(it->second);
  }
  return chain;
}

// The functions with code of the unit whose name ends with the file name.
std::vector<HbRefFunction> HbReadelfFunctions(const std::string& elf, const std::string& file)
{
  const std::vector<RefDie> dies = ReadelfDies(elf);
  const std::map<uint64_t, int> byOffset = DiesByOffset(dies);
  std::vector<HbRefFunction> functions;
  for (size_t i = 0; i < dies.size(); ++i) {
    const RefDie& die = dies[i];
    const RefDie& unit = dies[die.unit];
    const std::string unitName = unit.Text("DW_AT_name");
    if (die.typeUnit || die.tag != "DW_TAG_subprogram" || !die.Has("DW_AT_low_pc") ||
        unitName.size() < file.size() || unitName.compare(unitName.size() - file.size(), file.size(), file) != 0)
      continue;
    HbRefFunction f;
    f.artificial = die.Flag("DW_AT_artificial");
    for (int at : HbDeclChain(dies, byOffset, static_cast<int>(i))) {
      const RefDie& d = dies[at];
      if (f.name.empty() && d.Has("DW_AT_name"))
        f.name = d.Text("DW_AT_name");
      if (f.declLine == 0 && d.Has("DW_AT_decl_line"))
        f.declLine = static_cast<int>(d.Number("DW_AT_decl_line"));
      for (int p = d.parent; p >= 0; p = dies[p].parent)
        if (dies[p].tag == "DW_TAG_class_type" || dies[p].tag == "DW_TAG_namespace")
          f.scopes.insert(dies[p].Text("DW_AT_name"));
    }
    functions.push_back(f);
  }
  return functions;
}

QString HbLower(const std::string& s)
{
  return QString::fromStdString(s).toLower();
}

QStringList HbItemTexts(const QComboBox* combo)
{
  QStringList texts;
  for (int i = 0; i < combo->count(); ++i)
    texts << combo->itemText(i);
  return texts;
}

// Texts ordered by lower case, those of one key in any order.
QStringList HbSortedByKey(QStringList texts)
{
  std::sort(texts.begin(), texts.end(), [](const QString& a, const QString& b) {
    return a.toLower() != b.toLower() ? a.toLower() < b.toLower() : a < b;
  });
  return texts;
}

// Activates an item as a user's choice does.
void HbChoose(QComboBox* combo, const QString& text)
{
  const int index = combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
  ASSERT_GE(index, 0) << text.toStdString();
  combo->setCurrentIndex(index);
  emit combo->activated(index);
}

class HeaderBar : public testing::Test {
protected:
  void SetUp() override { TARSUS_REQUIRE_FIRMWARE(); }

  void Load(const std::string& name)
  {
    const FirmwareVariant* fw = FindFirmware(name);
    elf_ = fw ? fw->Elf() : FirmwareDir() + "/" + name + ".elf";
    ASSERT_TRUE(tarsus::test::LoadProgramForCore(elf_)) << elf_;
    loaded_ = true;
    prefs_.Set(PREF_LOCK_HEADER_BAR, 1);
    prefs_.Set(PREF_SHOW_EXPANSION_BAR, 1);
    prefs_.Set(PREF_LINE_NUMBER_FREQ, 2);
    window_.reset(new CSourceWindow);
    window_->resize(800, 600);
    window_->show();
    window_->centralWidget()->layout()->activate();
  }

  void TearDown() override
  {
    window_.reset();
    CFileFinder::Instance()->Clear();
    if (loaded_) {
      ElfApi::Close();
      Core::Deinit();
      loaded_ = false;
    }
  }

  QString SourcePath(const std::string& name) const
  {
    for (const QString& path : ElfApi::GetSrcFilePaths())
      if (path.endsWith("/" + QString::fromStdString(name)))
        return path;
    ADD_FAILURE() << "no source file " << name;
    return QString();
  }

  QComboBox* Scopes() const { return window_->GetScopeCombo(); }
  QComboBox* Symbols() const { return window_->GetSymbolCombo(); }

  std::string elf_;
  bool loaded_ = false;
  GuiRunEnvironment environment_;
  TestPrefs prefs_;
  std::unique_ptr<CSourceWindow> window_;
};

// The C++ units and a C unit: the scope list is "File Scope" and readelf's
// classes and namespaces around the unit's functions; each scope lists the
// functions inside it, "File Scope" all; a list with one item is disabled.
// Unoptimised, where the store's functions of a file are the unit's own
// (optimised, it counts the functions whose code holds the file's lines,
// and their inline expansions).
TEST_F(HeaderBar, ListsFollowReadelf)
{
  const struct {
    const char* firmware;
    const char* file;
    int minScopes;  // besides "File Scope"
  } units[] = {
      {"demo_O0_d5", "shapes.cpp", 3},
      {"demo_tu_O2_d4", "edges.cpp", 0},
      {"demo_O0_d5", "main.c", 0},
      {"scopes_mps2_O0_d5", "main.cpp", 2},
  };
  for (const auto& u : units) {
    SCOPED_TRACE(std::string(u.firmware) + " " + u.file);
    Load(u.firmware);
    const std::vector<HbRefFunction> ref = HbReadelfFunctions(elf_, u.file);
    ASSERT_FALSE(ref.empty());
    std::map<QString, QString> scopeByKey;  // lower-case name -> a name
    for (const HbRefFunction& f : ref)
      for (const std::string& s : f.scopes)
        scopeByKey[HbLower(s)] = QString::fromStdString(s);
    ASSERT_GE(static_cast<int>(scopeByKey.size()), u.minScopes);

    window_->Open(SourcePath(u.file));
    const QStringList scopes = HbItemTexts(Scopes());
    ASSERT_EQ(scopes.size(), static_cast<int>(scopeByKey.size()) + 1) << scopes.join(",").toStdString();
    EXPECT_EQ(scopes.first(), "File Scope");
    EXPECT_EQ(Scopes()->itemData(0), QVariant());
    int i = 1;
    for (const auto& key : scopeByKey) {
      // Of two names equal in lower case either may stand; the key decides.
      EXPECT_EQ(scopes[i].toLower(), key.first);
      const ELF_SYM_HANDLE handle = Scopes()->itemData(i).toULongLong();
      EXPECT_EQ(ElfApi::GetSymName(handle, 0), scopes[i]);
      ++i;
    }
    EXPECT_EQ(Scopes()->isEnabled(), scopes.size() >= 2);

    for (int s = 0; s < Scopes()->count(); ++s) {
      const QString scope = Scopes()->itemText(s);
      SCOPED_TRACE(scope.toStdString());
      HbChoose(Scopes(), scope);
      QStringList expected;
      for (const HbRefFunction& f : ref) {
        const bool inside = s == 0 || std::any_of(f.scopes.begin(), f.scopes.end(), [&](const std::string& n) {
                              return QString::fromStdString(n) == scope;
                            });
        if (inside)
          expected << QString::fromStdString(f.name);
      }
      const QStringList symbols = HbItemTexts(Symbols());
      // The store names a compiler's function without linkage name in the
      // entry by its symbol-table name, which holds the entry's name.
      QStringList named = symbols;
      for (QString& text : named)
        for (const HbRefFunction& f : ref)
          if (f.artificial && text != QString::fromStdString(f.name) && text.contains(QString::fromStdString(f.name)))
            text = QString::fromStdString(f.name);
      EXPECT_EQ(HbSortedByKey(named).join("|").toStdString(), HbSortedByKey(expected).join("|").toStdString());
      for (int k = 1; k < symbols.size(); ++k)
        EXPECT_LE(symbols[k - 1].toLower(), symbols[k].toLower());
      EXPECT_EQ(Symbols()->currentIndex(), symbols.isEmpty() ? -1 : 0);
      // Only building the bar for a document decides the lists' states.
      if (s == 0) {
        EXPECT_EQ(Symbols()->isEnabled(), symbols.size() >= 2);
      }
    }
    TearDown();
  }
}

// A choice in the symbol list puts the cursor on the function's declaration
// line; both choices come back when the document is shown again.
TEST_F(HeaderBar, ChoicesJumpAndPersist)
{
  Load("demo_O0_d5");
  const std::vector<HbRefFunction> ref = HbReadelfFunctions(elf_, "shapes.cpp");
  window_->Open(SourcePath("main.c"));
  EXPECT_EQ(HbItemTexts(Scopes()), QStringList{"File Scope"});
  EXPECT_FALSE(Scopes()->isEnabled());
  window_->Open(SourcePath("shapes.cpp"));
  ASSERT_EQ(window_->GetTabCount(), 2);

  for (const HbRefFunction& f : ref) {
    if (f.declLine == 0 || HbItemTexts(Symbols()).count(QString::fromStdString(f.name)) != 1)
      continue;
    SCOPED_TRACE(f.name);
    HbChoose(Symbols(), QString::fromStdString(f.name));
    EXPECT_EQ(window_->GetTextEditor()->GetCursorTextPos().y() + 1, f.declLine);
  }

  HbChoose(Scopes(), "Rect");
  ASSERT_GE(Symbols()->count(), 2);
  const QString symbol = Symbols()->itemText(1);
  HbChoose(Symbols(), symbol);
  window_->SetCurrentTab(window_->GetTabNumber("main.c"));
  EXPECT_EQ(Scopes()->currentText(), "File Scope");
  window_->SetCurrentTab(window_->GetTabNumber("shapes.cpp"));
  EXPECT_EQ(Scopes()->currentText(), "Rect");
  EXPECT_EQ(Symbols()->currentText(), symbol);
  EXPECT_EQ(window_->GetActiveFile().headerScope, "Rect");
  EXPECT_EQ(window_->GetActiveFile().headerSymbol, symbol);

  // A file the program does not know lists nothing of the one before it.
  QTemporaryDir dir;
  QFile other(dir.filePath("notes.c"));
  ASSERT_TRUE(other.open(QIODevice::WriteOnly));
  other.write("int unused;\n");
  other.close();
  window_->Open(other.fileName());
  EXPECT_EQ(HbItemTexts(Scopes()), QStringList{"File Scope"});
  EXPECT_FALSE(Scopes()->isEnabled());
  EXPECT_EQ(Symbols()->count(), 0);
  EXPECT_FALSE(Symbols()->isEnabled());
}

// The symbol list follows the PC's function; a data symbol and 0 change nothing.
TEST_F(HeaderBar, SelectionFollowsPcFunction)
{
  Load("demo_O0_d5");
  window_->Open(SourcePath("shapes.cpp"));
  const ELF_SYM_LIST demo = ElfApi::FindSymsByName("cxx_demo", true, false, false, false, false);
  ASSERT_FALSE(demo.isEmpty());
  const ELF_SYM_HANDLE function = demo.first();
  HbChoose(Symbols(), Symbols()->itemText(0) == "cxx_demo" ? Symbols()->itemText(1) : Symbols()->itemText(0));
  window_->Update(static_cast<U32>(ElfApi::GetSymAddr(function)));
  EXPECT_EQ(Symbols()->currentText(), "cxx_demo");
  EXPECT_EQ(Scopes()->currentText(), "File Scope");

  const ELF_SYM_LIST data = ElfApi::FindSymsByName("g_rect", true, false, false, false, false);
  ASSERT_FALSE(data.isEmpty());
  for (ELF_SYM_HANDLE other : {data.first(), ELF_SYM_HANDLE(0)}) {
    window_->SetHeaderBarSelection(other);
    EXPECT_EQ(Symbols()->currentText(), "cxx_demo");
  }
}

// The map by lower-case name: with duplicates every handle, the later
// before the earlier of one key; without, the later replaces the earlier.
// The icons follow the kinds.
TEST_F(HeaderBar, FillSymbolComboRules)
{
  Load("scopes_mps2_O0_d5");
  const U32 file = ElfApi::GetSrcFileId(SourcePath("main.cpp"));
  // Gauge::reset(), Gauge::reset(int), Gauge::Reset and gauge::read, by line.
  ELF_SYM_LIST functions = ElfApi::GetSrcFileFuncs(file);
  functions.erase(std::remove_if(functions.begin(), functions.end(),
                                 [](ELF_SYM_HANDLE h) { return ElfApi::GetSymName(h, 0) == "main"; }),
                  functions.end());
  std::sort(functions.begin(), functions.end(), [](ELF_SYM_HANDLE a, ELF_SYM_HANDLE b) {
    return ElfApi::GetSymSrcLoc(a).line < ElfApi::GetSymSrcLoc(b).line;
  });
  ASSERT_EQ(functions.size(), 4);
  const ELF_SYM_HANDLE reset0 = functions[0], reset1 = functions[1], upper = functions[2], read = functions[3];
  EXPECT_EQ(ElfApi::GetSymName(upper, 0), "Reset");
  const ELF_SYM_LIST scopes = CSourceWindow::CollectScopes(functions);
  ASSERT_EQ(scopes.size(), 3);  // hb, Gauge, gauge
  ELF_SYM_HANDLE ns = 0;
  for (ELF_SYM_HANDLE s : scopes)
    if (ElfApi::GetSymTag(s) == ElfApi::kTagNamespace)
      ns = s;
  ELF_SYM_LIST classes;
  for (ELF_SYM_HANDLE s : scopes)
    if (s != ns)
      classes.append(s);
  ASSERT_EQ(classes.size(), 2);
  const ELF_SYM_HANDLE laterClass = std::max(classes[0], classes[1]);

  const struct {
    const char* name;
    ELF_SYM_LIST handles;
    bool duplicates;
    ELF_SYM_LIST expected;
  } cases[] = {
      {"overloads and case", {reset0, reset1, upper, read}, true, {read, upper, reset1, reset0}},
      {"later replaces", {reset0, reset1, upper, read}, false, {read, upper}},
      {"order of input decides", {read, upper, reset0}, false, {read, reset0}},
      {"scopes", scopes, false, {laterClass, ns}},
      {"empty", {}, true, {}},
  };
  QComboBox combo;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    combo.addItem("old");
    CSourceWindow::FillSymbolCombo(&combo, c.handles, c.duplicates);
    ELF_SYM_LIST got;
    for (int i = 0; i < combo.count(); ++i) {
      got << combo.itemData(i, Qt::UserRole).toULongLong();
      EXPECT_EQ(combo.itemText(i), ElfApi::GetSymName(got.last(), 0));
      const char* icon = ElfApi::IsFunction(got.last())                             ? "function-single.png"
                         : ElfApi::GetSymTag(got.last()) == ElfApi::kTagNamespace ? "brackets.png"
                                                                                  : "arrow-curve.png";
      EXPECT_EQ(combo.itemIcon(i).cacheKey(), GetIcon(icon).cacheKey()) << icon;
    }
    EXPECT_EQ(got, c.expected);
    EXPECT_EQ(combo.minimumWidth(), 20);
  }
  CSourceWindow::FillSymbolCombo(nullptr, scopes, true);

  // The window's scope list: one of the two classes, the later entry.
  window_->Open(SourcePath("main.cpp"));
  ASSERT_EQ(Scopes()->count(), 3);
  EXPECT_EQ(Scopes()->itemData(1).toULongLong(), laterClass);
  EXPECT_EQ(Scopes()->itemText(2), "hb");
}

// Unlocked, the bar hides; a pointer move over the tab bar arms the timer
// with 150 ms, 10 ms while the bar shows; a tick shows it, later ticks keep
// it while the pointer or an open list is there and hide it at the first
// tick outside. Without the focus a tick does nothing. The spacer left of
// the tabs is one more than the row height while unlocked, 0 locked.
TEST_F(HeaderBar, HidingAndLocking)
{
  Load("demo_O0_d5");
  window_->Open(SourcePath("shapes.cpp"));
  QFrame* bar = window_->GetHeaderBar();
  QTimer* timer = window_->GetHeaderBarUpdateTimer();
  QWidget* spacer = window_->findChild<QWidget*>("spacerWidget");
  ASSERT_NE(spacer, nullptr);
  EXPECT_FALSE(bar->isHidden());
  EXPECT_EQ(spacer->width(), 0);

  prefs_.Set(PREF_LOCK_HEADER_BAR, 0);
  window_->SetHeaderBarLocked(false);
  EXPECT_TRUE(bar->isHidden());
  EXPECT_FALSE(timer->isActive());
  EXPECT_EQ(spacer->maximumWidth(), window_->GetTextEditor()->GetRowHeight() + 1);

  window_->activateWindow();
  window_->GetTextEditor()->setFocus();
  QApplication::processEvents();
  ASSERT_TRUE(window_->HasFocus());

  const auto tick = [&] {
    timer->stop();
    window_->OnHeaderBarUpdateTimerTimeout();
  };
  QTabBar* tabs = window_->GetTabBar();
  const QPoint overTabs = tabs->mapToGlobal(tabs->rect().center());
  const QPoint outside = window_->mapToGlobal(QPoint(window_->width() / 2, window_->height() - 5));
  QCursor::setPos(overTabs);
  window_->ArmHeaderBarUpdateTimer();
  EXPECT_TRUE(timer->isActive());
  EXPECT_EQ(timer->interval(), 150);
  tick();
  EXPECT_FALSE(bar->isHidden());
  EXPECT_TRUE(timer->isActive());
  window_->ArmHeaderBarUpdateTimer();
  EXPECT_EQ(timer->interval(), 10);
  tick();
  EXPECT_FALSE(bar->isHidden());

  QCursor::setPos(outside);
  Scopes()->showPopup();
  ASSERT_TRUE(Scopes()->view()->isVisible());
  tick();
  EXPECT_FALSE(bar->isHidden());
  Scopes()->hidePopup();
  tick();
  EXPECT_TRUE(bar->isHidden());
  EXPECT_FALSE(timer->isActive());

  // Without the focus the tick leaves everything as it is.
  QCursor::setPos(overTabs);
  window_->clearFocus();
  window_->GetTextEditor()->clearFocus();
  QWidget other;
  other.show();
  other.activateWindow();
  other.setFocus();
  QApplication::processEvents();
  if (!window_->HasFocus()) {
    tick();
    EXPECT_TRUE(bar->isHidden());
    EXPECT_FALSE(timer->isActive());
  }

  prefs_.Set(PREF_LOCK_HEADER_BAR, 1);
  window_->SetHeaderBarLocked(true);
  EXPECT_FALSE(bar->isHidden());
  EXPECT_EQ(spacer->maximumWidth(), 0);
  window_->ArmHeaderBarUpdateTimer();
  EXPECT_FALSE(timer->isActive());
}

}  // namespace
}  // namespace tarsus::test
