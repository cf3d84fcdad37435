// The code profile's filter dialog offscreen: each mode's form, the command
// history, the two trees of excluded items (the "No filters set" row, and
// indentation by what the demo firmware's real exclusions hold), the result
// record through OK, Cancel and Escape, and the context menu of each tree.
// Also the item delegate's two-part line cell, painted into an image and
// judged by the colours of its pixels, not by glyph shapes.
#include "tests/ui/trace/CodeProfileFixture.h"

#include "core/ui/Colors.h"
#include "core/ui/Fonts.h"
#include "core/ui/Icons.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/QStringPrinters.h"
#include "ui/framework/PopupMenu.h"
#include "ui/framework/TreeView.h"
#include "ui/trace/CodeProfileFilterDialog.h"
#include "ui/trace/CodeProfileItemDelegate.h"

#include <QAction>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QFontDatabase>
#include <QGroupBox>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTreeView>

#include <vector>

namespace tarsus::test::codeprofile_dialog {

// Used by the fixture at the end of the tree tests, which needs real code. The other tests build
// their items by hand and load no firmware.
const char* const kVariant = "demo_mps2_soft_O0_d5";

// Searches all descendants for the object name and the type together, so a widget of another class
// under that name counts as missing. The failure is not fatal and null is returned, which is why
// the tests that go on working with a tree assert on it first.
template <class T>
T* Child(const QObject& parent, const char* name)
{
  T* child = parent.findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(child, nullptr) << name;
  return child;
}

CTreeView* Tree(const CCodeProfileFilterDialog& dialog, bool coverage)
{
  return Child<CTreeView>(dialog, coverage ? "treeViewCovFilters" : "treeViewLoadFilters");
}

// ---- The delegate ----

struct SplitCase {
  const char* text;
  // Index of the blank that ends the number, or -1 when the text stays in one piece. Zero is a
  // valid split, so the two must not be confused.
  int split;
};

TEST(CodeProfileItemDelegate, LineSplitIsTheFirstBlankAmongTheFirstTenCharacters)
{
  // The limit lies between the third and fourth rows: in "123456789 x" the blank has index 9 and
  // is the tenth character, still accepted, while in "1234567890 x" it has index 10 and the result
  // is -1.
  const SplitCase cases[] = {{"51: int x;", 3}, {"1,234: y", 6},   {"123456789 x", 9}, {"1234567890 x", -1},
                             {" x", 0},         {"no_blank", -1}, {"", -1}};
  for (const SplitCase& c : cases) {
    EXPECT_EQ(CodeProfileLineSplit(QString::fromLatin1(c.text)), c.split) << c.text;
  }
}

struct PaintCase {
  const char* name;
  const char* text;
  QRgb foreground;
  bool selectedBackground;
  // Whether the number is expected in the dimmed colour, apart from the rest of the text.
  bool twoParts;
};

// The columns holding pixels of exactly that colour.
std::vector<int> ColumnsOf(const QImage& image, QRgb color)
{
  std::vector<int> columns;
  for (int x = 0; x < image.width(); ++x) {
    for (int y = 0; y < image.height(); ++y) {
      // The comparison is exact, alpha included, so both colours must be opaque. Leaving the
      // column at its first match lists it once, and the ascending scan makes front() and back()
      // the leftmost and rightmost columns.
      if (image.pixel(x, y) == color) {
        columns.push_back(x);
        break;
      }
    }
  }
  return columns;
}

TEST(CodeProfileItemDelegate, MarkedLineCellsDimTheirNumberAndDrawTheRestInTheTextColour)
{
  // One step of blue away from black: too close to tell by eye, but distinct in an exact
  // comparison. The "not marked" row has the same text in pure black and must not be split, so the
  // foreground colour is what marks a cell.
  const QRgb marker = qRgb(0, 0, 1);
  const QRgb dimmed = ShadeColor(QColor(marker), 120).rgb();
  const QRgb selectedText = GetPrefColor(COLOR_SELECTION_HIGHLIGHT_TEXT).rgb();
  const PaintCase cases[] = {
    {"marked line", "51: int x = 1;", marker, false, true},
    {"blank after 10 characters", "1234567890 x = 1;", marker, false, false},
    {"no blank", "x=1;", marker, false, false},
    {"not marked", "51: int x = 1;", qRgb(0, 0, 0), false, false},
    {"selected", "51: int x = 1;", marker, true, false},
  };
  // Without anti-aliasing every glyph pixel has exactly the pen's colour.
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPixelSize(14);
  font.setStyleStrategy(QFont::NoAntialias);
  for (const PaintCase& c : cases) {
    SCOPED_TRACE(c.name);
    QTreeView view;
    QStandardItemModel model(0, 1);
    auto* item = new QStandardItem(QString::fromLatin1(c.text));
    item->setForeground(QColor(c.foreground));
    item->setFont(font);
    // The selected row differs from "marked line" in its background alone. The view's selection
    // model is left untouched, so the delegate has to recognise the state from the item's
    // background.
    if (c.selectedBackground)
      item->setBackground(GetPrefColor(COLOR_SELECTION_HIGHLIGHT));
    model.appendRow(item);
    view.setModel(&model);
    // setItemDelegate does not take ownership; the view frees the delegate because it is its
    // parent.
    auto* delegate = new CCodeProfileItemDelegate(&view);
    // Grid lines would add pixels that are not text to an image that is judged by colour.
    delegate->m_VerticalGridLines = delegate->m_HorizontalGridLines = false;
    view.setItemDelegate(delegate);
    view.resize(400, 100);
    view.grab();  // lays the rows out

    const QModelIndex index = model.index(0, 0);
    QStyleOptionViewItem option;
    option.initFrom(&view);
    // The rectangle is in viewport coordinates and is valid once the rows are laid out. The image
    // below takes its size from it, so an empty rectangle would leave nothing to paint on.
    option.rect = view.visualRect(index);
    option.font = font;
    QImage image(option.rect.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
      // The inner block ends the painter before the pixels are read.
      QPainter painter(&image);
      // The delegate paints at the cell's place in the viewport; the shift brings the cell's top
      // left corner to the image's origin.
      painter.translate(-option.rect.topLeft());
      delegate->paint(&painter, option, index);
    }
    const std::vector<int> dim = ColumnsOf(image, dimmed);
    const QRgb textColor = c.selectedBackground ? selectedText : c.foreground;
    const std::vector<int> rest = ColumnsOf(image, textColor);
    // Without this a delegate that draws nothing would pass the rows that expect no dimmed pixels,
    // and rest.front() below would read an empty vector.
    ASSERT_FALSE(rest.empty());
    EXPECT_EQ(!dim.empty(), c.twoParts);
    if (c.twoParts && !dim.empty()) {
      // "51:" dimmed: more than one character, no more than three.
      const QFontMetrics metrics(font);
      // Both end columns count, hence the added one: columns 2 to 20 are 19 pixels wide.
      EXPECT_GT(dim.back() - dim.front() + 1, metrics.horizontalAdvance(QStringLiteral("5")));
      EXPECT_LE(dim.back() - dim.front() + 1, metrics.horizontalAdvance(QStringLiteral("51:")));
      EXPECT_LT(dim.back(), rest.front()) << "the number is drawn left of the source text";
    }
  }
}

// ---- The form per mode ----

struct ModeCase {
  U32 mode;
  const char* title;
  const char* icon;
  int page;
  const char* groupTitle;
  const char* load;
  const char* coverage;
  bool okCancel;  // else one Close button
  bool centred;
  // Object name of the focused widget or of one of its ancestors.
  const char* focus;
};

const char* const kPencil = "document--pencil.png";

TEST(CodeProfileFilterDialog, EachModeSetsTitleIconPageTextsAndButtons)
{
  const ModeCase cases[] = {
    {0, "Include Items", "funnel--plus.png", 1, "Include items matching:", "Include in Load",
     "Include in Code Coverage", true, true, "editBoxFilter"},
    {1, "Exclude Items", "funnel--minus.png", 1, "Exclude items matching:", "Exclude from Load",
     "Exclude from Code Coverage", true, true, "editBoxFilter"},
    {2, "Code Profile Filters", "funnel--eye.png", 0, "Exclude functions matching:", "Exclude from Load",
     "Exclude from Code Coverage", false, false, "buttonBox"},
    // Any other mode keeps the form as constructed.
    {3, "Exclude", kPencil, 0, "Exclude functions matching:", "Exclude from Load", "Exclude from Code Coverage",
     false, false, "buttonBox"},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.title);
    // A new dialog for each row: mode 3 expects the form as constructed, and a reused one would
    // still carry the texts and buttons of the row before.
    CCodeProfileFilterDialog dialog;
    EXPECT_EQ(dialog.GetMode(), 0u);
    dialog.SetMode(c.mode);
    dialog.ApplyMode();
    EXPECT_EQ(dialog.windowTitle(), c.title);
    const QIcon& icon = GetIcon(QString::fromLatin1(c.icon));
    // Two null icons have equal cache keys, so a missing resource would pass the comparison below
    // if it were not caught here.
    EXPECT_FALSE(icon.isNull()) << c.icon << " is not among the resources";
    // QIcon has no equality operator; equal cache keys mean that both share the same icon data.
    EXPECT_EQ(dialog.windowIcon().cacheKey(), icon.cacheKey());
    EXPECT_EQ(Child<QStackedWidget>(dialog, "stackedWidget")->currentIndex(), c.page);
    EXPECT_EQ(Child<QGroupBox>(dialog, "groupBoxFilter")->title(), c.groupTitle);
    EXPECT_EQ(Child<QCheckBox>(dialog, "checkBoxLoad")->text(), c.load);
    EXPECT_EQ(Child<QCheckBox>(dialog, "checkBoxCoverage")->text(), c.coverage);
    auto* buttons = Child<QDialogButtonBox>(dialog, "buttonBox");
    const QDialogButtonBox::StandardButtons expected =
      c.okCancel ? QDialogButtonBox::Ok | QDialogButtonBox::Cancel : QDialogButtonBox::Close;
    EXPECT_EQ(buttons->standardButtons(), expected);
    EXPECT_EQ(buttons->centerButtons(), c.centred);

    auto* edit = Child<QLineEdit>(dialog, "editBoxFilter");
    // Filled in before the dialog is shown, so that there is text to be found selected afterwards.
    edit->setText(QStringLiteral("main.c:12"));
    dialog.show();
    if (c.mode < 2) {
      EXPECT_EQ(dialog.size(), dialog.minimumSizeHint());
      EXPECT_EQ(edit->selectedText(), QStringLiteral("main.c:12"));
    } else if (c.mode == 2) {
      EXPECT_EQ(dialog.size(), QSize(65 * GetTextWidth(FONT_APP, QStringLiteral("0")), 40 * GetLineHeight(FONT_APP)));
    }
    // The button box hands its focus on to a button.
    QWidget* focus = dialog.focusWidget();
    // Climbs from the focused widget until the name matches. The edit box matches at once, the
    // button box from one of its buttons, and without a match the loop ends at null.
    while (focus && focus->objectName() != c.focus)
      focus = focus->parentWidget();
    EXPECT_NE(focus, nullptr) << "focus in " << c.focus;
    dialog.hide();
  }
}

TEST(CodeProfileFilterDialog, CommandHistoryShowsOneCommandALineOrThatThereAreNone)
{
  CCodeProfileFilterDialog dialog;
  auto* history = Child<QPlainTextEdit>(dialog, "textEditFilterHistory");
  EXPECT_TRUE(history->isReadOnly());
  EXPECT_EQ(history->lineWrapMode(), QPlainTextEdit::NoWrap);
  dialog.ShowCommandHistory({});
  EXPECT_EQ(history->toPlainText(), QStringLiteral("No filter commands executed"));
  CCodeProfileFilterDialog second;
  auto* lines = Child<QPlainTextEdit>(second, "textEditFilterHistory");
  second.ShowCommandHistory({QStringLiteral("Profile.Exclude main"), QStringLiteral("Coverage.Exclude ct_*")});
  EXPECT_EQ(lines->toPlainText(), QStringLiteral("Profile.Exclude main\nCoverage.Exclude ct_*"));
  // An empty list after a filled one brings the message back without the old lines, so each call
  // replaces the text rather than adding to it.
  second.ShowCommandHistory({});
  EXPECT_EQ(lines->toPlainText(), QStringLiteral("No filter commands executed"));
}

TEST(CodeProfileFilterDialog, EmptyTreesShowOneUnindentedPlainRow)
{
  CCodeProfileFilterDialog dialog;
  CodeProfileItem none;
  // A root without children is what the model returns when nothing is excluded from a statistic.
  none.kind = CPI_ROOT;
  dialog.SetCoverageFilterTree(none);
  dialog.SetLoadFilterTree(none);
  for (bool coverage : {true, false}) {
    SCOPED_TRACE(coverage ? "coverage" : "load");
    CTreeView* view = Tree(dialog, coverage);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->indentation(), 0);
    EXPECT_TRUE(view->isHeaderHidden());
    for (int column = CP_COL_SRC_COVERAGE; column < CP_COL_COUNT; ++column) {
      EXPECT_TRUE(view->isColumnHidden(column)) << column;
    }
    EXPECT_NE(qobject_cast<CCodeProfileItemDelegate*>(view->itemDelegate()), nullptr);
    QAbstractItemModel* model = view->model();
    ASSERT_EQ(model->rowCount(), 1);
    const QModelIndex row = model->index(0, 0);
    EXPECT_EQ(row.data().toString(), QStringLiteral("No filters set"));
    // The message must not pass for an excluded item, so it has no icon, no check box and no
    // colour of its own.
    EXPECT_FALSE(row.data(Qt::DecorationRole).isValid());
    EXPECT_FALSE(row.data(Qt::CheckStateRole).isValid());
    EXPECT_FALSE(row.data(Qt::ForegroundRole).isValid());
    EXPECT_FALSE(model->hasChildren(row));
  }
}

// ---- Real exclusions ----

class CodeProfileFilterDialogTrees : public codeprofile::ProfileProgram {
protected:
  // Closes the ELF file and leaves the code profile store alone: the store ends with each test's
  // engine, and a reset with no engine left would end the program.
  static void TearDownTestSuite() { ElfApi::Close(); }

  void SetUp() override
  {
    TARSUS_REQUIRE_FIRMWARE();
    ASSERT_TRUE(codeprofile::LoadProfileProgram(kVariant));
    // The first argument asks for a lazy tree, in which functions come without their lines.
    model.Rebuild(true, true);
    const CodeProfileItem* main = codeprofile::FindFunction(model.GetRoot(), QStringLiteral("main"));
    ASSERT_NE(main, nullptr);
    // A lazy function has a placeholder until it is built; the dialog
    // indents only for rows that show.
    model.PopulateChildren(model.IndexOfItem(main), true);
    // Looked up again, so that nothing below relies on the old pointer having survived the
    // building of the children.
    main = codeprofile::FindFunction(model.GetRoot(), QStringLiteral("main"));
    ASSERT_NE(main, nullptr);
    ASSERT_GT(main->ChildCount(), 0);
    // The child count alone could be met by the placeholder; this tells real lines from it.
    ASSERT_TRUE(main->HasShownFirstChild());
    model.AddFilters({QStringLiteral("main")}, false, CP_STAT_LOAD);
    const CodeProfileItem* inst = FirstInstruction(*main);
    ASSERT_NE(inst, nullptr);
    // An instruction's match text is its address, so the pattern takes out this one instruction
    // and not its line or function.
    model.AddFilters({inst->GetMatchText()}, false, CP_STAT_COVERAGE);
    loadItems = model.GetExcludedItems(CP_STAT_LOAD);
    coverageItems = model.GetExcludedItems(CP_STAT_COVERAGE);
    // The lines and instructions of main are excluded along with it, but they stay below its copy:
    // the list has a row for the topmost excluded item, not one for each key.
    ASSERT_EQ(loadItems.ChildCount(), 1);
    ASSERT_EQ(coverageItems.ChildCount(), 1);
    ASSERT_EQ(coverageItems.Child(0)->kind, U32(CPI_INST));
  }

  // The first instruction item below the item, building lines on the way.
  const CodeProfileItem* FirstInstruction(const CodeProfileItem& item)
  {
    if (item.kind == CPI_INST)
      return &item;
    // The children must exist before the loop runs over them. The search goes depth first and
    // stops at the first instruction, so later siblings stay unbuilt.
    model.PopulateChildren(model.IndexOfItem(&item), true);
    for (const auto& child : item.children)
      if (const CodeProfileItem* found = FirstInstruction(*child))
        return found;
    return nullptr;
  }

  // Declared before the model, which is given its address: members are destroyed in reverse order,
  // so the owner outlives the model.
  QWidget owner;
  CCodeProfileDataModel model{&owner};
  CodeProfileItem loadItems;
  CodeProfileItem coverageItems;
};

TEST_F(CodeProfileFilterDialogTrees, FunctionWithBuiltLinesIsIndentedAndExpandableInstructionsAreNot)
{
  EXPECT_TRUE(CCodeProfileFilterDialog::HasNestedItems(loadItems));
  EXPECT_FALSE(CCodeProfileFilterDialog::HasNestedItems(coverageItems));
  CCodeProfileFilterDialog dialog;
  dialog.SetLoadFilterTree(loadItems);
  dialog.SetCoverageFilterTree(coverageItems);
  CTreeView* load = Tree(dialog, false);
  CTreeView* coverage = Tree(dialog, true);
  ASSERT_TRUE(load && coverage);
  // Indentation makes room for the expand arrows, which main needs for its lines. The lone
  // instruction has nothing below it, so the coverage tree stays flush left.
  EXPECT_EQ(load->indentation(), 15);
  EXPECT_EQ(coverage->indentation(), 0);
  const QModelIndex main = load->model()->index(0, 0);
  EXPECT_EQ(main.data().toString(), QStringLiteral("main"));
  EXPECT_TRUE(load->model()->hasChildren(main));
  load->expand(main);
  EXPECT_TRUE(load->isExpanded(main));
  ASSERT_EQ(coverage->model()->rowCount(), 1);
  EXPECT_FALSE(coverage->model()->hasChildren(coverage->model()->index(0, 0)));
  // The dialog's trees are copies: the window's model keeps its own.
  EXPECT_NE(load->model(), &model);
}

struct MenuCase {
  const char* name;
  bool onCoverage;       // the tree right-clicked
  const char* action;    // chosen
  bool expandedBefore;   // both trees
  bool loadExpanded;     // afterwards
  bool coverageExpanded;
};

TEST_F(CodeProfileFilterDialogTrees, ContextMenuActsOnTheTreeItWasOpenedOn)
{
  // In each row the tree that was not clicked must keep its state from before; the last row starts
  // with both expanded, to show that collapsing spares the other.
  const MenuCase cases[] = {
    {"expand load", false, "Expand All", false, true, false},
    {"expand coverage", true, "Expand All", false, false, true},
    {"collapse load", false, "Collapse All", true, false, true},
  };
  for (const MenuCase& c : cases) {
    SCOPED_TRACE(c.name);
    CCodeProfileFilterDialog dialog;
    dialog.SetMode(2);
    dialog.ApplyMode();
    dialog.SetLoadFilterTree(loadItems);
    // Both trees get the load items on purpose: the coverage items hold a single instruction,
    // which could not show whether a tree was expanded.
    dialog.SetCoverageFilterTree(loadItems);
    dialog.show();
    CTreeView* load = Tree(dialog, false);
    CTreeView* coverage = Tree(dialog, true);
    ASSERT_TRUE(load && coverage);
    if (c.expandedBefore) {
      load->expandAll();
      coverage->expandAll();
    }
    // Only the menu's actions choose a tree.
    dialog.ExpandAll();
    EXPECT_EQ(load->isExpanded(load->model()->index(0, 0)), c.expandedBefore);

    QStringList texts;
    QVariant data;
    // Prepared before the click, because the menu is opened and closed within sendEvent. The
    // lambda gathers what it sees, and the checks follow once the menu is gone.
    ModalAnswer<CPopupMenu> choose([&](CPopupMenu* menu) {
      for (QAction* action : menu->actions())
        texts << action->text();
      // The lookup takes the text without its mnemonic: "Expand All" finds the action whose text
      // is "E&xpand All".
      if (QAction* action = menu->FindAction(QString::fromLatin1(c.action))) {
        data = action->data();
        action->trigger();
      }
      // Triggering an action from code does not close its menu, so without this the menu would
      // stay open and sendEvent would not return.
      menu->close();
    });
    // A right click in the tree reaches the dialog, which opens the menu.
    CTreeView* clicked = c.onCoverage ? coverage : load;
    const QPoint at = clicked->viewport()->rect().center();
    // The event carries the same point twice, in viewport and in screen coordinates.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, clicked->viewport()->mapToGlobal(at));
    QApplication::sendEvent(clicked->viewport(), &event);
    EXPECT_EQ(choose.Shown(), 1);
    EXPECT_EQ(texts.join(QLatin1Char('|')), QStringLiteral("E&xpand All|C&ollapse All"));
    // The action's data says which tree the menu was opened on: true for coverage, false for load.
    EXPECT_EQ(data, QVariant(c.onCoverage));
    EXPECT_EQ(load->isExpanded(load->model()->index(0, 0)), c.loadExpanded);
    EXPECT_EQ(coverage->isExpanded(coverage->model()->index(0, 0)), c.coverageExpanded);
    dialog.hide();
  }
}

// ---- The result record ----

enum Close { kOk, kCancel, kEscape };

struct ResultCase {
  const char* name;
  U32 mode;
  bool uncheckLoad;
  bool uncheckCoverage;
  // For mode 2, which has no Cancel button, kCancel stands for a click on Close.
  Close close;
  bool accepted;
};

TEST(CodeProfileFilterDialog, ResultRecordTellsPatternBoxesModeAndHowTheDialogClosed)
{
  const ResultCase cases[] = {
    {"exclude, both unchecked, OK", 1, true, true, kOk, true},
    {"include, both checked, OK", 0, false, false, kOk, true},
    {"include, load unchecked, OK", 0, true, false, kOk, true},
    {"exclude, Cancel", 1, false, false, kCancel, false},
    {"exclude, Escape", 1, false, true, kEscape, false},
    {"show filters, Close", 2, false, false, kCancel, false},
  };
  for (const ResultCase& c : cases) {
    SCOPED_TRACE(c.name);
    CCodeProfileFilterDialog dialog;
    dialog.SetMode(c.mode);
    dialog.ApplyMode();
    Child<QLineEdit>(dialog, "editBoxFilter")->setText(QStringLiteral("ct_*"));
    EXPECT_TRUE(dialog.ValidateInput());
    ModalAnswer<CCodeProfileFilterDialog> answer([&](CCodeProfileFilterDialog* shown) {
      // The boxes start checked, so a row needs to name only those it clears.
      if (c.uncheckLoad)
        Child<QCheckBox>(*shown, "checkBoxLoad")->setChecked(false);
      if (c.uncheckCoverage)
        Child<QCheckBox>(*shown, "checkBoxCoverage")->setChecked(false);
      auto* buttons = Child<QDialogButtonBox>(*shown, "buttonBox");
      if (c.close == kEscape) {
        // Sent to the dialog itself, since QDialog treats Escape as a rejection.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(shown, &escape);
      } else if (c.close == kOk) {
        buttons->button(QDialogButtonBox::Ok)->click();
      } else {
        // button() returns null for a button the box does not have, which is how mode 2 ends up at
        // Close.
        QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel);
        (cancel ? cancel : buttons->button(QDialogButtonBox::Close))->click();
      }
    });
    dialog.exec();
    ASSERT_EQ(answer.Shown(), 1);
    const FILTER_DIALOG_RESULT result = dialog.GetFilterResult();
    // The pattern and both boxes are reported even when the dialog was cancelled, so a caller has
    // to look at accepted before using them.
    EXPECT_EQ(result.pattern, QStringLiteral("ct_*"));
    EXPECT_EQ(result.load, !c.uncheckLoad);
    EXPECT_EQ(result.coverage, !c.uncheckCoverage);
    // Include is set for mode 0 alone; mode 2, which merely shows the filters, reports false just
    // as exclude does.
    EXPECT_EQ(result.include, c.mode == 0);
    EXPECT_EQ(result.accepted, c.accepted);
  }
}

}  // namespace tarsus::test::codeprofile_dialog
