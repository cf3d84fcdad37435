#include "ui/trace/TraceTimingDialog.h"

#include "commands/ActionLinking.h"
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "commands/ConsoleCommandLine.h"
#include "commands/ConsoleText.h"
#include "commands/SysVars.h"
#include "core/ui/WidgetUtils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Both ends must be multiples of the step: the lists count up from the minimum, whereas
// IsListDelay tests for multiples of the step counted from 0.
const int kDelayMinPs = -5000;
const int kDelayMaxPs = 5000;
const int kDelayStepPs = 50;
const int kFormMargin = 9;
const int kRowSpacing = 9;

int StoredDelay(int line)
{
  // The four delay variables need consecutive ids, as the line number is added to the first. The
  // signed cast keeps delays below zero: 0xFFFFFF6A reads as -150.
  return static_cast<I32>(SysVarGetValue(GetSysVar(VAR_TRACE_PORT_DELAY_0 + line)));
}

bool IsStoredOverride()
{
  return SysVarGetValue(GetSysVar(VAR_TRACE_OVERRIDE_TIMINGS)) != 0;
}

bool IsListDelay(int ps)
{
  // The remainder of a negative multiple is 0 in C++ as well, so -150 passes, while -125 leaves
  // -25 and fails.
  return ps >= kDelayMinPs && ps <= kDelayMaxPs && ps % kDelayStepPs == 0;
}

// The delays of the lines in use are all equal (one line always is).
bool AreStoredDelaysIdentical(int portWidth)
{
  if (portWidth == 1)
    return true;
  if (portWidth == 2)
    return StoredDelay(0) == StoredDelay(1);
  // Any other width counts as four lines, in step with UpdateControls, which shows the last two
  // rows together.
  return StoredDelay(0) == StoredDelay(1) && StoredDelay(0) == StoredDelay(2) && StoredDelay(0) == StoredDelay(3);
}

// The text of an entry the lists lack: two decimals tell it from its
// neighbours only for whole tens of picoseconds, so others get a third.
QString FormatAddedDelay(int ps)
{
  // GetDelay reads a delay back from the entry's text, so the third decimal also keeps the value
  // itself: 2125 becomes "+2.125 ns" and is read as 2125 again.
  if (ps % 10 == 0)
    return FormatTraceDelay(ps, true);
  return QString(ps > 0 ? "+" : "") + QString::number(ps / 1000.0, 'f', 3) + " ns";
}

QFrame* NewFrame(QWidget* parent, const char* name)
{
  auto* frame = new QFrame(parent);
  frame->setObjectName(QString::fromLatin1(name));
  frame->setFrameShape(QFrame::NoFrame);
  return frame;
}

}  // namespace

QString FormatTraceDelay(int ps, bool blank)
{
  const float ns = static_cast<float>(ps) / 1000.0f;
  // The minus sign comes from the number itself; only the plus has to be added. The lists use the
  // form with the blank, where GetDelay cuts off the unit.
  return QString(ps > 0 ? "+" : "") + QString::number(static_cast<double>(ns), 'f', 2) + (blank ? " ns" : "ns");
}

void FillTraceDelayList(QComboBox* list)
{
  if (!list)
    return;
  list->clear();
  for (int ps = kDelayMinPs; ps <= kDelayMaxPs; ps += kDelayStepPs)
    list->addItem(FormatTraceDelay(ps, true), ps);
  // Finds the default by its item data, not by its text: 2000 ps is entry (2000 + 5000) / 50 =
  // 140.
  list->setCurrentIndex(list->findData(int(CTraceTimingDialog::DEFAULT_DELAY_PS)));
}

// ---- Construction ----

CTraceTimingDialog::CTraceTimingDialog(QWidget* parent) : CDialog(parent)
{
  // Needed before LoadFromSysVars, which compares only the delays of the lines in use.
  m_portWidth = static_cast<int>(SysVarGetValue(GetSysVar(VAR_TRACE_PORT_WIDTH)));
  BuildForm();
  ApplyDialogStyle(this);
  m_checkBoxOverrideTimings->setEnabled(true);
  InitConnections();
  // Filling the lists already fires the index signals connected above, so UpdateControls runs here
  // and needs the complete form. The selections this leaves are replaced by LoadFromSysVars.
  for (QComboBox* list : m_comboBoxDelay)
    FillTraceDelayList(list);
  LoadFromSysVars();
}

void CTraceTimingDialog::BuildForm()
{
  setObjectName("TraceTimingDialog");
  setWindowTitle(tr("Trace Timing"));
  resize(272, 229);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(kFormMargin, kFormMargin, kFormMargin, kFormMargin);

  m_frameOuter = NewFrame(this, "frameTraceTimingOuter");
  auto* outerLayout = new QVBoxLayout(m_frameOuter);
  m_checkBoxOverrideTimings = new QCheckBox(tr("Override Timings"), m_frameOuter);
  m_checkBoxOverrideTimings->setObjectName("checkBoxOverrideTimings");
  outerLayout->addWidget(m_checkBoxOverrideTimings);
  layout->addWidget(m_frameOuter);

  auto* line = new QFrame(this);
  line->setObjectName("line");
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  layout->addWidget(line);

  // Everything that depends on the override box sits in this one frame, so enabling or disabling
  // it covers the identical box and all the rows.
  m_frameTraceTiming = NewFrame(this, "frameTraceTiming");
  auto* timingLayout = new QVBoxLayout(m_frameTraceTiming);
  m_checkBoxIdenticalDelays = new QCheckBox(tr("Identical delays for all data lines"), m_frameTraceTiming);
  m_checkBoxIdenticalDelays->setObjectName("checkBoxIdenticalDelays");
  m_checkBoxIdenticalDelays->setChecked(true);
  timingLayout->addWidget(m_checkBoxIdenticalDelays);
  m_frameDelays = NewFrame(m_frameTraceTiming, "frameDelays");
  auto* delaysLayout = new QVBoxLayout(m_frameDelays);
  delaysLayout->setSpacing(kRowSpacing);
  for (int i = 0; i < LINE_COUNT; ++i) {
    // Object names count from 1 but the visible labels from 0: the first row is "frameDelay1" with
    // the label "Delay D0:".
    const QString number = QString::number(i + 1);
    // Each row has its own frame so that UpdateControls can hide or disable label and list
    // together.
    m_frameDelay[i] = new QFrame(m_frameDelays);
    m_frameDelay[i]->setObjectName("frameDelay" + number);
    auto* rowLayout = new QHBoxLayout(m_frameDelay[i]);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    m_labelDelay[i] = new QLabel(tr("Delay D%1:").arg(i), m_frameDelay[i]);
    m_labelDelay[i]->setObjectName("labelDelay" + number);
    m_comboBoxDelay[i] = new QComboBox(m_frameDelay[i]);
    m_comboBoxDelay[i]->setObjectName("comboBoxDelay" + number);
    // GetDelay parses the current text, so the text must be one of the entries and not free input.
    m_comboBoxDelay[i]->setEditable(false);
    rowLayout->addWidget(m_labelDelay[i]);
    rowLayout->addWidget(m_comboBoxDelay[i], 1);
    delaysLayout->addWidget(m_frameDelay[i]);
  }
  timingLayout->addWidget(m_frameDelays);
  layout->addWidget(m_frameTraceTiming);
  layout->addStretch(1);

  auto* frameButtons = NewFrame(this, "frameDialogButtons");
  auto* buttonsLayout = new QHBoxLayout(frameButtons);
  buttonsLayout->setContentsMargins(0, 0, 0, 0);
  m_buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, frameButtons);
  m_buttonBox->setObjectName("buttonBox");
  buttonsLayout->addWidget(m_buttonBox);
  layout->addWidget(frameButtons);
}

void CTraceTimingDialog::InitConnections()
{
  for (QComboBox* list : m_comboBoxDelay) {
    // This signal also fires when code changes the index, which is why loading and copying block
    // it.
    connect(list, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CTraceTimingDialog::OnComboBoxDelayValueChanged);
  }
  connect(m_buttonBox->button(QDialogButtonBox::Ok), &QPushButton::clicked, this,
          &CTraceTimingDialog::OnButtonOkClicked);
  connect(m_buttonBox->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this,
          &CTraceTimingDialog::OnButtonCancelClicked);
  // Unlike toggled, clicked does not fire on setChecked, so loading the boxes from the variables
  // does not run these slots.
  connect(m_checkBoxIdenticalDelays, &QCheckBox::clicked, this, &CTraceTimingDialog::OnCheckBoxIdenticalDelaysClicked);
  connect(m_checkBoxOverrideTimings, &QCheckBox::clicked, this, &CTraceTimingDialog::OnCheckBoxOverrideTimingsClicked);
}

// ---- Slots ----

void CTraceTimingDialog::OnComboBoxDelayValueChanged()
{
  UpdateControls();
}

void CTraceTimingDialog::OnButtonOkClicked()
{
  ApplyChangedSettings();
  m_Result = QDialog::Accepted;
  done(QDialog::Accepted);
}

void CTraceTimingDialog::OnButtonCancelClicked()
{
  m_Result = QDialog::Rejected;
  done(QDialog::Rejected);
}

void CTraceTimingDialog::OnCheckBoxIdenticalDelaysClicked()
{
  UpdateControls();
}

void CTraceTimingDialog::OnCheckBoxOverrideTimingsClicked()
{
  // The lists keep their selections while disabled. GetDelay answers with the default until the
  // box is ticked again, and then with the selections.
  m_frameTraceTiming->setEnabled(m_checkBoxOverrideTimings->isChecked());
}

void CTraceTimingDialog::showEvent(QShowEvent* event)
{
  // Drops selections left from an earlier, cancelled opening and takes account of a port width set
  // since. Loading blocks the list signals, so UpdateControls has to be called explicitly
  // afterwards.
  LoadFromSysVars();
  UpdateControls();
  CenterOnParent(this);
  CDialog::showEvent(event);
}

// ---- Loading and controls ----

QComboBox* CTraceTimingDialog::GetDelayList(int line) const
{
  return line >= 0 && line < LINE_COUNT ? m_comboBoxDelay[line] : m_comboBoxDelay[0];
}

void CTraceTimingDialog::SelectDelay(int line, int ps)
{
  QComboBox* list = m_comboBoxDelay[line];
  int index = list->findData(ps);
  if (index < 0) {
    // Indices stay equal in all four lists, so D1-D3 can follow D0 by index.
    const QString text = FormatAddedDelay(ps);
    for (QComboBox* other : m_comboBoxDelay) {
      int place = 0;
      // Stops at the first entry not below ps. For 2025 that is 2050 at index 141, so the new
      // entry takes 141 and 2050 moves to 142.
      while (place < other->count() && other->itemData(place).toInt() < ps)
        ++place;
      other->insertItem(place, text, ps);
      if (other == list)
        index = place;
    }
  }
  list->setCurrentIndex(index);
}

void CTraceTimingDialog::LoadFromSysVars()
{
  // The lists take the stored delays as they are; D1-D3 follow D0 only in UpdateControls.
  const QSignalBlocker block1(m_comboBoxDelay[0]);
  const QSignalBlocker block2(m_comboBoxDelay[1]);
  const QSignalBlocker block3(m_comboBoxDelay[2]);
  const QSignalBlocker block4(m_comboBoxDelay[3]);
  // Entries added for an earlier opening go; the variables may have moved on.
  for (QComboBox* list : m_comboBoxDelay) {
    // Runs backwards because removing an entry shifts the indices of those after it.
    for (int i = list->count() - 1; i >= 0; --i) {
      if (!IsListDelay(list->itemData(i).toInt()))
        list->removeItem(i);
    }
  }
  const bool identical = AreStoredDelaysIdentical(m_portWidth);
  m_checkBoxIdenticalDelays->setChecked(identical);
  // Delays other than the default count as an override even when the stored flag is 0. Otherwise
  // GetDelay would report 2000 for a stored 1500, and Ok would overwrite it.
  const bool overridden = IsStoredOverride() || !identical || StoredDelay(0) != DEFAULT_DELAY_PS;
  m_checkBoxOverrideTimings->setChecked(overridden);
  m_frameTraceTiming->setEnabled(overridden);
  for (int line = 0; line < LINE_COUNT; ++line)
    SelectDelay(line, StoredDelay(line));
}

void CTraceTimingDialog::UpdateControls()
{
  m_frameDelay[0]->setVisible(true);
  m_frameDelay[1]->setVisible(m_portWidth >= 2);
  m_checkBoxIdenticalDelays->setVisible(m_portWidth >= 2);
  m_frameDelay[2]->setVisible(m_portWidth >= 3);
  m_frameDelay[3]->setVisible(m_portWidth >= 3);
  const bool identical = m_checkBoxIdenticalDelays->isChecked();
  for (int line = 1; line < LINE_COUNT; ++line) {
    m_frameDelay[line]->setEnabled(!identical);
    if (identical) {
      // Without the blocker each copied index would call UpdateControls again from within this
      // loop.
      const QSignalBlocker blocker(m_comboBoxDelay[line]);
      m_comboBoxDelay[line]->setCurrentIndex(m_comboBoxDelay[0]->currentIndex());
    }
  }
}

// ---- Results ----

int CTraceTimingDialog::GetDelay(int line) const
{
  const QComboBox* list = GetDelayList(line);
  if (!list)
    return 0;
  if (!m_checkBoxOverrideTimings->isChecked())
    return DEFAULT_DELAY_PS;
  // For "-0.15 ns" the part before the blank gives -0.15, and the result is -150. Rounding is
  // needed since the float product can fall just short of the whole number. An empty text, with
  // nothing selected, gives 0.
  const QString text = list->currentText();
  const int blank = text.indexOf(QLatin1Char(' '));
  const float ns = (blank < 0 ? text : text.left(blank)).toFloat();
  return static_cast<int>(std::lround(ns * 1000.0f));
}

bool CTraceTimingDialog::IsModified() const
{
  for (int line = 0; line < LINE_COUNT; ++line) {
    if (GetDelay(line) != StoredDelay(line))
      return true;
  }
  // Catches a change of the box alone: with all delays stored as 2000, ticking it alters no delay.
  return m_checkBoxOverrideTimings->isChecked() != IsStoredOverride();
}

QString CTraceTimingDialog::GetSummaryText() const
{
  if (!IsStoredOverride())
    return QStringLiteral("Default");
  if (AreStoredDelaysIdentical(m_portWidth))
    return "Delay " + FormatTraceDelay(StoredDelay(0), true);
  QStringList items;
  // The delays here come from the form through GetDelay, unlike in the branches above, so the
  // lists must be loaded for the text to match the variables.
  for (int line = 0; line < m_portWidth && line < LINE_COUNT; ++line)
    items.append(QString("D%1 ").arg(line) + FormatTraceDelay(GetDelay(line), false));
  return items.join(", ");
}

void CTraceTimingDialog::AddCommandLines(U32 mode, QStringList& list) const
{
  bool due = false;
  if (mode == 0)
    due = true;
  else if (mode == 1)
    due = IsModified();
  else if (mode == 2)
    due = !AreStoredDelaysIdentical(m_portWidth) || StoredDelay(0) != DEFAULT_DELAY_PS ||
          m_checkBoxOverrideTimings->isChecked();
  // Without its action the command keeps no arguments and could not run.
  if (!due || !GetCommandAction(kProjSetTraceTiming))
    return;
  // The arguments are held in the command's own record: they must be set before the text is built
  // from them, and are cleared afterwards so that none stay behind.
  SetCommandArgs(kProjSetTraceTiming, GetDelay(0), GetDelay(1), GetDelay(2), GetDelay(3));
  // The console runs its lines as typed; the project reads them as code.
  const QString line =
      mode == 2 ? GetCommandCallText(kProjSetTraceTiming) : FormatCommandCall(GetCommandRecord(kProjSetTraceTiming));
  ClearCommandData(kProjSetTraceTiming);
  if (!line.isEmpty())
    list.append(line);
}

QStringList CTraceTimingDialog::GetCommandLines(U32 mode) const
{
  QStringList list;
  AddCommandLines(mode, list);
  return list;
}

void CTraceTimingDialog::ApplyChangedSettings()
{
  // The line must be made before the flag is stored. IsModified compares the box with the stored
  // flag and would otherwise miss a change of the box alone.
  for (const QString& line : GetCommandLines(1))
    CConsoleText::ExecuteCommand(line);
  // The flag has no command of its own: only this dialog's Ok stores it.
  SysVarSetValue(GetSysVar(VAR_TRACE_OVERRIDE_TIMINGS), m_checkBoxOverrideTimings->isChecked() ? 1 : 0, false);
}
