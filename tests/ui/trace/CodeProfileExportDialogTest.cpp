// The code profile export dialog offscreen on the demo firmware, its date
// fixed at 11 December 2026: the proposed file, the format switch on the file
// name only, the check boxes of files and functions, when OK is enabled, that
// the path probes never truncate, failing writes, and a report and a CSV file
// of one checked function.
#include "tests/ui/trace/CodeProfileFixture.h"

#include "core/SettingsStore.h"
#include "tests/support/GuiRunEnvironment.h"
#include "tests/support/MessageCapture.h"
#include "tests/support/QStringPrinters.h"
#include "ui/trace/CodeProfileExportDataModel.h"
#include "ui/trace/CodeProfileExportDialog.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

namespace tarsus::test::codeprofile_exportdialog {

const char* const kVariant = "demo_mps2_soft_O0_d5";
// The groups and the key together name one setting, the directory the dialog proposes. SetUp and
// TearDown remove it, some tests store it beforehand, and the last test reads what accept() wrote
// there.
const QStringList kSettingsGroups = {QStringLiteral("AppData"), QStringLiteral("CodeProfileExportDialog")};
const QString kDirectoryKey = QStringLiteral("DefaultDirectory");

QByteArray ReadAll(const QString& path)
{
  // A file that cannot be opened gives the same empty array as an empty file, so compare the
  // result with contents that are not empty.
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A short write counts as a failure. The QFile is closed when the function returns, so a later
// reader finds all the bytes on disk.
bool WriteAll(const QString& path, const QByteArray& bytes)
{
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The name column of the report's data lines (two blanks, a name, then "|").
QStringList ReportRowNames(const QString& report)
{
  QStringList names;
  // Group lines start in column 0 and rules with "-", so neither passes the test for two blanks.
  // The "Total" lines are indented like functions and do pass, so expected lists must name them.
  // The size test comes before at(2), which needs a third character.
  for (const QString& line : report.split(QLatin1Char('\n')))
    if (line.startsWith(QLatin1String("  ")) && line.size() > 2 && line.at(2) != QLatin1Char(' ') &&
        line.contains(QLatin1Char('|'))) {
      names << line.left(line.indexOf(QLatin1Char('|'))).trimmed();
    }
  return names;
}

// Isolates the dialog from the user's account: HOME, the stored directory and the date are all
// fixed before a test makes its dialog.
class CodeProfileExportDialogTest : public codeprofile::ProfileProgram {
protected:
  void SetUp() override
  {
    TARSUS_REQUIRE_FIRMWARE();
    ASSERT_TRUE(home_.isValid() && out_.isValid());
    oldHome_ = qgetenv("HOME");
    // With no directory stored, the proposal lies in the home directory, so HOME must point to
    // home_ before a dialog works out its path.
    qputenv("HOME", QFile::encodeName(home_.path()));
    RemoveSetting(MakeSettingsKey(kSettingsGroups, kDirectoryKey));
    // The date goes into the proposed name as two digits each of year, month and day: 11 December
    // 2026 gives "261211". A real clock would make the expected names change daily.
    CCodeProfileExportDialog::SetDateProvider([] { return QDate(2026, 12, 11); });
    ASSERT_TRUE(codeprofile::LoadProfileProgram(kVariant));
  }
  void TearDown() override
  {
    // The provider is set through a static call and outlives the dialogs, so it is taken back
    // here, or later tests in the same process would still see the fixed date.
    CCodeProfileExportDialog::SetDateProvider(nullptr);
    RemoveSetting(MakeSettingsKey(kSettingsGroups, kDirectoryKey));
    qputenv("HOME", oldHome_);
    codeprofile::ProfileProgram::TearDown();
  }
  // Only builds the path and creates nothing, so a name below a directory that was not made serves
  // as an unwritable path.
  QString Out(const QString& name) const { return out_.path() + QLatin1Char('/') + name; }
  template <typename T>
  static T* Child(QWidget* dialog, const char* name)
  {
    // findChild searches the whole widget tree by type and object name, so these tests depend on
    // the object names of the dialog's widgets. The name in the message tells which one was not
    // found.
    T* child = dialog->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
  }
  static QPushButton* OkButton(QWidget* dialog)
  {
    return Child<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Ok);
  }
  // The export model's index of the function and of its file.
  static QModelIndex FunctionIndex(const CCodeProfileExportDataModel& model, const char* name)
  {
    // The item is searched in the tree of the same model that makes the index. An item from
    // another model's tree, even for the same function, would not belong to it.
    const CodeProfileItem* item = codeprofile::FindFunction(model.GetRoot(), QString::fromLatin1(name));
    EXPECT_NE(item, nullptr) << name;
    return model.IndexOfItem(item);
  }
  // This toggles rather than sets: the value passed is Qt::Checked each time, yet an item that is
  // already fully checked becomes unchecked. Call it once for an item that must stay checked.
  static void Check(CCodeProfileExportDataModel& model, const QModelIndex& index)
  {
    EXPECT_TRUE(model.setData(index, Qt::Checked, Qt::CheckStateRole));
  }

  GuiRunEnvironment env_;
  // Both directories are deleted by their destructors, which run after TearDown, so tests need not
  // remove the files they write.
  QTemporaryDir home_;
  QTemporaryDir out_;
  QByteArray oldHome_;
};

TEST_F(CodeProfileExportDialogTest, ProposesTheDatedFileInTheHomeOrStoredDirectory)
{
  struct Case {
    QString stored;
    QString txt;  // with "Report"; "CSV" gives ".csv" instead
  };
  const Case cases[] = {
    {QString(), home_.path() + QStringLiteral("/Tarsus_CP_261211.txt")},
    {out_.path(), Out(QStringLiteral("Tarsus_CP_261211.txt"))},
    // No file can be made there: the bare name.
    {Out(QStringLiteral("missing")), QStringLiteral("Tarsus_CP_261211.txt")},
  };
  for (const Case& c : cases) {
    // An empty stored value counts as no directory and leads to the home directory, as the first
    // case expects. The value is stored before the dialog is made.
    SetSetting(kSettingsGroups, kDirectoryKey, c.stored);
    CCodeProfileExportDialog dialog(nullptr);
    EXPECT_EQ(dialog.objectName(), QStringLiteral("CodeProfileExportDialog"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Create Code Profile Report"));
    dialog.show();
    EXPECT_EQ(dialog.GetFilePath(), c.txt) << c.stored.toStdString();
    // In the third case the path is a bare name, so this looks in the working directory.
    EXPECT_FALSE(QFile::exists(c.txt)) << "the probe leaves no file behind";
    Child<QRadioButton>(&dialog, "radioButtonFormatCSV")->setChecked(true);
    // Cuts the three letters "txt" and keeps the dot, so "Tarsus_CP_261211.txt" becomes
    // "Tarsus_CP_261211.csv" behind an unchanged directory.
    EXPECT_EQ(dialog.GetFilePath(), c.txt.left(c.txt.size() - 3) + QStringLiteral("csv"));
    EXPECT_EQ(dialog.GetDefaultFileName(), QStringLiteral("Tarsus_CP_261211.csv"));
    dialog.reject();
  }
}

TEST_F(CodeProfileExportDialogTest, FormatSwitchChangesOnlyTheFileNameSuffix)
{
  struct Case {
    const char* typed;
    const char* csv;
  };
  // A suffix begins at the last dot of the file name alone. The dot in "my.dir" is no suffix, so
  // ".csv" is appended to "report"; the leading dot of ".profile" belongs to the name; and a dot
  // at the end is replaced together with its empty suffix.
  const Case cases[] = {
    {"my.dir/report", "my.dir/report.csv"},
    {"my.dir/report.txt", "my.dir/report.csv"},
    {"a.b/c.d.txt", "a.b/c.d.csv"},
    {"my.dir/report.", "my.dir/report.csv"},
    {"my.dir/.profile", "my.dir/.profile.csv"},
  };
  CCodeProfileExportDialog dialog(nullptr);
  auto* edit = Child<QLineEdit>(&dialog, "editBoxFile");
  auto* csv = Child<QRadioButton>(&dialog, "radioButtonFormatCSV");
  auto* text = Child<QRadioButton>(&dialog, "radioButtonFormatText");
  auto* csvOptions = Child<QWidget>(&dialog, "groupBoxCSVOptions");
  for (const Case& c : cases) {
    // Each case is typed with text selected, so that checking CSV is a real change. Qt emits no
    // toggled signal for a button that is already checked.
    text->setChecked(true);
    EXPECT_FALSE(csvOptions->isEnabled());
    edit->setText(Out(QString::fromLatin1(c.typed)));
    csv->setChecked(true);
    EXPECT_EQ(edit->text(), Out(QString::fromLatin1(c.csv))) << c.typed;
    EXPECT_TRUE(csvOptions->isEnabled());
    text->setChecked(true);
    // Switching back does not restore what was typed: "my.dir/report" went to "report.csv" and now
    // becomes "report.txt".
    EXPECT_EQ(edit->text(), Out(QString::fromLatin1(c.csv)).replace(QStringLiteral(".csv"), QStringLiteral(".txt")))
      << c.typed;
  }
  edit->clear();
  csv->setChecked(true);
  EXPECT_EQ(edit->text(), QString()) << "an empty path stays empty";
}

TEST_F(CodeProfileExportDialogTest, CheckBoxesTogglePartialAndFullSubtrees)
{
  CCodeProfileExportDialog dialog(nullptr);
  // This dialog is not shown, so the tree has to be filled explicitly before FunctionIndex can
  // find main in it.
  dialog.RefreshItemTree();
  CCodeProfileExportDataModel& model = *dialog.GetExportModel();
  // Checks the model's consistency now and on its later change signals, and in Fatal mode ends the
  // test program at the first violation.
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  const QModelIndex main = FunctionIndex(model, "main");
  const QModelIndex file = main.parent();
  ASSERT_TRUE(file.isValid());
  // If main were the only function, checking it would check the whole file, and the partial state
  // could not occur.
  ASSERT_GT(model.rowCount(file), 1) << "main's file has another function";
  const auto state = [&](const QModelIndex& index) { return model.data(index, Qt::CheckStateRole).toInt(); };
  // Collects the states of the direct children as a set, so a set of one element proves that all
  // agree. An invalid parent index stands for the top-level rows.
  const auto childStates = [&](const QModelIndex& parent) {
    QSet<int> states;
    for (int row = 0; row < model.rowCount(parent); ++row)
      states << state(model.index(row, 0, parent));
    return states;
  };
  EXPECT_TRUE(model.flags(main) & Qt::ItemIsUserCheckable);

  Check(model, main);
  EXPECT_EQ(state(main), Qt::Checked);
  EXPECT_EQ(state(file), Qt::PartiallyChecked);
  EXPECT_EQ(model.CountCheckedItems(), 1);
  // A partially checked file becomes checked with everything below it ...
  Check(model, file);
  EXPECT_EQ(state(file), Qt::Checked);
  EXPECT_EQ(childStates(file), QSet<int>{Qt::Checked});
  // The file counts along with its children: with three functions the result is 4. While it was
  // only partially checked it was not counted, which is why the count above is 1.
  EXPECT_EQ(model.CountCheckedItems(), 1 + model.rowCount(file));
  // ... and a checked one unchecked with its subtree, whatever value is passed.
  Check(model, file);
  EXPECT_EQ(state(file), Qt::Unchecked);
  EXPECT_EQ(childStates(file), QSet<int>{Qt::Unchecked});
  EXPECT_EQ(model.CountCheckedItems(), 0);

  dialog.SelectAll();
  EXPECT_EQ(childStates(QModelIndex()), QSet<int>{Qt::Checked});
  EXPECT_EQ(childStates(file), QSet<int>{Qt::Checked});
  dialog.UnselectAll();
  EXPECT_EQ(model.CountCheckedItems(), 0);
  EXPECT_EQ(state(file), Qt::Unchecked);
}

TEST_F(CodeProfileExportDialogTest, OkNeedsAUsablePathAndACheckedItemForTheSelectingScopes)
{
  struct Step {
    const char* scope;
    bool checkMain;
    const char* file;
    bool ok;
  };
  // The steps share one dialog and build on each other. The fourth checks main, which stays
  // checked, so the fifth passes because main's file holds a checked function. The sixth then
  // fails only for its missing directory, and the last only for its empty path.
  const Step steps[] = {
    {"radioButtonApplication", false, "report.txt", true},
    {"radioButtonSelectedFuncs", false, "report.txt", false},
    {"radioButtonSelectedFiles", false, "report.txt", false},
    {"radioButtonSelectedFuncs", true, "report.txt", true},
    {"radioButtonSelectedFiles", false, "report.txt", true},
    {"radioButtonSelectedFuncs", false, "missing/report.txt", false},
    {"radioButtonApplication", false, "", false},
  };
  CCodeProfileExportDialog dialog(nullptr);
  dialog.show();
  for (const Step& step : steps) {
    Child<QRadioButton>(&dialog, step.scope)->setChecked(true);
    // Done in a single step, since a second toggle would clear main again.
    if (step.checkMain) {
      Check(*dialog.GetExportModel(), FunctionIndex(*dialog.GetExportModel(), "main"));
    }
    Child<QLineEdit>(&dialog, "editBoxFile")->setText(*step.file ? Out(QString::fromLatin1(step.file)) : QString());
    dialog.ValidateInput();
    EXPECT_EQ(OkButton(&dialog)->isEnabled(), step.ok) << step.scope << " " << step.file;
  }
  EXPECT_FALSE(QFile::exists(Out(QStringLiteral("report.txt"))));
  dialog.reject();
}

TEST_F(CodeProfileExportDialogTest, PathProbesNeverTruncateAnExistingFile)
{
  const QByteArray kept = "kept contents\n";
  SetSetting(kSettingsGroups, kDirectoryKey, out_.path());
  // This is the very name the dialog proposes for the fixed date, so its probes meet a file that
  // already exists, both on showing and in ValidateInput().
  const QString path = Out(QStringLiteral("Tarsus_CP_261211.txt"));
  ASSERT_TRUE(WriteAll(path, kept));
  CCodeProfileExportDialog dialog(nullptr);
  dialog.show();
  EXPECT_EQ(dialog.GetFilePath(), path);
  dialog.ValidateInput();
  EXPECT_TRUE(OkButton(&dialog)->isEnabled());
  EXPECT_EQ(ReadAll(path), kept);
  dialog.reject();
}

TEST_F(CodeProfileExportDialogTest, UnwritablePathsFailWithTheirPathInTheError)
{
  const QString directory = Out(QStringLiteral("dir.txt"));
  ASSERT_TRUE(QDir().mkdir(directory));
  CCodeProfileExportDialog dialog(nullptr);
  // The two paths fail for different reasons: the first exists but is a directory, the second lies
  // in a directory that does not exist. The capture is new for each path, so the count of 2 is one
  // message from each export call.
  for (const QString& path : {directory, Out(QStringLiteral("missing/report.txt"))}) {
    MessageCapture messages;
    EXPECT_EQ(dialog.ExportText(path), -1) << path.toStdString();
    EXPECT_EQ(dialog.ExportCSV(path, CSV_FUNCS), -1) << path.toStdString();
    EXPECT_EQ(messages.Texts().filter(QStringLiteral("Cannot export code profile data: ") + path).size(), 2)
      << messages.Texts().join('\n').toStdString();
    EXPECT_TRUE(messages.Texts().filter(QStringLiteral("Code profile data exported.")).isEmpty());
  }
  MessageCapture messages;
  // The path itself could be written, so the failure comes from the variant alone, and no file may
  // be left behind.
  EXPECT_EQ(dialog.ExportCSV(Out(QStringLiteral("v.csv")), 3), -1);
  EXPECT_EQ(messages.Texts().filter(QStringLiteral("unknown CSV variant 3")).size(), 1);
  EXPECT_FALSE(QFile::exists(Out(QStringLiteral("v.csv"))));
}

TEST_F(CodeProfileExportDialogTest, OneCheckedFunctionIsTheOnlyFunctionExported)
{
  // A directory below out_, so that the stored setting can be seen to come from the path of the
  // report.
  ASSERT_TRUE(QDir().mkdir(Out(QStringLiteral("sub"))));
  const QString report = Out(QStringLiteral("sub/report.txt"));
  {
    CCodeProfileExportDialog dialog(nullptr);
    dialog.show();
    Child<QRadioButton>(&dialog, "radioButtonSelectedFuncs")->setChecked(true);
    CCodeProfileExportDataModel& model = *dialog.GetExportModel();
    const QModelIndex main = FunctionIndex(model, "main");
    const QString fileName = model.GetItem(main.parent()).name;
    Check(model, main);
    Child<QLineEdit>(&dialog, "editBoxFile")->setText(report);
    // The capture has to exist before accept(), which writes the report, stores its directory and
    // emits the message.
    MessageCapture messages;
    dialog.accept();
    EXPECT_EQ(dialog.GetResult(), int(QDialog::Accepted));
    EXPECT_EQ(GetSetting(kSettingsGroups, kDirectoryKey).toString(), out_.path() + QStringLiteral("/sub"));
    EXPECT_EQ(messages.Texts().filter(QStringLiteral("Code profile data exported.")).size(), 1);
    const QString text = QString::fromLatin1(ReadAll(report));
    EXPECT_TRUE(text.startsWith(QStringLiteral("Tarsus Code Profile Report\n"))) << text.left(200).toStdString();
    // The report has two tables, coverage and profile, and each gives main and a total. Any other
    // exported function would add a name here.
    EXPECT_EQ(ReportRowNames(text), (QStringList{"main", "Total", "main", "Total"})) << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1Char('\n') + fileName + QLatin1Char(' '))) << "the file's group line";

    // The same choice as CSV: the variant from the dialog's buttons.
    Child<QRadioButton>(&dialog, "radioButtonCSVFuncs")->setChecked(true);
    const QString csv = Out(QStringLiteral("sub/report.csv"));
    // Without a variant argument the checked radio button decides. The scope is still the selected
    // functions, so one header and one row are expected.
    EXPECT_EQ(dialog.ExportCSV(csv), 0);
    const QStringList lines = QString::fromLatin1(ReadAll(csv)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Function,")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("\"main\","))) << lines[1].toStdString();
  }
  // Neither the CSV export nor the destruction of the dialog may change the directory stored by
  // accept().
  EXPECT_EQ(GetSetting(kSettingsGroups, kDirectoryKey).toString(), out_.path() + QStringLiteral("/sub"));
}

}  // namespace tarsus::test::codeprofile_exportdialog
