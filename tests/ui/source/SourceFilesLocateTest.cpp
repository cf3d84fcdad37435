// Locating a missing source file in the real main window: the firmware's
// sources are read from a copied tree with main.c moved away; the located
// file becomes a file alias of the project, echoed in the console, and its
// row shows the new path at once.
#include "core/PathUtils.h"
#include "tests/support/ModalAnswer.h"
#include "tests/ui/mainwindow/MainWindowSessionFixture.h"
#include "ui/framework/ToolTip.h"
#include "ui/source/SourceFilesDataModel.h"
#include "ui/source/SourceFilesWindow.h"

#include <QDir>
#include <QDirIterator>
#include <QFileDialog>
#include <QTemporaryDir>

namespace tarsus::test {
namespace {

class SrcFilesLocate : public TypedConsoleSession {};

// Copies every file below `from` to the same place below `to`.
bool SrcFilesLocateCopyTree(const QString& from, const QString& to)
{
  QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString file = it.next();
    const QString target = to + "/" + QDir(from).relativeFilePath(file);
    if (!QDir().mkpath(QFileInfo(target).path()) || !QFile::copy(file, target))
      return false;
  }
  return true;
}

int SrcFilesLocateRow(const CSourceFilesDataModel& model, const QString& cleanedPath)
{
  for (int row = 0; row < model.rowCount(); ++row)
    if (model.GetRecord(model.index(row, 0)).cleanedPath == cleanedPath)
      return row;
  return -1;
}

// Disabled until the shown window fills itself from a program loaded before.
TEST_F(SrcFilesLocate, DISABLED_LocatedFileBecomesAnAliasShownAtOnce)
{
  TARSUS_REQUIRE_FIRMWARE();
  Prepare();
  Type("Window.Show \"Source Files\"");
  auto* window = CMainWindow::Instance()->findChild<CSourceFilesWindow*>();
  ASSERT_NE(window, nullptr);
  CSourceFilesDataModel* model = window->GetDataModel();

  QString mainPath;
  for (const QString& path : ElfApi::GetSrcFilePaths())
    if (CleanPath(path).endsWith("/demo/main.c"))
      mainPath = CleanPath(path);
  ASSERT_FALSE(mainPath.isEmpty());
  const QString sourceTree = mainPath.left(mainPath.size() - QString("/demo/main.c").size());

  // The sources as another machine has them: main.c is no longer beside its fellows.
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString copy = dir.path() + "/tree";
  ASSERT_TRUE(SrcFilesLocateCopyTree(sourceTree, copy));
  const QString moved = dir.path() + "/elsewhere/main.c";
  ASSERT_TRUE(QDir().mkpath(dir.path() + "/elsewhere"));
  ASSERT_TRUE(QFile::rename(copy + "/demo/main.c", moved));
  Type(QString("Project.AddPathSubstitute \"%1\" \"%2\"").arg(sourceTree, copy));

  const int row = SrcFilesLocateRow(*model, mainPath);
  ASSERT_GE(row, 0) << model->rowCount() << " rows, open " << window->IsOpen() << "\n"
                    << NewLines().join('\n').toStdString();
  const CSrcFile before = model->GetRecord(model->index(row, 0));
  ASSERT_FALSE(before.exists);
  before.GetToolTip();
  EXPECT_TRUE(CToolTip::Instance()->GetValues().contains("missing"));

  window->SetCurrentIndex(window->MapFromSource(model->index(row, CSourceFilesDataModel::kColFile)));
  ModalAnswer<QFileDialog> dialog([&](QFileDialog* d) {
    d->selectFile(moved);
    QMetaObject::invokeMethod(d, "accept");
  });
  Mark();
  window->OnActionOpenTriggered();
  Settle();
  EXPECT_EQ(dialog.Shown(), 1);

  const QStringList lines = NewLines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString& line) {
    return line.contains("Project.AddFileAlias") && line.contains(before.path) && line.contains(moved);
  })) << lines.join('\n').toStdString();

  const int after = SrcFilesLocateRow(*model, mainPath);
  ASSERT_GE(after, 0);
  EXPECT_TRUE(model->GetRecord(model->index(after, 0)).exists);
  EXPECT_EQ(model->data(model->index(after, CSourceFilesDataModel::kColFile), Qt::DisplayRole).toString(), "main.c");
  EXPECT_EQ(QFileInfo(model->data(model->index(after, CSourceFilesDataModel::kColPath), Qt::DisplayRole).toString()).canonicalFilePath(),
            QFileInfo(moved).canonicalFilePath());
}

}  // namespace
}  // namespace tarsus::test
