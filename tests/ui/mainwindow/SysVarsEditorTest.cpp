// The system variables editor over the real table of variables, with the
// main window's Edit.SysVar handler: the rows, the drop-down strip, typed
// values, sorting, and Save writing the system lines into a project file.
#include "commands/Project.h"
#include "commands/ScriptHost.h"
#include "commands/SysVars.h"
#include "core/EnumTable.h"
#include "core/PrefValues.h"
#include "tests/support/ConsoleDrain.h"
#include "tests/support/GuiRunEnvironment.h"
#include "core/ui/Colors.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/QStringPrinters.h"
#include "ui/dialogs/SysVarsEditor.h"
#include "ui/framework/PopupMenu.h"
#include "ui/mainwindow/MainWindow.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

namespace tarsus::test::sysvarseditor {

class SysVarsEditorRun : public testing::Test {
protected:
  static void SetUpTestSuite() { s_Environment = new GuiRunEnvironment; }
  static void TearDownTestSuite()
  {
    delete s_Environment;
  }
  void SetUp() override
  {
    CMainWindow::Instance();
    m_Shown = ConsoleLines().size();
  }
  void TearDown() override
  {
    for (int id : GetSysVarIndexList()) {
      SYSVAR* entry = GetSysVar(id);
      if (SysVarIsString(entry))
        SysVarSetValueFromText(entry, id == VAR_BREAK_AT_THIS_SYMBOL ? "main" : "", false);
      else
        SysVarSetValue(entry, SysVarGetDefault(entry), false);
    }
    KScript::SetFilePath(QString());
    delete CMainWindow::Instance();
  }
  QStringList NewEchoes()
  {
    const QStringList lines = ConsoleLines().mid(m_Shown).filter("Edit.SysVar");
    m_Shown = ConsoleLines().size();
    return lines;
  }
  static QStringList ConsoleLines()
  {
    QStringList lines = DrainedConsoleText().split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
      lines.removeLast();
    return lines;
  }
  static int RowOf(const CSysVarsEditor& editor, int id)
  {
    for (int row = 0; row < editor.GetTable()->rowCount(); ++row) {
      if (editor.GetRowVarIndex(row) == id)
        return row;
    }
    return -1;
  }
  static void Press(const CSysVarsEditor& editor, const QPoint& pos, Qt::MouseButton button)
  {
    QMouseEvent press(QEvent::MouseButtonPress, pos, button, button, Qt::NoModifier);
    QApplication::sendEvent(editor.GetTable()->viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, pos, button, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(editor.GetTable()->viewport(), &release);
  }
  static bool RowHighlighted(const CSysVarsEditor& editor, int row)
  {
    return editor.GetTable()->item(row, CSysVarsEditor::kColumnName)->background().color() ==
           GetPrefColor(COLOR_SELECTION_HIGHLIGHT);
  }

  static GuiRunEnvironment* s_Environment;
  int m_Shown = 0;
};
GuiRunEnvironment* SysVarsEditorRun::s_Environment = nullptr;

TEST_F(SysVarsEditorRun, SevenRowsSortedByName)
{
  CSysVarsEditor editor;
  QTableWidget* table = editor.GetTable();
  EXPECT_EQ(editor.windowTitle(), "System Variables");
  EXPECT_TRUE(table->isColumnHidden(CSysVarsEditor::kColumnRange));
  QStringList names;
  for (int row = 0; row < table->rowCount(); ++row) {
    names << table->item(row, CSysVarsEditor::kColumnName)->text();
    const SYSVAR* entry = GetSysVar(editor.GetRowVarIndex(row));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(table->item(row, CSysVarsEditor::kColumnValue)->text(), " " + SysVarFormatValue(entry, -1));
    EXPECT_EQ(table->item(row, CSysVarsEditor::kColumnDescription)->text(),
              " " + QString::fromUtf8(entry->description));
    EXPECT_EQ(bool(table->item(row, CSysVarsEditor::kColumnValue)->flags() & Qt::ItemIsEditable),
              !SysVarIsSelection(entry));
  }
  QStringList sorted = names;
  std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) { return a.localeAwareCompare(b) < 0; });
  EXPECT_EQ(names, sorted);
  sorted.sort();
  EXPECT_EQ(sorted, (QStringList{" VAR_ACCESS_WIDTH", " VAR_ALLOW_BMA_EMULATION", " VAR_BREAKPOINT_TYPE",
                                 " VAR_BREAK_AT_THIS_SYMBOL", " VAR_MEM_ZONE_RUNNING", " VAR_TARGET_POWER_ON",
                                 " VAR_VERIFY_DOWNLOAD"}));
}

// Only a left press inside the 20-pixel strip at the right of a list value
// opens its menu; any press on a cell highlights its row.
TEST_F(SysVarsEditorRun, TheDropDownStrip)
{
  CSysVarsEditor editor;
  editor.show();
  const int row = RowOf(editor, VAR_BREAKPOINT_TYPE);
  ASSERT_GE(row, 0);
  QTableWidgetItem* cell = editor.GetTable()->item(row, CSysVarsEditor::kColumnValue);
  const QRect rect = editor.GetTable()->visualItemRect(cell);
  const QPoint inStrip(rect.right() - 10, rect.center().y());
  const QPoint outside(rect.right() - CSysVarsEditor::kDropDownStripWidth - 2, rect.center().y());
  struct PressCase {
    const char* name;
    QPoint pos;
    Qt::MouseButton button;
  };
  for (const PressCase& c : {PressCase{"right in the strip", inStrip, Qt::RightButton},
                             PressCase{"left outside the strip", outside, Qt::LeftButton}}) {
    SCOPED_TRACE(c.name);
    ModalAnswer<CPopupMenu> menu([](CPopupMenu* m) { m->close(); });
    Press(editor, c.pos, c.button);
    EXPECT_EQ(menu.Shown(), 0);
    EXPECT_TRUE(RowHighlighted(editor, row));
    EXPECT_FALSE(RowHighlighted(editor, (row + 1) % editor.GetTable()->rowCount()));
  }
  NewEchoes();
  QStringList entries;
  ModalAnswer<CPopupMenu> menu([&entries](CPopupMenu* m) {
    for (QAction* action : m->actions())
      entries << action->text();
    m->FindAction("Hardware")->trigger();
    m->close();
  });
  Press(editor, inStrip, Qt::LeftButton);
  EXPECT_EQ(menu.Shown(), 1);
  EXPECT_EQ(entries, (QStringList{"Any", "Hardware", "Software"}));
  EXPECT_EQ(cell->text(), " Hardware");
  EXPECT_EQ(SysVarFormatValue(GetSysVar(VAR_BREAKPOINT_TYPE), -1), "Hardware");
  // The echo names the value by its constant.
  EXPECT_EQ(NewEchoes(), QStringList{"Edit.SysVar (VAR_BREAKPOINT_TYPE, BP_TYPE_HARD);"});
}

// Typed text: enclosing quotes dropped; after sorting by another column an
// edit still reaches its variable.
TEST_F(SysVarsEditorRun, TypedValuesReachTheirVariables)
{
  CSysVarsEditor editor;
  QTableWidget* table = editor.GetTable();
  table->item(RowOf(editor, VAR_BREAK_AT_THIS_SYMBOL), CSysVarsEditor::kColumnValue)->setText(" \"idle_step\"");
  EXPECT_EQ(SysVarGetText(GetSysVar(VAR_BREAK_AT_THIS_SYMBOL)), "idle_step");
  EXPECT_EQ(table->item(RowOf(editor, VAR_BREAK_AT_THIS_SYMBOL), CSysVarsEditor::kColumnValue)->text(), " idle_step");
  EXPECT_EQ(NewEchoes().filter("VAR_BREAK_AT_THIS_SYMBOL"),
            QStringList{"Edit.SysVar (VAR_BREAK_AT_THIS_SYMBOL, idle_step);"});

  emit table->horizontalHeader()->sectionClicked(CSysVarsEditor::kColumnDescription);
  table->sortByColumn(CSysVarsEditor::kColumnDescription, Qt::DescendingOrder);
  const int row = RowOf(editor, VAR_MEM_ZONE_RUNNING);
  ASSERT_GE(row, 0);
  table->item(row, CSysVarsEditor::kColumnValue)->setText(" AHB-AP");
  EXPECT_EQ(SysVarGetText(GetSysVar(VAR_MEM_ZONE_RUNNING)), "AHB-AP");
  EXPECT_EQ(SysVarGetText(GetSysVar(VAR_BREAK_AT_THIS_SYMBOL)), "idle_step");
}

// Save during an edit applies the edit, then the project's OnProjectLoad
// holds the system lines in place of the earlier ones. A variable with a
// command of its own is written as that command: the access width chosen
// from its menu as Target.SetAccessWidth, by its number, since its name
// "Word" is no identifier of the script; the file still parses.
TEST_F(SysVarsEditorRun, SaveWritesTheSystemLines)
{
  QTemporaryDir dir;
  const QString path = dir.filePath("p.tdebug");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("void OnProjectLoad (void) {\n"
             "  Edit.SysVar (VAR_BREAK_AT_THIS_SYMBOL, \"old_symbol\");\n"
             "  Target.SetAccessWidth (AW_BYTE);\n"
             "  Project.SetDevice (\"MPS2-AN386\");\n"
             "}\n");
  file.close();
  KScript::SetFilePath(path);
  CSysVarsEditor editor;
  editor.show();
  QTableWidget* table = editor.GetTable();
  // Word, not the default Auto Access, so that a line must be written.
  ASSERT_NE(SysVarGetDefault(GetSysVar(VAR_ACCESS_WIDTH)), AW_WORD);
  const QRect width = table->visualItemRect(table->item(RowOf(editor, VAR_ACCESS_WIDTH), CSysVarsEditor::kColumnValue));
  ModalAnswer<CPopupMenu> menu([](CPopupMenu* m) {
    m->FindAction("Word")->trigger();
    m->close();
  });
  Press(editor, QPoint(width.right() - 10, width.center().y()), Qt::LeftButton);
  ASSERT_EQ(menu.Shown(), 1);
  EXPECT_EQ(GetPrefValue(VAR_ACCESS_WIDTH), AW_WORD);
  QTableWidgetItem* cell = table->item(RowOf(editor, VAR_BREAK_AT_THIS_SYMBOL), CSysVarsEditor::kColumnValue);
  table->setCurrentItem(cell);
  table->editItem(cell);
  auto* edit = table->viewport()->findChild<QLineEdit*>();
  ASSERT_NE(edit, nullptr);
  edit->setText("new_symbol");
  editor.GetButtonBox()->button(QDialogButtonBox::Save)->click();
  EXPECT_FALSE(editor.isVisible());
  EXPECT_EQ(SysVarGetText(GetSysVar(VAR_BREAK_AT_THIS_SYMBOL)), "new_symbol");
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(file.readAll());
  EXPECT_TRUE(text.contains("Edit.SysVar (VAR_BREAK_AT_THIS_SYMBOL, \"new_symbol\");")) << text.toStdString();
  EXPECT_FALSE(text.contains("old_symbol")) << text.toStdString();
  EXPECT_TRUE(text.contains("Target.SetAccessWidth (4);")) << text.toStdString();
  EXPECT_FALSE(text.contains("AW_BYTE")) << text.toStdString();
  EXPECT_FALSE(text.contains("VAR_ACCESS_WIDTH")) << text.toStdString();
  EXPECT_TRUE(text.contains("Project.SetDevice (\"MPS2-AN386\");")) << text.toStdString();
  EXPECT_FALSE(ConsoleLines().filter("System settings were written to the project file").isEmpty());
  EXPECT_EQ(KScript::Parse(text), 0) << text.toStdString();
}

// The editor with the breakpoint type's menu open under its cell, the row
// highlighted; the menu, a window of its own, is drawn into the dialog's
// image where it stands on the screen. The image goes to the folder
// TARSUS_SCREENSHOT_DIR names.
TEST_F(SysVarsEditorRun, ScreenshotWithTheDropDownMenuOpen)
{
  CSysVarsEditor editor;
  editor.show();
  QTableWidget* table = editor.GetTable();
  const int row = RowOf(editor, VAR_BREAKPOINT_TYPE);
  ASSERT_GE(row, 0);
  const QRect rect = table->visualItemRect(table->item(row, CSysVarsEditor::kColumnValue));
  QImage image;
  QRect menuRect;
  ModalAnswer<CPopupMenu> menu([&](CPopupMenu* m) {
    image = editor.grab().toImage();
    const QImage popup = m->grab().toImage();
    menuRect = QRect(editor.mapFromGlobal(m->pos()), popup.size());
    // The menu may reach past the dialog's lower edge.
    QImage whole(image.size().expandedTo(QSize(menuRect.right() + 1, menuRect.bottom() + 1)), QImage::Format_ARGB32);
    whole.fill(Qt::transparent);
    QPainter painter(&whole);
    painter.drawImage(0, 0, image);
    painter.drawImage(menuRect.topLeft(), popup);
    painter.end();
    image = whole;
    m->close();
  });
  Press(editor, QPoint(rect.right() - 10, rect.center().y()), Qt::LeftButton);
  ASSERT_EQ(menu.Shown(), 1);
  ASSERT_FALSE(image.isNull());
  // The menu hangs from the cell's lower left corner, at least as wide as it.
  const QPoint corner = table->viewport()->mapTo(&editor, rect.translated(-1, 1).bottomLeft());
  EXPECT_EQ(menuRect.topLeft(), corner);
  EXPECT_GE(menuRect.width(), rect.width());
  // The clicked row is drawn in the selection colour (a corner of its name cell, clear of the text).
  const QRect name = table->visualItemRect(table->item(row, CSysVarsEditor::kColumnName));
  const QPoint ground = table->viewport()->mapTo(&editor, QPoint(name.right() - 3, name.top() + 3));
  EXPECT_EQ(QColor(image.pixel(ground)), GetPrefColor(COLOR_SELECTION_HIGHLIGHT));
  const QByteArray folder = qgetenv("TARSUS_SCREENSHOT_DIR");
  if (!folder.isEmpty()) {
    EXPECT_TRUE(image.save(QDir(QString::fromLocal8Bit(folder)).filePath("sysvars-editor-menu.png")));
  }
}

}  // namespace tarsus::test::sysvarseditor
