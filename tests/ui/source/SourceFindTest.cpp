// The find dialog, the find results window and the find-symbol pop-up in the
// real main window on demo_O0_d5: Find All of "counter" in calltree.c
// against grep's lines, the results' lines opening their match in the source
// window, inline assembly of an expanded line against objdump -d -l, and the
// symbol pop-up's commands against addr2line.
#include "commands/ActionLinking.h"
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "core/ConfirmedPaths.h"
#include "core/PrefValues.h"
#include "tests/support/CrossTools.h"
#include "tests/support/DoubleClick.h"
#include "tests/support/ToolRunner.h"
#include "tests/ui/mainwindow/DriverSessionFixture.h"
#include "ui/dialogs/FindReplaceDialog.h"
#include "ui/dialogs/FindResultsWindow.h"
#include "ui/dialogs/FindSymbolWidget.h"
#include "ui/framework/DockWindow.h"
#include "ui/source/SourceEditor.h"
#include "ui/source/SourceWindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTemporaryDir>
#include <QTimer>

#include <map>
#include <sstream>

namespace tarsus::test::srcfind {

// grep -n -o: one entry per match, its line number.
std::vector<int> GrepLines(const QString& word, const QString& path)
{
  const tarsus::test::ToolResult r =
      tarsus::test::RunTool({"grep", "-n", "-o", "-F", "-e", word.toStdString(), path.toStdString()});
  std::vector<int> lines;
  for (const QString& l : QString::fromStdString(r.out).split('\n', Qt::SkipEmptyParts))
    lines.push_back(l.section(':', 0, 0).toInt());
  return lines;
}

// The mnemonics objdump -d -l gives the instructions of one source line.
QStringList ObjdumpMnemonics(const std::string& elf, const QString& file, int line)
{
  const QString text = QString::fromStdString(tarsus::test::RunCrossTool("objdump", {"-d", "-l", elf}));
  const QString marker = "/" + file + ":" + QString::number(line);
  QStringList mnemonics;
  bool inside = false;
  for (const QString& l : text.split('\n')) {
    if (l.startsWith('/') || l.contains(QRegularExpression("^\\S+:\\d+"))) {
      inside = l.endsWith(marker) || l.section(' ', 0, 0).endsWith(marker);
      continue;
    }
    const QStringList fields = l.split('\t');
    if (inside && fields.size() >= 3 && l.startsWith(' '))
      mnemonics << fields.at(2).trimmed().section(' ', 0, 0).section('.', 0, 0);
    else if (!l.startsWith(' '))
      inside = false;
  }
  return mnemonics;
}

// The function objdump -d -l names above each line of the file that has code.
std::map<int, QString> ObjdumpFunctionsOfLines(const std::string& elf, const QString& file)
{
  const QString text = QString::fromStdString(tarsus::test::RunCrossTool("objdump", {"-d", "-l", elf}));
  const QRegularExpression function("^(\\w+)\\(\\):$");
  const QRegularExpression place("/" + QRegularExpression::escape(file) + ":(\\d+)");
  std::map<int, QString> functions;
  QString current;
  for (const QString& l : text.split('\n')) {
    const QRegularExpressionMatch f = function.match(l);
    if (f.hasMatch()) {
      current = f.captured(1);
      continue;
    }
    const QRegularExpressionMatch m = place.match(l);
    if (m.hasMatch() && !current.isEmpty() && l.startsWith('/'))
      functions[m.captured(1).toInt()] = current;
  }
  return functions;
}

ELF_SYM_HANDLE FunctionNamed(const QString& name)
{
  for (ELF_SYM_HANDLE h : ElfApi::GetFunctions()) {
    if (ElfApi::GetSymName(h, 0) == name)
      return h;
  }
  return 0;
}

}  // namespace tarsus::test::srcfind

using namespace tarsus::test::srcfind;

class SrcFind : public DriverSession {
protected:
  CSourceWindow* Source() const { return m_window->GetSourceWindow(); }
  CSourceEditor* Editor() const { return Source()->GetTextEditor(); }
  static QString SrcPath(const char* name) { return ElfApi::GetSrcFilePath(ElfApi::GetSrcFileId(name)); }
  void OpenProgram()
  {
    m_window->resize(1000, 900);
    m_window->show();
    QApplication::setActiveWindow(m_window);
    // The plug-in disassembles the instruction lines of expanded source lines.
    ConfirmPath(QFileInfo(TARSUS_CORE_PLUGIN_PATH).canonicalFilePath());
    const QStringList out = Run({QString("Project.SetCorePlugin \"%1\"").arg(TARSUS_CORE_PLUGIN_PATH),
                                 "Project.SetDevice MPS2-AN386",
                                 "File.Open " + QString::fromStdString(Firmware("demo_O0_d5"))});
    ASSERT_EQ(m_driverResult, 0) << out.join('\n').toStdString();
  }
  static QStringList ResultLines()
  {
    return CFindResultsWindow::Instance()->GetTextEditor()->toPlainText().split('\n');
  }
  static void PutCursorOnLine(int block)
  {
    QPlainTextEdit* view = CFindResultsWindow::Instance()->GetTextEditor();
    view->setTextCursor(QTextCursor(view->document()->findBlockByNumber(block)));
  }
  static QPoint PointOfLine(int block)
  {
    QPlainTextEdit* view = CFindResultsWindow::Instance()->GetTextEditor();
    return view->cursorRect(QTextCursor(view->document()->findBlockByNumber(block))).center() + QPoint(8, 0);
  }
  // Find All with the dialog's own controls.
  static void FindAll(const QString& text, bool matchCase, bool wholeWord, bool asmCode, bool paths)
  {
    CFindReplaceDialog* d = CFindReplaceDialog::Instance();
    d->findChild<QCheckBox*>("checkBoxMatchCase")->setChecked(matchCase);
    d->findChild<QCheckBox*>("checkBoxMatchWholeWord")->setChecked(wholeWord);
    d->findChild<QCheckBox*>("checkBoxSearchAsmCode")->setChecked(asmCode);
    d->findChild<QCheckBox*>("checkBoxShowFilePaths")->setChecked(paths);
    d->GetFindWhatBox()->lineEdit()->setText(text);
    d->findChild<QPushButton*>("buttonFindAll")->click();
  }
};

TEST_F(SrcFind, FindAllListsGrepsLinesAndItsLinesOpenTheMatch)
{
  OpenProgram();
  const QString path = SrcPath("calltree.c");
  ASSERT_FALSE(path.isEmpty());
  Source()->Open(path);
  Run({"Find.Text counter"});
  CFindReplaceDialog* d = CFindReplaceDialog::Instance();
  ASSERT_TRUE(d->isVisible());
  d->GetLookInBox()->setCurrentIndex(0);
  FindAll("counter", true, false, false, false);
  EXPECT_FALSE(d->isVisible());
  CFindResultsWindow* results = CFindResultsWindow::Instance();
  ASSERT_NE(results->GetDock(), nullptr);
  EXPECT_TRUE(results->GetDock()->isVisible());

  const std::vector<int> grep = GrepLines("counter", path);
  ASSERT_FALSE(grep.empty());
  QStringList source;
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    source = QString::fromUtf8(f.readAll()).split('\n');
  }
  QStringList expected{"Find all 'counter', Match Case, Current Document"};
  for (int line : grep)
    expected << QString("  calltree.c(%1): %2").arg(line).arg(source.value(line - 1));
  expected << QString("Matching Lines: %1").arg(grep.size());
  EXPECT_EQ(ResultLines(), expected);
  FindAll("counter", true, false, false, true);
  EXPECT_EQ(ResultLines().value(1), QString("  %1(%2): %3").arg(path).arg(grep[0]).arg(source.value(grep[0] - 1)));
  EXPECT_EQ(ResultLines().value(0), "Find all 'counter', Match Case, Show filepaths, Current Document");

  // Room for every line, so that a click lands on the line it aims at.
  results->GetDock()->setFloating(true);
  results->GetDock()->resize(900, 400);
  QCoreApplication::processEvents();
  // The summary and count lines select nothing.
  QSignalSpy chosen(results, &CFindResultsWindow::ItemSelected);
  for (int block : {0, int(grep.size()) + 1}) {
    PutCursorOnLine(block);
    EXPECT_EQ(results->GetSelectedIndex(), -1);
    EXPECT_FALSE(results->GetShowAction()->isEnabled());
    EXPECT_TRUE(results->GetTextEditor()->extraSelections().isEmpty());
    tarsus::test::DoubleClick(results->GetTextEditor()->viewport(), Qt::LeftButton, Qt::NoModifier, PointOfLine(block));
  }
  EXPECT_EQ(chosen.count(), 0);

  // Space on a match line: the source window shows calltree.c with the word selected.
  Source()->Open(SrcPath("main.c"));
  PutCursorOnLine(1);
  EXPECT_EQ(results->GetSelectedIndex(), 0);
  EXPECT_EQ(results->GetTextEditor()->extraSelections().size(), 1);
  QAction* show = results->GetShowAction();
  EXPECT_TRUE(show->isEnabled());
  EXPECT_EQ(show->shortcut(), QKeySequence(Qt::Key_Space));
  EXPECT_EQ(show->text(), "&Show in Editor");
  results->GetTextEditor()->setFocus();
  QTest::keyClick(results->GetTextEditor(), Qt::Key_Space);
  if (chosen.count() == 0)
    show->trigger();  // the offscreen platform may keep the shortcut from the window
  ASSERT_EQ(chosen.count(), 1);
  EXPECT_EQ(chosen.at(0).at(0).toString(), path);
  EXPECT_EQ(Source()->GetActiveFile().path, path);
  EXPECT_EQ(Editor()->GetSelectedText(), "counter");
  EXPECT_EQ(Editor()->GetLine(Editor()->GetCursorTextPos().y()).lineNumber, grep[0]);

  // A double click on the last match line.
  Source()->Open(SrcPath("main.c"));
  // A user's double click starts with a click of its own.
  const QPoint lastLine = PointOfLine(int(grep.size()));
  QTest::mouseClick(results->GetTextEditor()->viewport(), Qt::LeftButton, Qt::NoModifier, lastLine);
  tarsus::test::DoubleClick(results->GetTextEditor()->viewport(), Qt::LeftButton, Qt::NoModifier, lastLine);
  ASSERT_EQ(chosen.count(), 2);
  EXPECT_EQ(Source()->GetActiveFile().path, path);
  EXPECT_EQ(Editor()->GetSelectedText(), "counter");
  EXPECT_EQ(Editor()->GetLine(Editor()->GetCursorTextPos().y()).lineNumber, grep.back());

  // The context menu: copy, show, separator, select all, clear.
  const QStringList menu = results->GetContextMenuTexts();
  ASSERT_EQ(menu.size(), 5);
  EXPECT_TRUE(menu[0].startsWith("&Copy")) << menu[0].toStdString();
  EXPECT_EQ(menu[1], "&Show in Editor");
  EXPECT_EQ(menu[2], "");
  EXPECT_TRUE(menu[3].startsWith("Select All")) << menu[3].toStdString();
  EXPECT_EQ(menu[4], "&Clear");

  // A right click with a selection keeps it; without one it moves to the clicked record.
  const auto closeMenu = [] {
    QTimer::singleShot(0, [] {
      if (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    });
  };
  QPlainTextEdit* view = results->GetTextEditor();
  QTextCursor selection(view->document()->findBlockByNumber(1));
  selection.movePosition(QTextCursor::Right, QTextCursor::KeepAnchor, 5);
  view->setTextCursor(selection);
  closeMenu();
  results->OnWindowClicked(PointOfLine(2), 2);
  EXPECT_EQ(view->textCursor().selectedText().size(), 5);
  EXPECT_EQ(view->textCursor().blockNumber(), 1);
  view->setTextCursor(QTextCursor(view->document()->findBlockByNumber(1)));
  closeMenu();
  results->OnWindowClicked(PointOfLine(2), 2);
  EXPECT_EQ(results->GetSelectedIndex(), 1);

  // Double quotes leave plain lines; the empty window's text.
  results->AppendLine("say \"hi\"");
  EXPECT_EQ(ResultLines().last(), "say hi");
  results->Clear();
  EXPECT_TRUE(results->IsEmpty());
  EXPECT_EQ(results->GetEmptyWindowText(DEBUG_STATES(0)), "no find results");
  results->GetDock()->setFloating(false);
}

// Shown from the find results, a match in a function, of the current
// document or another one, names that function in the header bar's symbol
// list, as objdump names the function of the match's line.
TEST_F(SrcFind, AResultShownNamesItsFunctionInTheHeaderBar)
{
  OpenProgram();
  for (const char* file : {"calltree.c", "main.c"})
    Source()->Open(SrcPath(file));
  QComboBox* symbols = Source()->GetSymbolCombo();
  ASSERT_GE(symbols->findText("main"), 0);
  symbols->setCurrentIndex(symbols->findText("main"));
  Run({"Find.Text x"});
  CFindReplaceDialog::Instance()->GetLookInBox()->setCurrentIndex(1);  // all open documents
  FindAll("return", true, true, false, false);
  const QList<FindResult> found = CFindResultsWindow::GetResults();
  ASSERT_FALSE(found.isEmpty());

  std::map<QString, std::map<int, QString>> objdump;
  QSet<QString> named;
  QSet<QString> files;
  for (int i = 0; i < found.size(); ++i) {
    const FindResult& r = found.at(i);
    const QString file = QFileInfo(r.FilePath).fileName();
    if (!objdump.count(file))
      objdump[file] = ObjdumpFunctionsOfLines(Firmware("demo_O0_d5"), file);
    const auto function = objdump[file].find(r.SourceLine);
    if (function == objdump[file].end())
      continue;
    PutCursorOnLine(i + 1);
    CFindResultsWindow::Instance()->GetShowAction()->trigger();
    SCOPED_TRACE(QString("%1(%2)").arg(file).arg(r.SourceLine).toStdString());
    ASSERT_EQ(Source()->GetActiveFile().path, r.FilePath);
    EXPECT_EQ(symbols->currentText().toStdString(), function->second.toStdString());
    named.insert(function->second);
    files.insert(file);
  }
  EXPECT_GE(named.size(), 4);
  EXPECT_EQ(files.size(), 2);
  // The dialog outlives the case: the next one starts from its defaults.
  CFindReplaceDialog::Instance()->findChild<QCheckBox*>("checkBoxMatchWholeWord")->setChecked(false);
  CFindReplaceDialog::Instance()->GetLookInBox()->setCurrentIndex(0);
}

TEST_F(SrcFind, ReturnInTheFieldSearchesForward)
{
  OpenProgram();
  const QString path = SrcPath("calltree.c");
  Source()->Open(path);
  const std::vector<int> grep = GrepLines("counter", path);
  ASSERT_GE(grep.size(), 2u);
  Run({"Find.Text counter"});
  CFindReplaceDialog* d = CFindReplaceDialog::Instance();
  d->findChild<QCheckBox*>("checkBoxMatchCase")->setChecked(true);
  Editor()->SetCursorTextPos(QPoint(0, 0));
  for (size_t i = 0; i < 2; ++i) {
    QTest::keyClick(d->GetFindWhatBox()->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(Editor()->GetSelectedText(), "counter");
    EXPECT_EQ(Editor()->GetLine(Editor()->GetCursorTextPos().y()).lineNumber, grep[i]) << i;
  }
}

TEST_F(SrcFind, InlineAssemblyIsSearchedOnlyWithItsOption)
{
  OpenProgram();
  const QString path = SrcPath("main.c");
  Source()->Open(path);
  constexpr int kLine = 42;  // g_tick++; in idle_step
  const QStringList mnemonics = ObjdumpMnemonics(Firmware("demo_O0_d5"), "main.c", kLine);
  ASSERT_FALSE(mnemonics.isEmpty());
  // A mnemonic the source text does not hold as a word.
  QString mnemonic;
  const QString text = Source()->GetDocText(path);
  for (const QString& m : mnemonics) {
    if (!text.contains(QRegularExpression("\\b" + m + "\\b", QRegularExpression::CaseInsensitiveOption))) {
      mnemonic = m;
      break;
    }
  }
  ASSERT_FALSE(mnemonic.isEmpty()) << mnemonics.join(' ').toStdString();
  const QStringList out = Run({"#expand " + QString::number(kLine)});
  ASSERT_EQ(m_driverResult, 0) << out.join('\n').toStdString();
  const int row = Editor()->GetTextPos(CSrcLoc(Editor()->GetFileNo(), kLine, 0)).y();
  ASSERT_EQ(Editor()->GetLine(row + 1).isSource, false);

  Run({"Find.Text x"});
  CFindReplaceDialog::Instance()->GetLookInBox()->setCurrentIndex(0);
  FindAll(mnemonic, false, true, true, false);
  const QList<FindResult> found = CFindResultsWindow::GetResults();
  ASSERT_FALSE(found.isEmpty()) << mnemonic.toStdString();
  for (const FindResult& r : found) {
    EXPECT_GT(r.Pos.y(), row);
    EXPECT_LE(r.Pos.y(), row + mnemonics.size());
    EXPECT_EQ(r.SourceLine, kLine);
  }
  EXPECT_TRUE(ResultLines().value(1).startsWith(QString("  main.c(%1): ").arg(kLine)))
      << ResultLines().value(1).toStdString();
  FindAll(mnemonic, false, true, false, false);
  EXPECT_TRUE(CFindResultsWindow::GetResults().isEmpty());

  // A later line moves down by the instruction count either way.
  const int later = kLine + 5;
  const QString word = Source()->GetDocText(path).split('\n').value(later - 1).trimmed().section(' ', 0, 0);
  ASSERT_FALSE(word.isEmpty());
  for (bool asmCode : {true, false}) {
    FindAll(word, true, false, asmCode, false);
    bool seen = false;
    for (const FindResult& r : CFindResultsWindow::GetResults()) {
      if (r.SourceLine != later)
        continue;
      seen = true;
      EXPECT_EQ(r.Pos.y(), later - 1 + mnemonics.size()) << asmCode;
    }
    EXPECT_TRUE(seen) << word.toStdString();
  }
}

TEST_F(SrcFind, TheSymbolPopUpShowsSourceOrDisassembly)
{
  OpenProgram();
  QStringList commands;
  QObject scope;  // ends the connection before the locals it captures
  QObject::connect(m_window, &CWindow::ActionTriggered, &scope, [&commands](QAction* action) {
    if (action == GetCommandAction(kViewSource))
      commands << "View.Source " + GetCommandArgs(kViewSource).join(',');
    if (action == GetCommandAction(kViewDisassembly))
      commands << "View.Disassembly " + GetCommandArgs(kViewDisassembly).join(',');
  });
  const auto popUp = [this](const char* command) {
    Run({command});
    CFindSymbolWidget* popup = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* p = qobject_cast<CFindSymbolWidget*>(w); p && p->isVisible())
        popup = p;
    }
    return popup;
  };
  Source()->Open(SrcPath("calltree.c"));
  CFindSymbolWidget* popup = popUp("Find.Func");
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->parentWidget(), Editor());
  // Its top-right corner 2 pixels left of and 1 below the editor's.
  EXPECT_EQ(popup->frameGeometry().topRight(), Editor()->mapToGlobal(QPoint(Editor()->width() - 1, 0)) + QPoint(-2, 1));
  QTest::keyClicks(popup->GetComboBox()->lineEdit(), "idle_st");
  EXPECT_EQ(popup->GetCompleter()->currentCompletion(), "idle_step");
  QPointer<CFindSymbolWidget> watch(popup);
  popup->OnTextEntered();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(watch.isNull());
  ASSERT_EQ(commands, QStringList{"View.Source idle_step"});
  const uint64_t addr = ElfApi::GetSymAddr(FunctionNamed("idle_step"));
  const auto places = tarsus::test::Addr2line(Firmware("demo_O0_d5"), {addr});
  ASSERT_EQ(places.size(), 1u);
  EXPECT_EQ(Source()->GetActiveFile().path, SrcPath("main.c"));
  EXPECT_EQ(QString::fromStdString(places[0][0].file), SrcPath("main.c"));
  // The function's own line: its declaration, just above the brace line that
  // addr2line gives for the entry address at -O0.
  const int cursorLine = Editor()->GetLine(Editor()->GetCursorTextPos().y()).lineNumber;
  EXPECT_EQ(cursorLine, int(places[0][0].line) - 1);
  EXPECT_TRUE(Source()->GetDocText(SrcPath("main.c")).split('\n').value(cursorLine - 1).contains("idle_step("));

  // Every function of demo_O0_d5 has a line (libgcc's from its assembler
  // sources): without debug information is a copy stripped of it, where
  // addr2line knows no line of the library function either.
  commands.clear();
  QTemporaryDir stripped;
  const QString bare = stripped.filePath("bare.elf");
  tarsus::test::RunCrossTool("objcopy", {"--strip-debug", Firmware("demo_O0_d5"), bare.toStdString()});
  // libgcc's double-to-float conversion (its alias __truncdfsf2 shares the address).
  const QString libFunc = "__aeabi_d2f";
  Run({"File.Open " + bare});

  const ELF_SYM_HANDLE lib = FunctionNamed(libFunc);
  ASSERT_NE(lib, 0u);
  const auto libPlace = tarsus::test::Addr2line(bare.toStdString(), {uint64_t(ElfApi::GetSymAddr(lib))});
  ASSERT_EQ(libPlace.size(), 1u);
  EXPECT_EQ(libPlace[0][0].file, "??");
  popup = popUp("Find.Func");
  ASSERT_NE(popup, nullptr);
  const int index = popup->GetComboBox()->findText(libFunc);
  ASSERT_GE(index, 0);
  popup->OnComboBoxItemActivated(index);
  EXPECT_EQ(commands, QStringList{"View.Disassembly " + libFunc});
  Run({"File.Open " + QString::fromStdString(Firmware("demo_O0_d5"))});

  // Escape and deactivation close without a command.
  commands.clear();
  for (int way = 0; way < 2; ++way) {
    popup = popUp(way == 0 ? "Find.Func" : "Find.GlobalData");
    ASSERT_NE(popup, nullptr);
    QPointer<CFindSymbolWidget> open(popup);
    if (way == 0) {
      QTest::keyClick(popup->GetComboBox()->lineEdit(), Qt::Key_Escape);
    } else {
      QEvent deactivate(QEvent::WindowDeactivate);
      QApplication::sendEvent(popup, &deactivate);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(open.isNull()) << way;
  }
  EXPECT_TRUE(commands.isEmpty());

  // Kind 1: the global variables, one per name ignoring case.
  popup = popUp("Find.GlobalData");
  ASSERT_NE(popup, nullptr);
  QStringList names;
  for (int i = 0; i < popup->GetComboBox()->count(); ++i)
    names << popup->GetComboBox()->itemText(i);
  EXPECT_TRUE(names.contains("g_tick"));
  EXPECT_FALSE(names.contains("idle_step"));
  QSet<QString> keys;
  for (ELF_SYM_HANDLE h : ElfApi::GetGlobalVars())
    keys.insert(ElfApi::GetSymName(h, 0).toLower());
  EXPECT_EQ(names.size(), keys.size());
  popup->reject();
}
