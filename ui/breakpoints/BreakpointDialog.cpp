/*
 * Builds the breakpoint form in code, loads a record into its widgets and reads a new record back
 * from them. The constructor creates and fills the widgets first, because SetBreakpoint looks up
 * its values among the combo box entries. GetBreakpoint reads the widgets afresh and takes only
 * address and location from the record kept by SetBreakpoint. Accepting the dialog writes the
 * entered values to the settings before it closes. A click on the extra actions group goes through
 * a short timer, which then collapses or expands the group and fits the dialog's height.
 */
#include "ui/breakpoints/BreakpointDialog.h"

#include "core/NumberText.h"
#include "core/SettingsStore.h"
#include "core/TextUtils.h"
#include "core/ui/Icons.h"
#include "core/ui/WidgetUtils.h"
#include "device/RtosPluginHost.h"
#include "ui/breakpoints/DialogForms.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPair>
#include <QPalette>
#include <QRadioButton>
#include <QShowEvent>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

const QStringList kSettingsGroups{"AppData", "BreakpointDialog"};

constexpr int kSizeUpdateDelayMs = 100;
constexpr int kDialogWidth = 250;
// The collapsed extra-actions group keeps its title line: a check box's height and a little.
constexpr double kCollapsedGroupHeightFactor = 1.05;

// The only implementations a user may choose; the others are the probe's answers.
const BP_TYPES kOfferedTypes[] = {BP_TYPE_ANY, BP_TYPE_HARD, BP_TYPE_SOFT};

// Both FillTypes and SetBreakpoint get their text here, so an exact text search finds the entry of
// an offered type.
QString TypeDisplayText(int type)
{
  return QString::fromLatin1(GetEnumText(BPTypeToString(type)));
}

QGroupBox* CreateGroupBox(const QString& name, const QString& title, QWidget* parent)
{
  auto* box = new QGroupBox(title, parent);
  box->setObjectName(name);
  return box;
}

}  // namespace

CBreakpointDialog::CBreakpointDialog(QWidget* parent, Qt::WindowFlags flags) : CDialog(parent, flags)
{
  // Has to come first: the steps below dereference widget pointers that are null until the form is
  // built.
  BuildForm();
  ApplyDialogStyle(this);
  // Starting a running single-shot timer restarts it, so several quick clicks lead to one layout
  // update, 100 ms after the last of them.
  m_SizeUpdateTimer.setSingleShot(true);
  m_SizeUpdateTimer.setInterval(kSizeUpdateDelayMs);
  AlignActionLabels();
  FillTaskFilter();
  FillTypes();
  // Replaces the 308 by 479 that BuildForm asked for.
  resize(kDialogWidth, 0);
  // QGroupBox emits clicked for the user's action but not for setChecked, so code that sets the
  // check state itself must also call ApplyExtraActionsLayout, as SetBreakpoint does.
  connect(m_GroupBoxExtraActions, &QGroupBox::clicked, this, &CBreakpointDialog::OnCheckBoxExtraActionsStateChanged);
  connect(m_CheckBoxEnabled, &QCheckBox::stateChanged, this, &CBreakpointDialog::OnCheckBoxEnabledStateChanged);
  connect(&m_SizeUpdateTimer, &QTimer::timeout, this, &CBreakpointDialog::OnSizeUpdateTimerTimeout);
  ApplyExtraActionsLayout(m_GroupBoxExtraActions->isChecked());
}

CBreakpointDialog::~CBreakpointDialog() = default;

// ---- The form ----

void CBreakpointDialog::BuildForm()
{
  setObjectName(QStringLiteral("BreakpointDialog"));
  setWindowIcon(GetIcon(QStringLiteral("breakpoint-edit.png")));
  setWindowTitle(QStringLiteral("Breakpoint Properties"));
  resize(308, 479);

  auto* grid = Named(new QGridLayout(this), QStringLiteral("gridLayout"));
  grid->setColumnStretch(0, 4);
  grid->setColumnStretch(1, 7);

  m_GroupBox = CreateGroupBox(QStringLiteral("groupBox"), QStringLiteral("Breakpoint"), this);
  QPalette white = m_GroupBox->palette();
  white.setColor(QPalette::Base, Qt::white);
  white.setColor(QPalette::Window, Qt::white);
  m_GroupBox->setPalette(white);
  // Without this the group box would not fill its area with the white Window colour set above, and
  // the dialog's background would show through.
  m_GroupBox->setAutoFillBackground(true);
  auto* locationRow = new QHBoxLayout(m_GroupBox);
  m_LabelLocationStatic =
    Named(new QLabel(QStringLiteral("Location:"), m_GroupBox), QStringLiteral("labelLocationStatic"));
  // This text stands until SetBreakpoint writes the record's location.
  m_LabelLocation = Named(new QLabel(QStringLiteral("main.c: 200"), m_GroupBox), QStringLiteral("labelLocation"));
  locationRow->addWidget(m_LabelLocationStatic);
  locationRow->addWidget(m_LabelLocation, 1);
  grid->addWidget(m_GroupBox, 0, 0, 1, 2);

  m_GroupBoxState = CreateGroupBox(QStringLiteral("groupBoxState"), QStringLiteral("State"), this);
  m_CheckBoxEnabled =
    Named(new QCheckBox(QStringLiteral("Enabled"), m_GroupBoxState), QStringLiteral("checkBoxEnabled"));
  (new QVBoxLayout(m_GroupBoxState))->addWidget(m_CheckBoxEnabled);
  grid->addWidget(m_GroupBoxState, 1, 0);

  m_GroupBoxType = CreateGroupBox(QStringLiteral("groupBoxType"), QStringLiteral("Permitted Impl."), this);
  m_ComboBoxType = Named(new QComboBox(m_GroupBoxType), QStringLiteral("comboBoxType"));
  (new QVBoxLayout(m_GroupBoxType))->addWidget(m_ComboBoxType);
  grid->addWidget(m_GroupBoxType, 1, 1);

  m_GroupBoxSkipCount = CreateGroupBox(QStringLiteral("groupBoxSkipCount"), QStringLiteral("Skip #"), this);
  m_LineEditSkipCount =
    Named(new QLineEdit(QStringLiteral("0"), m_GroupBoxSkipCount), QStringLiteral("lineEditSkipCount"));
  m_CheckBoxReloadSkip =
    Named(new QCheckBox(QStringLiteral("Reload"), m_GroupBoxSkipCount), QStringLiteral("checkBoxReloadSkip"));
  auto* skipLayout = new QVBoxLayout(m_GroupBoxSkipCount);
  skipLayout->addWidget(m_LineEditSkipCount);
  skipLayout->addWidget(m_CheckBoxReloadSkip);
  grid->addWidget(m_GroupBoxSkipCount, 2, 0);

  m_GroupBoxTaskFilter = CreateGroupBox(QStringLiteral("groupBoxTaskFilter"), QStringLiteral("Task"), this);
  m_ComboBoxTaskFilter = Named(new QComboBox(m_GroupBoxTaskFilter), QStringLiteral("comboBoxTaskFilter"));
  // SetBreakpoint relies on this for a task that is not in the list: setEditText has no effect on
  // a combo box that is not editable. The condition box below is editable for the same reason.
  m_ComboBoxTaskFilter->setEditable(true);
  auto* taskLayout = new QVBoxLayout(m_GroupBoxTaskFilter);
  taskLayout->addWidget(m_ComboBoxTaskFilter);
  taskLayout->addStretch(1);
  grid->addWidget(m_GroupBoxTaskFilter, 2, 1);

  m_GroupBoxExpression = CreateGroupBox(QStringLiteral("groupBoxExpression"), QStringLiteral("Condition"), this);
  m_ComboBoxExpression = Named(new QComboBox(m_GroupBoxExpression), QStringLiteral("comboBoxExpression"));
  m_ComboBoxExpression->setEditable(true);
  m_RadioButtonTriggerWhenTrue = Named(new QRadioButton(QStringLiteral("Trigger when true"), m_GroupBoxExpression),
                                       QStringLiteral("radioButtonTriggerWhenTrue"));
  // Radio buttons with the same parent exclude each other, so these two need no button group.
  m_RadioButtonTriggerWhenTrue->setChecked(true);
  m_RadioButtonTriggerWhenChanged = Named(new QRadioButton(QStringLiteral("Trigger on change"), m_GroupBoxExpression),
                                          QStringLiteral("radioButtonTriggerWhenChanged"));
  auto* conditionLayout = new QGridLayout(m_GroupBoxExpression);
  conditionLayout->addWidget(m_ComboBoxExpression, 0, 0, 1, 2);
  conditionLayout->addWidget(m_RadioButtonTriggerWhenTrue, 1, 0);
  conditionLayout->addWidget(m_RadioButtonTriggerWhenChanged, 1, 1);
  grid->addWidget(m_GroupBoxExpression, 3, 0, 1, 2);

  grid->addItem(new QSpacerItem(20, 4, QSizePolicy::Minimum, QSizePolicy::Fixed), 5, 0, 1, 2);

  m_GroupBoxExtraActions =
    CreateGroupBox(QStringLiteral("groupBoxExtraActions"), QStringLiteral(" Extra Actions"), this);
  m_GroupBoxExtraActions->setCheckable(true);
  m_GroupBoxExtraActions->setChecked(true);
  auto* actionsLayout = new QVBoxLayout(m_GroupBoxExtraActions);
  // The labels and edits of the three action rows are created without a parent; AddActionFrame
  // puts them into a frame, which then owns them.
  m_LabelMsgBox = Named(new QLabel(QStringLiteral("Popup Message:")), QStringLiteral("labelMsgBox"));
  m_LineEditMsgBoxText = Named(new QLineEdit, QStringLiteral("lineEditMsgBoxText"));
  m_FrameMsgBox = AddActionFrame(QStringLiteral("frameMsgBox"), m_LabelMsgBox, m_LineEditMsgBoxText);
  m_LabelConsoleMsg = Named(new QLabel(QStringLiteral("Console Message: ")), QStringLiteral("labelConsoleMsg"));
  m_LineEditConsoleText = Named(new QLineEdit, QStringLiteral("lineEditConsoleText"));
  m_FrameConsoleMsg = AddActionFrame(QStringLiteral("frameConsoleMsg"), m_LabelConsoleMsg, m_LineEditConsoleText);
  m_LabelScriptCallback = Named(new QLabel(QStringLiteral("Script Callback:")), QStringLiteral("labelScriptCallback"));
  m_LineEditScriptCallback = Named(new QLineEdit, QStringLiteral("lineEditScriptCallback"));
  m_FrameScriptCallback =
    AddActionFrame(QStringLiteral("frameScriptCallback"), m_LabelScriptCallback, m_LineEditScriptCallback);
  for (QFrame* frame : {m_FrameMsgBox, m_FrameConsoleMsg, m_FrameScriptCallback})
    actionsLayout->addWidget(frame);
  grid->addWidget(m_GroupBoxExtraActions, 6, 0, 1, 2);

  grid->addItem(new QSpacerItem(20, 4, QSizePolicy::Minimum, QSizePolicy::Fixed), 7, 0, 1, 2);
  // This row takes up spare height, so the groups above are not stretched when the dialog is
  // taller than they need.
  grid->addItem(new QSpacerItem(20, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), 8, 0, 1, 2);

  m_ButtonBox = Named(new QDialogButtonBox(this), QStringLiteral("buttonBox"));
  m_ButtonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  grid->addWidget(m_ButtonBox, 9, 0, 1, 2);
  connect(m_ButtonBox, &QDialogButtonBox::accepted, this, &CBreakpointDialog::accept);
  connect(m_ButtonBox, &QDialogButtonBox::rejected, this, &CBreakpointDialog::reject);

  // Comes last, since the tab chain needs its widgets to exist.
  SetTabOrder();
}

// Adding the label and the edit to the frame's layout makes them children of the frame, so showing
// or hiding the frame does the same to both. The edit has the stretch and takes the width the
// label leaves.
QFrame* CBreakpointDialog::AddActionFrame(const QString& name, QLabel* label, QLineEdit* edit)
{
  QFrame* frame = CreateFrame(name, m_GroupBoxExtraActions);
  auto* row = new QHBoxLayout(frame);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(label);
  row->addWidget(edit, 1);
  return frame;
}

void CBreakpointDialog::SetTabOrder()
{
  const QList<QWidget*> chain{m_ButtonBox,
                              m_CheckBoxEnabled,
                              m_ComboBoxType,
                              m_LineEditSkipCount,
                              m_ComboBoxTaskFilter,
                              m_ComboBoxExpression,
                              m_RadioButtonTriggerWhenTrue,
                              m_RadioButtonTriggerWhenChanged,
                              m_GroupBoxExtraActions,
                              m_LineEditConsoleText,
                              m_LineEditScriptCallback};
  // Links each widget to the one after it, front to back as Qt expects: 11 entries give 10 calls.
  // To insert a widget, put it at its place in the list.
  for (int i = 0; i + 1 < chain.size(); ++i)
    setTabOrder(chain.at(i), chain.at(i + 1));
}

// The three line edits line up behind labels of one width.
void CBreakpointDialog::AlignActionLabels()
{
  // Two passes: the first finds the widest hint, the second applies it. Hints of 80, 95 and 85
  // give all three labels a minimum of 95.
  int widest = 0;
  for (QLabel* label : {m_LabelMsgBox, m_LabelConsoleMsg, m_LabelScriptCallback})
    widest = qMax(widest, label->sizeHint().width());
  for (QLabel* label : {m_LabelMsgBox, m_LabelConsoleMsg, m_LabelScriptCallback})
    label->setMinimumWidth(widest);
}

void CBreakpointDialog::FillTaskFilter()
{
  // GetBreakpoint recognises this text and turns it into an empty task name, so the two places
  // must keep the same word.
  m_ComboBoxTaskFilter->addItem(QStringLiteral("none"), QString(""));
  // A shown task window keeps the plug-in's list current; a hidden one does not.
  bool visible = false;
  // Has to run before the names are read, or the list could be out of date. The update is
  // requested only if the call returns true and reports the window as not visible.
  if (RTOSPlugin_GetTaskWindow(&visible) && !visible)
    RTOSPlugin_OnUpdate(0);
  const QStringList names = RTOSPlugin_GetTaskNames();
  // With no tasks the box keeps its "none" entry, and a name can still be typed.
  if (names.isEmpty())
    return;
  const U32 current = RTOSPlugin_GetCurrTaskID();
  for (const QString& name : names) {
    U32 id = 0;
    // Checking the result keeps a task whose lookup failed from getting the arrow when the current
    // id happens to be 0.
    const bool known = RTOSPlugin_GetTaskId(name, &id);
    const QIcon icon = known && id == current ? GetIcon(QStringLiteral("arrow-pc.png")) : QIcon();
    // The text carries the id for the user, the item data the bare name. A task "Main" with id 3
    // shows as "Main (3)" with "Main" as data; SetBreakpoint searches the data, and GetBreakpoint
    // strips the id from the text.
    m_ComboBoxTaskFilter->addItem(icon, name + QStringLiteral(" (") + QString::number(id) + QLatin1Char(')'), name);
  }
}

void CBreakpointDialog::FillTypes()
{
  m_ComboBoxType->clear();
  // BP_TYPE_ANY is first in the table and so gets index 0, which SetBreakpoint uses as its
  // fallback.
  for (BP_TYPES type : kOfferedTypes)
    m_ComboBoxType->addItem(TypeDisplayText(type));
}

void CBreakpointDialog::ApplyExtraActionsLayout(bool checked)
{
  m_GroupBoxExtraActions->setFlat(!checked);
  m_FrameConsoleMsg->setVisible(checked);
  m_FrameScriptCallback->setVisible(checked);
  if (checked) {
    // setFixedHeight in the other branch sets both the minimum and the maximum, so both must be
    // released here or the group would stay collapsed.
    m_GroupBoxExtraActions->setMinimumHeight(0);
    m_GroupBoxExtraActions->setMaximumHeight(QWIDGETSIZE_MAX);
  } else {
    // The cast drops the fraction: a check box hint of 30 gives 1.05 * 30 = 31.5, so a height of
    // 31.
    m_GroupBoxExtraActions->setFixedHeight(
      static_cast<int>(kCollapsedGroupHeightFactor * m_CheckBoxEnabled->sizeHint().height()));
  }
}

// ---- The record ----

void CBreakpointDialog::SetBreakpoint(const BreakpointRecord& record)
{
  m_GroupBox->setTitle(record.derived ? QStringLiteral("Derived Breakpoint") : QStringLiteral("Breakpoint"));
  m_LabelLocation->setText(record.GetLocationDisplayText());

  // A condition that matches an entry exactly, case included, selects that entry; another one is
  // put into the edit field as free text.
  const int condition = m_ComboBoxExpression->findText(record.condition, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (condition >= 0)
    m_ComboBoxExpression->setCurrentIndex(condition);
  else
    m_ComboBoxExpression->setEditText(record.condition);

  const int type = m_ComboBoxType->findText(TypeDisplayText(record.permittedType),
                                            Qt::MatchExactly | Qt::MatchCaseSensitive);
  // A permitted type whose text is not among the offered ones shows as the first entry,
  // BP_TYPE_ANY.
  m_ComboBoxType->setCurrentIndex(type >= 0 ? type : 0);

  // Every state but BP_STATE_DISABLED shows as enabled. GetBreakpoint returns just BP_STATE_ON or
  // BP_STATE_DISABLED, so a finer state does not survive the round trip.
  m_CheckBoxEnabled->setChecked(record.state != BP_STATE_DISABLED);
  // The checked button of an exclusive pair ignores setChecked(false); it is the call passing true
  // that switches the pair. Setting both covers either value.
  m_RadioButtonTriggerWhenChanged->setChecked(record.triggerOnChange);
  m_RadioButtonTriggerWhenTrue->setChecked(!record.triggerOnChange);
  m_LineEditSkipCount->setText(FormatDecimalUInt(record.skipCount, true));
  m_CheckBoxReloadSkip->setChecked(record.reloadSkip);

  // Searches the item data because the item text also holds the id. The loop ends at the first
  // match, and -1 means that the name is not listed.
  int task = -1;
  for (int i = 0; i < m_ComboBoxTaskFilter->count() && task < 0; ++i) {
    if (m_ComboBoxTaskFilter->itemData(i).toString() == record.taskName)
      task = i;
  }
  if (task >= 0)
    m_ComboBoxTaskFilter->setCurrentIndex(task);
  else
    m_ComboBoxTaskFilter->setEditText(record.taskName);

  const QPair<QLineEdit*, QString> actions[] = {{m_LineEditConsoleText, record.consoleMessage},
                                                {m_LineEditMsgBoxText, record.popupMessage},
                                                {m_LineEditScriptCallback, record.scriptCallback}};
  // One non-empty text is enough to check and expand the group; with three empty texts it is
  // unchecked and collapsed.
  bool anyAction = false;
  for (const auto& action : actions) {
    if (action.second.isEmpty())
      continue;
    action.first->setText(action.second);
    anyAction = true;
  }
  m_GroupBoxExtraActions->setChecked(anyAction);

  m_Breakpoint = record;
  // Called directly because the setChecked above does not start the timer.
  ApplyExtraActionsLayout(anyAction);
}

BreakpointRecord CBreakpointDialog::GetBreakpoint() const
{
  // Starts from a default record, not from the loaded one: a field that is not assigned below
  // keeps its default.
  BreakpointRecord record;
  record.condition = m_ComboBoxExpression->currentText();
  record.triggerOnChange = m_RadioButtonTriggerWhenChanged->isChecked();

  // Read back in the form SetBreakpoint writes it: digit blocks removed.
  QString skip = m_LineEditSkipCount->text();
  // With a comma as separator, "1,000" becomes "1000", which toUInt can read; with the comma left
  // in, the conversion would fail.
  skip.remove(GetDecBlockSeparator());
  bool ok = false;
  const U32 skipCount = skip.toUInt(&ok, 10);
  // Empty text, text that is not a number, a negative number and one beyond 32 bits all fail the
  // conversion and give a count of 0.
  record.skipCount = ok ? skipCount : 0;
  record.reloadSkip = m_CheckBoxReloadSkip->isChecked();

  // The item texts carry the task id in parentheses; a filter is by name.
  const QString task = RemoveDelimited(m_ComboBoxTaskFilter->currentText(), QStringLiteral("()")).simplified();
  // The comparison ignores case, so a typed "None" also means no filter.
  record.taskName = task.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0 ? QString() : task;

  // An unchecked group leaves the three texts of the new record unset, while the edits keep what
  // was typed; checking the group again brings it back.
  if (m_GroupBoxExtraActions->isChecked()) {
    record.consoleMessage = m_LineEditConsoleText->text();
    record.popupMessage = m_LineEditMsgBoxText->text();
    record.scriptCallback = m_LineEditScriptCallback->text();
  }

  record.address = m_Breakpoint.address;
  record.location = m_Breakpoint.location;
  record.state = m_CheckBoxEnabled->isChecked() ? BP_STATE_ON : BP_STATE_DISABLED;
  const int type = ParseEnumValue(m_ComboBoxType->currentText());
  // The range check comes before the cast, so a number outside BP_TYPE_ANY to BP_TYPE_MIXED
  // becomes BP_TYPE_ANY and not an invalid enum value.
  record.permittedType = type >= BP_TYPE_ANY && type <= BP_TYPE_MIXED ? static_cast<BP_TYPES>(type) : BP_TYPE_ANY;
  return record;
}

// ---- Closing and showing ----

void CBreakpointDialog::accept()
{
  WriteRememberedValues();
  CDialog::accept();
}

void CBreakpointDialog::WriteRememberedValues() const
{
  // The current condition goes in front, and removeDuplicates keeps the first of equal strings, so
  // the latest one leads the list. With entries a, b, c and b as the current text, the stored list
  // is b, a, c.
  QStringList expressions{m_ComboBoxExpression->currentText()};
  for (int i = 0; i < m_ComboBoxExpression->count(); ++i)
    expressions.append(m_ComboBoxExpression->itemText(i));
  expressions.removeDuplicates();
  SetSetting(kSettingsGroups, QStringLiteral("RecentExpressionsList"), expressions);
  SetSetting(kSettingsGroups, QStringLiteral("DoTriggerOnChange"), m_RadioButtonTriggerWhenChanged->isChecked());
  // Stored as typed, digit separators included; the conversion to a number happens only in
  // GetBreakpoint.
  SetSetting(kSettingsGroups, QStringLiteral("SkipCount"), m_LineEditSkipCount->text());
  // A typed text that names no item has no task to remember.
  const int task = m_ComboBoxTaskFilter->findText(m_ComboBoxTaskFilter->currentText(),
                                                  Qt::MatchExactly | Qt::MatchCaseSensitive);
  // Despite the key's name, the value is the item data, which for a listed task is its name and
  // not its id. Without a matching item an invalid QVariant is passed.
  SetSetting(kSettingsGroups, QStringLiteral("FilterTaskID"),
             task >= 0 ? m_ComboBoxTaskFilter->itemData(task) : QVariant());
  // The action texts are stored even when the group is unchecked, unlike in GetBreakpoint, which
  // then leaves them out.
  SetSetting(kSettingsGroups, QStringLiteral("ExtraActionMsgBoxText"), m_LineEditMsgBoxText->text());
  SetSetting(kSettingsGroups, QStringLiteral("ExtraActionConsoleText"), m_LineEditConsoleText->text());
  SetSetting(kSettingsGroups, QStringLiteral("ScriptCallback"), m_LineEditScriptCallback->text());
}

void CBreakpointDialog::showEvent(QShowEvent* event)
{
  // Runs at each show event, so a dialog that is hidden and shown again is positioned anew.
  CenterOnParent(this);
  CDialog::showEvent(event);
}

// ---- Slots ----

void CBreakpointDialog::OnCheckBoxExtraActionsStateChanged()
{
  // Only starts the wait. The check state is read when the timer fires, so after several clicks
  // the final state counts.
  m_SizeUpdateTimer.start();
}

void CBreakpointDialog::OnCheckBoxEnabledStateChanged() {}

void CBreakpointDialog::OnSizeUpdateTimerTimeout()
{
  // The group's height limits must change first, since adjustSize works from the size hint they
  // influence. adjustSize may also change the width, which the resize after it sets back to 250 as
  // far as the layout permits.
  ApplyExtraActionsLayout(m_GroupBoxExtraActions->isChecked());
  adjustSize();
  // Height 10 asks for the least height the layout allows.
  resize(kDialogWidth, 10);
  repaint();
}
