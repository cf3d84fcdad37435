// The find dialog offscreen beside a stand-in main window: its settings
// through the settings store and back, the search history, the place it
// keeps beside the main window, the status message of a miss, the summary
// of Find All and its option frames.
#include "core/SettingsStore.h"
#include "tests/support/GuiRunEnvironment.h"
#include "ui/dialogs/FindReplaceDialog.h"
#include "ui/dialogs/FindResultsWindow.h"
#include "ui/dialogs/FindSymbolWidget.h"
#include "ui/framework/StatusBar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QAbstractItemModelTester>
#include <QStringListModel>
#include <QTextBlock>

#include <QPointer>

#include <memory>

namespace tarsus::test::finddialog {

const QStringList kFindDialogSettingsGroups{"AppData", "FindReplaceDialog"};

QStringList FindWhatItems(const QComboBox* box)
{
  QStringList items;
  for (int i = 0; i < box->count(); ++i)
    items << box->itemText(i);
  return items;
}

}  // namespace tarsus::test::finddialog

using namespace tarsus::test::finddialog;

// The main window owns the dialog as its child, so resetting m_main ends the dialog and makes it
// write its settings; building a new window and calling Instance gives a fresh dialog that reads
// them. The tests use this pair of steps as a restart. The GUI environment is shared by the whole
// suite and outlives every window.
class FindDialog : public testing::Test {
protected:
  static void SetUpTestSuite() { s_environment = new GuiRunEnvironment; }
  static void TearDownTestSuite() { delete s_environment; }
  void SetUp() override
  {
    // Settings written by the previous test's dialog would otherwise become this test's starting
    // values.
    for (const QString& key : GetSettingKeys(kFindDialogSettingsGroups))
      RemoveSetting(MakeSettingsKey(kFindDialogSettingsGroups, key));
    MakeMainWindow();
  }
  void MakeMainWindow()
  {
    // FindMainWindow's widget: the dialog's parent and anchor.
    m_main = std::make_unique<QWidget>();
    m_main->setObjectName("MainWindow");
    m_main->setGeometry(100, 100, 1000, 700);
    m_main->show();
    // Serves one two-line document named "doc"; any other path, the empty one included, gives an
    // empty text. The expected positions and line numbers in the tests come from these two lines.
    CTextSearch::SetDocumentLinesSource([](const QString& path, bool withAsm) {
      return BuildDisplayLines(path == "doc" ? "foo bar\nbar foo" : "", 4, {}, withAsm);
    });
  }
  void TearDown() override
  {
    m_main.reset();  // deletes the dialog, which writes its settings
    CTextSearch::SetDocumentLinesSource(nullptr);
    // A dialog that survived its parent would be handed to the next test by Instance, along with
    // its old state.
    ASSERT_FALSE(CFindReplaceDialog::Exists());
  }
  static void Settle()
  {
    // Handling an event can post further ones, such as moves after a show, so the queue is run
    // several times.
    for (int i = 0; i < 5; ++i)
      QCoreApplication::processEvents();
  }
  // The dialog's frame, top-right corner, on the screen.
  static QPoint FrameTopRight(const QWidget* w) { return w->frameGeometry().topRight(); }

  std::unique_ptr<QWidget> m_main;
  static GuiRunEnvironment* s_environment;
};

GuiRunEnvironment* FindDialog::s_environment = nullptr;

TEST_F(FindDialog, SettingsGoThroughTheStoreAndBack)
{
  CFindReplaceDialog* d = CFindReplaceDialog::Instance();
  EXPECT_EQ(d->parentWidget(), m_main.get());
  EXPECT_EQ(d->windowTitle(), "Find Text");
  d->findChild<QCheckBox*>("checkBoxMatchCase")->setChecked(true);
  d->findChild<QCheckBox*>("checkBoxMatchWholeWord")->setChecked(true);
  d->findChild<QCheckBox*>("checkBoxSearchAsmCode")->setChecked(true);
  d->findChild<QCheckBox*>("checkBoxShowFilePaths")->setChecked(false);
  d->GetLookInBox()->setCurrentIndex(2);
  d->GetFindWhatBox()->lineEdit()->setText("bar");
  d->OnButtonFindOptionsClicked();
  d->SetCurrentDocument("doc");
  // The search is made in the current document and the look-in choice then goes back to 2, the
  // value expected after the restart.
  d->SetLookIn(0);
  // An empty text argument means the text in the box, here "bar", and this search is what puts it
  // into the history.
  d->FindInSourceWindow(QString(), "doc", QPoint(0, 0));
  d->SetLookIn(2);
  m_main.reset();
  // The settings are saved, removed from memory and loaded again, so the values found below must
  // have come from what was saved.
  SaveSettings();
  for (const QString& key : GetSettingKeys(kFindDialogSettingsGroups))
    RemoveSetting(MakeSettingsKey(kFindDialogSettingsGroups, key));
  LoadSettings();
  const QStringList keys{"FindOptionsVisible", "ResultOptionsVisible", "MatchWholeWordChecked",
                         "SearchInlineAsmCode", "MatchCaseChecked", "UseRegexpChecked", "ShowFilePaths",
                         "FindWhatText", "LookInText", "AnchorOffset", "Anchor", "SearchHistory"};
  for (const QString& key : keys)
    EXPECT_TRUE(HasSetting(kFindDialogSettingsGroups, key)) << key.toStdString();

  MakeMainWindow();
  d = CFindReplaceDialog::Instance();
  EXPECT_TRUE(d->findChild<QCheckBox*>("checkBoxMatchCase")->isChecked());
  EXPECT_TRUE(d->findChild<QCheckBox*>("checkBoxMatchWholeWord")->isChecked());
  EXPECT_TRUE(d->findChild<QCheckBox*>("checkBoxSearchAsmCode")->isChecked());
  EXPECT_FALSE(d->findChild<QCheckBox*>("checkBoxUseRegexp")->isChecked());
  EXPECT_FALSE(d->findChild<QCheckBox*>("checkBoxShowFilePaths")->isChecked());
  EXPECT_FALSE(d->GetShowFilePaths());
  EXPECT_EQ(d->GetLookIn(), 2);
  EXPECT_EQ(d->GetLookInBox()->currentIndex(), 2);
  EXPECT_EQ(d->GetFindText(), "bar");
  EXPECT_EQ(d->GetFindWhatBox()->lineEdit()->text(), "bar");
  EXPECT_EQ(FindWhatItems(d->GetFindWhatBox()), QStringList{"bar"});
  EXPECT_TRUE(d->AreFindOptionsVisible());
  EXPECT_FALSE(d->AreResultOptionsVisible());
}

TEST_F(FindDialog, HistoryAddsATextOncePerRunAndLoadingDropsDuplicates)
{
  // Stored before the dialog is created, as it reads its history on creation. The second "bar" is
  // dropped and the first keeps its place.
  SetSetting(kFindDialogSettingsGroups, "SearchHistory", QStringList{"bar", "foo", "bar", "x"});
  CFindReplaceDialog* d = CFindReplaceDialog::Instance();
  EXPECT_EQ(FindWhatItems(d->GetFindWhatBox()), (QStringList{"bar", "foo", "x"}));
  d->SetCurrentDocument("doc");
  d->FindInSourceWindow("bar", "doc", QPoint(0, 0));
  d->FindInSourceWindow("bar", "doc", QPoint(0, 0));
  d->FindInSourceWindow("new", "doc", QPoint(0, 0));
  // A text of an earlier run goes on top a second time; a text found twice once.
  EXPECT_EQ(FindWhatItems(d->GetFindWhatBox()), (QStringList{"new", "bar", "bar", "foo", "x"}));
  // This history holds only the texts searched in this run, oldest first, while the box lists the
  // newest on top and includes the loaded ones.
  EXPECT_EQ(d->GetHistory(), (QStringList{"bar", "new"}));
  m_main.reset();
  MakeMainWindow();
  // The restart removes the double entry: of "new, bar, bar, foo, x" the first "bar" stays.
  EXPECT_EQ(FindWhatItems(CFindReplaceDialog::Instance()->GetFindWhatBox()), (QStringList{"new", "bar", "foo", "x"}));
}

TEST_F(FindDialog, AMissShowsTheStatusMessageAndAnEmptyTextDoesNothing)
{
  CFindReplaceDialog* d = CFindReplaceDialog::Instance();
  d->SetCurrentDocument("doc");
  int matches = 0;
  // Positions are column, then line, both from 0. The search below starts at column 1, past the
  // "foo" that opens the first line, so the match is the one at column 4 of the second line.
  QObject::connect(d, &CFindReplaceDialog::MatchFound, [&matches](QString path, QPoint pos, int len) {
    ++matches;
    EXPECT_EQ(path, "doc");
    EXPECT_EQ(pos, QPoint(4, 1));
    EXPECT_EQ(len, 3);
  });
  d->FindInSourceWindow("foo", "doc", QPoint(1, 0));
  EXPECT_EQ(matches, 1);
  CStatusBar* bar = CStatusBar::Instance();
  d->FindInSourceWindow("zzz", "doc", QPoint(0, 0));
  // Calls the status bar's timer slot directly, so that the message appears without waiting for
  // the timer.
  QMetaObject::invokeMethod(bar, "OnTimerTimeout");
  EXPECT_EQ(bar->findChild<QLabel*>("labelStatus")->text(), "no occurence of \"zzz\" found.");
  EXPECT_EQ(matches, 1);
  // The box has to be emptied as well, since an empty argument alone would search for the text
  // still in it.
  d->SetFindText(QString());
  const int history = d->GetHistory().size();
  d->FindInSourceWindow(QString(), "doc", QPoint(0, 0));
  EXPECT_EQ(d->GetHistory().size(), history);
}

TEST_F(FindDialog, TheAnchorFollowsTheNearestCornerOfTheMainWindow)
{
  CFindReplaceDialog* d = CFindReplaceDialog::Instance();
  d->show();
  Settle();
  // Without an offset it is centred, and the centre is its anchor.
  EXPECT_EQ(d->GetAnchor(), 4);
  // The main window is 1000 wide, so its last column is 999.
  const QPoint mainTopRight = m_main->mapToGlobal(QPoint(999, 0));
  // A rectangle's right edge is its left plus width minus 1. Subtracting that places the frame's
  // top right corner 10 pixels left of the main window's corner and 20 below it.
  d->move(mainTopRight.x() - 10 - (d->frameGeometry().width() - 1), mainTopRight.y() + 20);
  Settle();
  EXPECT_EQ(FrameTopRight(d), mainTopRight + QPoint(-10, 20));
  // Anchor 1 is the top right corner. The offset is stored as a share of the main window's size:
  // -10 of 1000 is -0.01, and 20 of 700 is kept as a fraction.
  EXPECT_EQ(d->GetAnchor(), 1);
  EXPECT_DOUBLE_EQ(d->GetAnchorOffset().x(), -0.01);
  EXPECT_DOUBLE_EQ(d->GetAnchorOffset().y(), 20.0 / 700);
  d->hide();
  // A resize alone does not move it; showing it again does.
  m_main->resize(2000, 700);
  Settle();
  d->show();
  Settle();
  // The share is applied to the new width: -0.01 of 2000 is -20. The height is unchanged, so the
  // 20 below stays.
  EXPECT_EQ(FrameTopRight(d), m_main->mapToGlobal(QPoint(1999, 0)) + QPoint(-20, 20));
  d->hide();
}

TEST_F(FindDialog, AStoredPlaceIsTakenAtTheFirstShow)
{
  // Both values are stored before Instance creates the dialog, so its first show uses them instead
  // of centring: -0.01 of 1000 is -10, and the second share gives 20 again.
  SetSetting(kFindDialogSettingsGroups, "Anchor", 1);
  SetSetting(kFindDialogSettingsGroups, "AnchorOffset", QPointF(-0.01, 20.0 / 700));
  CFindReplaceDialog* d = CFindReplaceDialog::Instance();
  d->show();
  Settle();
  EXPECT_EQ(FrameTopRight(d), m_main->mapToGlobal(QPoint(999, 0)) + QPoint(-10, 20));
  EXPECT_EQ(d->GetAnchor(), 1);
  d->hide();
}

TEST_F(FindDialog, AMainWindowMoveTakesTheDialogAlongOnlyWhereItStillOverlaps)
{
  CFindReplaceDialog* d = CFindReplaceDialog::Instance();
  d->show();
  Settle();
  const QPoint before = d->pos();
  m_main->move(m_main->pos() + QPoint(30, 40));
  Settle();
  EXPECT_EQ(d->pos(), before + QPoint(30, 40));
  // Right of the main window, not overlapping it: stays where it is.
  const QPoint right = m_main->mapToGlobal(QPoint(m_main->width() + 50, 10));
  d->move(right);
  Settle();
  // The nearest corner is tracked outside the main window too, so having an anchor does not by
  // itself make the dialog follow a move.
  EXPECT_EQ(d->GetAnchor(), 1);
  m_main->move(m_main->pos() + QPoint(-60, 15));
  Settle();
  EXPECT_EQ(d->pos(), right);
  d->hide();
}

TEST_F(FindDialog, OptionFramesToggleByTheirLabelsAndFindAllSumsUp)
{
  CFindReplaceDialog* d = CFindReplaceDialog::Instance();
  d->show();
  auto* frame = d->findChild<QFrame*>("frameFindOptions");
  auto* toggle = d->findChild<QLabel*>("buttonFindOptions");
  ASSERT_TRUE(frame && toggle);
  EXPECT_FALSE(frame->isVisible());
  // Taken while the frame is hidden, to check that closing it gives back the height that opening
  // it added.
  const int height = d->height();
  // The labels act on the mouse press alone, so the same event can be sent twice, once to open and
  // once to close.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(toggle, &press);
  EXPECT_TRUE(frame->isVisible());
  EXPECT_TRUE(d->AreFindOptionsVisible());
  QApplication::sendEvent(toggle, &press);
  EXPECT_FALSE(frame->isVisible());
  EXPECT_EQ(d->height(), height);

  // Find All: an empty text leaves the results; a text fills them.
  CFindResultsWindow* results = CFindResultsWindow::Instance();
  results->Clear();
  results->AppendLine("kept");
  d->SetFindText(QString());
  d->OnButtonFindAllClicked();
  EXPECT_EQ(results->GetTextEditor()->toPlainText(), "kept");
  d->findChild<QCheckBox*>("checkBoxMatchCase")->setChecked(true);
  d->findChild<QCheckBox*>("checkBoxShowFilePaths")->setChecked(false);
  d->SetCurrentDocument("doc");
  d->SetLookIn(0);
  // Quotes typed by the user are part of the search text and appear inside the summary's own
  // single quotes.
  d->SetFindText("\"foo\"");
  EXPECT_EQ(d->GetSummaryText(), "Find all '\"foo\"', Match Case, Current Document");
  d->SetFindText("foo");
  d->OnButtonFindAllClicked();
  // Find All hides the dialog once it has run; with the empty text above it left the results
  // alone.
  EXPECT_FALSE(d->isVisible());
  // The new results replace the line "kept". Lines are numbered from 1, and each of the two holds
  // "foo" once.
  EXPECT_EQ(results->GetTextEditor()->toPlainText(),
            "Find all 'foo', Match Case, Current Document\n  doc(1): foo bar\n  doc(2): bar foo\nMatching Lines: 2");
  // No document open: one empty document, no match lines.
  d->SetCurrentDocument(QString());
  d->OnButtonFindAllClicked();
  EXPECT_EQ(results->GetTextEditor()->toPlainText(), "Find all 'foo', Match Case, Current Document\nMatching Lines: 0");
  delete results;
}

TEST(FindSymbolCompletion, NamesWhereTheTextComesEarliestFirst)
{
  // In key order, as the pop-up fills its list.
  QStringListModel names({"board_init", "Deinit", "idle", "init_clock", "system_init_late", "uart_put"});
  CCompletionModel model;
  model.setSourceModel(&names);
  // Attached before any filter is set, so that each change of the rows is checked as it happens.
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  QWidget parent;
  CCompleter completer(&parent);
  completer.setModel(&model);
  // Reads the model anew on each call, so the same helper shows the rows before and after a
  // change.
  const auto rows = [&model] {
    QStringList list;
    for (int r = 0; r < model.rowCount(); ++r)
      list << model.index(r, 0).data().toString();
    return list;
  };
  EXPECT_EQ(rows().size(), 6);
  completer.setCompletionPrefix("INIT");
  // The completer passes the prefix on to the model as its filter and keeps its own prefix empty;
  // otherwise it would filter the rows again and drop names that do not begin with the text.
  EXPECT_EQ(model.GetFilter(), "INIT");
  EXPECT_EQ(completer.completionPrefix(), "");
  // Ordered by where "init" starts, in any case: 0 in init_clock, 2 in Deinit, 6 in board_init and
  // 7 in system_init_late. The names without it are gone.
  EXPECT_EQ(rows(), (QStringList{"init_clock", "Deinit", "board_init", "system_init_late"}));
  EXPECT_EQ(completer.currentCompletion(), "init_clock");
  completer.setCompletionPrefix("zz");
  EXPECT_TRUE(rows().isEmpty());
}

TEST(FindSymbolCompletion, WithoutAProgramTheListIsEmptyAndReturnRunsNothing)
{
  QWidget parent;
  parent.resize(300, 200);
  parent.show();
  auto* popup = new CFindSymbolWidget(&parent, 0);
  // Becomes null when the pop-up is destroyed, which the last check needs since the plain pointer
  // would not show it.
  QPointer<CFindSymbolWidget> watch(popup);
  popup->show();
  EXPECT_EQ(popup->GetComboBox()->count(), 0);
  // Masking with both flags and comparing with both requires the two together; a plain test of the
  // mask would pass with one.
  EXPECT_EQ(popup->windowFlags() & (Qt::Dialog | Qt::FramelessWindowHint), Qt::Dialog | Qt::FramelessWindowHint);
  popup->GetComboBox()->lineEdit()->setText("main");
  popup->OnTextEntered();
  // Deferred deletions are not carried out by ordinary event processing here, so they are
  // delivered explicitly. The pop-up must be gone even though "main" could not be found.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(watch.isNull());
}
