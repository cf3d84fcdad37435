/*
 * Shows a list of system variables and applies an edit as soon as it is made. SetVariables sorts
 * the indices into check boxes and name-list entries. Picking a name makes OnItemSelected load the
 * value into the chooser, as a fixed list or as a free text line. From there
 * OnComboBoxValueTextChanged writes the variable and runs the command, while a check box goes
 * straight to PerformEditPreference. The update flag of the value chooser doubles as a lock: while
 * it is off, signals from the chooser apply nothing, so code that fills the chooser must hold it
 * off until done.
 */
#include "ui/dialogs/VariableBox.h"

#include "commands/ActionLinking.h"
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "commands/ConsoleCommandLine.h"
#include "commands/SysVars.h"
#include "core/TextUtils.h"
#include "core/ui/Fonts.h"
#include "core/ui/Icons.h"
#include "core/ui/WidgetUtils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Must stay Qt::UserRole: addItem(text, userData) in UpdateComboBoxItems stores the index under
// that role, and GetSelectedVarIndex reads it back.
const int kVarIndexRole = Qt::UserRole;

// Guards GetSysVar: both the -1 of an empty selection and SYSVAR_COUNT itself are rejected.
bool IsValidIndex(int index)
{
  return index >= 0 && index < SYSVAR_COUNT;
}

}  // namespace

CVariableBox::CVariableBox(QWidget* parent) : QGroupBox(parent)
{
  setObjectName("VariableBox");
  resize(471, 99);
  setAutoFillBackground(true);
  setFlat(true);
  setTitle(tr("Options"));
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(7);
  layout->setContentsMargins(11, 11, 11, 11);

  m_FrameCheckboxes = CreateFrame("frameCheckboxes", this);
  auto* checkLayout = new QVBoxLayout(m_FrameCheckboxes);
  checkLayout->setSpacing(7);
  checkLayout->setContentsMargins(0, 0, 0, 11);
  layout->addWidget(m_FrameCheckboxes);

  m_FrameVariables = CreateFrame("frameVariables", this);
  auto* varLayout = new QHBoxLayout(m_FrameVariables);
  varLayout->setSpacing(0);
  varLayout->setContentsMargins(0, 0, 0, 0);
  m_ComboBoxName = new QComboBox(m_FrameVariables);
  m_ComboBoxName->setObjectName("comboBoxName");
  // Stretch 4 against 3: of 700 pixels left over for the two lists, names get 400 and values 300.
  // The reset frame has no stretch and keeps its preferred width.
  varLayout->addWidget(m_ComboBoxName, 4);
  varLayout->addSpacing(7);
  m_ComboBoxValue = new QComboBox(m_FrameVariables);
  m_ComboBoxValue->setObjectName("comboBoxValue");
  // QComboBox has no readOnly property of its own, so this only attaches a dynamic one. Whether
  // text can be typed is decided by setEditable in OnItemSelected.
  m_ComboBoxValue->setProperty("readOnly", true);
  // A typed value is applied on editingFinished, never added as an entry.
  m_ComboBoxValue->setInsertPolicy(QComboBox::NoInsert);
  varLayout->addWidget(m_ComboBoxValue, 3);
  m_FrameValueChooser = CreateFrame("frameValueChooser", m_FrameVariables, QFrame::Box);
  auto* chooserLayout = new QHBoxLayout(m_FrameValueChooser);
  chooserLayout->setSpacing(0);
  chooserLayout->setContentsMargins(0, 0, 0, 0);
  m_ButtonReset = new QToolButton(m_FrameValueChooser);
  m_ButtonReset->setObjectName("buttonReset");
  m_ButtonReset->setIcon(GetIcon("reset-11.png"));
  m_ButtonReset->setIconSize(QSize(14, 14));
  chooserLayout->addWidget(m_ButtonReset);
  varLayout->addWidget(m_FrameValueChooser);
  layout->addWidget(m_FrameVariables);

  LinkWindowActions(this);
  m_FrameCheckboxes->hide();
  // The taller of the two needs wins: with a line height of 13 and a combo box hint of 20, max(23,
  // 22) gives 23 pixels.
  m_FrameVariables->setFixedHeight(std::max(GetLineHeight(FONT_APP) + 10, m_ComboBoxName->sizeHint().height() + 2));
  connect(m_ButtonReset, &QToolButton::clicked, this, &CVariableBox::OnButtonResetClicked);
  connect(m_ComboBoxName, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &CVariableBox::OnItemSelected);
  connect(m_ComboBoxValue, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          &CVariableBox::OnComboBoxValueTextChanged);
}

CVariableBox::~CVariableBox() = default;

void CVariableBox::SetVariables(const QList<int>& indices)
{
  QList<int> checks;
  QList<int> names;
  for (int index : indices) {
    if (!IsValidIndex(index))
      continue;
    if (SysVarIsBool(GetSysVar(index)))
      checks << index;
    else
      names << index;
  }
  // Turning updates off here also turns them off for the child widgets, so the chooser's lock
  // holds through the whole rebuild, even after OnItemSelected switches the chooser's own flag
  // back on.
  setUpdatesEnabled(false);
  UpdateCheckBoxes(checks);
  UpdateComboBoxItems(names);
  // Called explicitly because a list that was empty and stays empty emits no index change, and the
  // reset button must still be disabled then.
  OnItemSelected();
  setUpdatesEnabled(true);
}

// An empty list yields an invalid QVariant, toInt leaves ok false, and the result is -1.
int CVariableBox::GetSelectedVarIndex() const
{
  bool ok = false;
  const int index = m_ComboBoxName->currentData(kVarIndexRole).toInt(&ok);
  return m_ComboBoxName->currentIndex() >= 0 && ok ? index : -1;
}

void CVariableBox::UpdateCheckBoxes(const QList<int>& indices)
{
  ClearLayout(m_FrameCheckboxes->layout());
  // Emptied with the layout, so that OnCheckBoxStateChanged ignores a signal from a box of the
  // previous list.
  m_CheckBoxes.clear();
  for (int index : indices) {
    const SYSVAR* entry = GetSysVar(index);
    auto* box = new QCheckBox(QString::fromUtf8(entry->shortName), m_FrameCheckboxes);
    // SysVarGetValue reads 8 bytes for the 64-bit kind and 4 for the others.
    box->setChecked(SysVarGetValue(entry) != 0);
    m_CheckBoxes.insert(box, index);
    m_FrameCheckboxes->layout()->addWidget(box);
    // Connected only after setChecked, otherwise showing a variable that is on would run the
    // command for it.
    connect(box, &QCheckBox::stateChanged, this, &CVariableBox::OnCheckBoxStateChanged);
  }
  m_FrameCheckboxes->adjustSize();
  m_FrameCheckboxes->setVisible(!m_CheckBoxes.isEmpty());
}

void CVariableBox::UpdateComboBoxItems(const QList<int>& indices)
{
  // Clearing a filled list and adding the first entry both emit currentIndexChanged, so
  // OnItemSelected already runs from within this method.
  m_ComboBoxName->clear();
  for (int index : indices)
    m_ComboBoxName->addItem(" " + QString::fromUtf8(GetSysVar(index)->shortName), index);
  m_FrameVariables->setVisible(m_ComboBoxName->count() > 0);
}

void CVariableBox::UpdateResetButton(int index)
{
  m_ButtonReset->setEnabled(IsValidIndex(index) && SysVarIsSet(GetSysVar(index)));
}

void CVariableBox::OnItemSelected()
{
  const int index = GetSelectedVarIndex();
  if (index >= SYSVAR_COUNT)
    return;
  if (index < 0) {
    m_ButtonReset->setEnabled(false);
    return;
  }
  const SYSVAR* entry = GetSysVar(index);
  const QString value = SysVarFormatValue(entry, -1);
  // The chooser is filled and set with its updates off, so that none of it
  // applies the unchanged value again through Edit.Preference.
  m_ComboBoxValue->setUpdatesEnabled(false);
  if (SysVarIsSelection(entry)) {
    m_ComboBoxValue->setEditable(false);
    m_ComboBoxValue->clear();
    m_ComboBoxValue->addItems(SysVarGetValueNames(entry));
    // A value whose text is not among the names gives -1, which leaves the chooser without a
    // current entry.
    m_ComboBoxValue->setCurrentIndex(m_ComboBoxValue->findText(value, Qt::MatchExactly | Qt::MatchCaseSensitive));
  } else {
    // The list stays empty in text mode. OnButtonResetClicked relies on this: findText then fails
    // and the default goes into the line edit.
    m_ComboBoxValue->clear();
    m_ComboBoxValue->setEditable(true);
    QLineEdit* edit = m_ComboBoxValue->lineEdit();
    // setEditable(true) on a chooser that is already editable keeps its line edit. Without this
    // comparison, moving between two text variables would connect it twice and apply each edit
    // twice.
    if (edit && edit != m_ConnectedEdit) {
      connect(edit, &QLineEdit::editingFinished, this, &CVariableBox::OnComboBoxValueTextChanged);
      m_ConnectedEdit = edit;
    }
    if (edit)
      edit->setText(value);
  }
  m_ComboBoxValue->setUpdatesEnabled(true);
  m_ComboBoxName->setToolTip(QString::fromUtf8(entry->description));
  UpdateResetButton(index);
}

// Serves a picked entry, a finished text edit and the direct call from OnButtonResetClicked. The
// variable is written first and the command follows with name, text and "1". For a typed " 12 "
// the trimmed text "12" goes to both.
void CVariableBox::OnComboBoxValueTextChanged()
{
  if (!m_ComboBoxValue->updatesEnabled())
    return;
  const int index = GetSelectedVarIndex();
  if (!IsValidIndex(index))
    return;
  SYSVAR* entry = GetSysVar(index);
  // A variable without storage or a parser cannot take a text, so it is left before the command as
  // well.
  if (!entry->value || !entry->kind || !entry->kind->Parse)
    return;
  const bool editable = m_ComboBoxValue->isEditable() && m_ComboBoxValue->lineEdit();
  const QString plain = editable ? m_ComboBoxValue->lineEdit()->text().trimmed() : m_ComboBoxValue->currentText();
  const QString text = plain.contains(' ') ? Quote(plain) : plain;
  // A value name is looked up without the quotes a blank gave it ("Half Space").
  if (editable || SysVarGetValueNames(entry).contains(plain))
    SysVarSetValueFromText(entry, text, true);
  UpdateResetButton(index);
  // The arguments as they stand: a text with a blank reaches the command in its double quotes.
  PerformCommandWithArgs(kEditPreference, {QString::fromLatin1(entry->name), text, QStringLiteral("1")});
  UpdateResetButton(index);
}

// One slot serves all check boxes, so sender() tells which one changed and the map gives its
// variable. A direct call has no sender and does nothing.
void CVariableBox::OnCheckBoxStateChanged()
{
  auto* box = qobject_cast<QCheckBox*>(sender());
  if (!box || !m_CheckBoxes.contains(box))
    return;
  PerformEditPreference(m_CheckBoxes.value(box), box->isChecked() ? 1 : 0, true, true);
}

void CVariableBox::OnButtonResetClicked()
{
  const int index = GetSelectedVarIndex();
  if (!m_ComboBoxValue->updatesEnabled() || !IsValidIndex(index))
    return;
  const SYSVAR* entry = GetSysVar(index);
  const QString text = SysVarFormatValue(entry, SysVarGetDefault(entry));
  // In list mode the default is one of the entries, and selecting it emits currentIndexChanged,
  // which applies it. If it is already current, no signal follows and nothing is applied.
  const int found = m_ComboBoxValue->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (found >= 0) {
    m_ComboBoxValue->setCurrentIndex(found);
  } else if (m_ComboBoxValue->isEditable() && m_ComboBoxValue->lineEdit()) {
    m_ComboBoxValue->lineEdit()->setText(text);
    // QLineEdit::setText does not emit editingFinished, so the new text has to be applied by hand.
    OnComboBoxValueTextChanged();
  }
}
