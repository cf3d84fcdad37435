// The file selection dialog, answered by timers: the file dialog's pick
// shows in the read-only edit box, OK stores it as the last input path,
// Cancel leaves the stored path alone, and the next file dialog starts in
// the stored path's directory.
#include "core/SettingsStore.h"
#include "tests/support/ModalAnswer.h"
#include "ui/framework/FileSelectionDialog.h"

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

namespace {

const QStringList kGroups{"AppData", "FileSelectionDialog"};

QString Stored()
{
  return GetSetting(kGroups, "LastInputFilePath").toString();
}

struct Run {
  QString pick;      // file chosen in the file dialog; empty: it is cancelled; null: not opened
  bool ok = true;    // OK or Cancel of the selection dialog
};

struct Outcome {
  int result = -1;
  QString path;
  QString startDir;  // the file dialog's directory when it opened
  int fileDialogs = 0;
};

Outcome Exec(const Run& run)
{
  Outcome out;
  ModalAnswer<QFileDialog> fileAnswer([&](QFileDialog* dialog) {
    out.startDir = dialog->directory().absolutePath();
    if (run.pick.isEmpty()) {
      dialog->reject();
      return;
    }
    dialog->selectFile(run.pick);
    QMetaObject::invokeMethod(dialog, "accept");
  });
  ModalAnswer<CFileSelectionDialog> answer([&](CFileSelectionDialog* dialog) {
    if (!run.pick.isNull())
      dialog->findChild<QToolButton*>("buttonSelectFile")->click();
    auto* box = dialog->findChild<QDialogButtonBox*>("buttonBox");
    box->button(run.ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
  });
  CFileSelectionDialog dialog;
  dialog.setWindowTitle("Project Warning");
  dialog.SetMessage("Pick a plug-in");
  dialog.exec();
  out.result = dialog.result();
  out.path = dialog.GetFilePath();
  out.fileDialogs = fileAnswer.Shown();
  return out;
}

class FileSelection : public testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(dir.isValid());
    SetSetting(kGroups, "LastInputFilePath", QString());
    for (const char* name : {"a/One.so", "b/Two.so"}) {
      QDir(dir.path()).mkpath(QFileInfo(dir.filePath(name)).path());
      QFile file(dir.filePath(name));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
  }
  QTemporaryDir dir;
};

TEST_F(FileSelection, TheEditBoxIsReadOnlyAndStartsEmpty)
{
  CFileSelectionDialog dialog;
  auto* edit = dialog.findChild<QLineEdit*>("editBoxFile");
  ASSERT_NE(edit, nullptr);
  EXPECT_TRUE(edit->isReadOnly());
  EXPECT_EQ(edit->text(), "");
  EXPECT_EQ(dialog.objectName(), "FileSelectionDialog");
}

TEST_F(FileSelection, OkStoresThePickAndCancelLeavesIt)
{
  const QString one = dir.filePath("a/One.so");
  const QString two = dir.filePath("b/Two.so");

  Outcome first = Exec({one, true});
  EXPECT_EQ(first.result, 1);
  EXPECT_EQ(first.path, one);
  EXPECT_EQ(first.fileDialogs, 1);
  EXPECT_EQ(first.startDir, QDir::currentPath());  // no stored path: no start directory
  EXPECT_EQ(Stored(), one);

  // The next dialog shows the stored path and starts the file dialog in its
  // directory; Cancel keeps the stored path.
  Outcome second = Exec({two, false});
  EXPECT_EQ(second.result, 0);
  EXPECT_EQ(second.startDir, dir.filePath("a"));
  EXPECT_EQ(Stored(), one);

  // A cancelled file dialog empties the box; OK then stores the empty path.
  Outcome third = Exec({QString(""), true});
  EXPECT_EQ(third.result, 1);
  EXPECT_EQ(third.path, "");
  EXPECT_EQ(Stored(), "");

  // Without the file dialog, OK keeps what the box showed.
  SetSetting(kGroups, "LastInputFilePath", two);
  Outcome fourth = Exec({QString(), true});
  EXPECT_EQ(fourth.fileDialogs, 0);
  EXPECT_EQ(fourth.path, two);
  EXPECT_EQ(Stored(), two);
}

}  // namespace
