// What a project sets up goes with it: two projects opened one after the
// other in one main window. The first loads the test RTOS plug-in, defines
// a constant (twice) and adds a memory segment; the second, and a case of
// after it, see none of it: no plug-in, menu or plug-in window, no constant
// for lookups or expressions, an empty memory map.
#include "tests/ui/mainwindow/MainWindowSessionFixture.h"

#include "core/ConfirmedPaths.h"
#include "core/EnumTable.h"
#include "device/RtosPluginHost.h"
#include "ui/graphs/MemoryMap.h"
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
    for (int type = 0; type < MR_TYPE_COUNT; ++type)
      EXPECT_EQ(MemoryMap_GetRegionCount(type), 0) << type;
    EXPECT_EQ(MemoryMap_GetSegmentName(0), "");
    EXPECT_EQ(MemoryMap_GetBounds().count, 0);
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
  ASSERT_EQ(MemoryMap_GetRegionCount(MR_SEGMENT), 1);
  EXPECT_EQ(MemoryMap_GetSegmentName(0), "RAM_A");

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
  ASSERT_EQ(MemoryMap_GetRegionCount(MR_SEGMENT), 1);
  ASSERT_TRUE(KScript::GetFilePath().isEmpty());
  CProject::Instance()->Clear();
  Settle();
  ExpectNothingOfAProject();
}

}  // namespace
