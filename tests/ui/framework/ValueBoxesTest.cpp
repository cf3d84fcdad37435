// The colour and font boxes of the preferences: their items, and every
// change through the standard dialogs or the reset button carried out as
// Edit.Color or Edit.Font, recorded by a window that holds the commands.
#include "commands/ActionLinking.h"
#include "commands/CommandIds.h"
#include "core/TextUtils.h"
#include "core/ui/Colors.h"
#include "core/ui/Fonts.h"
#include "tests/commands/CommandTestSupport.h"
#include "tests/core/ui/TestPalette.h"
#include "tests/support/ModalAnswer.h"
#include "ui/framework/ValueBoxes.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDialog>
#include <QLineEdit>
#include <QToolButton>

#include <algorithm>

namespace {

struct Call {
  int command;
  QStringList args;  // as the handler received them, quotes kept
};

// Colours and fonts are global preferences, so each test sets them back both before and after
// itself. The command window takes the place of the main window and records what the boxes run.
class ValueBoxes : public testing::Test {
protected:
  void SetUp() override
  {
    UseTestPalette();
    for (int id = 0; id < COLOR_PREF_COUNT; ++id)
      ResetColorPref(id);
    for (int id = 0; id < FONT_SLOT_COUNT; ++id)
      ResetFont(id);
    // Comes after the resets, so fonts cached from earlier settings are not handed out again.
    ClearFontCaches();
  }
  void TearDown() override
  {
    for (int id = 0; id < COLOR_PREF_COUNT; ++id)
      ResetColorPref(id);
    for (int id = 0; id < FONT_SLOT_COUNT; ++id)
      ResetFont(id);
    // The application font belongs to the whole process. The copy was taken when the fixture was
    // constructed, before SetUp touched any font.
    QApplication::setFont(m_AppFont);
  }

  // Selects by the id kept as item data, since the position depends on the sorting. An id that is
  // not in the box gives -1 and clears the selection.
  template <class Box>
  static void Select(Box* box, int id)
  {
    QComboBox* combo = box->GetComboBox();
    combo->setCurrentIndex(combo->findData(id));
  }
  // Finds the button by its object name and returns null if there is none, so the names used in
  // the tests must match those in the box.
  static QToolButton* Button(QWidget* box, const char* name) { return box->findChild<QToolButton*>(name); }
  // A modified preference is marked through the item's font role. An item without that role yields
  // a default QFont, which counts as not bold while the application font has normal weight.
  static bool IsItemBold(QComboBox* combo, int id)
  {
    return combo->itemData(combo->findData(id), Qt::FontRole).value<QFont>().weight() > QFont::Normal;
  }

  // Declared before the window whose handler appends to it, so it is constructed earlier and
  // destroyed later.
  QList<Call> m_Calls;
  // The handler reads the action's raw data, which still has the quotes. It uses m_Window inside
  // that member's own initialiser, which works because the body runs only when a command does.
  TestCommandWindow m_Window{[this](int n) { m_Calls.append({n, m_Window.Action(n)->data().toStringList()}); }};

private:
  const QFont m_AppFont = QApplication::font();
};

TEST_F(ValueBoxes, ColourItemsAreSortedByDisplayName)
{
  CColorBox box;
  const QList<int> ids{COLOR_SYNTAX_KEYWORD, COLOR_PC_ACTIVE, COLOR_LOGGING_ERROR, COLOR_TABLE_FILTER_MATCH};
  box.UpdateItems(ids);
  QStringList labels;
  for (int id : ids)
    labels.append(GetDefaultColorPrefs()[id].label);
  std::sort(labels.begin(), labels.end());
  QStringList shown;
  for (int i = 0; i < box.GetComboBox()->count(); ++i) {
    shown.append(box.GetComboBox()->itemText(i));
    // Text and id have to travel together through the sorting; comparing the texts alone would not
    // notice ids left in the old order.
    EXPECT_EQ(GetDefaultColorPrefs()[box.GetComboBox()->itemData(i).toInt()].label, shown.last());
  }
  EXPECT_EQ(shown, labels);
  EXPECT_EQ(box.GetCurrentColorId(), box.GetComboBox()->itemData(0).toInt());
  EXPECT_TRUE(box.GetComboBox()->isEnabled());

  box.UpdateItems({});
  EXPECT_EQ(box.GetCurrentColorId(), -1);
  EXPECT_FALSE(box.GetComboBox()->isEnabled());
  EXPECT_FALSE(box.findChild<QWidget*>("frameColorChooser")->isEnabled());
  // No ModalAnswer is waiting here, so a dialog that did open would have nothing to close it.
  Button(&box, "buttonSelectColor")->click();  // no current item: nothing opens
  Button(&box, "buttonResetColor")->click();
  EXPECT_TRUE(m_Calls.isEmpty());
}

TEST_F(ValueBoxes, ChoosingAndResettingAColour)
{
  CColorBox box;
  box.UpdateItems({COLOR_PC_ACTIVE, COLOR_SYNTAX_KEYWORD, COLOR_SELECTION_HIGHLIGHT});
  Select(&box, COLOR_PC_ACTIVE);
  QComboBox* combo = box.GetComboBox();
  auto* reset = Button(&box, "buttonResetColor");
  auto* edit = box.findChild<QLineEdit*>("editBoxColor");
  EXPECT_EQ(combo->toolTip(), GetDefaultColorPrefs()[COLOR_PC_ACTIVE].description);
  EXPECT_FALSE(reset->isEnabled());
  EXPECT_FALSE(IsItemBold(combo, COLOR_PC_ACTIVE));
  const QColor before = GetPrefColor(COLOR_PC_ACTIVE);

  {
    // Changes the colour before rejecting, so the test would notice a box that takes the dialog's
    // colour without looking at the result.
    ModalAnswer<QColorDialog> cancel([](QColorDialog* d) {
      d->setCurrentColor(QColor(0x12, 0xAB, 0xEF));
      d->reject();
    });
    Button(&box, "buttonSelectColor")->click();
    // Proves that the dialog really came up; without this the empty call list below would also fit
    // a button that does nothing.
    EXPECT_EQ(cancel.Shown(), 1);
  }
  EXPECT_TRUE(m_Calls.isEmpty()) << "a cancelled choice changes nothing";
  EXPECT_EQ(GetPrefColor(COLOR_PC_ACTIVE), before);

  QColor started;
  {
    ModalAnswer<QColorDialog> choose([&started](QColorDialog* d) {
      started = d->currentColor();
      d->setCurrentColor(QColor(0x12, 0xAB, 0xEF));
      d->accept();
    });
    Button(&box, "buttonSelectColor")->click();
    EXPECT_EQ(choose.Shown(), 1);
  }
  // The dialog has to open on the present colour, not on the one from the cancelled round.
  EXPECT_EQ(started, before);
  ASSERT_EQ(m_Calls.size(), 1);
  EXPECT_EQ(m_Calls[0].command, kEditColor);
  // The command gets the preference's name and the colour as lower-case hex: 0x12, 0xAB, 0xEF
  // become "#12abef".
  EXPECT_EQ(m_Calls[0].args, QStringList({"COLOR_PC_ACTIVE", "#12abef"}));
  EXPECT_EQ(GetPrefColor(COLOR_PC_ACTIVE), QColor(0x12, 0xAB, 0xEF));
  EXPECT_EQ(GetUserColorPrefValue(COLOR_PC_ACTIVE), QColor(0x12, 0xAB, 0xEF).rgb()) << "the user's choice is saved";
  EXPECT_TRUE(IsItemBold(combo, COLOR_PC_ACTIVE));
  EXPECT_FALSE(IsItemBold(combo, COLOR_SYNTAX_KEYWORD));
  EXPECT_TRUE(reset->isEnabled());
  EXPECT_TRUE(edit->styleSheet().contains("#12abef"));

  // A reset is a command too: it runs Edit.Color with the default colour, which equals the one
  // noted in before because SetUp had reset the preference.
  reset->click();
  ASSERT_EQ(m_Calls.size(), 2);
  EXPECT_EQ(m_Calls[1].command, kEditColor);
  EXPECT_EQ(m_Calls[1].args, QStringList({"COLOR_PC_ACTIVE", before.name()}));
  EXPECT_FALSE(IsColorPrefModified(COLOR_PC_ACTIVE));
  EXPECT_FALSE(IsItemBold(combo, COLOR_PC_ACTIVE));
  EXPECT_FALSE(reset->isEnabled());
  EXPECT_TRUE(edit->styleSheet().contains(before.name()));
}

// A default that stands for a palette colour stays one after a reset, so
// it follows the palette.
TEST_F(ValueBoxes, AResetPaletteColourKeepsFollowingThePalette)
{
  CColorBox box;
  box.UpdateItems({COLOR_SELECTION_HIGHLIGHT});
  // The raw stored value, which stands for a palette colour, as opposed to the colour that is
  // finally drawn.
  const U32 placeholder = GetColorPrefValue(COLOR_SELECTION_HIGHLIGHT);
  box.SetColor(COLOR_SELECTION_HIGHLIGHT, QColor(1, 2, 3));
  EXPECT_EQ(GetColorPrefValue(COLOR_SELECTION_HIGHLIGHT), QColor(1, 2, 3).rgb());
  Button(&box, "buttonResetColor")->click();
  EXPECT_EQ(GetColorPrefValue(COLOR_SELECTION_HIGHLIGHT), placeholder);
  EXPECT_EQ(GetUserColorPrefValue(COLOR_SELECTION_HIGHLIGHT), placeholder);
  // SetColor has run the command as well, so the reset is the second call.
  ASSERT_EQ(m_Calls.size(), 2);
  // The command's argument names the actual selection colour, while the store holds the
  // placeholder again. Saving the named colour would freeze it and cut the link to the palette.
  EXPECT_EQ(m_Calls[1].args, QStringList({"COLOR_SELECTION_HIGHLIGHT", GetSelectionColor().name()}));
}

TEST_F(ValueBoxes, FontItemsKeepTheirOrder)
{
  CFontBox box;
  // FONT_SLOT_COUNT is one past the last font. The box keeps such an id as an item with an empty
  // label, which is why the label lookup below checks the range.
  const QList<int> ids{FONT_CONSOLE, FONT_APP, FONT_LINE_NUMBERS, FONT_SLOT_COUNT};
  box.UpdateItems(ids);
  ASSERT_EQ(box.GetComboBox()->count(), ids.size());
  for (int i = 0; i < ids.size(); ++i) {
    EXPECT_EQ(box.GetComboBox()->itemData(i).toInt(), ids[i]);
    const QString label = ids[i] < FONT_SLOT_COUNT ? GetFontPrefs()[ids[i]].label : "";
    EXPECT_EQ(box.GetComboBox()->itemText(i), " " + label);
  }
  auto* edit = box.findChild<QLineEdit*>("editBoxFont");
  // The first item becomes current, and its font description appears in the edit field with the
  // same leading space as the item texts.
  EXPECT_EQ(edit->text(), " " + GetFontDescription(FONT_CONSOLE));
  EXPECT_EQ(box.GetComboBox()->toolTip(), GetFontPrefs()[FONT_CONSOLE].description);
}

TEST_F(ValueBoxes, ChoosingAndResettingAFont)
{
  CFontBox box;
  box.UpdateItems({FONT_APP, FONT_CONSOLE});
  Select(&box, FONT_CONSOLE);
  QComboBox* combo = box.GetComboBox();
  auto* reset = Button(&box, "buttonResetFont");
  auto* edit = box.findChild<QLineEdit*>("editBoxFont");
  EXPECT_FALSE(reset->isEnabled());
  EXPECT_FALSE(IsItemBold(combo, FONT_CONSOLE));
  const QString before = GetFontDescription(FONT_CONSOLE);

  {
    ModalAnswer<QFontDialog> cancel([](QFontDialog* d) { d->reject(); });
    Button(&box, "buttonSelectFont")->click();
    EXPECT_EQ(cancel.Shown(), 1);
  }
  EXPECT_TRUE(m_Calls.isEmpty()) << "a cancelled choice changes nothing";

  QFont chosen = GetFont(FONT_CONSOLE);
  // Five points more make a font that surely differs from the default. This relies on a font sized
  // in points, since pointSize() is -1 for one sized in pixels.
  chosen.setPointSize(chosen.pointSize() + 5);
  QFont started;
  QSize size;
  {
    // The start font and the size are read while the dialog is open, because it no longer exists
    // once the click returns.
    ModalAnswer<QFontDialog> choose([&](QFontDialog* d) {
      started = d->currentFont();
      size = d->size();
      d->setCurrentFont(chosen);
      d->accept();
    });
    Button(&box, "buttonSelectFont")->click();
    EXPECT_EQ(choose.Shown(), 1);
  }
  EXPECT_FALSE(FontsDiffer(started, GetDefaultFont(FONT_CONSOLE))) << started.toString().toStdString() << " / " << GetDefaultFont(FONT_CONSOLE).toString().toStdString();
  // A second dialog that is never shown supplies the natural size. The height is scaled in
  // integers, so 401 would become 601.
  const QFontDialog plain(GetFont(FONT_CONSOLE));
  EXPECT_EQ(size, QSize(plain.width(), plain.height() * 3 / 2)) << "half as tall again as it makes itself";
  ASSERT_EQ(m_Calls.size(), 1);
  EXPECT_EQ(m_Calls[0].command, kEditFont);
  const QString description = GetFontDescription(FONT_CONSOLE);
  EXPECT_NE(description, before);
  // The argument is the description with its white space collapsed, in quotes because it may
  // contain spaces. The edit field shows the description as it is.
  EXPECT_EQ(m_Calls[0].args, QStringList({"FONT_CONSOLE", Quote(description.simplified())}));
  EXPECT_TRUE(m_Calls[0].args[1].startsWith('"'));
  EXPECT_EQ(edit->text(), " " + description);
  EXPECT_TRUE(IsItemBold(combo, FONT_CONSOLE));
  EXPECT_FALSE(IsItemBold(combo, FONT_APP));
  EXPECT_TRUE(reset->isEnabled());

  reset->click();
  ASSERT_EQ(m_Calls.size(), 2);
  EXPECT_EQ(m_Calls[1].command, kEditFont);
  // The reset passes the default font's description, noted before the first change, through the
  // same command as a choice does.
  EXPECT_EQ(m_Calls[1].args, QStringList({"FONT_CONSOLE", Quote(before.simplified())}));
  EXPECT_FALSE(FontsDiffer(GetFont(FONT_CONSOLE), GetDefaultFont(FONT_CONSOLE)));
  EXPECT_FALSE(IsItemBold(combo, FONT_CONSOLE));
  EXPECT_FALSE(reset->isEnabled());
  EXPECT_EQ(edit->text(), " " + before);
}

}  // namespace
