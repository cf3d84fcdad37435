/*
 * Lets the user edit the trace file settings and turns them into console or project text. The
 * system variables are the stored state: LoadFromSysVars copies them into the widgets, and
 * IsModified compares the widgets with them again. Edits lead to UpdateControls, which enables the
 * settings frame by the check box and Ok by IsInputValid. On Ok, ApplyChangedSettings runs the
 * changed line through the console before it stores the enable flag, an order the comparison
 * depends on. A caller that never shows the dialog works on the fields as the constructor loaded
 * them.
 */
#include "ui/trace/TraceFileDialog.h"

#include "commands/ActionLinking.h"
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "commands/ConsoleCommandLine.h"
#include "commands/ConsoleText.h"
#include "commands/SysVars.h"
#include "core/AppInfo.h"
#include "core/MessageOutput.h"
#include "core/NumberParse.h"
#include "core/Units.h"
#include "core/ui/Icons.h"
#include "core/ui/WidgetUtils.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

const int kDialogWidth = 280;
const int kDialogHeight = 310;
const U64 kPlainSizeLimit = 100000;  // smaller sizes are shown as "<n> Bytes"
// The path variable's buffer holds 99 characters and its terminating zero.
const int kPathMaxLength = SYSVAR_TEXT_SIZE - 1;

// Values of the mode argument of GetCommandLines and AddCommandLines. The argument is a plain U32
// there, and a value outside this list makes no line.
enum LINE_MODES : U32 { LINES_ALL = 0, LINES_CHANGED = 1, LINES_NON_DEFAULT = 2 };

// A non-negative finite size that fits 64 bits, to the nearest byte.
bool ReadSize(const QString& text, int unitKind, U64* size)
{
  // A negative value is refused before rounding, so -0.3 fails instead of becoming 0. Adding 0.5
  // and taking the floor rounds halves up: 2.4 gives 2, 2.5 gives 3. *size stays untouched on
  // failure, which lets ReadSizeText try a second unit kind on the same variable.
  bool ok = false;
  const double value = ParseDouble(text, unitKind, &ok);
  if (!ok || !std::isfinite(value) || value < 0.0)
    return false;
  const double rounded = std::floor(value + 0.5);
  // Converting a double of 2^64 or more to U64 is undefined in C++, so the range test has to come
  // before the cast.
  if (rounded >= 18446744073709551616.0)  // 2^64
    return false;
  *size = static_cast<U64>(rounded);
  return true;
}

// Metric first ("4G"), then bytes ("4 GB", "50000 Bytes").
bool ReadSizeText(const QString& text, U64* size)
{
  return ReadSize(text, UNIT_KIND_METRIC, size) || ReadSize(text, UNIT_KIND_BYTES, size);
}

QString FormatSize(U64 size)
{
  // 99999 reads "99999 Bytes". From 100000 on the text has a unit and may drop digits, which is
  // why GetMaxFileSize recognises the loaded text instead of parsing it.
  if (size < kPlainSizeLimit)
    return QString::number(size) + QStringLiteral(" Bytes");
  return FormatWithUnit(static_cast<I64>(size), -1, false, false, UNIT_KIND_BYTES);
}

// The console runs its lines unescaped and a project line cannot carry these
// either: a path holding one would end the call's text early.
bool IsPathLineSafe(const QString& path)
{
  // An empty path passes this test. IsInputValid refuses it separately, while AddCommandLines
  // relies on it to write the line of a disabled file, whose path is empty.
  for (const QChar c : path) {
    if (c == QLatin1Char('"') || c.unicode() < 0x20 || c.unicode() == 0x7F)
      return false;
  }
  return true;
}

bool FileVarFlag(int index)
{
  return SysVarGetValue(GetSysVar(index)) != 0;
}

U64 StoredMaxSize()
{
  return static_cast<U64>(SysVarGetValue(GetSysVar(VAR_TRACE_FILE_MAX_SIZE)));
}

QFrame* AddHorizontalLine(const QString& name, QWidget* parent, QLayout* layout)
{
  QFrame* line = CreateFrame(name, parent, QFrame::HLine, QFrame::Sunken);
  layout->addWidget(line);
  return line;
}

}  // namespace

// Connections exist before the first load, so filling the two edit boxes already runs
// UpdateControls on half-loaded fields; the call at the end settles the state. Loading here, and
// not just in showEvent, gives the owner a usable summary and command line before the dialog was
// ever shown.
CTraceFileDialog::CTraceFileDialog(QWidget* parent) : CDialog(parent)
{
  BuildForm();
  ApplyDialogStyle(this);
  // Caps the path row at the size field's preferred height plus one pixel, so BuildForm must have
  // made both.
  m_frameFilePath->setMaximumHeight(m_editBoxMaxFileSize->sizeHint().height() + 1);
  InitConnections();
  LoadFromSysVars();
  UpdateControls();
}

void CTraceFileDialog::BuildForm()
{
  setObjectName(QStringLiteral("TraceFileDialog"));
  setWindowTitle(tr("Trace File"));
  resize(kDialogWidth, kDialogHeight);
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(4);
  layout->setContentsMargins(9, 3, 9, 9);

  QFrame* frameEnable = CreateFrame(QStringLiteral("frameEnableTraceFile"), this);
  auto* enableLayout = new QHBoxLayout(frameEnable);
  enableLayout->setContentsMargins(0, 0, 0, 0);
  m_checkBoxTraceFileEnabled = new QCheckBox(tr("Enable Trace File"), frameEnable);
  m_checkBoxTraceFileEnabled->setObjectName(QStringLiteral("checkBoxTraceFileEnabled"));
  enableLayout->addWidget(m_checkBoxTraceFileEnabled);
  layout->addWidget(frameEnable);
  AddHorizontalLine(QStringLiteral("line1"), this, layout);

  m_frameTraceFileSettings = CreateFrame(QStringLiteral("frameTraceFileSettings"), this);
  auto* settingsLayout = new QVBoxLayout(m_frameTraceFileSettings);
  settingsLayout->setContentsMargins(0, 0, 0, 0);

  QFrame* pathOuter = CreateFrame(QStringLiteral("frameFilePathOuter"), m_frameTraceFileSettings);
  auto* pathOuterLayout = new QVBoxLayout(pathOuter);
  pathOuterLayout->setContentsMargins(0, 0, 0, 0);
  auto* labelPath = new QLabel(tr("File Path"), pathOuter);
  labelPath->setObjectName(QStringLiteral("labelFilePath"));
  pathOuterLayout->addWidget(labelPath);
  m_frameFilePath = CreateFrame(QStringLiteral("frameFilePath"), pathOuter);
  auto* pathLayout = new QHBoxLayout(m_frameFilePath);
  pathLayout->setContentsMargins(0, 0, 0, 0);
  QFrame* pathInner =
      CreateFrame(QStringLiteral("frameFilePathInner"), m_frameFilePath, QFrame::StyledPanel, QFrame::Sunken);
  auto* innerLayout = new QHBoxLayout(pathInner);
  innerLayout->setContentsMargins(0, 0, 0, 0);
  innerLayout->setSpacing(0);
  m_editBoxFilePath = new QLineEdit(pathInner);
  m_editBoxFilePath->setObjectName(QStringLiteral("editBoxFilePath"));
  m_editBoxFilePath->setFrame(false);
  // The edit box itself cuts a longer stored or chosen path to this length.
  m_editBoxFilePath->setMaxLength(kPathMaxLength);
  m_buttonFilePath = new QToolButton(pathInner);
  m_buttonFilePath->setObjectName(QStringLiteral("buttonFilePath"));
  m_buttonFilePath->setText(QStringLiteral("..."));
  m_buttonFilePath->setToolTip(tr("Choose via Dialog"));
  m_buttonFilePath->setIcon(GetIcon(QStringLiteral("pencil.png")));
  m_buttonFilePath->setToolButtonStyle(Qt::ToolButtonTextOnly);
  innerLayout->addWidget(m_editBoxFilePath);
  innerLayout->addWidget(m_buttonFilePath);
  pathLayout->addWidget(pathInner);
  pathOuterLayout->addWidget(m_frameFilePath);
  settingsLayout->addWidget(pathOuter);

  QFrame* sizeFrame = CreateFrame(QStringLiteral("frameMaxFileSize"), m_frameTraceFileSettings);
  auto* sizeLayout = new QVBoxLayout(sizeFrame);
  sizeLayout->setContentsMargins(0, 0, 0, 0);
  auto* labelSize = new QLabel(tr("Maximum File Size"), sizeFrame);
  labelSize->setObjectName(QStringLiteral("labelMaxFileSize"));
  m_editBoxMaxFileSize = new QLineEdit(QStringLiteral("4 GB"), sizeFrame);
  m_editBoxMaxFileSize->setObjectName(QStringLiteral("editBoxMaxFileSize"));
  auto* labelExample = new QLabel(tr("e.g:    4MB,     2.2GB,..."), sizeFrame);
  labelExample->setObjectName(QStringLiteral("label_3"));
  sizeLayout->addWidget(labelSize);
  sizeLayout->addWidget(m_editBoxMaxFileSize);
  sizeLayout->addWidget(labelExample);
  settingsLayout->addWidget(sizeFrame);

  QFrame* overflow = CreateFrame(QStringLiteral("FrameTraceFileOverflow"), m_frameTraceFileSettings);
  auto* overflowLayout = new QVBoxLayout(overflow);
  overflowLayout->setContentsMargins(0, 0, 0, 0);
  auto* labelOverflow = new QLabel(tr("On File Size Reached:"), overflow);
  labelOverflow->setObjectName(QStringLiteral("LabelTraceFileOverflow"));
  overflowLayout->addWidget(labelOverflow);
  AddHorizontalLine(QStringLiteral("line2"), overflow, overflowLayout);
  m_radioButtonStopRecording = new QRadioButton(tr("Stop Recording (Keep Start)"), overflow);
  m_radioButtonStopRecording->setObjectName(QStringLiteral("radioButtonStopRecording"));
  m_radioButtonStopRecording->setChecked(true);
  m_radioButtonContinueRecording = new QRadioButton(tr("Continue Recording (Keep End)"), overflow);
  m_radioButtonContinueRecording->setObjectName(QStringLiteral("radioButtonContinueRecording"));
  overflowLayout->addWidget(m_radioButtonStopRecording);
  overflowLayout->addWidget(m_radioButtonContinueRecording);
  settingsLayout->addWidget(overflow);
  layout->addWidget(m_frameTraceFileSettings);
  layout->addStretch(1);

  QFrame* buttonFrame = CreateFrame(QStringLiteral("frameDialogButtons"), this);
  auto* buttonLayout = new QHBoxLayout(buttonFrame);
  buttonLayout->setContentsMargins(0, 0, 0, 0);
  m_buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, buttonFrame);
  m_buttonBox->setObjectName(QStringLiteral("buttonBox"));
  buttonLayout->addWidget(m_buttonBox);
  layout->addWidget(buttonFrame);
}

void CTraceFileDialog::InitConnections()
{
  connect(m_buttonBox->button(QDialogButtonBox::Ok), &QPushButton::clicked, this,
          &CTraceFileDialog::OnButtonOkClicked);
  connect(m_buttonBox->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this,
          &CTraceFileDialog::OnButtonCancelClicked);
  connect(m_buttonFilePath, &QToolButton::clicked, this, &CTraceFileDialog::OnButtonSelectFileClicked);
  // clicked fires for the user's click but not for setChecked, so code that sets the box must call
  // UpdateControls itself, as the constructor and showEvent do.
  connect(m_checkBoxTraceFileEnabled, &QCheckBox::clicked, this, &CTraceFileDialog::OnCheckBoxEnableTraceFileClicked);
  connect(m_editBoxFilePath, &QLineEdit::textChanged, this, &CTraceFileDialog::OnEditBoxTextChanged);
  connect(m_editBoxMaxFileSize, &QLineEdit::textChanged, this, &CTraceFileDialog::OnEditBoxTextChanged);
}

void CTraceFileDialog::showEvent(QShowEvent* event)
{
  // Reloading on each show drops edits left behind by a cancelled run.
  LoadFromSysVars();
  UpdateControls();
  CenterOnParent(this);
  CDialog::showEvent(event);
}

void CTraceFileDialog::LoadFromSysVars()
{
  m_checkBoxTraceFileEnabled->setChecked(FileVarFlag(VAR_TRACE_FILE_ENABLED));
  m_editBoxFilePath->setText(SysVarGetText(GetSysVar(VAR_TRACE_FILE_PATH)));
  m_loadedSize = StoredMaxSize();
  m_loadedSizeText = FormatSize(m_loadedSize);
  m_editBoxMaxFileSize->setText(m_loadedSizeText);
  // Both radio buttons share one parent, which makes them exclusive: checking one clears the
  // other, so neither branch unchecks anything.
  if (FileVarFlag(VAR_TRACE_FILE_KEEP_START))
    m_radioButtonStopRecording->setChecked(true);
  else
    m_radioButtonContinueRecording->setChecked(true);
}

void CTraceFileDialog::UpdateControls()
{
  m_frameTraceFileSettings->setEnabled(m_checkBoxTraceFileEnabled->isChecked());
  // With the file disabled, Ok stays enabled whatever the path and size say, because IsInputValid
  // answers true at once.
  m_buttonBox->button(QDialogButtonBox::Ok)->setEnabled(IsInputValid());
}

bool CTraceFileDialog::IsInputValid() const
{
  if (!m_checkBoxTraceFileEnabled->isChecked())
    return true;
  const QString path = m_editBoxFilePath->text();
  if (path.isEmpty() || !IsPathLineSafe(path))
    return false;
  U64 size = 0;
  return ReadSizeText(m_editBoxMaxFileSize->text(), &size);
}

U64 CTraceFileDialog::GetMaxFileSize() const
{
  const QString text = m_editBoxMaxFileSize->text();
  // The text shown for the stored size stands for it: a rounded display must
  // not read back as a change.
  if (text == m_loadedSizeText)
    return m_loadedSize;
  U64 size = 0;
  // 0 doubles as the answer for unreadable text. While the file is enabled, Ok is locked in that
  // state.
  return ReadSizeText(text, &size) ? size : 0;
}

bool CTraceFileDialog::IsKeepStart() const
{
  return m_radioButtonStopRecording->isChecked();
}

QString CTraceFileDialog::GetSummaryText() const
{
  // The enable flag comes from the stored variable but the rest from the widgets, so ticking the
  // box does not change "Off" until Ok stores the flag.
  if (!FileVarFlag(VAR_TRACE_FILE_ENABLED))
    return QStringLiteral("Off");
  QString text = m_editBoxFilePath->text();
  if (!text.isEmpty())
    text += QStringLiteral(", ");
  text += QStringLiteral("Max. ") + m_editBoxMaxFileSize->text() + QStringLiteral(", ");
  text += IsKeepStart() ? QStringLiteral("Keep Start") : QStringLiteral("Keep End");
  return text;
}

bool CTraceFileDialog::IsModified() const
{
  if (m_checkBoxTraceFileEnabled->isChecked() != FileVarFlag(VAR_TRACE_FILE_ENABLED))
    return true;
  // Sizes are compared as numbers, not as text, so another spelling of the stored size is no
  // change.
  if (GetMaxFileSize() != StoredMaxSize())
    return true;
  if (IsKeepStart() != FileVarFlag(VAR_TRACE_FILE_KEEP_START))
    return true;
  // The line carries the path, so a new path alone is a change worth running.
  return m_editBoxFilePath->text() != SysVarGetText(GetSysVar(VAR_TRACE_FILE_PATH));
}

QStringList CTraceFileDialog::GetCommandLines(U32 mode) const
{
  QStringList lines;
  AddCommandLines(mode, lines);
  return lines;
}

// The command's record serves as scratch space: arguments go onto it, the line is built from it,
// and it is cleared again. The early returns lie before SetCommandArgs, so they leave nothing on
// the record.
void CTraceFileDialog::AddCommandLines(U32 mode, QStringList& lines) const
{
  bool due = false;
  if (mode == LINES_ALL)
    due = true;
  else if (mode == LINES_CHANGED)
    due = IsModified();
  else if (mode == LINES_NON_DEFAULT)
    due = FileVarFlag(VAR_TRACE_FILE_ENABLED);
  if (!due)
    return;
  const int n = kProjSetTraceFile;
  if (!GetCommandAction(n)) {
    LogWarning(QStringLiteral("Trace file setting not applied: %1 is not available").arg(GetCommandName(n)));
    return;
  }
  // A disabled file is written with an empty path and size 0, whatever the widgets still show. An
  // enabled /tmp/t.log of 50000 bytes that keeps the start gives the arguments "/tmp/t.log",
  // "50000" and "1".
  const bool enabled = m_checkBoxTraceFileEnabled->isChecked();
  const QString path = enabled ? m_editBoxFilePath->text() : QString();
  if (!IsPathLineSafe(path)) {
    LogWarning(QStringLiteral("Trace file setting left out: the path holds a double quote or a control character"));
    return;
  }
  const U64 size = enabled ? GetMaxFileSize() : 0;
  SetCommandArgs(n, QVariant(path), QVariant(QString::number(size)),
                 QVariant(QString(IsKeepStart() ? QStringLiteral("1") : QStringLiteral("0"))));
  // The console runs its lines as typed; the project reads them as script code.
  const QString line = mode == LINES_NON_DEFAULT ? GetCommandCallText(n) : FormatCommandCall(GetCommandRecord(n));
  // Clearing comes after the text was built from the record and before the empty test, so a line
  // that fails leaves no arguments behind either.
  ClearCommandData(n);
  if (line.isEmpty())
    LogWarning(QStringLiteral("Trace file setting left out: its value cannot be written"));
  else
    lines.append(line);
}

void CTraceFileDialog::ApplyChangedSettings()
{
  // The line must be made before the flag is stored. IsModified compares the box with the stored
  // flag, so storing first would hide a change of the flag alone: with the box ticked and the flag
  // 0, this mode gives a line now and would give none after the store.
  for (const QString& line : GetCommandLines(LINES_CHANGED))
    CConsoleText::ExecuteCommand(line);
  // The enable flag has no command: only this dialog stores it.
  SysVarSetValue(GetSysVar(VAR_TRACE_FILE_ENABLED), m_checkBoxTraceFileEnabled->isChecked() ? 1 : 0, false);
}

void CTraceFileDialog::OnButtonOkClicked()
{
  // The settings are applied and m_Result is set before done(), so both are in place when exec()
  // returns to the owner.
  ApplyChangedSettings();
  m_Result = 1;
  done(QDialog::Accepted);
}

void CTraceFileDialog::OnButtonCancelClicked()
{
  m_Result = 0;
  done(QDialog::Rejected);
}

void CTraceFileDialog::OnButtonSelectFileClicked()
{
  const QString path = GetOpenFileName(this, FindMainWindow(), tr("Open File"),
                                       GetDefaultDir(m_editBoxFilePath->text()), QString());
  // An empty result leaves the path alone. setText runs OnEditBoxTextChanged when the text
  // differs, so the Ok button follows without a further call.
  if (!path.isEmpty())
    m_editBoxFilePath->setText(path);
}

void CTraceFileDialog::OnCheckBoxEnableTraceFileClicked()
{
  UpdateControls();
}

void CTraceFileDialog::OnEditBoxTextChanged()
{
  UpdateControls();
}
