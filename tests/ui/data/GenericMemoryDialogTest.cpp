// The memory-range dialog offscreen, its remembered names reset for every
// case: the end and size boxes that follow typing, when Ok may run in each
// mode, the looks of the modes, the names the next dialog is handed, a file's
// size, the address read back, and the file buttons through the file dialog.
#include "ui/data/GenericMemoryDialog.h"

#include "core/SettingsStore.h"
#include "core/ui/Icons.h"
#include "tests/support/ModalAnswer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <memory>

// Named: the test files of a program are compiled a few to a unit.
namespace generic_memory_dialog_test {
namespace {

// Puts a real CGenericMemoryDialog through tables of cases and reads the outcome back from its
// boxes, its Ok button and its getters. A table row holds the input and what is expected after it,
// and the row's texts are streamed into most checks so that a failure names its row. The tests
// share a fixture that supplies a temporary folder and clears the two remembered file names. Where
// a call blocks in a modal dialog, a ModalAnswer is set up first and its callback closes that
// dialog from inside the call.
const QStringList kGmdSettingsGroups{"AppData", "GenericMemoryDialog"};

// Replaces the whole text as a user's typing does: textEdited follows.
void TypeInto(QLineEdit* box, const QString& text)
{
  // With everything selected, insert() replaces the whole text, and an empty text just deletes it.
  // setText() would not do here: it emits textChanged but not textEdited.
  box->selectAll();
  box->insert(text);
}

class GenericMemoryDialogTest : public testing::Test {
protected:
  void SetUp() override
  {
    // A fatal failure in SetUp makes gtest skip the test body, so no case runs without its folder.
    ASSERT_TRUE(m_dir.isValid());
    // Both names go back to their default, the data.bin in the home folder. Otherwise a name
    // accepted in an earlier case could show up in this one.
    for (const char* key : {"DefaultDirSave", "DefaultDirOpen"})
      RemoveSetting(MakeSettingsKey(kGmdSettingsGroups, QString::fromLatin1(key)));
  }
  // Only builds the path and creates nothing, so it also serves for files that must be missing.
  QString PathOf(const QString& name) const { return QDir(m_dir.path()).filePath(name); }
  // Creates the file, or truncates an existing one, and returns its path. The checks are EXPECT
  // because ASSERT can only be used in a function returning void.
  QString MakeFile(const QString& name, qint64 size = 0) const
  {
    QFile file(PathOf(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    // resize() sets the length without writing data, so a file of 5 GiB costs little where the
    // file system keeps it sparse.
    EXPECT_TRUE(file.resize(size));
    return PathOf(name);
  }

  // gtest makes a new fixture for each test, so each has its own folder, deleted with its files at
  // the end.
  QTemporaryDir m_dir;
};

enum CouplingStep { SET_START, SET_SIZE, TYPE_START, TYPE_END, TYPE_SIZE };

// One step and the three box texts expected after it. A setter step uses value and a typing step
// uses text; the other one is ignored.
struct CouplingCase {
  CouplingStep step;
  U64 value;         // for the setters
  const char* text;  // for typing
  const char* start;
  const char* end;
  const char* size;
};

// One dialog through the steps in turn: each row starts from the boxes the row above left.
TEST_F(GenericMemoryDialogTest, EndAndSizeFollowWhatIsTyped)
{
  // The end is start + size - 1, so 1000 and 10 give 100F; an end typed as 2000 gives the size
  // 2000 - 1000 + 1 = 1001. A size of 0, or one that is no number, shows the start itself as end.
  // Near the top, FFFFFFFFFFFFFFDD with size 20 still shows FFFFFFFFFFFFFFFC, while a start one
  // higher leaves the end blank. Inserting or moving a row changes what the rows after it start
  // from.
  const CouplingCase cases[] = {
    {SET_START, 0x1000, "", "1000", "", ""},  // no size: no end
    {SET_SIZE, 0x10, "", "1000", "100F", "10"},
    {TYPE_END, 0, "1000", "1000", "1000", "1"},
    {TYPE_END, 0, "2000", "1000", "2000", "1001"},
    {TYPE_END, 0, "FFF", "1000", "FFF", ""},  // below the start
    {TYPE_SIZE, 0, "0", "1000", "1000", "0"},
    {TYPE_SIZE, 0, "xyz", "1000", "1000", "xyz"},
    {TYPE_SIZE, 0, "20", "1000", "101F", "20"},
    {TYPE_START, 0, "0x3000", "0x3000", "301F", "20"},
    {TYPE_START, 0, "", "", "1F", "20"},  // an empty start counts as 0
    {TYPE_START, 0, "FFFFFFFFFFFFFFDD", "FFFFFFFFFFFFFFDD", "FFFFFFFFFFFFFFFC", "20"},  // the last end shown
    {TYPE_START, 0, "FFFFFFFFFFFFFFDE", "FFFFFFFFFFFFFFDE", "", "20"},
    {TYPE_SIZE, 0, "FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFDE", "", "FFFFFFFFFFFFFFFF"},
    {TYPE_START, 0, "0", "0", "", "FFFFFFFFFFFFFFFF"},
    {SET_START, 0xFFFFFFFFFFFFFFFF, "", "FFFFFFFFFFFFFFFF", "", "FFFFFFFFFFFFFFFF"},
    {SET_SIZE, 0, "", "FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "0"},
  };
  CGenericMemoryDialog dialog;
  // A new dialog is in load mode, where the end and size boxes are disabled; save mode enables
  // them.
  dialog.SetMode(CGenericMemoryDialog::MODE_SAVE);
  for (const CouplingCase& c : cases) {
    switch (c.step) {
      case SET_START: dialog.SetStartAddr(c.value); break;
      case SET_SIZE: dialog.SetNumBytes(c.value); break;
      case TYPE_START: TypeInto(dialog.GetStartAddrBox(), c.text); break;
      case TYPE_END: TypeInto(dialog.GetEndAddrBox(), c.text); break;
      case TYPE_SIZE: TypeInto(dialog.GetNumBytesBox(), c.text); break;
    }
    // Names the failing row: the step as its enum number, the value in hexadecimal, then the text.
    // Typing the end 2000 reads "step 3 0 2000".
    const QString row = QString("step %1 %2 %3").arg(c.step).arg(c.value, 0, 16).arg(c.text);
    EXPECT_EQ(dialog.GetStartAddrBox()->text(), c.start) << row.toStdString();
    EXPECT_EQ(dialog.GetEndAddrBox()->text(), c.end) << row.toStdString();
    EXPECT_EQ(dialog.GetNumBytesBox()->text(), c.size) << row.toStdString();
  }
}

// What is put on disk under the row's name before the dialogs are made.
enum MadeAs { NOTHING, A_FILE, A_DIRECTORY };

struct OkCase {
  U32 mode;
  const char* name;  // in the temporary folder; empty: the value as it stands
  MadeAs made;
  bool okEnabled;
};

// Each value set by the caller and, in a second dialog, typed by the user.
TEST_F(GenericMemoryDialogTest, OkRunsOnlyForAValueTheModeCanUse)
{
  // Loading wants an existing file, not a directory, with a known extension in either case:
  // app.HEX passes, notes.txt does not. Saving wants a name ending in lower-case .bin, and the
  // file need not exist. The fill rows keep Ok enabled even for an empty value.
  const OkCase cases[] = {
    {CGenericMemoryDialog::MODE_LOAD, "missing.bin", NOTHING, false},
    {CGenericMemoryDialog::MODE_LOAD, "x.hex", A_DIRECTORY, false},
    {CGenericMemoryDialog::MODE_LOAD, "notes.txt", A_FILE, false},
    {CGenericMemoryDialog::MODE_LOAD, "app.HEX", A_FILE, true},
    {CGenericMemoryDialog::MODE_LOAD, "a.bin", A_FILE, true},
    {CGenericMemoryDialog::MODE_SAVE, "out.bin", NOTHING, true},
    {CGenericMemoryDialog::MODE_SAVE, "out.BIN", NOTHING, false},
    {CGenericMemoryDialog::MODE_SAVE, "out", NOTHING, false},
    {CGenericMemoryDialog::MODE_FILL, "", NOTHING, true},
    {CGenericMemoryDialog::MODE_FILL, "notes.txt", A_FILE, true},
  };
  for (const OkCase& c : cases) {
    // An empty name must stay an empty value; PathOf would turn it into the folder's own path.
    const QString value = *c.name ? PathOf(c.name) : QString();
    // What a row creates stays for the later rows, so a name expected to be missing must not be
    // created by a row above it.
    if (c.made == A_FILE)
      MakeFile(c.name);
    if (c.made == A_DIRECTORY) {
      ASSERT_TRUE(QDir(m_dir.path()).mkpath(c.name));
    }
    // A fresh dialog for each way, so the typed value cannot pass on the Ok state that the set
    // value left behind.
    for (bool typed : {false, true}) {
      CGenericMemoryDialog dialog;
      dialog.SetMode(c.mode);
      if (typed)
        TypeInto(dialog.GetGenericValueBox(), value);
      else
        dialog.SetGenericValue(value);
      EXPECT_EQ(dialog.GetGenericValue(), value);
      EXPECT_EQ(dialog.GetOkButton()->isEnabled(), c.okEnabled) << c.mode << " " << c.name << " typed " << typed;
    }
  }
}

// The looks expected in one mode. rangeBoxesEnabled covers the size and end boxes; the start box
// is not checked.
struct ModeCase {
  U32 mode;
  const char* title;
  const char* icon;
  const char* label;
  const char* okText;
  bool selectButton;
  bool rangeBoxesEnabled;
};

TEST_F(GenericMemoryDialogTest, EachModeHasItsLooks)
{
  const ModeCase cases[] = {
    {CGenericMemoryDialog::MODE_SAVE, "Save Memory Data", "drive-download.png", "File:", "Save", true, true},
    {CGenericMemoryDialog::MODE_FILL, "Fill Memory", "document--pencil.png", "Fill Value:", "Fill", false, true},
    {CGenericMemoryDialog::MODE_LOAD, "Load Memory Data", "drive-upload.png", "File:", "Load", true, false},
  };
  // One dialog goes through all the modes, so each must undo what the last one changed: fill hides
  // the file button and load has to bring it back.
  CGenericMemoryDialog dialog;
  EXPECT_EQ(dialog.objectName(), "GenericMemoryDialog");
  // Checked before the first SetMode: load is the mode a dialog starts in.
  EXPECT_EQ(dialog.GetMode(), CGenericMemoryDialog::MODE_LOAD);
  EXPECT_TRUE(dialog.isModal());
  EXPECT_TRUE(dialog.GetOkButton()->isDefault());
  EXPECT_FALSE(dialog.GetSelectFileButton()->icon().isNull());
  for (const char* icon : {"inbox-upload.png", "folder-horizontal-open.png"})
    EXPECT_FALSE(GetMissingIcons().contains(icon)) << icon;
  auto* label = dialog.findChild<QLabel*>("labelFile");
  ASSERT_NE(label, nullptr);
  for (const ModeCase& c : cases) {
    dialog.SetMode(c.mode);
    EXPECT_EQ(dialog.GetMode(), c.mode);
    EXPECT_EQ(dialog.windowTitle(), c.title);
    // QIcon has no equality operator. The cache keys match only if the dialog's icon and the one
    // fetched here share their data, so GetIcon has to return the same icon for a name each time.
    EXPECT_EQ(dialog.windowIcon().cacheKey(), GetIcon(c.icon).cacheKey()) << c.title;
    EXPECT_FALSE(GetMissingIcons().contains(c.icon)) << c.icon;
    EXPECT_EQ(label->text(), c.label);
    EXPECT_EQ(dialog.GetOkButton()->text(), c.okText);
    // The dialog is never shown here, so isVisible() would be false in each mode; isHidden() tells
    // whether the button itself was hidden.
    EXPECT_EQ(!dialog.GetSelectFileButton()->isHidden(), c.selectButton) << c.title;
    EXPECT_EQ(dialog.GetNumBytesBox()->isEnabled(), c.rangeBoxesEnabled) << c.title;
    EXPECT_EQ(dialog.GetEndAddrBox()->isEnabled(), c.rangeBoxesEnabled) << c.title;
  }
}

enum Answer { ANSWER_OK, ANSWER_CANCEL, ANSWER_ESCAPE };

// One dialog answered by the user. Ok gives the result 1, Cancel 0 and Escape 2. The two file
// names are checked on the dialog made after this one.
struct RememberCase {
  U32 mode;
  const char* name;  // empty: an empty value
  Answer answer;
  int result;
  const char* saveFile;  // what the next dialog is handed; empty: the default
  const char* loadFile;
};

TEST_F(GenericMemoryDialogTest, TheNamesOfAcceptedFilesReachTheNextDialog)
{
  // The load rows need existing files: Ok stays disabled for a missing one, click() on a disabled
  // button does nothing, and exec() would not return.
  MakeFile("a.bin", 16);
  MakeFile("b.bin", 16);
  // Only Ok changes a name, and only the one of its mode. out.bin is kept from the first row on,
  // through a cancel, an Escape and a fill; accepting a.bin then sets the load name and leaves the
  // save name alone.
  const RememberCase cases[] = {
    {CGenericMemoryDialog::MODE_SAVE, "out.bin", ANSWER_OK, 1, "out.bin", ""},
    {CGenericMemoryDialog::MODE_SAVE, "other.bin", ANSWER_CANCEL, 0, "out.bin", ""},
    {CGenericMemoryDialog::MODE_SAVE, "escaped.bin", ANSWER_ESCAPE, 2, "out.bin", ""},
    {CGenericMemoryDialog::MODE_FILL, "0xFF", ANSWER_OK, 1, "out.bin", ""},
    {CGenericMemoryDialog::MODE_LOAD, "a.bin", ANSWER_OK, 1, "out.bin", "a.bin"},
    {CGenericMemoryDialog::MODE_LOAD, "b.bin", ANSWER_CANCEL, 0, "out.bin", "a.bin"},
    {CGenericMemoryDialog::MODE_LOAD, "b.bin", ANSWER_ESCAPE, 2, "out.bin", "a.bin"},
  };
  const QString byDefault = QDir::homePath() + "/data.bin";
  QString saveFile = byDefault;
  QString loadFile = byDefault;
  const auto expected = [&](const char* name) { return *name ? PathOf(name) : byDefault; };
  for (const RememberCase& c : cases) {
    // Has to exist before exec(), which blocks in its own event loop until this callback closes
    // the dialog.
    ModalAnswer<CGenericMemoryDialog> answer([&](CGenericMemoryDialog* dialog) {
      if (c.answer == ANSWER_ESCAPE) {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(dialog, &escape);
      } else {
        dialog->findChild<QDialogButtonBox*>("buttonBox")
          ->button(c.answer == ANSWER_OK ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)
          ->click();
      }
    });
    auto dialog = std::make_unique<CGenericMemoryDialog>();
    // Compares with what the row before left in saveFile and loadFile; the first row sees the
    // defaults.
    EXPECT_EQ(dialog->GetSaveFile(), saveFile) << c.name;
    EXPECT_EQ(dialog->GetLoadFile(), loadFile) << c.name;
    dialog->SetMode(c.mode);
    dialog->SetGenericValue(c.mode == CGenericMemoryDialog::MODE_FILL ? QString(c.name) : PathOf(c.name));
    dialog->exec();
    EXPECT_EQ(answer.Shown(), 1) << c.name;
    EXPECT_EQ(dialog->GetResult(), c.result) << c.name;
    // Ends this dialog before the next row makes its own, so the names must outlive the dialog
    // that accepted them.
    dialog.reset();
    saveFile = expected(c.saveFile);
    loadFile = expected(c.loadFile);
  }
  // An empty save name keeps Ok off; accepted all the same, the name remembered stays.
  CGenericMemoryDialog dialog;
  // The loop checks a row's names only on the next dialog, so the last row is checked here.
  EXPECT_EQ(dialog.GetSaveFile(), saveFile);
  EXPECT_EQ(dialog.GetLoadFile(), loadFile);
  dialog.SetMode(CGenericMemoryDialog::MODE_SAVE);
  dialog.SetGenericValue(QString());
  ASSERT_FALSE(dialog.GetOkButton()->isEnabled());
  // Emits the button box's signal by name, because clicking the disabled Ok would do nothing.
  QMetaObject::invokeMethod(dialog.findChild<QDialogButtonBox*>("buttonBox"), "accepted");
  EXPECT_EQ(dialog.GetResult(), 1);
  EXPECT_EQ(dialog.GetSaveFile(), PathOf("out.bin"));
}

struct SizeCase {
  const char* name;
  qint64 bytes;  // -1: no such file
  const char* size;
  const char* end;  // from the start 0
};

// The size of a load file, sparse files beyond 4 GiB included; a save keeps the caller's size.
TEST_F(GenericMemoryDialogTest, ALoadFileSetsTheSize)
{
  // From start 0 the end is the size less one: 48 bytes are 30 and end at 2F. 5 GiB is 140000000,
  // which needs more than 32 bits; cut to 32 it would read 40000000. A missing file counts as size
  // 0, so its end is the start.
  const SizeCase cases[] = {
    {"app.bin", 48, "30", "2F"},
    {"big.bin", 5ll << 30, "140000000", "13FFFFFFF"},
    {"missing.bin", -1, "0", "0"},
  };
  for (const SizeCase& c : cases) {
    const QString path = c.bytes >= 0 ? MakeFile(c.name, c.bytes) : PathOf(c.name);
    CGenericMemoryDialog dialog;
    dialog.SetMode(CGenericMemoryDialog::MODE_LOAD);
    dialog.SetStartAddr(0);
    dialog.SetGenericValue(path);
    EXPECT_EQ(dialog.GetNumBytesBox()->text(), c.size) << c.name;
    EXPECT_EQ(dialog.GetEndAddrBox()->text(), c.end) << c.name;
    EXPECT_EQ(dialog.GetNumBytes(), c.bytes < 0 ? 0u : static_cast<U64>(c.bytes)) << c.name;
  }
  CGenericMemoryDialog save;
  save.SetMode(CGenericMemoryDialog::MODE_SAVE);
  save.SetNumBytes(0x100);
  // app.bin exists from the loop above with 48 bytes, so a size taken from the file would show as
  // 30 instead of 100.
  save.SetGenericValue(PathOf("app.bin"));
  EXPECT_EQ(save.GetNumBytesBox()->text(), "100");
}

struct ParseCase {
  const char* text;
  bool ok;
  U64 value;
};

TEST_F(GenericMemoryDialogTest, TheAddressAndSizeAreReadAsHexadecimal)
{
  // Blanks around the number and a 0x or 0X prefix are accepted, but a prefix alone is not.
  // 10000000000000000 is 2^64, one more than a U64 holds, and has to fail instead of wrapping to
  // 0. A failed read returns 0.
  const ParseCase cases[] = {
    {"xyz", false, 0},
    {"", false, 0},
    {"0x", false, 0},
    {"main", false, 0},
    {"10000000000000000", false, 0},
    {"0x1F", true, 0x1F},
    {"1f", true, 0x1F},
    {" 0X20001000 ", true, 0x20001000},
    {"FFFFFFFFFFFFFFFF", true, ~0ull},
  };
  CGenericMemoryDialog dialog;
  dialog.SetMode(CGenericMemoryDialog::MODE_SAVE);
  for (const ParseCase& c : cases) {
    for (QLineEdit* box : {dialog.GetStartAddrBox(), dialog.GetNumBytesBox()}) {
      box->setText(c.text);
      // Starts as the opposite of the expected result, so a getter that never writes the flag
      // fails the check.
      bool ok = !c.ok;
      const U64 value = box == dialog.GetStartAddrBox() ? dialog.GetStartAddr(&ok) : dialog.GetNumBytes(&ok);
      EXPECT_EQ(ok, c.ok) << c.text;
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

// One use of the file button: the name picked, then the value, the hexadecimal size and the Ok
// state expected afterwards.
struct PickCase {
  U32 mode;
  const char* pick;  // empty: the file dialog is cancelled
  const char* value;
  const char* size;
  bool okEnabled;
};

// The file button asks the file dialog with the mode's caption, from the
// current value; a save name without extension becomes a ".bin" file.
TEST_F(GenericMemoryDialogTest, TheFileButtonTakesTheChosenFile)
{
  MakeFile("app.bin", 32);
  // "dump" gains .bin, while dump.txt keeps its extension and so leaves Ok disabled. A cancelled
  // file dialog keeps start.bin, which is never created: fine for a save, but size 0 and no Ok for
  // a load. The 32 bytes of app.bin show as 20.
  const PickCase cases[] = {
    {CGenericMemoryDialog::MODE_SAVE, "dump", "dump.bin", "10", true},
    {CGenericMemoryDialog::MODE_SAVE, "dump.bin", "dump.bin", "10", true},
    {CGenericMemoryDialog::MODE_SAVE, "dump.txt", "dump.txt", "10", false},
    {CGenericMemoryDialog::MODE_SAVE, "", "start.bin", "10", true},
    {CGenericMemoryDialog::MODE_LOAD, "app.bin", "app.bin", "20", true},
    {CGenericMemoryDialog::MODE_LOAD, "", "start.bin", "0", false},
  };
  for (const PickCase& c : cases) {
    QString caption;
    QStringList filters;
    QString directory;
    // Set up before the click, which does not return until the file dialog is closed. The callback
    // copies out what it sees for the checks below.
    ModalAnswer<QFileDialog> fileAnswer([&](QFileDialog* fileDialog) {
      caption = fileDialog->windowTitle();
      filters = fileDialog->nameFilters();
      directory = fileDialog->directory().absolutePath();
      if (!*c.pick) {
        fileDialog->reject();
        return;
      }
      fileDialog->selectFile(PathOf(c.pick));
      // accept() is protected in QFileDialog, so it is invoked by name as a slot.
      QMetaObject::invokeMethod(fileDialog, "accept");
    });
    CGenericMemoryDialog dialog;
    dialog.SetMode(c.mode);
    // The file dialog is expected to open in the folder of this value, which the directory check
    // below relies on.
    dialog.SetGenericValue(PathOf("start.bin"));
    if (c.mode == CGenericMemoryDialog::MODE_SAVE)
      dialog.SetNumBytes(0x10);  // picking a save file keeps it
    dialog.GetSelectFileButton()->click();
    EXPECT_EQ(fileAnswer.Shown(), 1) << c.pick;
    const bool save = c.mode == CGenericMemoryDialog::MODE_SAVE;
    EXPECT_EQ(caption, save ? "Save Memory Data to..." : "Load Memory Data from...");
    EXPECT_EQ(filters, QStringList{"Binary File (*.bin)"});
    EXPECT_EQ(directory, QDir(m_dir.path()).absolutePath());
    EXPECT_EQ(dialog.GetGenericValue(), PathOf(c.value)) << c.pick;
    EXPECT_EQ(dialog.GetGenericValueBox()->text(), PathOf(c.value)) << c.pick;
    EXPECT_EQ(dialog.GetNumBytesBox()->text(), c.size) << c.pick;
    EXPECT_EQ(dialog.GetOkButton()->isEnabled(), c.okEnabled) << c.pick;
  }
}

}  // namespace
}  // namespace generic_memory_dialog_test
