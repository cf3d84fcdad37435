// The Source Files window in the real, shown main window. The firmware is
// copied with its debug information naming a source folder that does not
// exist; a path substitute points that folder at a copied tree in which
// main.c is moved away. The window fills whenever it can be seen: shown
// before or after the program opens, shown while the main window is
// minimised, and when another program opens while it is shown. Locating the
// missing file makes it a file alias of the project, echoed in the console,
// and its row shows the new path at once.
#include "core/PathUtils.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/MovedFirmwareTree.h"
#include "tests/ui/mainwindow/MainWindowSessionFixture.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/ToolTip.h"
#include "ui/source/SourceFilesDataModel.h"
#include "ui/source/SourceFilesWindow.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QSet>
#include <QTemporaryDir>

#ifndef TARSUS_SOURCE_DIR
#error "TARSUS_SOURCE_DIR must be defined by the build"
#endif

namespace tarsus::test {
namespace {

class SrcFilesLocate : public TypedConsoleSession {
protected:
  // Shown and active.
  static void ShowActiveMainWindow()
  {
    ShowMainWindow();
    QApplication::setActiveWindow(CMainWindow::Instance());
  }

  // The core plug-in and the device, without a program.
  void PrepareDevice()
  {
    ConfirmPath(QFileInfo(TARSUS_CORE_PLUGIN_PATH).canonicalFilePath());
    Type(QString("Project.SetCorePlugin \"%1\"").arg(TARSUS_CORE_PLUGIN_PATH));
    Type("Project.SetDevice MPS2-AN386");
    ASSERT_TRUE(IsCorePluginLoaded()) << NewLines().join('\n').toStdString();
    Type("Project.SetTargetIF SWD");
  }

  static CSourceFilesWindow* FilesWindow() { return CMainWindow::Instance()->findChild<CSourceFilesWindow*>(); }

  // The rows a full load of the open program gives: one per cleaned path.
  static int ExpectedRows()
  {
    QSet<QString> cleaned;
    for (const QString& path : ElfApi::GetSrcFilePaths())
      cleaned.insert(CleanPath(path));
    return cleaned.size();
  }

  static int RowOfFile(const CSourceFilesDataModel& model, const QString& fileName)
  {
    for (int row = 0; row < model.rowCount(); ++row)
      if (model.GetRecord(model.index(row, 0)).knownFileName == fileName)
        return row;
    return -1;
  }
};

enum SrcFilesShownWhen { kShownBeforeOpen, kShownAfterOpen, kShownWhileMinimised, kOtherProgramWhileShown };

struct SrcFilesShownCase {
  const char* name;
  SrcFilesShownWhen when;
};

void PrintTo(const SrcFilesShownCase& c, std::ostream* os)
{
  *os << c.name;
}

class SrcFilesShown : public SrcFilesLocate, public testing::WithParamInterface<SrcFilesShownCase> {};

TEST_P(SrcFilesShown, WindowListsTheOpenProgramsFiles)
{
  TARSUS_REQUIRE_FIRMWARE();
  const SrcFilesShownCase& c = GetParam();
  MovedFirmwareTree moved("demo_mps2_soft_O0_d5", QStringLiteral(TARSUS_SOURCE_DIR));
  ASSERT_TRUE(moved.Ok());
  ShowActiveMainWindow();
  PrepareDevice();
  CSourceFilesWindow* window = FilesWindow();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(window->GetDock()->isHidden());
  Type(QString("Project.AddPathSubstitute \"%1\" \"%2\"").arg(moved.Gone(), moved.Tree()));

  const QString open = QString("File.Open \"%1\"").arg(moved.Elf());
  switch (c.when) {
  case kShownBeforeOpen:
    Type("Window.Show \"Source Files\"");
    EXPECT_EQ(window->GetDataModel()->rowCount(), 0);
    Type(open);
    break;
  case kShownAfterOpen:
    Type(open);
    Type("Window.Show \"Source Files\"");
    break;
  case kShownWhileMinimised:
    Type(open);
    CMainWindow::Instance()->showMinimized();
    Settle();
    Type("Window.Show \"Source Files\"");
    break;
  case kOtherProgramWhileShown:
    Type(QString("File.Open \"%1/demo_mps2_twopaths_O0_d5.elf\"").arg(QString::fromStdString(FirmwareDir())));
    Type("Window.Show \"Source Files\"");
    ASSERT_GT(window->GetDataModel()->rowCount(), 0);
    Type(open);
    break;
  }
  CSourceFilesDataModel* model = window->GetDataModel();
  EXPECT_GT(ExpectedRows(), 2);
  EXPECT_EQ(model->rowCount(), ExpectedRows()) << NewLines().join('\n').toStdString();
  const int main = RowOfFile(*model, "main.c");
  ASSERT_GE(main, 0);
  EXPECT_FALSE(model->GetRecord(model->index(main, 0)).exists);
  const int startup = RowOfFile(*model, "startup.c");
  ASSERT_GE(startup, 0);
  EXPECT_TRUE(model->GetRecord(model->index(startup, 0)).exists);
  EXPECT_TRUE(model->GetRecord(model->index(startup, 0)).path.startsWith(moved.Tree()));

  CMainWindow::Instance()->showNormal();
  Settle();
  EXPECT_EQ(model->rowCount(), ExpectedRows());
}

INSTANTIATE_TEST_SUITE_P(Cases, SrcFilesShown,
                         testing::Values(SrcFilesShownCase{"ShownBeforeTheProgramOpens", kShownBeforeOpen},
                                         SrcFilesShownCase{"ShownAfterTheProgramOpens", kShownAfterOpen},
                                         SrcFilesShownCase{"ShownWhileTheMainWindowIsMinimised",
                                                           kShownWhileMinimised},
                                         SrcFilesShownCase{"AnotherProgramOpensWhileShown", kOtherProgramWhileShown}),
                         [](const testing::TestParamInfo<SrcFilesShownCase>& info) { return info.param.name; });

TEST_F(SrcFilesLocate, LocatedFileBecomesAnAliasShownAtOnce)
{
  TARSUS_REQUIRE_FIRMWARE();
  MovedFirmwareTree moved("demo_mps2_soft_O0_d5", QStringLiteral(TARSUS_SOURCE_DIR));
  ASSERT_TRUE(moved.Ok());
  ShowActiveMainWindow();
  PrepareDevice();
  Type("Window.Show \"Source Files\"");
  Type(QString("Project.AddPathSubstitute \"%1\" \"%2\"").arg(moved.Gone(), moved.Tree()));
  Type(QString("File.Open \"%1\"").arg(moved.Elf()));
  CSourceFilesWindow* window = FilesWindow();
  ASSERT_NE(window, nullptr);
  CSourceFilesDataModel* model = window->GetDataModel();

  const int row = RowOfFile(*model, "main.c");
  ASSERT_GE(row, 0) << model->rowCount() << " rows\n" << NewLines().join('\n').toStdString();
  const CSrcFile before = model->GetRecord(model->index(row, 0));
  ASSERT_FALSE(before.exists);
  EXPECT_TRUE(before.path.startsWith(moved.Gone()));
  before.GetToolTip();
  EXPECT_TRUE(CToolTip::Instance()->GetValues().contains("missing"));

  window->SetCurrentIndex(window->MapFromSource(model->index(row, CSourceFilesDataModel::kColFile)));
  ModalAnswer<QFileDialog> dialog([&](QFileDialog* d) {
    d->selectFile(moved.Moved());
    QMetaObject::invokeMethod(d, "accept");
  });
  Mark();
  window->OnActionOpenTriggered();
  Settle();
  EXPECT_EQ(dialog.Shown(), 1);

  const QStringList lines = NewLines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString& line) {
    return line.contains("Project.AddFileAlias") && line.contains(before.path) && line.contains(moved.Moved());
  })) << lines.join('\n').toStdString();

  // The row keeps its place and the name the debug information knows.
  const CSrcFile after = model->GetRecord(model->index(row, 0));
  EXPECT_TRUE(after.exists);
  EXPECT_EQ(model->data(model->index(row, CSourceFilesDataModel::kColFile), Qt::DisplayRole).toString(), "main.c");
  EXPECT_EQ(QFileInfo(model->data(model->index(row, CSourceFilesDataModel::kColPath), Qt::DisplayRole).toString())
              .canonicalFilePath(),
            QFileInfo(moved.Moved()).canonicalFilePath());
  EXPECT_EQ(model->rowCount(), ExpectedRows());
}

}  // namespace
}  // namespace tarsus::test
