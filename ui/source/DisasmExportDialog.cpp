/*
 * Lets the user choose a format, a part of the program and an output file, then writes the
 * disassembly as a CSV table or as assembler source. The widgets hold the choices; the getters
 * read them afresh, and the change handlers keep visibility, file extension and the OK button in
 * step. accept() starts the export: for CSV, PrepareExport() must fill m_ranges and have them
 * analysed before ExportCsv() reads them, while ExportAssemblyCode() hands the whole program to
 * the ASMEXPORT writer. That writer reports through global function pointers and file-level
 * variables, so two assembler exports must not overlap. A successful result makes the destructor
 * save directory and format for the next dialog.
 */
#include "ui/source/DisasmExportDialog.h"

#include "core/AppInfo.h"
#include "core/MessageOutput.h"
#include "core/NumberText.h"
#include "core/PathUtils.h"
#include "core/SettingsStore.h"
#include "core/TextUtils.h"
#include "core/Units.h"
#include "core/ui/Fonts.h"
#include "core/ui/Icons.h"
#include "core/ui/WidgetUtils.h"
#include "device/CoreModule.h"
#include "device/FunctionAnalysis.h"
#include "symbols/files/FileFinder.h"
#include "symbols/store/ElfApi.h"
#include "ui/framework/StatusBar.h"
#include "ui/source/AsmExport.h"
#include "values/Expression.h"
#include "values/Symbol.h"

#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDate>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGroupBox>
#include <QIcon>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QToolButton>
#include <QVBoxLayout>

#include <vector>

namespace {

const char kExportGroup[] = "DisassemblyExportDialog";
const char kProgressText[] = "Exporting Disassembly Data...";
const char kErrorPrefix[] = "Cannot export disassembly data: ";

QStringList ExportSettingsGroups()
{
  return {QStringLiteral("AppData"), QString::fromLatin1(kExportGroup)};
}

// The percent last passed to the status bar. OnExportProgress compares against it to drop repeated
// values.
int g_lastExportPercent = 0;
// The writer's last message, for the error of a failed export.
QString g_lastWriterMessage;

// Hooked up as ASMEXPORT_pfLog during an assembler export. Only the latest message is kept for the
// error text, but each one is logged, as a warning whatever its level.
void OnWriterMessage(const char* text, U32 /*level*/)
{
  g_lastWriterMessage = QString::fromUtf8(text ? text : "");
  LogMsg(ToCString(g_lastWriterMessage), MSG_FLAGS(MSG_FROM_APP | MSG_TO_ALL | MSG_WARNING));
}

// Unsigned 32-bit hexadecimal, "0x" optional.
bool ParseExportHex(QString text, U32* value)
{
  text = text.trimmed();
  if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
    text = text.mid(2);
  bool ok = false;
  // Empty text leaves ok false, so both "" and a bare "0x" are refused. Parsing in 64 bits lets
  // 100000000 be rejected as too large instead of being cut to 0. On failure *value is left
  // untouched.
  const qulonglong v = text.isEmpty() ? 0 : text.toULongLong(&ok, 16);
  if (!ok || v > 0xFFFFFFFFull)
    return false;
  *value = static_cast<U32>(v);
  return true;
}

// Every lone line feed becomes CR LF.
QByteArray ToWindowsLineEnds(const char* text, U64 size)
{
  QByteArray out;
  // Room for about one added CR per 16 bytes: 1600 bytes reserve 1716. This is only an estimate,
  // as append() grows the array when lines are shorter.
  out.reserve(static_cast<int>(size + size / 16 + 16));
  for (U64 i = 0; i < size; ++i) {
    // "a\nb\r\n" becomes "a\r\nb\r\n": a line feed that already has its CR gets no second one.
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
      out.append('\r');
    out.append(text[i]);
  }
  return out;
}

}  // namespace

CDisassemblyExportDialog::CDisassemblyExportDialog(QWidget* parent, Qt::WindowFlags flags)
  : CExportDialogBase(parent, flags)
{
  // Comes first because the rest of the constructor works on the widgets it creates.
  BuildForm();
  ApplyDialogStyle(this);

  if (m_comboFunction->isEditable()) {
    m_comboFunction->clear();
    QStringList names;
    for (ELF_SYM_HANDLE handle : ElfApi::GetFunctions()) {
      const QString name = ElfApi::GetSymName(handle, 2);
      if (!name.isEmpty())
        names.append(name);
    }
    names.removeDuplicates();
    SortCaseInsensitive(names);
    m_comboFunction->addItems(names);
    // A small minimum keeps long function names from dictating how narrow the dialog can get.
    m_comboFunction->setMinimumWidth(30);
    m_comboFunction->setCompleter(new QCompleter(names, m_comboFunction));
  }

  // The three frames share the smallest hint plus 2, so swapping the function box for the address
  // boxes does not shift the form. Hints of 24, 22 and 26 give 24.
  const int height =
    qMin(m_frameEditBoxes->sizeHint().height(), qMin(m_frameComboBox->sizeHint().height(), m_frameFile->sizeHint().height())) + 2;
  for (QFrame* frame : {m_frameEditBoxes, m_frameComboBox, m_frameFile})
    frame->setFixedHeight(height);

  // toggled also fires when code checks a button, which OnRadioButtonFormatChanged relies on when
  // it selects the whole program. clicked fires for the user but not for setChecked(), so
  // restoring the saved format below does not run the format handler.
  for (QRadioButton* button : {m_radioAllFunctions, m_radioFunction, m_radioAddrRange})
    connect(button, &QRadioButton::toggled, this, &CDisassemblyExportDialog::OnExportEntityChanged);
  for (QRadioButton* button : {m_radioCsv, m_radioText})
    connect(button, &QRadioButton::clicked, this, &CDisassemblyExportDialog::OnRadioButtonFormatChanged);

  m_exportDir = GetSetting(ExportSettingsGroups(), QStringLiteral("DefaultDirectory"), QString()).toString();
  // The setting holds the button's visible text. Any other value, including the empty default of a
  // first run, selects assembly code.
  if (GetSetting(ExportSettingsGroups(), QStringLiteral("OutputFormat"), QString()).toString() == m_radioCsv->text())
    m_radioCsv->setChecked(true);
  else
    m_radioText->setChecked(true);

  // Run by hand once, because the setup above need not have fired either signal. They bring
  // visibility, extension and the OK button in line with the initial choice.
  OnExportEntityChanged();
  OnRadioButtonFormatChanged();
}

// Cancelled and failed exports leave the saved settings alone. The child widgets can still be read
// here, since the base class destroys them only after this body has run.
CDisassemblyExportDialog::~CDisassemblyExportDialog()
{
  if (GetResult() != 1)
    return;
  SetSetting(ExportSettingsGroups(), QStringLiteral("DefaultDirectory"), GetDirectory(GetFilePath()));
  SetSetting(ExportSettingsGroups(), QStringLiteral("OutputFormat"),
             m_radioCsv->isChecked() ? m_radioCsv->text() : m_radioText->text());
}

void CDisassemblyExportDialog::BuildForm()
{
  setObjectName(QString::fromLatin1(kExportGroup));
  resize(267, 368);
  setWindowIcon(GetIcon(QStringLiteral("drive-download.png")));
  setWindowTitle(tr("Export Disassembly Data"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 10);

  m_groupFormat = new QGroupBox(tr("Format"), this);
  m_groupFormat->setObjectName(QStringLiteral("groupBox_2"));
  auto* formatLayout = new QHBoxLayout(m_groupFormat);
  m_radioCsv = new QRadioButton(tr("CSV"), m_groupFormat);
  m_radioCsv->setObjectName(QStringLiteral("radioButtonCSV"));
  // Checked before the constructor connects the signals, so no handler sees a half-built form.
  m_radioCsv->setChecked(true);
  m_radioText = new QRadioButton(tr("Assembly Code"), m_groupFormat);
  m_radioText->setObjectName(QStringLiteral("radioButtonText"));
  formatLayout->addWidget(m_radioCsv);
  formatLayout->addWidget(m_radioText);
  layout->addWidget(m_groupFormat);

  m_groupEntity = new QGroupBox(tr("Entity"), this);
  m_groupEntity->setObjectName(QStringLiteral("groupBoxEntity"));
  auto* entityLayout = new QVBoxLayout(m_groupEntity);
  entityLayout->setContentsMargins(entityLayout->contentsMargins().left(), 7, entityLayout->contentsMargins().right(), 7);
  // Radio buttons exclude each other within one parent. Separate group boxes are what keep the
  // entity choice independent of the format choice.
  m_radioAllFunctions = new QRadioButton(tr("Whole Program"), m_groupEntity);
  m_radioAllFunctions->setObjectName(QStringLiteral("radioButtonAllFunctions"));
  m_radioFunction = new QRadioButton(tr("Particular Function"), m_groupEntity);
  m_radioFunction->setObjectName(QStringLiteral("radioButtonFunction"));
  m_radioFunction->setChecked(true);
  m_radioAddrRange = new QRadioButton(tr("Address Range"), m_groupEntity);
  m_radioAddrRange->setObjectName(QStringLiteral("radioButtonAddrRange"));
  for (QRadioButton* button : {m_radioAllFunctions, m_radioFunction, m_radioAddrRange})
    entityLayout->addWidget(button);
  layout->addWidget(m_groupEntity);

  m_groupSetting = new QGroupBox(tr("Function"), this);
  m_groupSetting->setObjectName(QStringLiteral("groupBoxSetting"));
  auto* settingLayout = new QVBoxLayout(m_groupSetting);
  // This frame and frameEditBoxes share one group box. OnExportEntityChanged shows at most one of
  // them and changes the title to match.
  m_frameComboBox = CreateFrame(QStringLiteral("frameComboBox"), m_groupSetting);
  auto* comboLayout = new QHBoxLayout(m_frameComboBox);
  comboLayout->setSpacing(0);
  comboLayout->setContentsMargins(0, 0, 0, 0);
  m_comboFunction = new QComboBox(m_frameComboBox);
  m_comboFunction->setObjectName(QStringLiteral("comboBoxFunction"));
  m_comboFunction->setEditable(true);
  comboLayout->addWidget(m_comboFunction);
  settingLayout->addWidget(m_frameComboBox);
  m_frameEditBoxes = CreateFrame(QStringLiteral("frameEditBoxes"), m_groupSetting);
  auto* editLayout = new QHBoxLayout(m_frameEditBoxes);
  editLayout->setSpacing(8);
  editLayout->setContentsMargins(0, 0, 0, 0);
  m_editStartAddr = new QLineEdit(m_frameEditBoxes);
  m_editStartAddr->setObjectName(QStringLiteral("editBoxStartAddr"));
  auto* toLabel = new QLabel(tr("to"), m_frameEditBoxes);
  toLabel->setObjectName(QStringLiteral("label"));
  m_editEndAddr = new QLineEdit(m_frameEditBoxes);
  m_editEndAddr->setObjectName(QStringLiteral("editBoxEndAddr"));
  editLayout->addWidget(m_editStartAddr);
  editLayout->addWidget(toLabel);
  editLayout->addWidget(m_editEndAddr);
  settingLayout->addWidget(m_frameEditBoxes);
  layout->addWidget(m_groupSetting);

  layout->addWidget(BuildFileGroup(this));
  m_editFile->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  m_buttonSelectFile->setToolButtonStyle(Qt::ToolButtonTextOnly);

  // Takes up spare height, so the buttons stay at the bottom when the dialog is enlarged.
  layout->addSpacerItem(new QSpacerItem(20, 6, QSizePolicy::Minimum, QSizePolicy::Expanding));
  m_buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
  m_buttonBox->setObjectName(QStringLiteral("buttonBox"));
  layout->addWidget(m_buttonBox);
  connect(m_buttonBox, &QDialogButtonBox::accepted, this, &CDisassemblyExportDialog::accept);
  connect(m_buttonBox, &QDialogButtonBox::rejected, this, &CDisassemblyExportDialog::reject);
}

// ---- Presets and settings ----

void CDisassemblyExportDialog::SetAddrRange(U32 start, U32 end)
{
  // end is exclusive, since GetAddrRange takes end - start as the size. Only the two boxes are
  // filled; the entity choice stays as it was.
  m_editStartAddr->setText(FormatHex(start, 0, true, false));
  m_editEndAddr->setText(FormatHex(end, 0, true, false));
}

void CDisassemblyExportDialog::SelectFunction(const QString& name)
{
  // The match is exact and case-sensitive. An unknown name leaves the current selection in place.
  const int index = m_comboFunction->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (index >= 0)
    m_comboFunction->setCurrentIndex(index);
}

QString CDisassemblyExportDialog::GetFilePath() const
{
  // Paths are used in expanded form, so the result can differ from the text in the box. Without an
  // edit box the path is empty.
  return m_editFile ? CFileFinder::Instance()->Expand(m_editFile->text()) : QString();
}

DISASM_EXPORT_ENTITY CDisassemblyExportDialog::GetExportEntity() const
{
  if (m_radioAllFunctions->isChecked())
    return EXPORT_WHOLE_PROGRAM;
  if (m_radioFunction->isChecked())
    return EXPORT_FUNCTION;
  if (m_radioAddrRange->isChecked())
    return EXPORT_ADDR_RANGE;
  return EXPORT_WHOLE_PROGRAM;
}

DISASM_EXPORT_SETTINGS CDisassemblyExportDialog::GetExportSettings() const
{
  DISASM_EXPORT_SETTINGS s;
  s.Entity = GetExportEntity();
  s.FilePath = GetFilePath();
  s.FuncName = GetFunctionName();
  // Filled in for every entity, but meaningful only for an address range. Unreadable boxes give 0
  // and 0, and a reversed pair such as 0x100 to 0x80 gives 0x100 and 0x100, so testing EndAddr >
  // StartAddr catches both cases.
  const CAddrRange range = GetAddrRange();
  s.StartAddr = range.start;
  s.EndAddr = static_cast<U32>(range.start + range.size);
  return s;
}

CAddrRange CDisassemblyExportDialog::GetAddrRange() const
{
  U32 start = 0;
  U32 end = 0;
  if (!ParseExportHex(m_editStartAddr->text(), &start) || !ParseExportHex(m_editEndAddr->text(), &end))
    return CAddrRange(0, 0);
  // Without the comparison a reversed pair would wrap to a huge unsigned size. 0x1000 to 0x1400
  // gives size 0x400.
  return CAddrRange(start, end > start ? end - start : 0);
}

QString CDisassemblyExportDialog::GetFunctionName() const
{
  return m_comboFunction->currentText();
}

QString CDisassemblyExportDialog::GetDefaultFileName() const
{
  return QStringLiteral("Tarsus_Disassembly_") + FormatDateYYMMDD(QDate::currentDate()) +
         (m_radioCsv->isChecked() ? QStringLiteral(".csv") : QStringLiteral(".asm"));
}

QString CDisassemblyExportDialog::GetDefaultFilePath() const
{
  const QString name = GetDefaultFileName();
  const QString path = GetExportDirectory(m_exportDir) + QLatin1Char('/') + name;
  // Falls back to the bare name when directory and name together do not form a usable output path.
  return IsFileUsable(path) ? path : name;
}

bool CDisassemblyExportDialog::IsFileUsable(const QString& path) const
{
  return IsUsableOutputPath(path);
}

// ---- Form reactions ----

void CDisassemblyExportDialog::OnExportEntityChanged()
{
  // Moving from one button to another fires toggled twice, once for each button. That does no
  // harm, because the handler derives everything from the current state and not from the signal.
  const DISASM_EXPORT_ENTITY entity = GetExportEntity();
  m_frameEditBoxes->setVisible(entity == EXPORT_ADDR_RANGE);
  m_frameComboBox->setVisible(entity != EXPORT_ADDR_RANGE);
  m_groupSetting->setVisible(entity != EXPORT_WHOLE_PROGRAM);
  m_groupSetting->setTitle(entity == EXPORT_ADDR_RANGE ? tr("Address Range") : tr("Function"));
  Refit();
  Validate();
}

void CDisassemblyExportDialog::SwitchExtension(const QString& extension)
{
  // Only the extension: a directory named after the other format stays.
  const QString text = m_editFile->text();
  // Both separators count, and -1 stands for no directory. In "out.csv/list" the dot at 3 lies
  // before the slash at 7, so nothing changes; "out.csv/list.asm" becomes "out.csv/list.csv".
  const int slash = qMax(text.lastIndexOf(QLatin1Char('/')), text.lastIndexOf(QLatin1Char('\\')));
  const int dot = text.lastIndexOf(QLatin1Char('.'));
  if (dot <= slash)
    return;
  const QString old = text.mid(dot + 1);
  // Only the extensions this dialog offers are replaced, in lower case. A name ending in "txt" or
  // "ASM" keeps its ending.
  if (old == QLatin1String("csv") || old == QLatin1String("asm") || old == QLatin1String("s"))
    m_editFile->setText(text.left(dot + 1) + extension);
}

void CDisassemblyExportDialog::OnRadioButtonFormatChanged()
{
  if (m_radioText->isChecked()) {
    // Assembler export takes no range, so the entity is forced to the whole program and locked.
    // Going back to CSV unlocks the group but does not bring back the earlier choice.
    m_radioAllFunctions->setChecked(true);
    m_groupEntity->setEnabled(false);
    m_groupSetting->setVisible(false);
    SwitchExtension(QStringLiteral("asm"));
  } else {
    SwitchExtension(QStringLiteral("csv"));
    m_groupEntity->setEnabled(true);
    m_groupSetting->setVisible(GetExportEntity() != EXPORT_WHOLE_PROGRAM);
  }
  Refit();
}

void CDisassemblyExportDialog::Refit()
{
  // Pinning the width makes adjustSize() change the height only, to suit the groups now visible.
  // The limits are lifted afterwards, or the user could no longer resize the dialog sideways.
  const int width = this->width();
  setFixedWidth(width);
  adjustSize();
  setMinimumWidth(0);
  setMaximumWidth(QWIDGETSIZE_MAX);
}

QString CDisassemblyExportDialog::GetFileFilter() const
{
  return m_radioCsv->isChecked() ? QStringLiteral("*.csv") : QStringLiteral("*.s *.asm");
}

void CDisassemblyExportDialog::Validate()
{
  // A function name is not checked here. One that has no address range is reported by
  // GetExportRanges once the export runs.
  bool ok = IsFileUsable(GetFilePath());
  if (GetExportEntity() == EXPORT_ADDR_RANGE) {
    const DISASM_EXPORT_SETTINGS s = GetExportSettings();
    ok = ok && s.EndAddr > s.StartAddr;
  }
  if (QPushButton* button = m_buttonBox->button(QDialogButtonBox::Ok))
    button->setEnabled(ok);
}

void CDisassemblyExportDialog::accept()
{
  m_exportDir = GetDirectory(GetFilePath());
  // The form goes away before the long work begins. A failed export does not bring it back: the
  // dialog closes with 0, the same code as Cancel, and the reason is in the log.
  hide();
  // Accepted only once the file is written: the caller reads it afterwards.
  m_Result = Export() ? 1 : 0;
  setResult(m_Result);
  done(m_Result);
}

// ---- Export ----

CAddrRange CDisassemblyExportDialog::GetFunctionAddrRange(const QString& name) const
{
  // The name is evaluated as an expression, so the symbol comes from the evaluator and not from
  // the list in the combo box.
  const ELF_SYM_HANDLE handle = EvaluateExpression(name, CSrcLoc()).GetHandle();
  CAddrRange range = handle ? ElfApi::GetSymAddrRange(handle) : CAddrRange(0xFFFFFFFF, 0);
  // A function that exists only inlined has no range of its own. The first of its expansions
  // stands for it, and any others are not exported. If there is none either, the result is start
  // 0xFFFFFFFF with size 0, which callers treat as unknown.
  if (range.start == 0xFFFFFFFF || (range.start == 0 && range.size == 0)) {
    const ELF_SYM_LIST inlined = handle ? ElfApi::GetInlineExpansions(handle) : ELF_SYM_LIST();
    range = inlined.isEmpty() ? CAddrRange(0xFFFFFFFF, 0) : ElfApi::GetSymAddrRange(inlined.first());
  }
  return range;
}

QAddrRanges CDisassemblyExportDialog::GetExportRanges() const
{
  QAddrRanges ranges;
  const DISASM_EXPORT_SETTINGS s = GetExportSettings();
  switch (s.Entity) {
  case EXPORT_WHOLE_PROGRAM:
    // Ranges are added unfiltered, including unknown or empty ones. PrepareExport and
    // WriteCsvTable each skip those, so both tests must stay.
    for (ELF_SYM_HANDLE handle : ElfApi::GetFunctions())
      ranges.append(ElfApi::GetSymAddrRange(handle));
    break;
  case EXPORT_FUNCTION: {
    // Flash starts at 0 on these targets: only an unknown or empty range is refused.
    const CAddrRange range = GetFunctionAddrRange(s.FuncName);
    if (range.start == 0xFFFFFFFF || range.size == 0)
      LogError(QString::fromLatin1(kErrorPrefix) + QStringLiteral("address range could not be determined for symbol ") +
               s.FuncName);
    else
      ranges.append(range);
    break;
  }
  case EXPORT_ADDR_RANGE:
    // 0xFFFFFFFF marks an unknown start throughout the export, so it cannot serve as a real one.
    // Refusal leaves the list empty, and ExportCsv then returns false without a second message.
    if (s.StartAddr == 0xFFFFFFFF || s.EndAddr <= s.StartAddr)
      LogError(QString::fromLatin1(kErrorPrefix) + QStringLiteral("invalid address range %1 to %2")
                                                     .arg(FormatHex(s.StartAddr, 8, true, false),
                                                          FormatHex(s.EndAddr, 8, true, false)));
    else
      ranges.append(CAddrRange(s.StartAddr, s.EndAddr - s.StartAddr));
    break;
  }
  return ranges;
}

void CDisassemblyExportDialog::PrepareExport()
{
  m_ranges = GetExportRanges();
  // A flat list of start and end addresses, two entries per range, which is why the count passed
  // on is half the size.
  std::vector<U32> pairs;
  pairs.reserve(static_cast<size_t>(m_ranges.size()) * 2);
  for (const CAddrRange& range : m_ranges) {
    if (range.start == 0xFFFFFFFF || range.size == 0)
      continue;
    pairs.push_back(range.start);
    // An end beyond 32 bits is passed as 0: start 0xFFFFFF00 with size 0x100 ends at 0x100000000
    // and gives the pair 0xFFFFFF00, 0.
    pairs.push_back(range.GetEnd() > 0xFFFFFFFFull ? 0 : static_cast<U32>(range.GetEnd()));
  }
  if (!pairs.empty())
    AnalyzeFunctionRanges(static_cast<U32>(pairs.size() / 2), pairs.data());
}

bool CDisassemblyExportDialog::Export()
{
  // Override cursors stack, so each set needs its restore. A return added between the two would
  // leave the wait cursor on.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  bool written = false;
  if (m_radioCsv->isChecked()) {
    PrepareExport();
    written = ExportCsv();
  } else {
    written = ExportAssemblyCode(GetFilePath());
  }
  QApplication::restoreOverrideCursor();
  return written;
}

bool CDisassemblyExportDialog::ExportAssemblyCode(QString path)
{
  if (path.isEmpty())
    path = GetFilePath();
  // The braces zero the fields not set below.
  ASMEXPORT_OPTIONS options{};
  options.flags = ASMEXPORT_REMOVE_TRAILING_NOPS;
  options.maxFunctionAlignment = 4;
  options.version = GetVersionNumber();
  // The hooks are in place before ASMEXPORT_Create, so its messages can explain a failure. Each
  // way out from here has to clear them again.
  ASMEXPORT_pfLog = OnWriterMessage;
  ASMEXPORT_pfProgress = OnExportProgress;
  g_lastWriterMessage.clear();

  // The project file gives the program its name. The program's own path is used only when that
  // name is empty.
  QString program = GetFileName(GetProjectDataFilePath());
  if (program.isEmpty())
    program = GetFileName(ElfApi::GetProgramPath());
  ASMEXPORT_CONTEXT* context = nullptr;
  if (ASMEXPORT_Create(Core::GetProgramFile(), program.toLocal8Bit().constData(), &options, &context) != 0) {
    LogError(QString::fromLatin1(kErrorPrefix) +
             (g_lastWriterMessage.isEmpty() ? QStringLiteral("no program file is open") : g_lastWriterMessage));
    ASMEXPORT_pfLog = nullptr;
    ASMEXPORT_pfProgress = nullptr;
    return false;
  }

  CStatusBar::ProgressStart(0, 100, kProgressText);
  const char* text = nullptr;
  const int written = ASMEXPORT_Write(context, path.toLocal8Bit().constData(), &text);
  bool saved = false;
  // A return of 0 without a text counts as a failure too.
  if (written != 0 || !text) {
    // Half a program must not pass for an export.
    LogError(QString::fromLatin1(kErrorPrefix) +
             (g_lastWriterMessage.isEmpty() ? QStringLiteral("the assembler text could not be made") : g_lastWriterMessage));
  } else {
    QSaveFile file(path);
    // This copies the text with its new line ends, and the size is asked for while the context
    // still exists. Nothing from the context is needed after ASMEXPORT_Free.
    const QByteArray bytes = ToWindowsLineEnds(text, ASMEXPORT_GetTextSize(context));
    // The chain stops at the first failure, so a short write never reaches commit() and an
    // existing file at path keeps its content.
    saved = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
    if (!saved)
      LogError(QString::fromLatin1(kErrorPrefix) + QStringLiteral("\"%1\": %2").arg(path, file.errorString()));
  }
  ASMEXPORT_Free(context);
  ASMEXPORT_pfLog = nullptr;
  ASMEXPORT_pfProgress = nullptr;
  CStatusBar::ProgressEnd();
  // Remembered even when saving failed, but not when ASMEXPORT_Create did.
  m_exportDir = GetDirectory(path);
  return saved;
}

void CDisassemblyExportDialog::OnExportProgress(int percent)
{
  // Repeated values return at once, so a writer that reports often does not pay for event
  // processing each time.
  if (percent == g_lastExportPercent)
    return;
  CStatusBar::ProgressSetValue(static_cast<U32>(qMax(percent, 0)));
  // Lets the window repaint during the export. User input is held back, so no click can start
  // another action while the writer is still running.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 1);
  g_lastExportPercent = percent;
}
