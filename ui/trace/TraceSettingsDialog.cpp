/*
 * Edits the trace source with its port or SWO settings and turns the fields into command lines.
 * Data runs from the system variables into the widgets (LoadFromSysVars), through getters that
 * fall back to stored values into lines (AddCommandLines), and back into the variables when the
 * console runs those lines. Edits lead to UpdateControls, which raises the file-wide g_unsaved
 * flag while the dialog is visible and not loading. SWO speed queries and clock measurements are
 * asynchronous and answer through the OnDevice methods. Saving must run the changed lines first,
 * because the project lines are picked by what the variables hold.
 */
#include "ui/trace/TraceSettingsDialog.h"

#include "commands/ActionLinking.h"
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "commands/ConsoleCommandLine.h"
#include "commands/ConsoleText.h"
#include "commands/Project.h"
#include "commands/SysVars.h"
#include "commands/ValueKinds.h"
#include "core/EnumTable.h"
#include "core/MessageOutput.h"
#include "core/NumberParse.h"
#include "core/Units.h"
#include "core/ui/Icons.h"
#include "core/ui/WidgetUtils.h"
#include "device/Device.h"
#include "ui/framework/SpinBox.h"
#include "ui/trace/TraceFileDialog.h"
#include "ui/trace/TraceTimingDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

const int kSettingsDialogWidth = 355;
const int kSettingsDialogHeight = 526;
const int kOuterMargin = 8;
const int kToolButtonMaxWidth = 24;
// Upper end of the SWO clock spin box. It fits an int, and SetSWOCpuSpeed clamps device clocks to
// it before its cast.
const int kSpinBoxMax = 2147483646;
const U64 kPlainCountLimit = 100000;  // smaller counts are shown without unit
// The dialog opens at the SWO page's preferred size scaled by these factors.
const double kShowWidthFactor = 1.6;
const double kShowHeightFactor = 1.333;

// The stacked pages in page order, and the page of each source.
enum PAGES : int { PAGE_NONE = 0, PAGE_TRACE_PORT = 1, PAGE_SWO = 2 };

// Flag of every dialog of the program run: settings applied but not saved.
bool g_unsaved = false;

I64 VarValue(int index)
{
  return SysVarGetValue(GetSysVar(index));
}

bool VarFlag(int index)
{
  return VarValue(index) != 0;
}

// The line of command n with the arguments stored on it: as the console runs
// it, or as project code in the non-default mode. The arguments do not stay.
QString TakeCommandLine(int n, U32 mode)
{
  // The text must be taken before the record is cleared, since it is built from the arguments
  // stored there.
  const QString line = mode == TRACE_LINES_NON_DEFAULT ? GetCommandCallText(n) : FormatCommandCall(GetCommandRecord(n));
  ClearCommandData(n);
  return line;
}

void AppendCommandLine(int n, U32 mode, QStringList& list)
{
  const QString line = TakeCommandLine(n, mode);
  if (!line.isEmpty())
    list.append(line);
}

// A whole non-negative number of the text that fits 64 bits, to the nearest
// integer; false for an unreadable, negative or too large value.
bool ReadWholeNumber(const QString& text, int unitKind, U64* value)
{
  bool ok = false;
  const double v = ParseDouble(text, unitKind, &ok);
  // The text "1.2M" with metric units gives 1200000. Values below 0 fail before rounding, so -0.3
  // does not turn into 0, and *value is left alone on failure.
  if (!ok || !std::isfinite(v) || v < 0.0)
    return false;
  const double rounded = std::floor(v + 0.5);
  if (rounded >= 18446744073709551616.0)  // 2^64
    return false;
  *value = static_cast<U64>(rounded);
  return true;
}

// A warning the user sees in the console, not only in the program log.
void WarnUser(const QString& text)
{
  OutputMsg(text.toUtf8().constData(), MSG_FLAGS(MSG_FROM_APP | MSG_TO_ALL | MSG_WARNING));
}

QString FormatMaxInstCount(U64 count)
{
  // 99999 is shown in full. From 100000 on a unit is used and digits may be lost, so
  // ReadMaxInstCount compares with the loaded text first.
  if (count < kPlainCountLimit)
    return QString::number(count);
  return FormatWithUnit(static_cast<I64>(count), -1, false, false, UNIT_KIND_METRIC);
}

// A summary longer than its box shows its beginning, which names the first line or the file.
void ShowSummary(QLineEdit* edit, const QString& text)
{
  edit->setText(text);
  edit->setCursorPosition(0);
}

QGroupBox* AddGroup(const char* name, const QString& title, QWidget* parent, QLayout* layout)
{
  auto* group = new QGroupBox(title, parent);
  group->setObjectName(QString::fromLatin1(name));
  layout->addWidget(group);
  return group;
}

// Creates a widget, names it and adds it to the layout. The parent owns it through Qt's object
// tree, so nothing here deletes widgets.
template <class Widget>
Widget* AddWidget(const char* name, QWidget* parent, QLayout* layout)
{
  auto* widget = new Widget(parent);
  widget->setObjectName(QString::fromLatin1(name));
  layout->addWidget(widget);
  return widget;
}

QLabel* AddLabel(const char* name, const QString& text, QWidget* parent, QLayout* layout)
{
  auto* label = AddWidget<QLabel>(name, parent, layout);
  label->setText(text);
  return label;
}

QCheckBox* AddCheckBox(const char* name, const QString& text, QWidget* parent, QLayout* layout)
{
  auto* box = AddWidget<QCheckBox>(name, parent, layout);
  box->setText(text);
  return box;
}

// A summary field and its "..." button in a sunken frame of the group.
void AddSummaryRow(QGroupBox* group, const char* frameName, const char* editName, const char* buttonName,
                   QLineEdit** edit, QToolButton** button)
{
  auto* groupLayout = new QVBoxLayout(group);
  QFrame* frame = CreateFrame(QString::fromLatin1(frameName), group, QFrame::StyledPanel, QFrame::Sunken);
  groupLayout->addWidget(frame);
  auto* rowLayout = new QHBoxLayout(frame);
  rowLayout->setContentsMargins(0, 0, 0, 0);
  rowLayout->setSpacing(0);
  *edit = AddWidget<QLineEdit>(editName, frame, rowLayout);
  *button = AddWidget<QToolButton>(buttonName, frame, rowLayout);
  (*button)->setText(QStringLiteral("..."));
  (*button)->setToolTip(QObject::tr("Choose via Dialog"));
  (*button)->setIcon(GetIcon(QStringLiteral("pencil.png")));
  (*button)->setToolButtonStyle(Qt::ToolButtonTextOnly);
}

// Read-only but enabled, without frame, on the window's background.
void StyleSummaryField(QLineEdit* edit)
{
  edit->setFrame(false);
  edit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  edit->setReadOnly(true);
  SetBackgroundColor(edit, QPalette::Window);
}

}  // namespace

// ---- Free functions ----

bool IsSettingLineDue(int index, U64 value, U32 mode)
{
  // The range test guards GetSysVar here and, since MakeSysVarLine calls this function first,
  // there as well.
  if (index < 0 || index >= SYSVAR_COUNT)
    return false;
  const SYSVAR* entry = GetSysVar(index);
  switch (mode) {
  case TRACE_LINES_ALL: return true;
  case TRACE_LINES_CHANGED: {
    const U64 current = static_cast<U64>(SysVarGetValue(entry));
    // Kinds are told apart by the address of their descriptor. For kinds other than this one just
    // the low 32 bits count: a stored -1 is 0xFFFFFFFFFFFFFFFF after the cast, and a caller's U32
    // 0xFFFFFFFF must still equal it.
    if (entry->kind == &SYSVAR_KIND_U64)
      return current != value;
    return static_cast<U32>(current) != static_cast<U32>(value);
  }
  // The value passed in plays no part here; the stored variable decides. Hence OnButtonSaveClicked
  // applies the changes before it collects these lines.
  case TRACE_LINES_NON_DEFAULT: return SysVarIsSet(entry);
  default: return false;
  }
}

// Returns 0 with the line set, or -1 with it untouched, so callers can reuse one QString and
// append it after a 0.
int MakeSysVarLine(U32 mode, int index, U64 value, QString& line)
{
  if (!IsSettingLineDue(index, value, mode))
    return -1;
  SetCommandArgs(kEditSysVar, QString::fromLatin1(GetSysVar(index)->name), QString::number(value));
  const QString text = TakeCommandLine(kEditSysVar, mode);
  if (text.isEmpty())
    return -1;
  line = text;
  return 0;
}

void FillPortWidthList(QComboBox* list)
{
  if (!list)
    return;
  // The names come from the variable's own value names, which LoadTracePortPage then searches for
  // the stored width. Their order matters too: GetPortWidth reads index 0 as 1 bit, index 1 as 2
  // bits and the rest as 4.
  list->clear();
  list->addItems(SysVarGetValueNames(GetSysVar(VAR_TRACE_PORT_WIDTH)));
}

QString GetTraceSourceName(int index)
{
  // The test also catches -1, the index of a combo box without a selection. The empty name then
  // makes AddTraceSourceLine write nothing.
  if (index < TRACE_SOURCE_NONE || index > TRACE_SOURCE_SWO)
    return QString();
  return SysVarFormatValue(GetSysVar(VAR_TRACE_SOURCE), index);
}

// ---- Construction ----

CTraceSettingsDialog::CTraceSettingsDialog(QWidget* parent) : CDialog(parent)
{
  m_timingDialog = new CTraceTimingDialog(this);
  m_fileDialog = new CTraceFileDialog(this);
  InitUi();
  // Signals are connected before the port width list is filled, so the fill already runs
  // UpdateControls; the dialog is not visible yet, and the unsaved flag stays as it is. The
  // widgets get the stored values in showEvent, not here.
  InitConnections();
  // Replaces the smaller range set while the page was built, so clocks above 100 MHz can be
  // entered.
  m_spinBoxCpuClockSWO->setRange(0, kSpinBoxMax);
  m_spinBoxCpuClockSWO->setSingleStep(1);
  FillPortWidthList(m_comboBoxTracePortWidth);
}

void CTraceSettingsDialog::InitUi()
{
  setObjectName(QStringLiteral("TraceSettingsDialog"));
  setWindowTitle(tr("Trace Settings"));
  resize(kSettingsDialogWidth, kSettingsDialogHeight);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(kOuterMargin, kOuterMargin, kOuterMargin, kOuterMargin);

  QGroupBox* sourceGroup = AddGroup("groupBoxTraceSource", tr("Trace Source"), this, layout);
  auto* sourceLayout = new QVBoxLayout(sourceGroup);
  m_comboBoxTraceSource = AddWidget<QComboBox>("comboBoxTraceSource", sourceGroup, sourceLayout);
  // The index of each item is used directly as the TRACE_SOURCE_ value in loading, comparing and
  // writing, so items must keep the order of those values.
  m_comboBoxTraceSource->addItems({tr("None"), tr("Trace Pins"), tr("Trace Buffer"), tr("SWO")});

  m_stackedWidget = AddWidget<QStackedWidget>("stackedWidget", this, layout);
  auto* pageNone = new QWidget(m_stackedWidget);
  pageNone->setObjectName(QStringLiteral("pageNone"));
  m_stackedWidget->addWidget(pageNone);
  m_stackedWidget->addWidget(BuildTracePortPage());
  m_stackedWidget->addWidget(BuildSWOPage());
  m_stackedWidget->setCurrentIndex(PAGE_NONE);

  QFrame* buttonFrame = CreateFrame(QStringLiteral("frameDialogButtons"), this);
  auto* buttonLayout = new QHBoxLayout(buttonFrame);
  buttonLayout->setContentsMargins(0, 0, 0, 0);
  m_buttonBox = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Close, Qt::Horizontal, buttonFrame);
  m_buttonBox->setObjectName(QStringLiteral("buttonBox"));
  buttonLayout->addWidget(m_buttonBox);
  layout->addWidget(buttonFrame);

  ApplyDialogStyle(this);
  m_buttonTraceTiming->setMaximumWidth(kToolButtonMaxWidth);
  m_buttonTraceFile->setMaximumWidth(kToolButtonMaxWidth);
  StyleSummaryField(m_editBoxTraceTiming);
  StyleSummaryField(m_editBoxTraceFile);
  // The group is hidden, but AddTracePortLines and IsTracePortModified still ask the file dialog
  // behind it, so the file settings stay part of the lines.
  m_groupBoxTraceFile->hide();
}

QWidget* CTraceSettingsDialog::BuildTracePortPage()
{
  m_pageTracePort = new QWidget(m_stackedWidget);
  m_pageTracePort->setObjectName(QStringLiteral("pageTracePort"));
  auto* layout = new QVBoxLayout(m_pageTracePort);
  layout->setContentsMargins(0, 0, 0, 0);

  QGroupBox* instrumentation = AddGroup("groupBoxInstrumentation", tr("Instrumentation"), m_pageTracePort, layout);
  auto* instrumentationLayout = new QVBoxLayout(instrumentation);
  m_checkBoxTimestamps = AddCheckBox("checkBoxTimestamps", tr("Timestamps"), instrumentation, instrumentationLayout);

  m_groupBoxCoreClock = AddGroup("groupBoxCoreClock", tr("CPU Frequency"), m_pageTracePort, layout);
  auto* clockLayout = new QVBoxLayout(m_groupBoxCoreClock);
  m_editBoxCpuClock = AddWidget<QLineEdit>("editBoxCpuClock", m_groupBoxCoreClock, clockLayout);
  // Sample texts like this one last until LoadTracePortPage fills the field at the first show.
  m_editBoxCpuClock->setText(QStringLiteral("200MHz"));
  AddLabel("labelCpuClockInputExample", QStringLiteral("  e.g:   200MHz,     0.2GHz,..."), m_groupBoxCoreClock,
           clockLayout);

  QGroupBox* width = AddGroup("groupBoxTracePortWidth", tr("Trace Port Width"), m_pageTracePort, layout);
  auto* widthLayout = new QVBoxLayout(width);
  m_comboBoxTracePortWidth = AddWidget<QComboBox>("comboBoxTracePortWidth", width, widthLayout);
  m_comboBoxTracePortWidth->addItems({QStringLiteral("1 Bit"), QStringLiteral("2 Bit"), QStringLiteral("4 Bit")});

  QGroupBox* maxCount = AddGroup("groupBoxMaxInstCnt", tr("Maximum Instruction Count"), m_pageTracePort, layout);
  auto* maxCountLayout = new QVBoxLayout(maxCount);
  m_editBoxMaxInstCnt = AddWidget<QLineEdit>("editBoxMaxInstCnt", maxCount, maxCountLayout);
  m_editBoxMaxInstCnt->setText(QStringLiteral("1.2M"));
  AddLabel("labelExamples", QStringLiteral("  e.g:   4M,     2.2G,..."), maxCount, maxCountLayout);

  QGroupBox* timing = AddGroup("groupBoxTraceTiming", tr("Trace Timing"), m_pageTracePort, layout);
  AddSummaryRow(timing, "frameTraceTimingInner", "editBoxTraceTiming", "buttonTraceTiming", &m_editBoxTraceTiming,
                &m_buttonTraceTiming);

  m_groupBoxTraceFile = AddGroup("groupBoxTraceFile", tr("Trace File"), m_pageTracePort, layout);
  AddSummaryRow(m_groupBoxTraceFile, "frameTraceFileInner", "editBoxTraceFile", "buttonTraceFile",
                &m_editBoxTraceFile, &m_buttonTraceFile);
  m_editBoxTraceFile->setText(QStringLiteral("C:/Temp/Trace.log, Max. 4 GB, Keep Start"));
  layout->addStretch(1);
  return m_pageTracePort;
}

QWidget* CTraceSettingsDialog::BuildSWOPage()
{
  m_pageSWO = new QWidget(m_stackedWidget);
  m_pageSWO->setObjectName(QStringLiteral("pageSWO"));
  auto* layout = new QVBoxLayout(m_pageSWO);
  layout->setContentsMargins(0, 0, 0, 0);

  QGroupBox* instrumentation = AddGroup("groupBoxInstrumentationSWO", tr("Instrumentation"), m_pageSWO, layout);
  auto* instrumentationLayout = new QVBoxLayout(instrumentation);
  m_checkBoxTimestampsSWO =
    AddCheckBox("checkBoxTimestampsSWO", tr("Timestamps"), instrumentation, instrumentationLayout);

  QGroupBox* cpuClock = AddGroup("groupBoxSWOCoreClock", tr("CPU Frequency"), m_pageSWO, layout);
  auto* cpuLayout = new QHBoxLayout(cpuClock);
  m_checkBoxAutoSelectCpuClock = AddCheckBox("checkBoxAutoSelectCpuClock", tr("Auto"), cpuClock, cpuLayout);
  // Set before InitConnections, so no slot and no device call runs for it.
  m_checkBoxAutoSelectCpuClock->setChecked(true);
  m_spinBoxCpuClockSWO = AddWidget<CSpinBox>("spinBoxCpuClockSWO", cpuClock, cpuLayout);
  m_spinBoxCpuClockSWO->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
  m_spinBoxCpuClockSWO->setRange(0, 100000000);
  cpuLayout->setStretchFactor(m_spinBoxCpuClockSWO, 1);
  AddLabel("labelCPUClockHz", tr("Hz"), cpuClock, cpuLayout);

  QGroupBox* swoFreq = AddGroup("groupBoxSWOFreq", tr("SWO Frequency"), m_pageSWO, layout);
  auto* swoLayout = new QHBoxLayout(swoFreq);
  m_checkBoxAutoSelectSWOClock = AddCheckBox("checkBoxAutoSelectSWOClock", tr("Auto"), swoFreq, swoLayout);
  m_checkBoxAutoSelectSWOClock->setChecked(true);
  m_comboBoxSWOClock = AddWidget<QComboBox>("comboBoxSWOClock", swoFreq, swoLayout);
  m_comboBoxSWOClock->setEditable(true);
  m_comboBoxSWOClock->setInsertPolicy(QComboBox::NoInsert);
  swoLayout->setStretchFactor(m_comboBoxSWOClock, 1);
  AddLabel("labelSWOClockHz", tr("Hz"), swoFreq, swoLayout);
  layout->addStretch(1);
  return m_pageSWO;
}

// The check boxes use stateChanged, which fires for setChecked as well as for clicks. Loading
// therefore runs these slots too, and m_loading has to hold back the unsaved flag and the clock
// measurement.
void CTraceSettingsDialog::InitConnections()
{
  using Self = CTraceSettingsDialog;
  connect(m_comboBoxTracePortWidth, qOverload<int>(&QComboBox::currentIndexChanged), this,
          &Self::OnComboBoxTracePortWidthIndexChanged);
  connect(m_comboBoxTraceSource, qOverload<int>(&QComboBox::currentIndexChanged), this,
          &Self::OnComboBoxTraceSourceIndexChanged);
  connect(m_checkBoxTimestamps, &QCheckBox::stateChanged, this, &Self::OnCheckBoxTimeStampsClicked);
  connect(m_buttonBox->button(QDialogButtonBox::Save), &QPushButton::clicked, this, &Self::OnButtonSaveClicked);
  connect(m_buttonBox->button(QDialogButtonBox::Close), &QPushButton::clicked, this, &Self::OnButtonCloseClicked);
  connect(m_buttonTraceTiming, &QToolButton::clicked, this, &Self::OnButtonTraceTimingClicked);
  connect(m_buttonTraceFile, &QToolButton::clicked, this, &Self::OnButtonTraceFileClicked);
  // editingFinished asks the device once per finished entry instead of at each keystroke; the Save
  // button follows valueChanged further down.
  connect(m_spinBoxCpuClockSWO, &QSpinBox::editingFinished, this, &Self::OnSpinBoxCPUClockValueChanged);
  connect(m_editBoxCpuClock, &QLineEdit::textChanged, this, &Self::OnEditBoxCPUClockTextChanged);
  connect(m_checkBoxAutoSelectSWOClock, &QCheckBox::stateChanged, this, &Self::OnActionAutoSelectSWOSpeedTriggered);
  connect(m_checkBoxAutoSelectCpuClock, &QCheckBox::stateChanged, this, &Self::OnActionAutoSelectCpuSpeedTriggered);
  // The Save button follows these edits at once.
  connect(m_editBoxMaxInstCnt, &QLineEdit::textChanged, this, &Self::UpdateControls);
  connect(m_checkBoxTimestampsSWO, &QCheckBox::stateChanged, this, &Self::UpdateControls);
  connect(m_comboBoxSWOClock, &QComboBox::currentTextChanged, this, &Self::UpdateControls);
  connect(m_spinBoxCpuClockSWO, qOverload<int>(&QSpinBox::valueChanged), this, &Self::UpdateControls);
}

QPushButton* CTraceSettingsDialog::GetSaveButton() const
{
  return m_buttonBox->button(QDialogButtonBox::Save);
}

QPushButton* CTraceSettingsDialog::GetCloseButton() const
{
  return m_buttonBox->button(QDialogButtonBox::Close);
}

// The flag is shared by the instances and outlives them, so a dialog opened again still offers
// Save for settings that were applied earlier but not saved.
bool CTraceSettingsDialog::IsUnsaved()
{
  return g_unsaved;
}

void CTraceSettingsDialog::ResetUnsaved()
{
  g_unsaved = false;
}

// ---- Showing and loading ----

void CTraceSettingsDialog::showEvent(QShowEvent* event)
{
  CDialog::showEvent(event);
  LoadFromSysVars();
  UpdateControls();
  // Each show replaces the size set in InitUi. The products are truncated: a preferred size of 200
  // x 300 opens the dialog at 320 x 399.
  const QSize page = m_pageSWO->sizeHint();
  resize(static_cast<int>(page.width() * kShowWidthFactor), static_cast<int>(page.height() * kShowHeightFactor));
  move(GetDialogShowPos(this));
}

void CTraceSettingsDialog::LoadFromSysVars()
{
  // The widgets' slots run as for a user's change, but a half-loaded dialog
  // is no change of the user's: the unsaved flag waits for the end.
  m_loading = true;
  const int source = static_cast<int>(VarValue(VAR_TRACE_SOURCE));
  m_comboBoxTraceSource->setCurrentIndex(source >= TRACE_SOURCE_NONE && source <= TRACE_SOURCE_SWO ? source : -1);
  // Called explicitly because the index signal stays silent when the stored source is already
  // selected.
  ShowSourcePage(m_comboBoxTraceSource->currentIndex());
  LoadTracePortPage();
  const U32 cpuSpeed = static_cast<U32>(VarValue(VAR_SWO_CPU_SPEED));
  const U32 swoSpeed = static_cast<U32>(VarValue(VAR_SWO_SPEED));
  // A stored speed of 0 means Auto, so the two Auto boxes are derived from the speeds and have no
  // variable of their own.
  m_checkBoxAutoSelectCpuClock->setChecked(cpuSpeed == 0);
  m_checkBoxAutoSelectSWOClock->setChecked(swoSpeed == 0);
  m_checkBoxTimestampsSWO->setChecked(VarFlag(VAR_TRACE_TIMESTAMPS_ENABLED));
  // This also requests the list of matching SWO speeds, which arrives through
  // OnDeviceGetSWOSpeedsDone. SelectSWOSpeed puts the stored speed into the field meanwhile, and
  // FillSWOSpeeds carries it over.
  SetSWOCpuSpeed(cpuSpeed);
  SelectSWOSpeed(swoSpeed);
  // Cleared before the call below, which would otherwise skip the measurement.
  m_loading = false;
  // One measurement for an SWO source on Auto, as a change to SWO would ask.
  if (m_comboBoxTraceSource->currentIndex() == TRACE_SOURCE_SWO)
    OnActionAutoSelectCpuSpeedTriggered();
  UpdateControls();
}

void CTraceSettingsDialog::LoadTracePortPage()
{
  const QString widthName = SysVarFormatValue(GetSysVar(VAR_TRACE_PORT_WIDTH), -1);
  m_comboBoxTracePortWidth->setCurrentIndex(m_comboBoxTracePortWidth->findText(widthName, Qt::MatchExactly));
  // The shown text is remembered so that an untouched field returns the exact stored count even
  // where the display rounded it.
  m_loadedMaxInstCnt = FormatMaxInstCount(static_cast<U64>(VarValue(VAR_TRACE_MAX_INST_CNT)));
  m_editBoxMaxInstCnt->setText(m_loadedMaxInstCnt);
  // The timing dialog's summary is taken after it was told the width just selected, so this call
  // must come first.
  m_timingDialog->SetPortWidth(GetPortWidth());
  ShowSummary(m_editBoxTraceTiming, m_timingDialog->GetSummaryText());
  ShowSummary(m_editBoxTraceFile, m_fileDialog->GetSummaryText());
  m_checkBoxTimestamps->setChecked(VarFlag(VAR_TRACE_TIMESTAMPS_ENABLED));
  m_loadedCpuClock = FormatFrequency(static_cast<U64>(VarValue(VAR_TRACE_CORE_CLOCK)));
  m_editBoxCpuClock->setText(m_loadedCpuClock);
}

void CTraceSettingsDialog::ShowSourcePage(int source)
{
  // The trace buffer source has no fields of its own, so it shares the empty page with None and
  // with a missing selection.
  switch (source) {
  case TRACE_SOURCE_ETM: m_stackedWidget->setCurrentIndex(PAGE_TRACE_PORT); break;
  case TRACE_SOURCE_SWO: m_stackedWidget->setCurrentIndex(PAGE_SWO); break;
  default: m_stackedWidget->setCurrentIndex(PAGE_NONE); break;
  }
}

// ---- State ----

void CTraceSettingsDialog::UpdateControls()
{
  // The flag can only go up here: setting a field back to its old value does not clear it, while a
  // successful save or ResetUnsaved does. The visibility test ignores signals that arrive during
  // construction or while the dialog is closed.
  if (isVisible() && !m_loading)
    g_unsaved = g_unsaved || IsModified();
  GetSaveButton()->setEnabled(g_unsaved);
  switch (m_comboBoxTraceSource->currentIndex()) {
  case TRACE_SOURCE_ETM: m_groupBoxCoreClock->setEnabled(m_checkBoxTimestamps->isChecked()); break;
  case TRACE_SOURCE_SWO: UpdateSWOControls(); break;
  default: break;
  }
}

void CTraceSettingsDialog::UpdateSWOControls()
{
  const bool supported = IsSWOSupported();
  m_checkBoxAutoSelectCpuClock->setEnabled(supported);
  m_checkBoxAutoSelectSWOClock->setEnabled(supported);
  m_checkBoxTimestampsSWO->setEnabled(supported);
  m_spinBoxCpuClockSWO->setEnabled(supported && !m_checkBoxAutoSelectCpuClock->isChecked());
  m_comboBoxSWOClock->setEnabled(supported && !m_checkBoxAutoSelectSWOClock->isChecked());
  if (!supported) {
    // Nothing restores these while the dialog exists; the getters answer the
    // variables instead, so the page neither changes nor wipes them.
    m_spinBoxCpuClockSWO->setRange(0, 0);
    // clear() emits a text change that leads back through UpdateControls to this method; the test
    // stops that recursion once the box is empty.
    if (m_comboBoxSWOClock->count() > 0 || !m_comboBoxSWOClock->currentText().isEmpty())
      m_comboBoxSWOClock->clear();
  }
}

bool CTraceSettingsDialog::IsSWOSupported() const
{
  return CDevice::Instance()->Caps[HW_CAP_SWO].load() != 0;
}

int CTraceSettingsDialog::GetPortWidth() const
{
  switch (m_comboBoxTracePortWidth->currentIndex()) {
  case 0: return 1;
  case 1: return 2;
  default: return 4;
  }
}

bool CTraceSettingsDialog::IsModified() const
{
  const int stored = static_cast<int>(VarValue(VAR_TRACE_SOURCE));
  // A different source is a change by itself. With the same source just the fields of its own page
  // are compared, so leftovers on the other page do not count.
  if (m_comboBoxTraceSource->currentIndex() != stored)
    return true;
  switch (stored) {
  case TRACE_SOURCE_ETM: return IsTracePortModified();
  case TRACE_SOURCE_SWO:
    // Speeds are compared as 32-bit values, since GetSWOSpeed is signed and the variable is read
    // as 64 bits. Unreadable text yields the stored speed and so counts as unchanged.
    return static_cast<U32>(GetSWOSpeed()) != static_cast<U32>(VarValue(VAR_SWO_SPEED)) ||
           GetSWOCpuSpeed() != static_cast<U32>(VarValue(VAR_SWO_CPU_SPEED)) ||
           m_checkBoxTimestampsSWO->isChecked() != VarFlag(VAR_TRACE_TIMESTAMPS_ENABLED);
  default: return false;
  }
}

bool CTraceSettingsDialog::IsTracePortModified() const
{
  if (static_cast<I64>(GetPortWidth()) != VarValue(VAR_TRACE_PORT_WIDTH))
    return true;
  if (GetMaxInstCount() != static_cast<U64>(VarValue(VAR_TRACE_MAX_INST_CNT)))
    return true;
  if (m_timingDialog->IsModified() || m_fileDialog->IsModified())
    return true;
  const U64 clock = GetCpuClock();
  // GetCpuClock falls back to the stored clock for unreadable text, so 0 comes out when the stored
  // clock is itself 0. That is no change to write.
  if (clock != 0 && clock != static_cast<U64>(VarValue(VAR_TRACE_CORE_CLOCK)))
    return true;
  return m_checkBoxTimestamps->isChecked() != VarFlag(VAR_TRACE_TIMESTAMPS_ENABLED);
}

// ---- Reading the fields ----

U64 CTraceSettingsDialog::ReadMaxInstCount(bool* ok) const
{
  // Group separators are dropped, so "1,200,000" reads as 1200000. If the text is neither the
  // loaded one nor readable, *ok is false and the stored count is returned, which later compares
  // as unchanged.
  const QString text = m_editBoxMaxInstCnt->text();
  U64 value = static_cast<U64>(VarValue(VAR_TRACE_MAX_INST_CNT));
  *ok = text == m_loadedMaxInstCnt || ReadWholeNumber(QString(text).remove(QLatin1Char(',')), UNIT_KIND_METRIC, &value);
  return *ok ? value : static_cast<U64>(VarValue(VAR_TRACE_MAX_INST_CNT));
}

U64 CTraceSettingsDialog::ReadCpuClock(bool* ok) const
{
  // A "," stays: the frequency reader takes it for a decimal point ("1,5GHz").
  const QString text = m_editBoxCpuClock->text();
  // Zero is refused even when it was the loaded value. *ok is therefore false for an untouched 0
  // Hz too, and WarnUnreadableFields has to tell that case from a typing error.
  U64 value = static_cast<U64>(VarValue(VAR_TRACE_CORE_CLOCK));
  *ok = text == m_loadedCpuClock || ReadWholeNumber(text, UNIT_KIND_FREQUENCY, &value);
  *ok = *ok && value != 0;
  return *ok ? value : static_cast<U64>(VarValue(VAR_TRACE_CORE_CLOCK));
}

U64 CTraceSettingsDialog::GetMaxInstCount() const
{
  bool ok = false;
  return ReadMaxInstCount(&ok);
}

U64 CTraceSettingsDialog::GetCpuClock() const
{
  bool ok = false;
  return ReadCpuClock(&ok);
}

U32 CTraceSettingsDialog::GetSWOCpuSpeed() const
{
  // Auto is tested before support, so a ticked box answers 0 on a device without SWO too. With
  // Auto off such a device gets the stored speed, since its spin box was forced to 0.
  if (m_checkBoxAutoSelectCpuClock->isChecked())
    return 0;
  if (!IsSWOSupported())
    return static_cast<U32>(VarValue(VAR_SWO_CPU_SPEED));
  return static_cast<U32>(m_spinBoxCpuClockSWO->value());
}

I32 CTraceSettingsDialog::GetSWOSpeed() const
{
  if (m_checkBoxAutoSelectSWOClock->isChecked())
    return 0;
  const I32 stored = static_cast<I32>(VarValue(VAR_SWO_SPEED));
  if (!IsSWOSupported())
    return stored;
  const int speed = ParseInterfaceSpeed(m_comboBoxSWOClock->currentText().trimmed().toLatin1().constData());
  return speed < 0 ? stored : speed;
}

// ---- SWO page ----

void CTraceSettingsDialog::SetSWOCpuSpeed(U32 hz)
{
  // An hz of 0 shows the device's core clock, but the query below still gets 0. The clamp keeps
  // the value within an int: 3000000000 would be shown as 2147483646.
  const U32 shown = hz != 0 ? hz : CDevice::Instance()->CoreClockHz.load();
  m_spinBoxCpuClockSWO->setValue(static_cast<int>(qMin<U32>(shown, kSpinBoxMax)));
  CDevice::Instance()->GetCompatibleSWOSpeedsAsync(hz);
}

void CTraceSettingsDialog::SelectSWOSpeed(U32 hz)
{
  // For a speed of 0 the first entry is shown; with an empty list the field stays as it is.
  if (hz == 0) {
    if (m_comboBoxSWOClock->count() > 0)
      m_comboBoxSWOClock->setCurrentIndex(0);
    return;
  }
  // Plain decimal digits, as FillSWOSpeeds writes them, so the exact match can succeed. A speed
  // outside the list is shown as free text: 1500000 with a list of 2000000 and 4000000 goes into
  // the edit field.
  const QString text = QString::number(hz);
  const int index = m_comboBoxSWOClock->findText(text, Qt::MatchExactly);
  if (index >= 0)
    m_comboBoxSWOClock->setCurrentIndex(index);
  else
    m_comboBoxSWOClock->setEditText(text);
}

void CTraceSettingsDialog::FillSWOSpeeds(const QList<U32>& speeds)
{
  if (!IsSWOSupported())
    return;
  // Read before clear(), because GetSWOSpeed parses the text that clear() wipes. A speed the user
  // typed is thus put back once the new list is in.
  const U32 keep = static_cast<U32>(GetSWOSpeed());
  m_comboBoxSWOClock->clear();
  for (U32 speed : speeds)
    m_comboBoxSWOClock->addItem(QString::number(speed));
  if (m_checkBoxAutoSelectSWOClock->isChecked()) {
    if (m_comboBoxSWOClock->count() > 0)
      m_comboBoxSWOClock->setCurrentIndex(0);
    return;
  }
  SelectSWOSpeed(keep);
}

void CTraceSettingsDialog::OnDeviceGetSWOSpeedsDone(U32 /*cpuHz*/, U32 count, U32* speeds)
{
  QList<U32> list;
  // A null array counts as an empty list, whatever count says.
  for (U32 i = 0; speeds && i < count; ++i)
    list.append(speeds[i]);
  FillSWOSpeeds(list);
}

void CTraceSettingsDialog::OnDeviceMeasureCoreSpeedDone(U32 speed)
{
  // Showing the measured clock is no change of a setting: with Auto ticked, GetSWOCpuSpeed still
  // answers 0. The call also requests the SWO speeds that fit the new clock.
  SetSWOCpuSpeed(speed);
}

// ---- Slots ----

void CTraceSettingsDialog::OnComboBoxTracePortWidthIndexChanged()
{
  UpdateControls();
}

void CTraceSettingsDialog::OnComboBoxTraceSourceIndexChanged()
{
  const int source = m_comboBoxTraceSource->currentIndex();
  ShowSourcePage(source);
  if (source == TRACE_SOURCE_SWO)
    OnActionAutoSelectCpuSpeedTriggered();
  UpdateControls();
}

void CTraceSettingsDialog::OnCheckBoxTimeStampsClicked()
{
  UpdateControls();
}

void CTraceSettingsDialog::OnButtonSaveClicked()
{
  // The commands run first, so the variables hold the new values when the non-default lines are
  // chosen by them. g_unsaved falls when the project reports 1; after another result Save is still
  // offered at the next show.
  ApplyChangedSettings();
  if (CProject::Instance()->WriteTraceSettings(GetCommandLines(TRACE_LINES_NON_DEFAULT)) == 1)
    g_unsaved = false;
  m_Result = 1;
  close();
}

void CTraceSettingsDialog::OnButtonCloseClicked()
{
  // Close applies the changes as well. Unlike Save, it does not write the project, and g_unsaved
  // keeps its value.
  ApplyChangedSettings();
  m_Result = 1;
  close();
}

void CTraceSettingsDialog::OnButtonTraceTimingClicked()
{
  m_timingDialog->SetPortWidth(GetPortWidth());
  m_timingDialog->exec();
  ShowSummary(m_editBoxTraceTiming, m_timingDialog->GetSummaryText());
  UpdateControls();
}

void CTraceSettingsDialog::OnButtonTraceFileClicked()
{
  m_fileDialog->exec();
  ShowSummary(m_editBoxTraceFile, m_fileDialog->GetSummaryText());
  UpdateControls();
}

void CTraceSettingsDialog::OnSpinBoxCPUClockValueChanged()
{
  CDevice::Instance()->GetCompatibleSWOSpeedsAsync(GetSWOCpuSpeed());
}

void CTraceSettingsDialog::OnEditBoxCPUClockTextChanged()
{
  // The Save button follows the text at once.
  UpdateControls();
}

void CTraceSettingsDialog::OnActionAutoSelectSWOSpeedTriggered()
{
  if (m_checkBoxAutoSelectSWOClock->isChecked() && m_comboBoxSWOClock->count() > 0)
    m_comboBoxSWOClock->setCurrentIndex(0);
  UpdateControls();
}

void CTraceSettingsDialog::OnActionAutoSelectCpuSpeedTriggered()
{
  CDevice* device = CDevice::Instance();
  // A measurement is requested with Auto on and the CPU halted, but not during loading. Its result
  // comes back through OnDeviceMeasureCoreSpeedDone; while the CPU runs, the shown clock stays.
  if (!m_loading && m_checkBoxAutoSelectCpuClock->isChecked() && device->Halted.load())
    device->MeasureCoreSpeedAsync();
  UpdateControls();
}

// ---- Command lines ----

QStringList CTraceSettingsDialog::GetCommandLines(U32 mode) const
{
  QStringList list;
  AddCommandLines(mode, list);
  return list;
}

void CTraceSettingsDialog::AddCommandLines(U32 mode, QStringList& list) const
{
  // The source line comes first, then the lines of that source's page. Both timestamp boxes write
  // the same variable, so adding the current page alone keeps the hidden box from overriding the
  // visible one.
  AddTraceSourceLine(mode, list);
  switch (m_comboBoxTraceSource->currentIndex()) {
  case TRACE_SOURCE_ETM: AddTracePortLines(mode, list); break;
  case TRACE_SOURCE_SWO: AddSWOLines(mode, list); break;
  default: break;
  }
}

void CTraceSettingsDialog::AddTraceSourceLine(U32 mode, QStringList& list) const
{
  const int source = m_comboBoxTraceSource->currentIndex();
  const QString name = GetTraceSourceName(source);
  if (name.isEmpty() || !IsSettingLineDue(VAR_TRACE_SOURCE, static_cast<U64>(source), mode))
    return;
  SetCommandArgs(kProjSetTraceSource, name);
  AppendCommandLine(kProjSetTraceSource, mode, list);
}

void CTraceSettingsDialog::AddTracePortLines(U32 mode, QStringList& list) const
{
  const int width = GetPortWidth();
  if (IsSettingLineDue(VAR_TRACE_PORT_WIDTH, static_cast<U64>(width), mode)) {
    SetCommandArgs(kProjSetTracePortWidth, width);
    AppendCommandLine(kProjSetTracePortWidth, mode, list);
  }
  m_timingDialog->AddCommandLines(mode, list);
  m_fileDialog->AddCommandLines(mode, list);
  QString line;
  if (MakeSysVarLine(mode, VAR_TRACE_MAX_INST_CNT, GetMaxInstCount(), line) == 0)
    list.append(line);
  if (MakeSysVarLine(mode, VAR_TRACE_TIMESTAMPS_ENABLED, m_checkBoxTimestamps->isChecked() ? 1 : 0, line) == 0)
    list.append(line);
  // A clock of 0 is left out in each mode, even in the one that otherwise writes every setting of
  // the page.
  const U64 clock = GetCpuClock();
  if (clock != 0 && MakeSysVarLine(mode, VAR_TRACE_CORE_CLOCK, clock, line) == 0)
    list.append(line);
}

void CTraceSettingsDialog::AddSWOLines(U32 mode, QStringList& list) const
{
  const U32 swoSpeed = static_cast<U32>(GetSWOSpeed());
  const U32 cpuSpeed = GetSWOCpuSpeed();
  // One command carries both speeds, so a change of either writes both. With a new CPU speed and
  // an unchanged SWO speed, the line repeats the stored SWO speed.
  const bool due = IsSettingLineDue(VAR_SWO_CPU_SPEED, cpuSpeed, mode) ||
                   IsSettingLineDue(VAR_SWO_SPEED, swoSpeed, mode);
  if (due) {
    // Two calls: FormatInterfaceSpeed answers in one shared buffer.
    const QString swoText = QString::fromLatin1(FormatInterfaceSpeed(swoSpeed, true));
    const QString cpuText = QString::fromLatin1(FormatInterfaceSpeed(cpuSpeed, true));
    SetCommandArgs(kProjConfigSWO, swoText, cpuText);
    AppendCommandLine(kProjConfigSWO, mode, list);
  }
  QString line;
  if (MakeSysVarLine(mode, VAR_TRACE_TIMESTAMPS_ENABLED, m_checkBoxTimestampsSWO->isChecked() ? 1 : 0, line) == 0)
    list.append(line);
}

// ---- Close and Save ----

void CTraceSettingsDialog::WarnUnreadableFields() const
{
  // The two readers below are called for ok alone. The messages quote stored or loaded values as
  // the ones that stay, so this method has to run before a command changes the variables.
  bool ok = true;
  switch (m_comboBoxTraceSource->currentIndex()) {
  case TRACE_SOURCE_ETM:
    ReadMaxInstCount(&ok);
    if (!ok)
      WarnUser(QStringLiteral("Trace settings: \"%1\" is not a valid maximum instruction count, the count stays %2")
                   .arg(m_editBoxMaxInstCnt->text(), m_loadedMaxInstCnt));
    // A loaded 0 Hz is no typo of the user's.
    ReadCpuClock(&ok);
    if (!ok && m_editBoxCpuClock->text() != m_loadedCpuClock)
      WarnUser(QStringLiteral("Trace settings: \"%1\" is not a valid CPU frequency, the frequency stays %2")
                   .arg(m_editBoxCpuClock->text(), m_loadedCpuClock));
    break;
  case TRACE_SOURCE_SWO:
    // These are the conditions under which GetSWOSpeed falls back to the stored speed for bad
    // text, so the two must be kept in step.
    if (IsSWOSupported() && !m_checkBoxAutoSelectSWOClock->isChecked() &&
        ParseInterfaceSpeed(m_comboBoxSWOClock->currentText().trimmed().toLatin1().constData()) < 0)
      WarnUser(QStringLiteral("Trace settings: \"%1\" is not a valid SWO speed, the speed stays %2")
                   .arg(m_comboBoxSWOClock->currentText(),
                        QString::fromLatin1(FormatInterfaceSpeed(static_cast<U32>(VarValue(VAR_SWO_SPEED)), true))));
    break;
  default: break;
  }
}

void CTraceSettingsDialog::ApplyChangedSettings()
{
  WarnUnreadableFields();
  // The whole list is built before the first command runs, so each field is compared with the
  // variables as they were, and no command affects which later lines are chosen.
  for (const QString& line : GetCommandLines(TRACE_LINES_CHANGED))
    CConsoleText::ExecuteCommand(line);
}
