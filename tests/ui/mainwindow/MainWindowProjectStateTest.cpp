// What a project sets up goes with it: two projects opened one after the
// other in one main window. The first loads the test RTOS plug-in, defines
// a constant (twice) and adds a memory segment; the second, and a case of
// after it, see none of it: no plug-in, menu or plug-in window, no constant
// for lookups or expressions, an empty memory map.
#include "tests/ui/mainwindow/MainWindowSessionFixture.h"

#include "core/ConfirmedPaths.h"
#include "core/EnumTable.h"
#include "device/RtosPluginHost.h"
#include "ui/graphs/model/MemoryMap.h"
#include "values/Expression.h"
#include "values/Symbol.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

class ProjectState : public TypedConsoleSession {
protected:
  void SetUp() override
  {
    TypedConsoleSession::SetUp();
    ASSERT_TRUE(m_dir.isValid());
    // A project script may load the plug-in from the build tree.
    ConfirmPath(QFileInfo(TARSUS_TEST_RTOS_PLUGIN).canonicalFilePath());
  }

  QString WriteProject(const QString& name, const QString& body) const
  {
    const QString path = m_dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QStringLiteral("void OnProjectLoad (void) {\n%1}\n").arg(body).toUtf8());
    return path;
  }

  // Opens the project and waits until its open timer has run the script.
  void Open(const QString& path)
  {
    CMainWindow::Instance()->OpenProject(path);
    WaitUntil([] { return CProject::Instance()->GetPendingOpenPath().isEmpty(); });
    ASSERT_EQ(KScript::GetFilePath(), path);
  }

  // The constant's value as an expression gives it; -1 when it has none.
  static I64 Evaluated(const QString& text)
  {
    bool valid = false;
    const U64 value = EvaluateExpression(text, CSrcLoc()).GetValueU64(&valid, true);
    return valid ? static_cast<I64>(value) : -1;
  }

  // Nothing of a project that set up a plug-in, constants or a memory map.
  static void ExpectNothingOfAProject()
  {
    EXPECT_FALSE(RTOSPlugin_IsLoaded());
    EXPECT_EQ(CMainWindow::Instance()->GetPluginMenu(), nullptr);
    EXPECT_EQ(CMainWindow::Instance()->GetPluginWindow(0), nullptr);
    EXPECT_EQ(FindEnumIndex("K_FIRST"), -1);
    EXPECT_EQ(ParseEnumValue("K_FIRST"), -1);
    EXPECT_EQ(GetEnumRowCount(), GetEnumCount());
    EXPECT_EQ(Evaluated("K_FIRST"), -1);
    EXPECT_EQ(MemMap_GetRegionCount(REGION_TYPE_ALL), 0);
    // No segment name is left for a segment to find.
    const MEMMAP_REGION firstName;
    QString name;
    MemMap_GetRegionName(&firstName, &name);
    EXPECT_EQ(name, "");
    MEMMAP_BOUNDS bounds;
    MemMap_GetBounds(&bounds);
    EXPECT_EQ(bounds.Count, 0u);
  }

  QTemporaryDir m_dir;
};

TEST_F(ProjectState, TheSecondProjectSeesNothingOfTheFirst)
{
  ExpectNothingOfAProject();
  Open(WriteProject("first.tdebug", QStringLiteral("  Project.SetOSPlugin (\"%1\");\n"
                                                   "  Script.DefineConst (\"K_FIRST\", \"5\");\n"
                                                   "  Target.AddMemorySegment (\"RAM_A\", \"0x20000000\", \"0x1000\");\n")
                                      .arg(QFileInfo(TARSUS_TEST_RTOS_PLUGIN).canonicalFilePath())));
  ASSERT_TRUE(RTOSPlugin_IsLoaded());
  EXPECT_NE(CMainWindow::Instance()->GetPluginWindow(0), nullptr);
  EXPECT_EQ(ParseEnumValue("K_FIRST"), 5);
  EXPECT_EQ(Evaluated("K_FIRST + 1"), 6);
  ASSERT_EQ(MemMap_GetRegionCount(REGION_TYPE_SEGMENT), 1);
  MEMMAP_REGION ram;
  ASSERT_EQ(MemMap_GetRegion(REGION_TYPE_SEGMENT, 0, &ram), 0);
  QString name;
  EXPECT_EQ(MemMap_GetRegionName(&ram, &name), 0);
  EXPECT_EQ(name, "RAM_A");

  // Defined again: the same row with the new value, for lookups and expressions.
  const int rows = GetEnumRowCount();
  Type("Script.DefineConst (k_first, 7)");
  EXPECT_EQ(GetEnumRowCount(), rows);
  EXPECT_EQ(ParseEnumValue("K_FIRST"), 7);
  EXPECT_EQ(Evaluated("K_FIRST + 1"), 8);

  Open(WriteProject("second.tdebug", QStringLiteral("  Util.Log (\"second loaded\");\n")));
  EXPECT_TRUE(NewLines().contains("second loaded")) << NewLines().join('\n').toStdString();
  ExpectNothingOfAProject();
}

// A project made without a file ends as well; and the case starts with
// nothing of the one before, whose engine went with it.
TEST_F(ProjectState, AProjectWithoutAFileTakesItsStateAlong)
{
  ExpectNothingOfAProject();
  Type(QString("Project.SetOSPlugin \"%1\"").arg(TARSUS_TEST_RTOS_PLUGIN));
  Type("Script.DefineConst (K_FIRST, 3)");
  Type("Target.AddMemorySegment (RAM_B, 0x20000000, 0x800)");
  ASSERT_TRUE(RTOSPlugin_IsLoaded());
  ASSERT_EQ(ParseEnumValue("K_FIRST"), 3);
  ASSERT_EQ(MemMap_GetRegionCount(REGION_TYPE_SEGMENT), 1);
  ASSERT_TRUE(KScript::GetFilePath().isEmpty());
  CProject::Instance()->Clear();
  Settle();
  ExpectNothingOfAProject();
}

}  // namespace
