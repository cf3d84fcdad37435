// The "Export Disassembly Data" dialog offscreen with a temporary settings
// store and home directory, over demo firmware loaded as the debugger loads
// it: defaults, validation, the format switch, settings, the failures, and
// the disassembly window's entry points.
#include "core/SettingsStore.h"
#include "tests/support/Missing.h"
#include "core/Units.h"
#include "symbols/store/ElfApi.h"
#include "tests/support/GuiRunEnvironment.h"
#include "tests/support/MessageCapture.h"
#include "tests/support/ModalAnswer.h"
#include "tests/ui/source/AsmExportSupport.h"
#include "ui/source/DisasmExportDialog.h"
#include "ui/source/DisassemblyWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdlib>
#include <memory>

namespace tarsus::test {
namespace {

const QStringList kDedSettingsGroups = {QStringLiteral("AppData"), QStringLiteral("DisassemblyExportDialog")};

// Each test runs against a temporary home directory, without stored export settings and with one
// demo program loaded. The tests drive the dialog through its child widgets, found by object name,
// and check widgets, files, messages and settings.
class DisasmExportDialogTest : public testing::Test {
protected:
  void SetUp() override
  {
    TARSUS_REQUIRE_FIRMWARE();
    const FirmwareVariant* v = FindFirmware("demo_O0_d5");
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(home_.isValid());
    oldHome_ = qgetenv("HOME");
    // Redirected before a dialog is built, so that the default output path leads into the
    // temporary directory and not into the user's home.
    qputenv("HOME", QFile::encodeName(home_.path()));
    // Clears what an earlier test may have stored, because several tests check that these keys are
    // absent.
    for (const char* key : {"OutputFormat", "DefaultDirectory"})
      RemoveSetting(MakeSettingsKey(kDedSettingsGroups, QString::fromLatin1(key)));
    program_ = std::make_unique<AsmExportProgram>(*v);
    ASSERT_TRUE(program_->Ok());
  }
  void TearDown() override
  {
    program_.reset();
    qputenv("HOME", oldHome_);
  }

  // Finds a widget by type and object name. The function returns a value, so it cannot use ASSERT;
  // a wrong name is reported, but the null pointer is still returned and the callers use it
  // unchecked.
  template <class T>
  static T* Child(QWidget* dialog, const char* name)
  {
    T* w = dialog->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  static QPushButton* Ok(QWidget* dialog)
  {
    return Child<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Ok);
  }
  QString Path(const QString& name) const { return home_.path() + QLatin1Char('/') + name; }

  GuiRunEnvironment env_;
  QTemporaryDir home_;
  QByteArray oldHome_;
  std::unique_ptr<AsmExportProgram> program_;
};

TEST_F(DisasmExportDialogTest, OpensForAssemblerWithoutStoredFormat)
{
  CDisassemblyExportDialog dialog(nullptr);
  dialog.show();
  QApplication::processEvents();
  EXPECT_TRUE(Child<QRadioButton>(&dialog, "radioButtonText")->isChecked());
  EXPECT_TRUE(Child<QRadioButton>(&dialog, "radioButtonAllFunctions")->isChecked());
  // Assembler output covers the whole program, so the choice of what to export is disabled and its
  // settings are hidden.
  EXPECT_FALSE(Child<QGroupBox>(&dialog, "groupBoxEntity")->isEnabled());
  EXPECT_FALSE(Child<QGroupBox>(&dialog, "groupBoxSetting")->isVisible());
  const QString name = QStringLiteral("Tarsus_Disassembly_") + FormatDateYYMMDD(QDate::currentDate());
  // Without a stored directory the path falls back to the home directory, here the temporary one.
  EXPECT_EQ(Child<QLineEdit>(&dialog, "editBoxFile")->text(), Path(name + QStringLiteral(".asm")));
  EXPECT_TRUE(Ok(&dialog)->isEnabled());
  dialog.reject();
}

TEST_F(DisasmExportDialogTest, StoredCsvFormatAndAddressValidation)
{
  // Stored before the dialog is built, so that it opens with CSV selected.
  SetSetting(kDedSettingsGroups, QStringLiteral("OutputFormat"), QStringLiteral("CSV"));
  CDisassemblyExportDialog dialog(nullptr);
  dialog.show();
  QApplication::processEvents();
  EXPECT_TRUE(Child<QRadioButton>(&dialog, "radioButtonCSV")->isChecked());
  EXPECT_TRUE(Child<QLineEdit>(&dialog, "editBoxFile")->text().endsWith(QLatin1String(".csv")));
  Child<QRadioButton>(&dialog, "radioButtonAddrRange")->setChecked(true);
  EXPECT_TRUE(Child<QGroupBox>(&dialog, "groupBoxSetting")->isVisible());
  EXPECT_EQ(Child<QGroupBox>(&dialog, "groupBoxSetting")->title(), QStringLiteral("Address Range"));

  struct Case {
    const char* start;
    const char* end;
    bool ok;
  };
  // The end must lie above the start, so equal addresses are refused, as are text that is no
  // number and an end beyond 32 bits. An address without the 0x prefix is accepted.
  const Case cases[] = {
    {"0x100", "0x100", false}, {"0x100", "zz", false}, {"0x100", "0x80", false},
    {"0x0", "0x20", true},     {"100", "0x120", true}, {"0x100", "0x1FFFFFFFF", false},
  };
  for (const Case& c : cases) {
    Child<QLineEdit>(&dialog, "editBoxStartAddr")->setText(QString::fromLatin1(c.start));
    Child<QLineEdit>(&dialog, "editBoxEndAddr")->setText(QString::fromLatin1(c.end));
    QApplication::processEvents();
    // The button is already checked, so setChecked would emit nothing; calling the signal directly
    // makes the dialog validate the new texts.
    Child<QRadioButton>(&dialog, "radioButtonAddrRange")->toggled(true);
    EXPECT_EQ(Ok(&dialog)->isEnabled(), c.ok) << c.start << " " << c.end;
  }
  dialog.reject();
}

TEST_F(DisasmExportDialogTest, FormatSwitchChangesOnlyTheExtension)
{
  CDisassemblyExportDialog dialog(nullptr);
  dialog.show();
  QLineEdit* file = Child<QLineEdit>(&dialog, "editBoxFile");
  // The directory and the base name contain both format names, so replacing text anywhere but in
  // the extension would show. The path is only text here, as the dialog is rejected at the end.
  file->setText(QStringLiteral("/tmp/csvdata/asm.csv"));
  Child<QRadioButton>(&dialog, "radioButtonText")->click();
  EXPECT_EQ(file->text(), QStringLiteral("/tmp/csvdata/asm.asm"));
  Child<QRadioButton>(&dialog, "radioButtonCSV")->click();
  EXPECT_EQ(file->text(), QStringLiteral("/tmp/csvdata/asm.csv"));
  EXPECT_TRUE(Child<QGroupBox>(&dialog, "groupBoxEntity")->isEnabled());
  dialog.reject();
}

TEST_F(DisasmExportDialogTest, AcceptedStoresSettingsCancelledNothing)
{
  {
    CDisassemblyExportDialog dialog(nullptr);
    dialog.show();
    dialog.reject();
  }
  // An invalid value means that the key does not exist, which is stricter than finding it empty.
  EXPECT_FALSE(GetSetting(kDedSettingsGroups, QStringLiteral("OutputFormat")).isValid());
  EXPECT_FALSE(GetSetting(kDedSettingsGroups, QStringLiteral("DefaultDirectory")).isValid());

  QTemporaryDir out;
  const QString path = out.path() + QStringLiteral("/range.csv");
  {
    CDisassemblyExportDialog dialog(nullptr);
    dialog.show();
    Child<QRadioButton>(&dialog, "radioButtonCSV")->click();
    Child<QRadioButton>(&dialog, "radioButtonAddrRange")->setChecked(true);
    // Flash starts at 0: the vector table's range is exported.
    dialog.SetAddrRange(0, 0x20);
    Child<QLineEdit>(&dialog, "editBoxFile")->setText(path);
    dialog.accept();
    // A result of 1 is a finished export. It is read straight after accept, so the export has run
    // by then without an event loop.
    EXPECT_EQ(dialog.GetResult(), 1);
  }
  QFile csv(path);
  ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
  // Splitting at the newline alone and comparing the header exactly also shows that CSV lines end
  // without a carriage return, unlike the assembler file.
  const QList<QByteArray> lines = csv.readAll().split('\n');
  ASSERT_GE(lines.size(), 3);
  EXPECT_EQ(lines[0], QByteArray("Instruction,Address,Encoding,Length,Type,Opcode,Operands,Label,Source"));
  // The instruction number fills five characters and the address eight hexadecimal digits without
  // a prefix.
  EXPECT_TRUE(lines[1].startsWith("    1,00000000,")) << lines[1].constData();
  EXPECT_EQ(GetSetting(kDedSettingsGroups, QStringLiteral("OutputFormat")).toString(), QStringLiteral("CSV"));
  // What is kept is the directory of the chosen file, without its name.
  EXPECT_EQ(GetSetting(kDedSettingsGroups, QStringLiteral("DefaultDirectory")).toString(), out.path());
}

TEST_F(DisasmExportDialogTest, FailuresWriteNoFileAndSayWhy)
{
  QTemporaryDir out;
  struct Case {
    const char* name;
    const char* entity;
    const char* function;
    U32 start;
    U32 end;
    const char* message;
  };
  // One case fails on a function name that the symbols do not contain, the other on a range that
  // starts at 0xFFFFFFFF, the value used for no address.
  const Case cases[] = {
    {"nofunc.csv", "radioButtonFunction", "no_such_function_here", 0, 0,
     "Cannot export disassembly data: address range could not be determined for symbol no_such_function_here"},
    {"top.csv", "radioButtonAddrRange", "", 0xFFFFFFFF, 0xFFFFFFFF, "Cannot export disassembly data: invalid address range"},
  };
  for (const Case& c : cases) {
    // Created anew for each case, so the count of one below covers this case alone.
    MessageCapture messages;
    const QString path = out.path() + QLatin1Char('/') + QString::fromLatin1(c.name);
    {
      CDisassemblyExportDialog dialog(nullptr);
      dialog.show();
      Child<QRadioButton>(&dialog, "radioButtonCSV")->click();
      Child<QRadioButton>(&dialog, c.entity)->setChecked(true);
      // Set for both cases, though only the function choice makes use of it; the range case leaves
      // it empty.
      Child<QComboBox>(&dialog, "comboBoxFunction")->setEditText(QString::fromLatin1(c.function));
      dialog.SetAddrRange(c.start, c.end);
      Child<QLineEdit>(&dialog, "editBoxFile")->setText(path);
      dialog.accept();
      EXPECT_EQ(dialog.GetResult(), 0) << c.name;
    }
    // The failure must come before the output file is opened, or an empty file would be left
    // behind.
    EXPECT_FALSE(QFile::exists(path)) << c.name;
    EXPECT_EQ(messages.Texts().filter(QString::fromLatin1(c.message)).size(), 1) << messages.Texts().join('\n').toStdString();
    // A refused export stores nothing either.
    EXPECT_FALSE(GetSetting(kDedSettingsGroups, QStringLiteral("OutputFormat")).isValid());
  }
}

TEST_F(DisasmExportDialogTest, UnopenableCsvFileIsReportedWithItsReason)
{
  MessageCapture messages;
  QTemporaryDir out;
  // A directory where the file should be: it exists, but cannot be written.
  const QString path = out.path() + QStringLiteral("/dir.csv");
  ASSERT_TRUE(QDir().mkdir(path));
  CDisassemblyExportDialog dialog(nullptr);
  dialog.show();
  Child<QRadioButton>(&dialog, "radioButtonCSV")->click();
  Child<QRadioButton>(&dialog, "radioButtonAddrRange")->setChecked(true);
  dialog.SetAddrRange(0, 0x10);
  Child<QLineEdit>(&dialog, "editBoxFile")->setText(path);
  dialog.accept();
  EXPECT_EQ(dialog.GetResult(), 0);
  // The filter looks for a substring that ends with the path, so the reason that follows it may
  // differ between systems.
  EXPECT_EQ(messages.Texts().filter(QStringLiteral("Cannot export disassembly data: \"") + path).size(), 1)
    << messages.Texts().join('\n').toStdString();
}

TEST_F(DisasmExportDialogTest, FileExportWritesAssemblerWithoutDialog)
{
  QTemporaryDir out;
  const QString path = out.path() + QStringLiteral("/out.asm");
  // Called without a window or a visible dialog; the extension of the path is what the test gives
  // to ask for assembler.
  ASSERT_TRUE(CDisassemblyWindow::ExportDataFile(path));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray text = file.readAll();
  EXPECT_TRUE(text.contains(".syntax unified\r\n"));
  // Two checks together pin the line ends: equal counts mean that each newline has its carriage
  // return, and no doubled return means that the ends were not translated twice.
  EXPECT_FALSE(text.contains("\r\r\n"));
  EXPECT_EQ(text.count('\n'), text.count("\r\n"));
  // Used without being shown, the dialog stores nothing.
  EXPECT_FALSE(GetSetting(kDedSettingsGroups, QStringLiteral("DefaultDirectory")).isValid());
}

TEST_F(DisasmExportDialogTest, WindowExportPresetsRangeAndFunction)
{
  QString start;
  QString function;
  // The dialog reports what the window preset, then is cancelled.
  ModalAnswer<CDisassemblyExportDialog> answer([&](CDisassemblyExportDialog* dialog) {
    start = dialog->findChild<QLineEdit*>(QStringLiteral("editBoxStartAddr"))->text();
    function = dialog->findChild<QComboBox*>(QStringLiteral("comboBoxFunction"))->currentText();
    dialog->reject();
  });
  CDisassemblyWindow* window = CDisassemblyWindow::Instance();
  const ELF_SYM_HANDLE main = ElfApi::GetMainFunc();
  ASSERT_NE(main, 0u);
  const U32 mainAddr = ElfApi::GetSymAddrRange(main).start;
  window->resize(600, 400);
  window->show();
  // The two presets have different sources: the start address comes from the top visible row, the
  // function from the selected row. Hence the window is both scrolled and given a selection.
  window->ScrollToAddr(mainAddr);
  window->Rows().SelectAddr(window->Rows().FindRowOfAddr(mainAddr), false);
  ASSERT_EQ(window->Rows().GetRowAddr(window->Rows().SelectedRow), I64(mainAddr));
  // The empty result belongs to the cancelled dialog; the answer above rejects it after reading
  // its fields.
  EXPECT_TRUE(CDisassemblyWindow::OnActionExportTriggered(nullptr).isEmpty());
  EXPECT_EQ(answer.Shown(), 1);
  EXPECT_EQ(function, ElfApi::GetSymName(main, 2));
  // Only the digits are put in upper case, the prefix is not: 0x1ab is expected as "0x1AB",
  // without leading zeros.
  EXPECT_EQ(start, QStringLiteral("0x") + QString::number(window->Rows().GetRowAddr(window->Rows().TopRow), 16).toUpper());
  // Deleted while the program is still loaded; TearDown closes the symbol store only afterwards.
  delete window;
}

// Under xvfb-run with TARSUS_SCREENSHOT_DIR set, the two looks of the dialog
// are kept as PNG files for a person to look at.
TEST_F(DisasmExportDialogTest, GrabsBothLooks)
{
  // Empty when the variable is not set; the size checks still run and only the saving is skipped.
  const QString dir = QString::fromLocal8Bit(qgetenv("TARSUS_SCREENSHOT_DIR"));
  CDisassemblyExportDialog dialog(nullptr);
  dialog.show();
  QApplication::processEvents();
  const QImage assembler = dialog.grab().toImage();
  Child<QRadioButton>(&dialog, "radioButtonCSV")->click();
  Child<QRadioButton>(&dialog, "radioButtonAddrRange")->setChecked(true);
  dialog.SetAddrRange(0x100, 0x180);
  // Lets the layout take in the newly shown address group before the picture is taken, as the
  // height is compared below.
  QApplication::processEvents();
  const QImage csv = dialog.grab().toImage();
  EXPECT_FALSE(assembler.isNull());
  // The CSV look with an address range shows a group that the assembler look hides, so the dialog
  // must have grown.
  EXPECT_GT(csv.height(), assembler.height());
  if (!dir.isEmpty()) {
    EXPECT_TRUE(assembler.save(dir + QStringLiteral("/export_dialog_asm.png")));
    EXPECT_TRUE(csv.save(dir + QStringLiteral("/export_dialog_csv.png")));
  }
  dialog.reject();
}

}  // namespace
}  // namespace tarsus::test
