/*
 * Collects the input for loading a file into memory, saving memory to a file or filling it; the
 * transfer itself is left to the caller. The mode selects the texts, the boxes that can be edited
 * and the test that enables the OK button, all applied by UpdateState. Start, inclusive end and
 * size live as hexadecimal text in their boxes, and a change to one recomputes another: start and
 * size move the end, while the end changes the size. Setters and typing share the same Couple
 * methods. The last accepted load and save paths are kept in the settings between dialogs.
 */
#include "ui/data/GenericMemoryDialog.h"

#include "core/FileTypes.h"
#include "core/NumberText.h"
#include "core/PathUtils.h"
#include "core/SettingsStore.h"
#include "core/ui/Fonts.h"
#include "core/ui/Icons.h"
#include "core/ui/WidgetUtils.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const char kSaveFileKey[] = "DefaultDirSave";
const char kLoadFileKey[] = "DefaultDirOpen";
const char kFileFilter[] = "Binary File (*.bin)";
// The last end address the boxes show is 2^64 - 3: a range must stay below 2^64 - 2.
const U64 kRangeLimit = ~0ull - 1;
const int kEditBoxMinHeight = 17;
const int kLabelPadding = 10;
const int kDialogWidthInDigits = 55;

struct ModeLook {
  const char* title;
  const char* icon;
  const char* okText;
  const char* label;
};

// UpdateState indexes this table with m_mode, so the rows must follow the order of the mode
// values. A new mode needs a row here and a new upper bound in SetMode.
const ModeLook kModeLooks[] = {
  {"Load Memory Data", "drive-upload.png", "Load", "File:"},
  {"Save Memory Data", "drive-download.png", "Save", "File:"},
  {"Fill Memory", "document--pencil.png", "Fill", "Fill Value:"},
};

QStringList SettingsGroups()
{
  return {QStringLiteral("AppData"), QStringLiteral("GenericMemoryDialog")};
}

QString DefaultFilePath()
{
  return QDir::homePath() + QStringLiteral("/data.bin");
}

// Hexadecimal with an optional "0x"; the empty text does not parse.
U64 ParseHexBox(const QLineEdit* box, bool* ok)
{
  QString text = box->text().trimmed();
  if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
    text = text.mid(2);
  bool parsed = false;
  // A number too large for 64 bits fails as well: 1 followed by sixteen zeros gives false and the
  // value 0.
  const U64 value = text.toULongLong(&parsed, 16);
  if (ok)
    *ok = parsed;
  return parsed ? value : 0;
}

// For callers that need no distinction: an empty or malformed box counts as 0.
U64 BoxValue(const QLineEdit* box)
{
  return ParseHexBox(box, nullptr);
}

// Tests start + size < kRangeLimit without forming the sum, which could wrap. The size is checked
// first so that the subtraction cannot wrap either. For size 0x10 the last start that fits is
// 0xFFFFFFFFFFFFFFED.
bool RangeEndFits(U64 start, U64 size)
{
  return size <= kRangeLimit && start < kRangeLimit - size;
}

void SetHexText(QLineEdit* box, U64 value)
{
  box->setText(FormatHex(value, 0, false, false));
}

// The frame comes with an empty horizontal layout, which AddField and BuildForm then append to.
QFrame* CreateFieldFrame(const QString& name, QWidget* parent)
{
  QFrame* frame = CreateFrame(name, parent, QFrame::StyledPanel, QFrame::Sunken);
  auto* layout = new QHBoxLayout(frame);
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);
  return frame;
}

// The label, a vertical line and the edit box of one field, left to right.
QLineEdit* AddField(QFrame* frame, QLabel* label, const QString& lineName, const QString& editName)
{
  QFrame* line = CreateFrame(lineName, frame, QFrame::VLine, QFrame::Plain);
  auto* edit = new QLineEdit(frame);
  edit->setObjectName(editName);
  edit->setFrame(false);
  edit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  frame->layout()->addWidget(label);
  frame->layout()->addWidget(line);
  frame->layout()->addWidget(edit);
  return edit;
}

}  // namespace

CGenericMemoryDialog::CGenericMemoryDialog(QWidget* parent, Qt::WindowFlags flags)
  : CDialog(parent, flags)
{
  // The widgets must exist before the style is applied to them, and the style must be applied
  // before FitLayout measures their texts.
  BuildForm();
  ApplyDialogStyle(this);
  setModal(true);
  FitLayout();

  // textEdited reports typing only, not setText. With textChanged, a box written by a Couple
  // method would set off the next coupling and could overwrite what the user is typing.
  connect(m_editGenericValue, &QLineEdit::textEdited, this, &CGenericMemoryDialog::OnGenericValueEdited);
  connect(m_editAddress, &QLineEdit::textEdited, this, &CGenericMemoryDialog::OnStartAddrEdited);
  connect(m_editEndAddr, &QLineEdit::textEdited, this, &CGenericMemoryDialog::OnEndAddrEdited);
  connect(m_editSize, &QLineEdit::textEdited, this, &CGenericMemoryDialog::OnNumBytesEdited);
  connect(m_buttonSelectFile, &QPushButton::clicked, this, &CGenericMemoryDialog::OnSelectFileClicked);
  connect(m_buttonBox, &QDialogButtonBox::accepted, this, &CGenericMemoryDialog::OnOk);
  connect(m_buttonBox, &QDialogButtonBox::rejected, this, &CGenericMemoryDialog::OnCancel);

  m_saveFile = GetSetting(SettingsGroups(), QString::fromLatin1(kSaveFileKey), DefaultFilePath()).toString();
  m_loadFile = GetSetting(SettingsGroups(), QString::fromLatin1(kLoadFileKey), DefaultFilePath()).toString();
  UpdateState();
  // Activating the layout brings the minimum size up to date, so the zero height below ends as the
  // smallest height that holds the form.
  layout()->activate();
  resize(width(), 0);
}

CGenericMemoryDialog::~CGenericMemoryDialog()
{
  // Written however the dialog was closed. The two paths change only in OnOk, so a cancelled
  // dialog stores back what it read.
  SetSetting(SettingsGroups(), QString::fromLatin1(kSaveFileKey), m_saveFile);
  SetSetting(SettingsGroups(), QString::fromLatin1(kLoadFileKey), m_loadFile);
}

void CGenericMemoryDialog::BuildForm()
{
  setObjectName(QStringLiteral("GenericMemoryDialog"));
  // A provisional size: FitLayout replaces the width and the constructor the height.
  resize(394, 169);
  setWindowIcon(GetIcon(QStringLiteral("inbox-upload.png")));
  auto* layout = new QVBoxLayout(this);

  m_frameGenericValue = CreateFieldFrame(QStringLiteral("frameGenericValue"), this);
  m_labelFile = new QLabel(tr("File:  "), m_frameGenericValue);
  m_labelFile->setObjectName(QStringLiteral("labelFile"));
  m_editGenericValue =
    AddField(m_frameGenericValue, m_labelFile, QStringLiteral("line"), QStringLiteral("editBoxGenVal"));
  // Appended after the edit box, so it ends the row; fill mode hides it, having no file to choose.
  m_buttonSelectFile = new QPushButton(QStringLiteral("..."), m_frameGenericValue);
  m_buttonSelectFile->setObjectName(QStringLiteral("buttonSelectFile"));
  m_buttonSelectFile->setIcon(GetIcon(QStringLiteral("folder-horizontal-open.png")));
  m_frameGenericValue->layout()->addWidget(m_buttonSelectFile);

  m_frameAddress = CreateFieldFrame(QStringLiteral("frameAddress"), this);
  m_labelAddress = new QLabel(tr("Address:  "), m_frameAddress);
  m_labelAddress->setObjectName(QStringLiteral("labelAddress"));
  m_editAddress = AddField(m_frameAddress, m_labelAddress, QStringLiteral("line_2"), QStringLiteral("editBoxAddress"));

  m_frameEndAddr = CreateFieldFrame(QStringLiteral("frameEndAddr"), this);
  m_labelEndAddr = new QLabel(tr("End Address: "), m_frameEndAddr);
  m_labelEndAddr->setObjectName(QStringLiteral("labelEndAddr"));
  m_editEndAddr =
    AddField(m_frameEndAddr, m_labelEndAddr, QStringLiteral("lineEndAddr"), QStringLiteral("editBoxEndAddr"));

  m_frameSize = CreateFieldFrame(QStringLiteral("frameSize"), this);
  m_labelSize = new QLabel(tr("Size:  "), m_frameSize);
  m_labelSize->setObjectName(QStringLiteral("labelSize"));
  m_editSize = AddField(m_frameSize, m_labelSize, QStringLiteral("line_3"), QStringLiteral("editBoxSize"));

  for (QLineEdit* edit : {m_editAddress, m_editEndAddr, m_editSize})
    edit->setMinimumHeight(kEditBoxMinHeight);
  for (QFrame* frame : {m_frameGenericValue, m_frameAddress, m_frameEndAddr, m_frameSize})
    layout->addWidget(frame);
  layout->addSpacerItem(new QSpacerItem(20, 4, QSizePolicy::Minimum, QSizePolicy::Fixed));
  layout->addSpacerItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Expanding));
  m_buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
  m_buttonBox->setObjectName(QStringLiteral("buttonBox"));
  layout->addWidget(m_buttonBox);
}

// After the dialog style set the fonts: the labels and frames line up at
// the sizes their texts need in that font.
void CGenericMemoryDialog::FitLayout()
{
  resize(kDialogWidthInDigits * GetTextWidth(FONT_APP, QStringLiteral("0")), height());
  QLabel* const labels[] = {m_labelFile, m_labelAddress, m_labelEndAddr, m_labelSize};
  // The widest text sets one width for all labels, so the vertical lines stand in one column:
  // widths of 30, 70, 60 and 40 give each label at least 80.
  int labelWidth = 0;
  for (const QLabel* label : labels)
    labelWidth = std::max(labelWidth, QFontMetrics(label->font()).horizontalAdvance(label->text()));
  for (QLabel* label : labels)
    label->setMinimumWidth(labelWidth + kLabelPadding);
  int frameHeight = 0;
  for (const QFrame* frame : {m_frameGenericValue, m_frameAddress, m_frameEndAddr, m_frameSize})
    frameHeight = std::max(frameHeight, frame->sizeHint().height());
  m_frameGenericValue->setFixedHeight(frameHeight + 1);
  for (QFrame* frame : {m_frameAddress, m_frameEndAddr, m_frameSize})
    frame->setFixedHeight(frameHeight);
  // Enter in an edit box presses the default button, which is OK from here on.
  GetOkButton()->setDefault(true);
  m_editGenericValue->setFocus();
}

QPushButton* CGenericMemoryDialog::GetOkButton() const
{
  return m_buttonBox->button(QDialogButtonBox::Ok);
}

void CGenericMemoryDialog::showEvent(QShowEvent* event)
{
  CDialog::showEvent(event);
  CenterOnParent(this);
}

// ---- Fields ----

void CGenericMemoryDialog::SetMode(U32 mode)
{
  // An unknown mode becomes MODE_LOAD, which keeps m_mode a valid index for kModeLooks.
  m_mode = mode <= MODE_FILL ? mode : MODE_LOAD;
  UpdateState();
}

// In load mode the size is taken from the file, and a missing file gives 0. SetMode does not read
// the file, so the mode has to be set before the value.
void CGenericMemoryDialog::SetGenericValue(const QString& text)
{
  m_genericValue = text;
  // Written here and not left to UpdateState, which skips this box while it has the focus;
  // OnSelectFileClicked gives it the focus just before calling this.
  m_editGenericValue->setText(text);
  if (m_mode == MODE_LOAD)
    SetNumBytes(static_cast<U64>(QFileInfo(text).size()));
  UpdateState();
}

// Setting the text from code does not reach the typing slots, so the coupling is called directly
// here and in SetNumBytes.
void CGenericMemoryDialog::SetStartAddr(U64 address)
{
  SetHexText(m_editAddress, address);
  CoupleStartChange();
}

void CGenericMemoryDialog::SetNumBytes(U64 size)
{
  m_editSize->setText(QString::number(size, 16));
  CoupleSizeChange();
}

// Passing ok tells a typed 0 from a box that is empty or malformed, since both return 0.
U64 CGenericMemoryDialog::GetStartAddr(bool* ok) const
{
  return ParseHexBox(m_editAddress, ok);
}

U64 CGenericMemoryDialog::GetNumBytes(bool* ok) const
{
  return ParseHexBox(m_editSize, ok);
}

// ---- Typing and the boxes that follow ----

void CGenericMemoryDialog::OnGenericValueEdited(const QString& text)
{
  // The text is stored before UpdateState, which judges the stored value, not the box, when it
  // enables the OK button.
  m_genericValue = text;
  UpdateState();
}

void CGenericMemoryDialog::OnStartAddrEdited()
{
  CoupleStartChange();
}

void CGenericMemoryDialog::OnEndAddrEdited()
{
  CoupleEndChange();
}

void CGenericMemoryDialog::OnNumBytesEdited()
{
  CoupleSizeChange();
}

// Keeps the size and moves the end: start 0x1000 with size 0x100 gives end 0x10FF. The end is
// cleared when there is no size to add or the range would not fit.
void CGenericMemoryDialog::CoupleStartChange()
{
  const U64 start = BoxValue(m_editAddress);
  const U64 size = BoxValue(m_editSize);
  if (size == 0 || !RangeEndFits(start, size))
    m_editEndAddr->clear();
  else
    SetHexText(m_editEndAddr, start + size - 1);
  UpdateState();
}

// Keeps the start and moves the end: size 0x20 at 0x2000 gives 0x201F. A size that is zero or does
// not parse shows the start itself as the end, and one that does not fit clears the end.
void CGenericMemoryDialog::CoupleSizeChange()
{
  const U64 start = BoxValue(m_editAddress);
  bool ok = false;
  const U64 size = ParseHexBox(m_editSize, &ok);
  if (!ok || size == 0)
    SetHexText(m_editEndAddr, start);
  else if (RangeEndFits(start, size))
    SetHexText(m_editEndAddr, start + size - 1);
  else
    m_editEndAddr->clear();
  UpdateState();
}

// Keeps the start and derives the size. Both ends belong to the range, hence the + 1: 0x2000 to
// 0x201F gives 0x20. An end below the start clears the size, and so does an empty end box, read as
// 0, under any start above 0.
void CGenericMemoryDialog::CoupleEndChange()
{
  const U64 start = BoxValue(m_editAddress);
  const U64 end = BoxValue(m_editEndAddr);
  if (start > end)
    m_editSize->clear();
  else
    SetHexText(m_editSize, end - start + 1);
  UpdateState();
}

// ---- Mode ----

bool CGenericMemoryDialog::IsGenericValueAcceptable() const
{
  // Loading needs an existing file of an accepted type, while saving looks only at the name, as
  // the file may not exist yet. The address and size boxes play no part here; callers learn
  // whether those parse from GetStartAddr and GetNumBytes.
  switch (m_mode) {
    case MODE_LOAD:
      return QFileInfo(m_genericValue).isFile() && IsProgramFile(m_genericValue);
    case MODE_SAVE:
      // Only raw binaries are written: the exact extension, as the program's own names have it.
      return GetFileExtension(m_genericValue) == QLatin1String("bin");
    default:
      return true;
  }
}

void CGenericMemoryDialog::UpdateState()
{
  const ModeLook& look = kModeLooks[m_mode];
  setWindowTitle(tr(look.title));
  setWindowIcon(GetIcon(QString::fromLatin1(look.icon)));
  m_buttonSelectFile->setVisible(m_mode != MODE_FILL);
  GetOkButton()->setText(tr(look.okText));
  GetOkButton()->setEnabled(IsGenericValueAcceptable());
  m_labelFile->setText(tr(look.label));
  // When loading, the length of the file decides the size, so the size and the end are shown but
  // cannot be edited.
  m_editSize->setEnabled(m_mode != MODE_LOAD);
  m_editEndAddr->setEnabled(m_mode != MODE_LOAD);
  // Not while the user types there: the cursor would jump to the end.
  if (!m_editGenericValue->hasFocus())
    m_editGenericValue->setText(m_genericValue);
  // The tooltip carries the whole text, which helps when a path is longer than the box.
  m_editGenericValue->setToolTip(m_genericValue);
}

// ---- Buttons ----

void CGenericMemoryDialog::OnSelectFileClicked()
{
  QString path;
  if (m_mode == MODE_LOAD) {
    path = GetOpenFileName(this, FindMainWindow(), tr("Load Memory Data from..."), m_genericValue,
                           tr(kFileFilter));
  } else if (m_mode == MODE_SAVE) {
    path = GetSaveFileName(this, FindMainWindow(), tr("Save Memory Data to..."), m_genericValue, tr(kFileFilter));
    // A bare name is completed, so "dump" becomes "dump.bin". A name with another extension, such
    // as "dump.txt", stays as chosen, and the OK button is then disabled.
    if (!path.isEmpty() && GetFileExtension(path).isEmpty())
      path += QStringLiteral(".bin");
  } else {
    return;
  }
  m_editGenericValue->setFocus();
  // An empty path means nothing was chosen, and the field keeps its value.
  if (!path.isEmpty())
    SetGenericValue(path);
}

void CGenericMemoryDialog::OnOk()
{
  // Only an accepted path is remembered, each mode in its own member. A fill value is no path and
  // is stored in neither.
  if (m_mode == MODE_SAVE && !m_genericValue.isEmpty())
    m_saveFile = m_genericValue;
  if (m_mode == MODE_LOAD && QFileInfo(m_genericValue).isFile())
    m_loadFile = m_genericValue;
  // Set before accept, which ends the dialog and notifies its listeners, so that whoever reads the
  // result then finds it in place.
  m_Result = 1;
  accept();
}

void CGenericMemoryDialog::OnCancel()
{
  m_Result = 0;
  reject();
}
