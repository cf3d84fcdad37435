// The memory segment dialog offscreen over the memory map and a temporary
// project: rows read as one table (hexadecimal addresses, sizes with byte
// units, names a project line cannot carry); Add, Remove and the Save
// button; Close applying the rows; Save writing the project's segment lines
// in place of the earlier ones, which a reload of the project gives back
// through the script; Import merging identical segments; Clear, Escape and
// the title bar's close.
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "commands/Project.h"
#include "commands/ScriptHost.h"
#include "commands/ScriptTemplates.h"
#include "core/NumberText.h"
#include "core/ui/Icons.h"
#include "tests/commands/CommandTestSupport.h"
#include "tests/support/MessageCapture.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/QStringPrinters.h"
#include "ui/framework/MessageBox.h"
#include "ui/graphs/MemMapConfigDialog.h"
#include "ui/graphs/model/MemoryMap.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

namespace tarsus::test::memsegment_dialog {

// Drives the memory segment dialog through its own buttons and actions, then compares three places
// with expected values: the table, the global memory map and the project file. A test fills the
// map first and then calls Open, because the table takes its rows from the map. Edits stay in the
// table until Close or Save applies them, and Save also rewrites the project's segment lines.
// MapSegments reads the map back as plain values that can be compared and printed. The map and the
// script host are shared by the whole process, so the fixture resets them around each of its
// tests.
struct Segment {
  U64 addr;
  U64 size;
  QString name;
  bool operator==(const Segment& o) const { return addr == o.addr && size == o.size && name == o.name; }
};

// gtest finds this overload through the type's namespace, so a failed comparison of segment lists
// shows RAM@0x20000000+0x20000 for {0x20000000, 0x20000, "RAM"} instead of raw bytes.
void PrintTo(const Segment& s, std::ostream* os)
{
  *os << s.name.toStdString() << "@0x" << std::hex << s.addr << "+0x" << s.size;
}

// Keeps the map's index order, so comparing the result with a list also checks the order of the
// segments, which the tests expect to run by ascending address.
std::vector<Segment> MapSegments()
{
  std::vector<Segment> segments;
  for (int i = 0; i < MemMap_GetRegionCount(REGION_TYPE_SEGMENT); ++i) {
    MEMMAP_REGION region;
    // EXPECT and not ASSERT, because gtest's fatal assertions can stand only in functions that
    // return void.
    EXPECT_EQ(MemMap_GetRegion(REGION_TYPE_SEGMENT, i, &region), 0);
    QString name;
    MemMap_GetRegionName(&region, &name);
    segments.push_back({region.Addr, region.Size, name});
  }
  return segments;
}

// The body of the project file's OnProjectLoad.
QString ProjectLoadBody(const QString& path)
{
  QFile file(path);
  // Text mode turns CRLF line ends into single newlines on platforms that write them, so the body
  // reads the same everywhere.
  EXPECT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
  const QString text = QString::fromUtf8(file.readAll());
  int start = 0;
  int end = 0;
  // The two offsets bound the body as [start, end). When no body is found, the marker text comes
  // back, which a failing check can then print.
  if (CProject::FindProjectLoadBody(text, &start, &end) < 0)
    return QStringLiteral("<none>");
  return text.mid(start, end - start);
}

class MemorySegmentDialogTest : public testing::Test {
protected:
  MemorySegmentDialogTest()
  {
    // Freeing before Init drops whatever an earlier test in this process left in the map.
    MemMap_Free();
    MemMap_Init();
    project = dir.filePath(QStringLiteral("p.tdebug"));
    // Saving from the dialog has to drop the first line and keep the second. The "Old" segment
    // exists just as text in the file; the map starts without it.
    const QStringList lines{QStringLiteral("Target.AddMemorySegment (\"Old\", 0x1000, 0x10);"),
                            QStringLiteral("Util.Log (\"kept\");")};
    KScript::Save(project, KScript::CreateProjectScript(lines));
  }
  ~MemorySegmentDialogTest() override
  {
    // The members are destroyed after this body, so without the explicit reset the dialog would
    // still exist while the map below it is freed.
    dialog.reset();
    KScript::Reset();
    // The temporary directory goes away with the fixture, so the script host must not keep a path
    // into it for the next test.
    KScript::SetFilePath(QString());
    MemMap_Free();
    MemMap_Init();
  }

  CMemMapConfigDialog* Open()
  {
    // Opening again replaces the earlier dialog, so item pointers taken from its table are invalid
    // afterwards. The dialog is shown without a modal loop, which leaves control with the test.
    dialog = std::make_unique<CMemMapConfigDialog>(nullptr);
    dialog->show();
    return dialog.get();
  }
  void Trigger(const char* action) const
  {
    QAction* a = dialog->findChild<QAction*>(QString::fromLatin1(action));
    // A fatal failure here leaves this helper and not the calling test, which goes on with its
    // next line.
    ASSERT_NE(a, nullptr) << action;
    a->trigger();
  }
  QTableWidget* Table() const { return dialog->GetTable(); }
  // Types into the current row as the user would, one cell after the other.
  void SetCell(int column, const QString& text) const
  {
    // Needs a current row, since item() gives null for row -1. Changing the text raises the
    // table's change signals, as an edit by hand does.
    Table()->item(Table()->currentRow(), column)->setText(text);
  }
  bool SaveEnabled() const { return dialog->GetSaveButton()->isEnabled(); }

  // Makes the command's arguments a project line's: the actions are linked.
  TestCommandWindow commands;
  // Declared before the dialog, so it is destroyed after it: members go in reverse order.
  QTemporaryDir dir;
  QString project;
  std::unique_ptr<CMemMapConfigDialog> dialog;
};

// ---- Reading a row ----

struct RowCase {
  const char* name;
  const char* addr;
  const char* size;
  // The two values below are compared just for accepted rows, so the zeros in refused rows are
  // filler.
  bool valid;
  U64 addrValue;
  U64 sizeValue;
};

// Addresses are hexadecimal with or without a prefix, so "400" is 0x400 there, while "400" as a
// size is decimal. A size is read as hexadecimal when it has the prefix or hex letters, as "1A"
// does. Units are decimal: "2 kB" is 2000.
TEST(MemorySegmentRow, ReadsHexAddressesSizesWithUnitsAndRefusesWhatNoLineCarries)
{
  // The refused rows mark the limits. FFFFFFFF is the highest address taken and 100000000 is one
  // above it; 5 GB is 5,000,000,000 and also exceeds 32 bits. Zero, negative and empty sizes fail,
  // as do names that are empty or hold a quote or a control character.
  const RowCase cases[] = {
    {"RAM", "20000000", "400", true, 0x20000000, 400},
    {"RAM", "0x20000000", "400", true, 0x20000000, 400},
    {"RAM", "400", "0x400", true, 0x400, 0x400},
    {"RAM", "0", "1A", true, 0, 0x1A},
    {"RAM", "0", "2 kB", true, 0, 2000},
    {"RAM", "0", "1MB", true, 0, 1000000},
    {"RAM", "FFFFFFFF", "1", true, 0xFFFFFFFF, 1},
    {"a b", "0", "1", true, 0, 1},
    {"", "0", "1", false, 0, 0},
    {"a\"b", "0", "1", false, 0, 0},
    {"a\tb", "0", "1", false, 0, 0},
    {"a\x7f", "0", "1", false, 0, 0},
    {"RAM", "", "1", false, 0, 0},
    {"RAM", "xyz", "1", false, 0, 0},
    {"RAM", "100000000", "1", false, 0, 0},
    {"RAM", "0", "", false, 0, 0},
    {"RAM", "0", "0", false, 0, 0},
    {"RAM", "0", "-5", false, 0, 0},
    {"RAM", "0", "5 GB", false, 0, 0},
  };
  for (const RowCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " | " + c.addr + " | " + c.size);
    MEMMAP_SEGMENT_ROW row;
    const bool valid = ReadSegmentRow(QString::fromLatin1(c.name), QString::fromLatin1(c.addr),
                                      QString::fromLatin1(c.size), &row);
    EXPECT_EQ(valid, c.valid);
    // The row's fields are looked at when it was both accepted and meant to be; a mismatch has
    // been reported by the check above.
    if (valid && c.valid) {
      EXPECT_EQ(row.Addr, c.addrValue);
      EXPECT_EQ(row.Size, c.sizeValue);
      EXPECT_EQ(row.Name, QString::fromLatin1(c.name));
    }
  }
}

// ---- The form ----

TEST_F(MemorySegmentDialogTest, FillsFromTheMapWithItsActionsAndIcons)
{
  // The higher address goes in first, so finding FLASH in row 0 shows that the table is ordered by
  // address and not by insertion.
  MemMap_AddSegment(0x20000000, 0x20000, "RAM");
  MemMap_AddSegment(0x08000000, 0x100000, "FLASH");
  Open();
  EXPECT_EQ(dialog->objectName(), "MemMapConfigDialog");
  EXPECT_EQ(dialog->windowTitle(), "Edit Memory Segments");
  // Fatal, because the lines below dereference the items of these rows and columns.
  ASSERT_EQ(Table()->rowCount(), 2);
  ASSERT_EQ(Table()->columnCount(), 3);
  EXPECT_EQ(Table()->horizontalHeaderItem(0)->text(), "Segment Name");
  const QStringList row0{Table()->item(0, 0)->text(), Table()->item(0, 1)->text(), Table()->item(0, 2)->text()};
  // Eight digits, in blocks when the preference asks for them; they read back as the row's address.
  EXPECT_EQ(row0, (QStringList{"FLASH", FormatHex(0x08000000, 8, false, true), "0x100000"}));
  MEMMAP_SEGMENT_ROW read;
  // What the table displays must be valid input too, or an untouched row would block Save or
  // change its value when applied.
  ASSERT_TRUE(ReadSegmentRow(row0[0], row0[1], row0[2], &read));
  EXPECT_EQ(read.Addr, 0x08000000u);
  EXPECT_EQ(read.Size, 0x100000u);
  EXPECT_EQ(Table()->item(1, 0)->text(), "RAM");
  EXPECT_TRUE(SaveEnabled());
  for (const char* name : {"actionRemoveAll", "actionImport", "actionRemove", "actionAdd"}) {
    QAction* action = dialog->findChild<QAction*>(QString::fromLatin1(name));
    ASSERT_NE(action, nullptr) << name;
    EXPECT_TRUE(dialog->actions().contains(action)) << name << ": its shortcut works in the dialog";
    EXPECT_FALSE(action->icon().isNull()) << name;
  }
  // The list may hold icons that have nothing to do with this dialog, so just the four used here
  // are looked for.
  for (const QString& missing : GetMissingIcons()) {
    EXPECT_FALSE(missing.contains("drive-import") || missing.contains("plus-green") || missing.contains("broom") ||
                 missing.contains("cross-script"))
        << qPrintable(missing);
  }
}

// ---- Add, Save button and Close ----

TEST_F(MemorySegmentDialogTest, AddDisablesSaveUntilAddressSizeAndNameAreValid)
{
  MemMap_AddSegment(0x08000000, 0x100000, "FLASH");
  Open();
  ASSERT_TRUE(SaveEnabled());
  Trigger("actionAdd");
  ASSERT_EQ(Table()->rowCount(), 2);
  EXPECT_EQ(Table()->currentColumn(), 0);
  EXPECT_TRUE(Table()->item(Table()->currentRow(), 0)->text().isEmpty()) << "the new row is current";
  // A fresh row has neither a name nor an address or size, and one invalid row is enough to
  // disable Save for the whole table.
  EXPECT_FALSE(SaveEnabled());
  // Typed one after the other into the new row; the last column decides.
  struct Step {
    int column;
    const char* text;
    // The row becomes complete when the size "4 kB" arrives. After that a quote in the name, an
    // empty name and the address "zz" each disable Save until that cell is corrected.
    bool saveEnabled;
  } steps[] = {
    {0, "RAM", false},       {1, "20000000", false}, {2, "4 kB", true},  {0, "R\"AM", false},
    {0, "", false},          {0, "RAM2", true},      {1, "zz", false},   {1, "0x20000000", true},
  };
  // Sorting may move the row while it is edited: keep it current by its name cell.
  QTableWidgetItem* nameCell = Table()->item(Table()->currentRow(), 0);
  for (const Step& s : steps) {
    SCOPED_TRACE(std::to_string(s.column) + " \"" + s.text + "\"");
    // SetCell writes to the current row. The item moves along with its row in a sort, so making it
    // current again aims the edit at the right one.
    Table()->setCurrentItem(nameCell);
    SetCell(s.column, QString::fromLatin1(s.text));
    EXPECT_EQ(SaveEnabled(), s.saveEnabled);
  }
  // Removing the only invalid row enables Save again.
  SetCell(1, QStringLiteral("zz"));
  ASSERT_FALSE(SaveEnabled());
  // Remove has to take the row with "zz" and not FLASH, whose removal would leave Save disabled.
  Table()->setCurrentItem(nameCell);
  Trigger("actionRemove");
  EXPECT_EQ(Table()->rowCount(), 1);
  EXPECT_TRUE(SaveEnabled());
}

struct CloseCase {
  const char* addr;
  const char* size;
  U64 addrValue;
  U64 sizeValue;
};

// Takes the same number formats through the whole form: typed into cells, applied by Close and
// read from the map. "64 kB" must arrive as 64000, which is 0xFA00 and not 0x10000.
TEST_F(MemorySegmentDialogTest, CloseAppliesARowWithHexAddressAndDecimalOrUnitSize)
{
  const CloseCase cases[] = {
    {"20000000", "400", 0x20000000, 400},
    {"0x20000000", "400", 0x20000000, 400},
    {"400", "0x400", 0x400, 0x400},
    {"1FFF0000", "64 kB", 0x1FFF0000, 64000},
  };
  for (const CloseCase& c : cases) {
    SCOPED_TRACE(std::string(c.addr) + " " + c.size);
    // Has to come before Open, or the segment applied by the previous case would fill a second
    // row.
    MemMap_ClearSegments();
    Open();
    Trigger("actionAdd");
    QTableWidgetItem* nameCell = Table()->item(Table()->currentRow(), 0);
    for (int column = 0; column < 3; ++column) {
      Table()->setCurrentItem(nameCell);
      SetCell(column, QString::fromLatin1(column == 0 ? "RAM" : column == 1 ? c.addr : c.size));
    }
    dialog->GetCloseButton()->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(MapSegments(), (std::vector<Segment>{{c.addrValue, c.sizeValue, "RAM"}}));
  }
}

// ---- Save and reload ----

TEST_F(MemorySegmentDialogTest, SaveWritesOneLinePerRowInPlaceOfTheEarlierOnesAndAReloadGivesThemBack)
{
  MemMap_AddSegment(0x08000000, 0x100000, "FLASH");
  MemMap_AddSegment(0x20000000, 0x20000, "RAM");
  Open();
  Trigger("actionAdd");
  QTableWidgetItem* nameCell = Table()->item(Table()->currentRow(), 0);
  const QStringList cells{"Boot Rom", "1FFF0000", "0x8000"};
  for (int column = 0; column < 3; ++column) {
    Table()->setCurrentItem(nameCell);
    SetCell(column, cells[column]);
  }
  ASSERT_TRUE(SaveEnabled());
  // Must exist before the click to catch the message that saving writes.
  MessageCapture messages;
  dialog->GetSaveButton()->click();
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(dialog->result(), int(QDialog::Accepted));
  EXPECT_EQ(messages.Texts().filter("Target memory map settings were written to the project file").size(), 1)
      << qPrintable(messages.Texts().join('\n'));

  // "Boot Rom" was added last but belongs in the middle, since 0x1FFF0000 lies between the other
  // two addresses.
  const std::vector<Segment> expected{
    {0x08000000, 0x100000, "FLASH"}, {0x1FFF0000, 0x8000, "Boot Rom"}, {0x20000000, 0x20000, "RAM"}};
  EXPECT_EQ(MapSegments(), expected);
  const QString body = ProjectLoadBody(project);
  // Three rows give three lines. Had the earlier line been kept beside them, the count would be 4.
  EXPECT_EQ(body.count("Target.AddMemorySegment"), 3) << qPrintable(body);
  EXPECT_FALSE(body.contains("\"Old\"")) << qPrintable(body);
  EXPECT_TRUE(body.contains("Util.Log (\"kept\");")) << qPrintable(body);
  EXPECT_TRUE(body.contains("Target.AddMemorySegment (\"Boot Rom\", 0x1FFF0000, 0x8000);")) << qPrintable(body);

  // The project run again: its lines through the command's handler give the same map.
  MemMap_Free();
  // With the map empty again, whatever the last comparison finds must have come from the script.
  MemMap_Init();
  commands.SetHandler([](int n) {
    // The body also holds the kept Util.Log line, so commands other than the segment one are
    // passed over.
    if (n != kTargetAddMemorySegment)
      return;
    const QStringList args = GetCommandArgs(n);
    ASSERT_EQ(args.size(), 3);
    // Base 0 makes toULongLong honour the 0x prefix the project lines carry; with base 10 the
    // conversion would fail and give 0.
    MemMap_AddSegment(args[1].toULongLong(nullptr, 0), args[2].toULongLong(nullptr, 0), args[0].toUtf8().constData());
  });
  ASSERT_EQ(KScript::Load(project), 0) << qPrintable(KScript::GetLastError());
  // The segment lines sit in the body of this event function, so it is called explicitly after
  // loading.
  ASSERT_EQ(KScript::CallEventFunction(SCRIPT_EVENT_ON_PROJECT_LOAD), 0) << qPrintable(KScript::GetLastError());
  EXPECT_EQ(MapSegments(), expected);
}

// ---- Import ----

TEST_F(MemorySegmentDialogTest, ImportMergesIdenticalSegmentsAndRefillsTheTable)
{
  const QString xml = dir.filePath(QStringLiteral("map.xml"));
  QFile file(xml);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("<!DOCTYPE MemoryMap>\n<MemoryMap>\n"
             "  <MemorySegment name=\"FLASH\" start=\"0x08000000\" size=\"0x100000\" access=\"ReadOnly\"/>\n"
             "  <MemorySegment name=\"RAM\" start=\"0x20000000\" size=\"0x20000\" access=\"Read/Write\"/>\n"
             "</MemoryMap>\n");
  file.close();
  MemMap_AddSegment(0x08000000, 0x100000, "FLASH");
  Open();
  Trigger("actionAdd");  // an unapplied edit the import discards
  QString caption;
  QString startDir;
  // Set up before the action is triggered, because the file dialog runs its own event loop and the
  // trigger does not return until it closes.
  ModalAnswer<QFileDialog> answer([&](QFileDialog* d) {
    caption = d->windowTitle();
    startDir = d->directory().absolutePath();
    d->selectFile(xml);
    // Queued, so that the dialog is accepted from its event loop after this callback has returned.
    QMetaObject::invokeMethod(d, "accept", Qt::QueuedConnection);
  });
  Trigger("actionImport");
  EXPECT_EQ(answer.Shown(), 1);
  EXPECT_EQ(caption, "Import Loomis Memory Map");
  EXPECT_EQ(startDir, QDir(dir.path()).absolutePath()) << "the project's directory";
  // FLASH is both in the map and in the file with equal values, and must appear once.
  EXPECT_EQ(MapSegments(), (std::vector<Segment>{{0x08000000, 0x100000, "FLASH"}, {0x20000000, 0x20000, "RAM"}}));
  ASSERT_EQ(Table()->rowCount(), 2);
  EXPECT_EQ(Table()->item(1, 0)->text(), "RAM");
  EXPECT_TRUE(SaveEnabled());
}

// A file with a segment that lacks an attribute is not imported in part:
// the box names the fault, and the map and the table keep what they had.
TEST_F(MemorySegmentDialogTest, ImportOfABadFileAddsNothingAndSaysWhy)
{
  const QString xml = dir.filePath(QStringLiteral("bad.xml"));
  QFile file(xml);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // The first element is complete and the second has no size. An import that added segments as it
  // read them would leave RAM in the map.
  file.write("<MemoryMap>\n"
             "  <MemorySegment name=\"RAM\" start=\"0x20000000\" size=\"0x20000\" access=\"Read/Write\"/>\n"
             "  <MemorySegment name=\"SRAM\" start=\"0x20020000\" access=\"Read/Write\"/>\n"
             "</MemoryMap>\n");
  file.close();
  MemMap_AddSegment(0x08000000, 0x100000, "KEEP");
  Open();
  ModalAnswer<QFileDialog> answer([&](QFileDialog* d) {
    d->selectFile(xml);
    QMetaObject::invokeMethod(d, "accept", Qt::QueuedConnection);
  });
  QStringList boxes;
  ModalAnswer<CMessageBox> box([&](CMessageBox* b) {
    boxes << b->GetText();
    // The box is modal too; without this click the trigger below would not return.
    b->GetButtonBox()->buttons().first()->click();
  });
  Trigger("actionImport");
  // Elements are counted from 1, so the faulty SRAM entry is element 2.
  EXPECT_EQ(boxes, QStringList{QString("Cannot import \"%1\":\nelement 2 (MemorySegment): Cannot parse segment "
                                       "description. 'size' attribute expected but missing.")
                                 .arg(xml)});
  EXPECT_EQ(MapSegments(), (std::vector<Segment>{{0x08000000, 0x100000, "KEEP"}}));
  ASSERT_EQ(Table()->rowCount(), 1);
  EXPECT_EQ(Table()->item(0, 0)->text(), "KEEP");
}

// ---- Clear, Escape, title bar ----

TEST_F(MemorySegmentDialogTest, ClearThenCloseEmptiesTheMap)
{
  MemMap_AddSegment(0x08000000, 0x100000, "FLASH");
  MemMap_AddSegment(0x20000000, 0x20000, "RAM");
  Open();
  Trigger("actionRemoveAll");
  EXPECT_EQ(Table()->rowCount(), 0);
  dialog->GetCloseButton()->click();
  // An empty table is applied like any other: the map loses both segments.
  EXPECT_TRUE(MapSegments().empty());
  EXPECT_TRUE(ProjectLoadBody(project).contains("\"Old\"")) << "Close writes no project line";
}

TEST_F(MemorySegmentDialogTest, EscapeAndTheTitleBarApplyNothing)
{
  for (const bool escape : {true, false}) {
    SCOPED_TRACE(escape ? "Escape" : "title bar");
    MemMap_ClearSegments();
    MemMap_AddSegment(0x20000000, 0x20000, "RAM");
    Open();
    // An edit that would show if it were applied, since the map would then be empty.
    Trigger("actionRemoveAll");
    if (escape) {
      QTest::keyClick(dialog.get(), Qt::Key_Escape);
      EXPECT_EQ(dialog->GetResult(), 2);
    } else {
      // close() sends the same close event as the title bar's button.
      dialog->close();
    }
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(MapSegments(), (std::vector<Segment>{{0x20000000, 0x20000, "RAM"}}));
  }
}

}  // namespace tarsus::test::memsegment_dialog
