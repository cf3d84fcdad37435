/*
 * Turns the fields of one form into a DataBreakpointRecord and back. Construction builds and fills
 * the widgets, connects the slots, restores the remembered texts and ends in mode 0. From then on
 * edits reach UpdateState through the slots; it shows the frames that apply and asks
 * GetDataBreakpoint for a record, whose state decides whether OK is enabled. The widgets
 * themselves are the working state; m_Record only refills the mask and value fields in edit mode.
 * Code that sets the "Ignored" box has to call UpdateState afterwards, because only the user's
 * clicks on it are connected.
 */
#include "ui/breakpoints/WatchpointDialog.h"

#include "core/NumberParse.h"
#include "core/NumberText.h"
#include "core/SettingsStore.h"
#include "core/TextUtils.h"
#include "core/ui/Fonts.h"
#include "core/ui/Icons.h"
#include "core/ui/WidgetUtils.h"
#include "symbols/store/ElfApi.h"
#include "ui/breakpoints/DialogForms.h"
#include "values/Expression.h"
#include "values/Symbol.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

const QStringList kSettingsGroups{"AppData", "DataBreakpointDialog"};

// Offered in both mask boxes. These are suggestions only: the boxes are editable and take other
// hexadecimal texts too.
const char* const kMaskItems[] = {"00000000", "000000FF", "0000FFFF", "00FFFFFF",
                                  "FFFFFFFF", "FFFFFF00", "FFFF0000", "FF000000"};
// The order is the order of the items. The first entry of each table is also the fallback when the
// remembered text matches no item.
const int kAccessTypes[] = {AT_READ_ONLY, AT_WRITE_ONLY, AT_READ_WRITE};
const int kAccessSizes[] = {AW_ANY, AW_BYTE, AW_HALF_WORD, AW_WORD};

// Share of the expression box's size hint that it insists on, so that long symbol names do not
// dictate the width of the dialog.
constexpr double kExpressionMinWidthFactor = 0.33;
constexpr double kDialogWidthFactor = 1.1;
// Pixels added to the wider address label. The value labels get the same width without being
// measured, so a longer text there has to fit into this padding.
constexpr int kLabelPadding = 25;

// Case counts: ffff0000 is not the item FFFF0000 and would go into the edit field as typed text.
const Qt::MatchFlags kExactMatch = Qt::MatchExactly | Qt::MatchCaseSensitive;

// NoInsert keeps Enter in an editable box from adding the typed text to the list.
QComboBox* CreateComboBox(const QString& name, bool editable, QWidget* parent)
{
  auto* box = Named(new QComboBox(parent), name);
  box->setEditable(editable);
  if (editable)
    box->setInsertPolicy(QComboBox::NoInsert);
  return box;
}

// The item of that exact text, else the text in the edit field.
void SetComboText(QComboBox* box, const QString& text)
{
  // The box must be editable, since setEditText does nothing on one without an edit field. The
  // callers pass the expression box and the two mask boxes.
  const int index = box->findText(text, kExactMatch);
  if (index >= 0)
    box->setCurrentIndex(index);
  else
    box->setEditText(text);
}

// The item of that exact text; fallback (-1: none, keep the selection) when there is none.
void SelectItem(QComboBox* box, const QString& text, int fallback)
{
  const int index = box->findText(text, kExactMatch);
  if (index >= 0)
    box->setCurrentIndex(index);
  else if (fallback >= 0)
    box->setCurrentIndex(fallback);
}

// Eight digits like the mask items; more only for a value that needs them.
QString HexFieldText(U64 value)
{
  // Padding lets a value meet its mask item: 0 becomes 00000000, the first one. 0xFFFFFFFF still
  // fits eight digits; 0x100000000 needs nine and asks for no fixed width.
  return FormatHex(value, value > 0xFFFFFFFFull ? 0 : 8, false, false);
}

// A hexadecimal field; false for no number or one wider than limit.
bool ReadHexField(const QString& text, U64 limit, U64* value)
{
  // The output is written even when the field is refused, so callers must look at the result
  // first. With the limit 0xFFFFFFFF the text 100000000 is refused here instead of losing its top
  // bit in a later cast to U32.
  bool ok = false;
  *value = static_cast<U64>(ParseNumber(text, 16, &ok));
  return ok && *value <= limit;
}

// GetDataBreakpoint passes the item texts to ParseEnumValue to get the numbers back, so whatever
// is shown here has to stay readable to that function.
QString EnumDisplayText(const char* name)
{
  return QString::fromLatin1(GetEnumText(name));
}

}  // namespace

CWatchpointDialog::CWatchpointDialog(QWidget* parent, Qt::WindowFlags flags) : CDialog(parent, flags)
{
  // The order matters: the signals need the widgets, and loading comes after connecting so that
  // the restored texts run through the same slots as typed ones.
  Init();
  ConnectSignals();
  LoadRememberedValues();
  UpdateState();
  adjustSize();
  // Shrink to the smallest size that fits the visible frames, then widen by a tenth: a width of
  // 300 becomes 330 while the height stays minimal.
  resize(minimumSizeHint());
  resize(static_cast<int>(kDialogWidthFactor * width()), minimumSizeHint().height());
  SetMode(0);
}

CWatchpointDialog::~CWatchpointDialog()
{
  // The fields can still be read here, because the child widgets are deleted later, by the QWidget
  // base destructor.
  WriteRememberedValues();
}

// ---- The form ----

void CWatchpointDialog::BuildForm()
{
  setObjectName(QStringLiteral("WatchpointDialog"));
  setWindowIcon(GetIcon(QStringLiteral("watchpoint-add.png")));
  // Only a starting size; the constructor fits the dialog to its contents afterwards.
  resize(242, 481);
  auto* layout = Named(new QVBoxLayout(this), QStringLiteral("verticalLayout"));

  m_GroupBoxDataLocation =
    Named(new QGroupBox(QStringLiteral("Data Location"), this), QStringLiteral("groupBoxDataLocation"));
  m_GroupBoxDataLocation->setToolTip(QStringLiteral("Data Location"));
  auto* locationLayout = new QVBoxLayout(m_GroupBoxDataLocation);
  m_RadioButtonExpression = Named(new QRadioButton(QStringLiteral("From Expression  "), m_GroupBoxDataLocation),
                                  QStringLiteral("radioButtonExpression"));
  m_RadioButtonExpression->setChecked(true);
  m_RadioButtonManual =
    Named(new QRadioButton(QStringLiteral("Manual"), m_GroupBoxDataLocation), QStringLiteral("radioButtonManual"));
  // The group is exclusive: checking one button unchecks the other, so a single setChecked(true)
  // is enough to switch the location form.
  m_ButtonGroup = Named(new QButtonGroup(this), QStringLiteral("buttonGroup"));
  m_ButtonGroup->addButton(m_RadioButtonExpression);
  m_ButtonGroup->addButton(m_RadioButtonManual);
  auto* radioRow = new QHBoxLayout;
  radioRow->addWidget(m_RadioButtonExpression);
  radioRow->addWidget(m_RadioButtonManual);
  radioRow->addStretch(1);
  locationLayout->addLayout(radioRow);

  // Each location form sits in a frame of its own without margins, so that UpdateState can swap
  // the two whole.
  m_FrameExpression = CreateFrame(QStringLiteral("frameExpression"), m_GroupBoxDataLocation);
  auto* expressionLayout = new QVBoxLayout(m_FrameExpression);
  expressionLayout->setContentsMargins(0, 0, 0, 0);
  m_LabelExpression =
    Named(new QLabel(QStringLiteral("Expression:"), m_FrameExpression), QStringLiteral("labelExpression"));
  m_ComboBoxExpression = CreateComboBox(QStringLiteral("comboBoxExpression"), true, m_FrameExpression);
  expressionLayout->addWidget(m_LabelExpression);
  expressionLayout->addWidget(m_ComboBoxExpression);
  locationLayout->addWidget(m_FrameExpression);

  m_FrameAddress = CreateFrame(QStringLiteral("frameAddress"), m_GroupBoxDataLocation);
  auto* addressGrid = new QGridLayout(m_FrameAddress);
  addressGrid->setContentsMargins(0, 0, 0, 0);
  m_LabelAddress = Named(new QLabel(QStringLiteral("Address:"), m_FrameAddress), QStringLiteral("labelAddress"));
  m_EditBoxAddress = Named(new QLineEdit(m_FrameAddress), QStringLiteral("editBoxAddress"));
  m_LabelAddrMask = Named(new QLabel(QStringLiteral("Mask:"), m_FrameAddress), QStringLiteral("labelAddrMask"));
  m_ComboBoxAddrMask = CreateComboBox(QStringLiteral("comboBoxAddrMask"), true, m_FrameAddress);
  addressGrid->addWidget(m_LabelAddress, 0, 0);
  addressGrid->addWidget(m_EditBoxAddress, 0, 1);
  addressGrid->addWidget(m_LabelAddrMask, 1, 0);
  addressGrid->addWidget(m_ComboBoxAddrMask, 1, 1);
  locationLayout->addWidget(m_FrameAddress);
  layout->addWidget(m_GroupBoxDataLocation);

  m_GroupBoxAccessCondition = Named(new QGroupBox(QStringLiteral("Access Condition"), this),
                                    QStringLiteral("groupBoxAccessCondition"));
  m_GroupBoxAccessCondition->setToolTip(QStringLiteral("Access Condition"));
  auto* accessLayout = new QVBoxLayout(m_GroupBoxAccessCondition);
  // Not editable, as is the size box below, so the current text is that of an item and not free
  // input.
  m_ComboBoxAccessType = CreateComboBox(QStringLiteral("comboBoxAccessType"), false, m_GroupBoxAccessCondition);
  accessLayout->addWidget(m_ComboBoxAccessType);
  m_FrameAccessSize = CreateFrame(QStringLiteral("frameAccessSize"), m_GroupBoxAccessCondition);
  auto* sizeRow = new QHBoxLayout(m_FrameAccessSize);
  sizeRow->setContentsMargins(0, 0, 0, 0);
  m_LabelAccessSize =
    Named(new QLabel(QStringLiteral("Access Size:"), m_FrameAccessSize), QStringLiteral("labelAccessSize"));
  m_ComboBoxAccessSize = CreateComboBox(QStringLiteral("comboBoxAccessSize"), false, m_FrameAccessSize);
  sizeRow->addWidget(m_LabelAccessSize);
  sizeRow->addWidget(m_ComboBoxAccessSize, 1);
  accessLayout->addWidget(m_FrameAccessSize);
  layout->addWidget(m_GroupBoxAccessCondition);

  m_GroupBoxValueCondition = Named(new QGroupBox(QStringLiteral("Value Condition"), this),
                                   QStringLiteral("groupBoxValueCondition"));
  m_GroupBoxValueCondition->setToolTip(QStringLiteral("Value Match Condition"));
  m_GroupBoxValueCondition->setWhatsThis(
    QStringLiteral("The breakpoint is only triggered when it's data matches the given value"));
  auto* valueLayout = new QVBoxLayout(m_GroupBoxValueCondition);
  m_CheckBoxIgnoreValue =
    Named(new QCheckBox(QStringLiteral("Ignored"), m_GroupBoxValueCondition), QStringLiteral("checkBoxIgnoreValue"));
  m_CheckBoxIgnoreValue->setChecked(true);
  valueLayout->addWidget(m_CheckBoxIgnoreValue);
  // Holds the value and its mask together; it is hidden as one while the value is ignored.
  m_FrameValue = CreateFrame(QStringLiteral("frameValue"), m_GroupBoxValueCondition);
  auto* valueGrid = new QGridLayout(m_FrameValue);
  valueGrid->setContentsMargins(0, 0, 0, 0);
  m_LabelValue = Named(new QLabel(QStringLiteral("Value (hex):"), m_FrameValue), QStringLiteral("labelValue"));
  m_EditBoxValue = Named(new QLineEdit(m_FrameValue), QStringLiteral("editBoxValue"));
  m_LabelValueMask = Named(new QLabel(QStringLiteral("Mask (hex):"), m_FrameValue), QStringLiteral("labelValueMask"));
  m_ComboBoxValueMask = CreateComboBox(QStringLiteral("comboBoxValueMask"), true, m_FrameValue);
  valueGrid->addWidget(m_LabelValue, 0, 0);
  valueGrid->addWidget(m_EditBoxValue, 0, 1);
  valueGrid->addWidget(m_LabelValueMask, 1, 0);
  valueGrid->addWidget(m_ComboBoxValueMask, 1, 1);
  valueLayout->addWidget(m_FrameValue);
  layout->addWidget(m_GroupBoxValueCondition);

  // Takes up spare height, so the groups stay together at the top when a frame is hidden.
  layout->addItem(new QSpacerItem(20, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));

  m_ButtonBox = Named(new QDialogButtonBox(this), QStringLiteral("buttonBox"));
  m_ButtonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  layout->addWidget(m_ButtonBox);
  connect(m_ButtonBox, &QDialogButtonBox::accepted, this, &CWatchpointDialog::accept);
  connect(m_ButtonBox, &QDialogButtonBox::rejected, this, &CWatchpointDialog::reject);

  // Adding to an empty box selects its first item, 00000000. No edit slot is connected yet, so
  // filling the boxes triggers no validation.
  for (const char* mask : kMaskItems) {
    m_ComboBoxAddrMask->addItem(QString::fromLatin1(mask));
    m_ComboBoxValueMask->addItem(QString::fromLatin1(mask));
  }
}

// Needs to run once and before ConnectSignals: it creates the widgets, and what it selects or
// hides must not reach the slots of a half-built form.
void CWatchpointDialog::Init()
{
  BuildForm();
  ApplyDialogStyle(this);
  for (int type : kAccessTypes)
    m_ComboBoxAccessType->addItem(EnumDisplayText(AccessTypeToString(type)));
  for (int size : kAccessSizes)
    m_ComboBoxAccessSize->addItem(EnumDisplayText(AccessWidthToString(size)));
  m_ComboBoxAccessType->setCurrentIndex(0);
  m_ComboBoxAccessSize->setCurrentIndex(0);

  // Functions and global variables share one list. Nameless symbols are dropped, as they would
  // appear as blank items.
  QStringList names = ElfApi::GetSymNames(ElfApi::GetFunctions()) + ElfApi::GetSymNames(ElfApi::GetGlobalVars());
  names.removeAll(QString());
  SortUniqueCaseInsensitive(names);
  m_ComboBoxExpression->addItems(names);
  // Comes after the names are added, because the size hint follows the longest item: a hint of 600
  // gives a minimum of about 198 pixels. The explicit minimum replaces the larger one that the
  // layout would otherwise respect.
  m_ComboBoxExpression->setMinimumWidth(
    static_cast<int>(kExpressionMinWidthFactor * m_ComboBoxExpression->sizeHint().width()));

  // The starting view matches the checked button and the checked "Ignored" box;
  // LoadRememberedValues may change it afterwards.
  m_RadioButtonExpression->setChecked(true);
  m_FrameAddress->hide();
  m_FrameValue->hide();

  // One label column for the address and the value fields.
  const int labelWidth =
    qMax(GetTextWidth(FONT_APP, m_LabelAddress->text()), GetTextWidth(FONT_APP, m_LabelAddrMask->text())) +
    kLabelPadding;
  for (QLabel* label : {m_LabelAddress, m_LabelAddrMask, m_LabelValue, m_LabelValueMask})
    label->setFixedWidth(labelWidth);

  // As the default button OK also answers Enter, as long as UpdateState leaves it enabled.
  QPushButton* ok = m_ButtonBox->button(QDialogButtonBox::Ok);
  ok->setDefault(true);
  ok->setFocus();
}

void CWatchpointDialog::ConnectSignals()
{
  // Both buttons are connected, so one switch runs the slot twice, for the button going off and
  // the one going on.
  connect(m_RadioButtonExpression, &QRadioButton::toggled, this, &CWatchpointDialog::OnRadioGroupSelectionChanged);
  connect(m_RadioButtonManual, &QRadioButton::toggled, this, &CWatchpointDialog::OnRadioGroupSelectionChanged);
  // The clicked signal does not fire for setChecked, so loading a record or the settings does not
  // refit the height through this slot.
  connect(m_CheckBoxIgnoreValue, &QCheckBox::clicked, this, &CWatchpointDialog::OnCheckboxIgnoreValueClicked);
  // The access size preset goes first, so the state update sees it.
  connect(m_ComboBoxExpression, &QComboBox::editTextChanged, this,
          &CWatchpointDialog::OnComboBoxExpressionTextChanged);
  for (QComboBox* box : {m_ComboBoxExpression, m_ComboBoxAddrMask, m_ComboBoxValueMask})
    connect(box, &QComboBox::editTextChanged, this, &CWatchpointDialog::OnInputFieldTextChanged);
  // Boxes without an edit field never signal an edited text: their selection counts.
  for (QComboBox* box : {m_ComboBoxAccessType, m_ComboBoxAccessSize})
    connect(box, &QComboBox::currentTextChanged, this, &CWatchpointDialog::OnInputFieldTextChanged);
  for (QLineEdit* edit : {m_EditBoxAddress, m_EditBoxValue})
    connect(edit, &QLineEdit::textChanged, this, &CWatchpointDialog::OnInputFieldTextChanged);
}

// ---- Remembered values ----

void CWatchpointDialog::LoadRememberedValues()
{
  // The keys are the same strings as in WriteRememberedValues. A spelling changed in one place
  // only would lose the stored value.
  auto remembered = [](const char* key, const QVariant& fallback) {
    return GetSetting(kSettingsGroups, QString::fromLatin1(key), fallback);
  };
  // False changes nothing, as Init left the expression button checked; true unchecks that one
  // through the button group.
  m_RadioButtonManual->setChecked(remembered("Manual Data Location", false).toBool());
  if (m_ComboBoxExpression->count() > 0)
    SelectItem(m_ComboBoxExpression, remembered("Symbol Name", QString()).toString(), 0);
  m_CheckBoxIgnoreValue->setChecked(remembered("Ingnore Value Conditon", true).toBool());
  m_EditBoxAddress->setText(remembered("Address", QStringLiteral("0")).toString());
  m_ComboBoxAddrMask->setEditText(remembered("Address Mask", QStringLiteral("0")).toString());
  SelectItem(m_ComboBoxAccessType, remembered("Access Condition", QString()).toString(), 0);
  // Stays after the expression: selecting the symbol runs the slot that presets the access size,
  // and the remembered size has to win over that preset.
  SelectItem(m_ComboBoxAccessSize, remembered("Access Size", QString()).toString(), 0);
  m_EditBoxValue->setText(remembered("Value", QStringLiteral("0")).toString());
  // The masks are set as plain text, without a search for an item, since any number may have been
  // typed. An unreadable text is restored too and simply leaves OK disabled.
  m_ComboBoxValueMask->setEditText(remembered("Value Mask", QStringLiteral("FFFFFFFF")).toString());
  // The check box set above sends no connected signal, and a text equal to the present one sends
  // none either, so the state is brought up to date here.
  UpdateState();
}

void CWatchpointDialog::WriteRememberedValues() const
{
  // Texts are stored as they stand in the fields, without parsing, whether or not they describe a
  // breakpoint.
  auto remember = [](const char* key, const QVariant& value) {
    SetSetting(kSettingsGroups, QString::fromLatin1(key), value);
  };
  remember("Manual Data Location", m_RadioButtonManual->isChecked());
  remember("Ingnore Value Conditon", m_CheckBoxIgnoreValue->isChecked());
  remember("Symbol Name", m_ComboBoxExpression->currentText());
  remember("Address", m_EditBoxAddress->text());
  remember("Address Mask", m_ComboBoxAddrMask->currentText());
  remember("Access Condition", m_ComboBoxAccessType->currentText());
  remember("Access Size", m_ComboBoxAccessSize->currentText());
  remember("Value", m_EditBoxValue->text());
  remember("Value Mask", m_ComboBoxValueMask->currentText());
}

// ---- The record ----

void CWatchpointDialog::SetDataBreakpoint(const DataBreakpointRecord& record)
{
  // A record without a symbol text can only be shown by its address, so it selects the manual
  // form.
  const QString symbol = record.GetSymbolText();
  (symbol.isEmpty() ? m_RadioButtonManual : m_RadioButtonExpression)->setChecked(true);
  m_EditBoxAddress->setText(FormatHex(record.Addr, 8, false, false));
  // Goes before the access size, because a changed expression presets that size and would
  // overwrite the record's. An empty symbol clears the field, and the preset slot then returns at
  // once.
  SetComboText(m_ComboBoxExpression, symbol);
  // Sizes and types without an item (AT_NO_ACCESS, size 3) keep the selection.
  SelectItem(m_ComboBoxAccessSize, EnumDisplayText(AccessWidthToString(static_cast<int>(record.AccessSize))), -1);
  SelectItem(m_ComboBoxAccessType, EnumDisplayText(AccessTypeToString(static_cast<int>(record.AccessType))), -1);
  // Kept whole so that a later SetMode(1) can still fill in the mask and the value condition.
  m_Record = record;
  m_HasRecord = true;
  if (m_Mode == 1)
    ApplyRecordConditions();
  UpdateState();
}

// Needs a loaded record, and the callers must follow with UpdateState: setting the check box
// neither shows nor hides the value frame.
void CWatchpointDialog::ApplyRecordConditions()
{
  SetComboText(m_ComboBoxAddrMask, HexFieldText(m_Record.AddrMask));
  // All ones is the record's "no value condition"; the value fields then
  // keep what the user last entered.
  const bool ignored = m_Record.ValueMask == ~0ull;
  m_CheckBoxIgnoreValue->setChecked(ignored);
  // The comparison is over 64 bits: a mask field of FFFFFFFF gives 0x00000000FFFFFFFF, which is
  // not all ones, so such a record comes back with its value condition.
  if (!ignored) {
    m_EditBoxValue->setText(HexFieldText(m_Record.MatchValue));
    SetComboText(m_ComboBoxValueMask, HexFieldText(m_Record.ValueMask));
  }
}

// A mode other than 0 or 1 is stored but leaves the title and the location group as they were.
void CWatchpointDialog::SetMode(int mode)
{
  m_Mode = mode;
  if (mode == 0) {
    setWindowTitle(QStringLiteral("Set Data Beakpoint"));
    m_GroupBoxDataLocation->setEnabled(true);
  } else if (mode == 1) {
    setWindowTitle(QStringLiteral("Edit Data Breakpoint"));
    // Disabled fields keep their contents, so GetDataBreakpoint still reads the fixed location
    // from them.
    m_GroupBoxDataLocation->setEnabled(false);
    if (m_HasRecord)
      ApplyRecordConditions();
  }
  UpdateState();
}

// Runs on every UpdateState as well as after OK, so it must stay free of side effects. It gives up
// with the default record at the first field it cannot read.
DataBreakpointRecord CWatchpointDialog::GetDataBreakpoint() const
{
  const DataBreakpointRecord invalid;
  const int accessType = ParseEnumValue(m_ComboBoxAccessType->currentText());
  if (accessType < 0)
    return invalid;
  // Unlike an unreadable access type, an unreadable size is no error: it widens to AW_ANY.
  const int size = ParseEnumValue(m_ComboBoxAccessSize->currentText());
  const U32 accessSize = size < 0 ? U32(AW_ANY) : static_cast<U32>(size);

  // These starting values stand when the value is ignored. The value fields are not read then, so
  // a bad text left in the hidden frame cannot disable OK.
  U64 matchValue = 0;
  U64 valueMask = ~0ull;
  if (!m_CheckBoxIgnoreValue->isChecked()) {
    // The value must fit 32 bits because the record takes it as U32, while the mask may use all
    // 64.
    if (!ReadHexField(m_EditBoxValue->text(), 0xFFFFFFFFull, &matchValue) ||
        !ReadHexField(m_ComboBoxValueMask->currentText(), ~0ull, &valueMask))
      return invalid;
  }

  // The address and its mask play no part here. Whether the expression is acceptable shows in the
  // state of the record that FromSymbol returns.
  if (m_RadioButtonExpression->isChecked())
    return DataBreakpointRecord::FromSymbol(m_ComboBoxExpression->currentText(), BP_STATE_ON,
                                            static_cast<U32>(accessType), accessSize, static_cast<U32>(matchValue),
                                            valueMask);

  U64 address = 0;
  U64 addressMask = 0;
  // Both must fit 32 bits: an address of 100000000 is one too large, gives the default record and
  // so disables OK.
  if (!ReadHexField(m_EditBoxAddress->text(), 0xFFFFFFFFull, &address) ||
      !ReadHexField(m_ComboBoxAddrMask->currentText(), 0xFFFFFFFFull, &addressMask))
    return invalid;
  DataBreakpointRecord record;
  record.Addr = static_cast<U32>(address);
  record.AddrMask = static_cast<U32>(addressMask);
  record.MatchValue = static_cast<U32>(matchValue);
  record.ValueMask = valueMask;
  record.Error = 0;
  record.InUse = 1;
  // This is what tells a described breakpoint from the default record, whose state is
  // BP_STATE_UNKNOWN.
  record.State = BP_STATE_ON;
  record.AccessType = static_cast<U32>(accessType);
  record.AccessSize = accessSize;
  return record;
}

bool CWatchpointDialog::IsManualLocation() const
{
  return m_RadioButtonManual->isChecked();
}

// ---- State and slots ----

void CWatchpointDialog::UpdateState()
{
  // Changes visibility and the OK button but no text or selection, so it cannot set off the slots
  // that call it.
  m_FrameAddress->setVisible(m_RadioButtonManual->isChecked());
  m_FrameExpression->setVisible(m_RadioButtonExpression->isChecked());
  m_FrameValue->setVisible(!m_CheckBoxIgnoreValue->isChecked());
  m_ButtonBox->button(QDialogButtonBox::Ok)->setEnabled(GetDataBreakpoint().State != BP_STATE_UNKNOWN);
}

// Frames appear and vanish: the height follows once the layout has seen them.
void CWatchpointDialog::FitHeight()
{
  // Painting is off so the steps in between are not seen. The first processEvents lets the pending
  // layout run, without which minimumSizeHint would still count the old frames; the second settles
  // the new size before painting resumes. Other waiting events are handled here too, so slots may
  // run in between.
  setUpdatesEnabled(false);
  UpdateState();
  QCoreApplication::processEvents();
  resize(width(), minimumSizeHint().height());
  QCoreApplication::processEvents();
  setUpdatesEnabled(true);
}

void CWatchpointDialog::OnRadioGroupSelectionChanged()
{
  FitHeight();
}

void CWatchpointDialog::OnCheckboxIgnoreValueClicked()
{
  FitHeight();
}

// Presets the access size from the size of what the expression names. Any early return leaves the
// selected size alone, so a half-typed expression does not disturb it.
void CWatchpointDialog::OnComboBoxExpressionTextChanged()
{
  const QString text = m_ComboBoxExpression->currentText().trimmed();
  if (text.isEmpty())
    return;
  CExpression expression(text);
  // Evaluated with a default source location, not with one taken from the debugger's current
  // position.
  if (expression.GetStatus() < 0 || expression.Evaluate(CSrcLoc()) < 0)
    return;
  const CSymbol& result = expression.GetResult();
  if (result.GetName().isEmpty() && result.GetTypeName().isEmpty())
    return;
  bool valid = false;
  // Only something with an address can be watched, so a result without one gives no preset.
  result.GetAddress(&valid);
  if (!valid)
    return;
  int width = AW_ANY;
  // A 2-byte variable selects the half-word item and 3 bytes round up to a word. Other sizes, such
  // as a 12-byte structure, fit no single access and select AW_ANY.
  switch (result.GetSize()) {
  case 1: width = AW_BYTE; break;
  case 2: width = AW_HALF_WORD; break;
  case 3:
  case 4: width = AW_WORD; break;
  default: break;
  }
  SelectItem(m_ComboBoxAccessSize, EnumDisplayText(AccessWidthToString(width)), -1);
}

void CWatchpointDialog::OnInputFieldTextChanged()
{
  UpdateState();
}
