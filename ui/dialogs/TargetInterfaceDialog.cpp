/*
 * Translates the "TargetInterface" element of a settings text into widgets and back again.
 * SetSettings parses the text and selects matching entries, adding an entry of its own where a
 * list has no match; GetSettings reads the widgets and prints the element. Such an added entry
 * carries its number as item data, and the getters use that data before they look at the entry's
 * text. UpdateControls is the one place that decides whether OK is enabled and what the lock
 * disables. Signals are connected after the widgets are built, and some of them also fire on
 * changes made by code, so the order of the setters in SetSettings matters.
 */
#include "ui/dialogs/TargetInterfaceDialog.h"

#include "commands/SysVars.h"
#include "core/ui/Icons.h"
#include "core/EnumTable.h"
#include "core/PrefValues.h"
#include "core/XmlDocument.h"
#include "core/ui/WidgetUtils.h"
#include "ui/dialogs/ProbeSettingsXml.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Fills in IRPre from the position: position 3 gives 3 * 4 = 12.
constexpr int kIRLenOfArm = 4;
// An entry kept from the settings text: its value to write back.
constexpr int kKeptValueRole = Qt::UserRole;

// Reads plain decimal digits into 32 bits. 4294967295 passes; 4294967296, an empty text and a
// leading sign fail. On failure *value is left as it was, so a caller's starting value survives.
bool ParseDecimalU32(const QString& text, U32* value)
{
  bool ok = false;
  const qulonglong number = text.toULongLong(&ok, 10);
  // The explicit sign tests are needed because Qt's conversion accepts a leading plus.
  if (!ok || number > 0xFFFFFFFFull || text.startsWith('+') || text.startsWith('-'))
    return false;
  *value = U32(number);
  return true;
}

// Puts one or two widgets in a frame of their own; adding them to the layout makes them children
// of that frame. With b given, b takes the spare width, otherwise the stretch keeps a at the left.
QFrame* SpeedRow(QWidget* parent, const char* name, QWidget* a, QWidget* b = nullptr)
{
  QFrame* row = CreateFrame(name, parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(a);
  if (b)
    layout->addWidget(b, 1);
  else
    layout->addStretch();
  return row;
}

}  // namespace

// Init has to come first, since the other two use its widgets. Filling the lists before the
// connections exist also keeps the slots quiet during construction.
CTargetInterfaceDialog::CTargetInterfaceDialog(QWidget* parent) : QDialog(parent)
{
  Init();
  InitConnections();
  UpdateControls();
}

void CTargetInterfaceDialog::Init()
{
  setObjectName("TargetInterfaceDialog");
  setWindowTitle(tr("Target Interface Settings"));
  setWindowIcon(GetIcon(QStringLiteral("plug-connect.png")));
  resize(497, 232);

  m_TargetIFGroup = new QGroupBox(tr("Target Interface"), this);
  m_TargetIFGroup->setObjectName("groupBoxTargetIF");
  m_TargetIF = new QComboBox(m_TargetIFGroup);
  m_TargetIF->setObjectName("comboBoxTargetIF");
  // These entries have no item data, so GetTargetIF looks their text up with FindEnum, and
  // SetSettings finds them by the name from TargetIFToString. A changed text must still match
  // both.
  m_TargetIF->addItems({"JTAG", "cJTAG", "SWD"});
  (new QVBoxLayout(m_TargetIFGroup))->addWidget(m_TargetIF);

  auto* speedGroup = new QGroupBox(tr("Speed"), this);
  speedGroup->setObjectName("groupBoxSpeed");
  m_SpeedAuto = new QRadioButton(tr("auto"), speedGroup);
  m_SpeedAuto->setObjectName("radioButtonSpeedAuto");
  m_SpeedAuto->setChecked(true);
  m_SpeedAdaptive = new QRadioButton(tr("adaptive"), speedGroup);
  m_SpeedAdaptive->setObjectName("radioButtonSpeedAdaptive");
  // Has no text because the speed list beside it serves as its label.
  m_SpeedManual = new QRadioButton(speedGroup);
  m_SpeedManual->setObjectName("radioButtonSpeedManual");
  m_Speed = new QComboBox(speedGroup);
  m_Speed->setObjectName("comboBoxSpeed");
  QFrame* autoRow = SpeedRow(speedGroup, "frameSpeedAuto", m_SpeedAuto);
  QFrame* adaptiveRow = SpeedRow(speedGroup, "frameSpeedAdaptive", m_SpeedAdaptive);
  QFrame* manualRow = SpeedRow(speedGroup, "frameSpeedManual", m_SpeedManual, m_Speed);
  auto* speedLayout = new QVBoxLayout(speedGroup);
  speedLayout->addWidget(autoRow);
  speedLayout->addWidget(adaptiveRow);
  speedLayout->addWidget(manualRow);

  m_MultipleTargets = new QGroupBox(tr("Scan Chain with Multiple Devices"), this);
  m_MultipleTargets->setObjectName("groupBoxMultipleTargets");
  // Unchecking a checkable group box disables its children, but their values stay and GetSettings
  // still writes them.
  m_MultipleTargets->setCheckable(true);
  m_MultipleTargets->setChecked(true);
  auto* drPreLabel = new QLabel(tr("Position:"), m_MultipleTargets);
  drPreLabel->setObjectName("labelDRPre");
  m_DRPre = new QComboBox(m_MultipleTargets);
  m_DRPre->setObjectName("comboBoxDRPre");
  // Positions 0 to 7, so an entry's index equals its number.
  for (int i = 0; i < 8; ++i)
    m_DRPre->addItem(QString::number(i));
  auto* description1 = new QLabel(tr("0 is closest to TDO."), m_MultipleTargets);
  description1->setObjectName("labelDescription1");
  QFrame* line = CreateFrame("line", m_MultipleTargets, QFrame::HLine, QFrame::Sunken);
  auto* irPreLabel = new QLabel(tr("IRPre:"), m_MultipleTargets);
  irPreLabel->setObjectName("labelIRPre");
  m_IRPre = new QLineEdit(QStringLiteral("0"), m_MultipleTargets);
  m_IRPre->setObjectName("lineEditIRPre");
  auto* description2 =
    new QLabel(tr("Sum of IRLens of devices closer to TDO. IRLen of ARM devices is 4."), m_MultipleTargets);
  description2->setObjectName("labelDescription2");
  description2->setWordWrap(true);
  auto* chainLayout = new QGridLayout(m_MultipleTargets);
  chainLayout->addWidget(drPreLabel, 0, 0);
  chainLayout->addWidget(m_DRPre, 0, 1);
  chainLayout->addWidget(description1, 0, 2);
  chainLayout->addWidget(line, 1, 0, 1, 3);
  chainLayout->addWidget(irPreLabel, 2, 0);
  chainLayout->addWidget(m_IRPre, 2, 1);
  chainLayout->addWidget(description2, 2, 2);
  chainLayout->setColumnStretch(2, 1);

  m_Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  m_Buttons->setObjectName("buttonBox");
  auto* grid = new QGridLayout(this);
  grid->addWidget(m_TargetIFGroup, 0, 0);
  grid->addWidget(speedGroup, 1, 0);
  grid->addWidget(m_MultipleTargets, 0, 1, 2, 1);
  grid->addWidget(m_Buttons, 3, 0, 1, 2);
  ApplyDialogStyle(this);

  // Qt makes radio buttons exclusive by themselves only among children of one parent. These three
  // sit in separate frames, so without the group several could be checked at once.
  m_SpeedGroup = new QButtonGroup(this);
  m_SpeedGroup->addButton(m_SpeedAuto);
  m_SpeedGroup->addButton(m_SpeedAdaptive);
  m_SpeedGroup->addButton(m_SpeedManual);
  // The two fields line up.
  const QFontMetrics metrics(drPreLabel->font());
  const int labelWidth = qMax(metrics.horizontalAdvance(irPreLabel->text()), metrics.horizontalAdvance(drPreLabel->text())) + 10;
  drPreLabel->setFixedWidth(labelWidth);
  irPreLabel->setFixedWidth(labelWidth);
  // No layout has sized the list yet, so it is brought to its preferred size before its height is
  // used for the rows.
  m_Speed->adjustSize();
  const int h = m_Speed->height();
  autoRow->setMinimumHeight(h + 2);
  adaptiveRow->setMinimumHeight(h + 2);
  manualRow->setMinimumHeight(h + 4);
  FillSpeedList();
}

void CTargetInterfaceDialog::InitConnections()
{
  // Fires for changes made by code as well, therefore also when SetSettings chooses the position.
  connect(m_DRPre, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          &CTargetInterfaceDialog::OnComboBoxDRPreItemChanged);
  connect(m_IRPre, &QLineEdit::textChanged, this, &CTargetInterfaceDialog::OnTextBoxIRPreEdited);
  // Unlike toggled, clicked is not emitted by setChecked, so loading settings does not reach this
  // slot.
  for (QRadioButton* button : {m_SpeedAuto, m_SpeedAdaptive, m_SpeedManual})
    connect(button, &QRadioButton::clicked, this, &CTargetInterfaceDialog::OnRadioButtonSpeedClicked);
  connect(m_Buttons, &QDialogButtonBox::accepted, this, &CTargetInterfaceDialog::OnAcceptButtonClicked);
  connect(m_Buttons, &QDialogButtonBox::rejected, this, &CTargetInterfaceDialog::OnRejectButtonClicked);
  // The group box's check also decides whether OK may be pressed.
  connect(m_MultipleTargets, &QGroupBox::toggled, this, &CTargetInterfaceDialog::UpdateControls);
}

// Rebuilds the list from the values of the speed variable. Clearing also drops an entry that
// SetSettings added. The texts come from FormatInterfaceSpeed with the same arguments as in
// SetSettings, which is why an exact text search works there.
void CTargetInterfaceDialog::FillSpeedList()
{
  m_Speed->clear();
  const QList<I64> values = SysVarGetValues(GetSysVar(VAR_TIF_SPEED));
  // The first two are auto and adaptive.
  for (int i = 2; i < values.size(); ++i)
    m_Speed->addItem(QString::fromLatin1(FormatInterfaceSpeed(U32(values[i]), true)));
}

void CTargetInterfaceDialog::SetLocked(bool locked)
{
  m_Locked = locked;
  UpdateControls();
}

void CTargetInterfaceDialog::SetSettings(const QString& settings)
{
  // Named and declared before doc, so the bytes handed to Parse outlive the document.
  const QByteArray text = settings.toUtf8();
  CXmlDocument doc;
  doc.Parse(text.constData(), text.size());
  const CXmlNode group = FindSettingsElement(doc.GetDocumentNode(), "TargetInterface");
  const U32 targetIF = ReadSettingsU32(group, "TargetIF", 0);
  const U32 speed = ReadSettingsU32(group, "Speed", 0);
  const U32 multiple = ReadSettingsU32(group, "MultipleTargets", 0);
  const U32 adaptive = ReadSettingsU32(group, "UseAdaptive", 0);
  const U32 maxSpeed = ReadSettingsU32(group, "UseMaxSpeed", 0);
  const U32 irPre = ReadSettingsU32(group, "IRPre", 0);
  const U32 drPre = ReadSettingsU32(group, "DRPre", 0);

  // An interface the list does not offer (FINE, an unknown value) stays as an
  // extra entry, so that OK does not switch the session's interface.
  const QString name = QString::fromLatin1(TargetIFToString(int(targetIF)));
  // A value without a name skips the search and goes straight to the extra entry, which then shows
  // the number as text.
  int item = name.isEmpty() ? -1 : m_TargetIF->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (item < 0) {
    // The second argument becomes the item's data, the number GetTargetIF returns unchanged.
    m_TargetIF->addItem(name.isEmpty() ? SettingsHexText(targetIF) : name, targetIF);
    item = m_TargetIF->count() - 1;
  }
  m_TargetIF->setCurrentIndex(item);

  // Adaptive wins if both flags are set; with neither, the speed is the manual one. GetSettings
  // writes the same two flags back.
  if (adaptive)
    m_SpeedAdaptive->setChecked(true);
  else if (maxSpeed)
    m_SpeedAuto->setChecked(true);
  else
    m_SpeedManual->setChecked(true);

  // Likewise a speed that no entry matches (4100 kHz is written in Hz).
  const U64 hz = U64(speed) * 1000;
  // The product is formed in 64 bits, so it cannot wrap. The limit keeps the Hz value within a
  // signed 32-bit int: 2147483 kHz is the last that fits, and anything above gets an empty text
  // and no entry.
  const QString speedText = hz < 0x80000000ull ? QString::fromLatin1(FormatInterfaceSpeed(U32(hz), true)) : QString();
  item = m_Speed->findText(speedText, Qt::MatchExactly | Qt::MatchCaseSensitive);
  // 0 and 65535 get no entry because GetSettings writes these kHz values as "auto" and "adaptive".
  // For 4100 kHz the entry keeps 4100 as data, so nothing depends on parsing its text again.
  if (item < 0 && speed != 0 && speed != 65535 && !speedText.isEmpty() && speedText != QLatin1String("0")) {
    m_Speed->addItem(speedText, speed);
    item = m_Speed->count() - 1;
  }
  // Falls back to the entry for 1 MHz, and if the list lacks that too, to the first entry.
  if (item < 0)
    item = m_Speed->findText(QString::fromLatin1(FormatInterfaceSpeed(1000000, true)), Qt::MatchExactly | Qt::MatchCaseSensitive);
  m_Speed->setCurrentIndex(qMax(item, 0));

  m_MultipleTargets->setChecked(multiple != 0);
  const int position = m_DRPre->findText(QString::number(drPre));
  // The position must be set before IRPre, because its slot overwrites the IRPre field. With
  // position 2 and a stored IRPre of 9 the slot writes 8, then the next line restores 9. A
  // position outside the list becomes 0.
  m_DRPre->setCurrentIndex(qMax(position, 0));
  m_IRPre->setText(QString::number(irPre));
  // Called explicitly since setters emit nothing when the value stays the same.
  UpdateControls();
}

// Returns the list's speed whichever radio button is checked. An added entry holds kHz, so 4100
// becomes 4100000, capped at the largest int; other entries are parsed from their text.
int CTargetInterfaceDialog::GetSpeed() const
{
  const QVariant kept = m_Speed->currentData(kKeptValueRole);
  if (kept.isValid())
    return int(qMin<qulonglong>(kept.toULongLong() * 1000, 0x7FFFFFFF));
  return ParseInterfaceSpeed(m_Speed->currentText().toLatin1().constData());
}

// Gives the kept number of an added entry, else the value FindEnum has for the name, and 0 if the
// name is not found.
U32 CTargetInterfaceDialog::GetTargetIF() const
{
  const QVariant kept = m_TargetIF->currentData(kKeptValueRole);
  if (kept.isValid())
    return kept.toUInt();
  const EnumRecord* record = FindEnum(m_TargetIF->currentText().toLatin1().constData());
  return record ? U32(record->value) : 0;
}

QString CTargetInterfaceDialog::GetSettings() const
{
  U32 drPre = 0;
  if (!ParseDecimalU32(m_DRPre->currentText(), &drPre))
    drPre = 0;
  // An unreadable IRPre can get here while the scan chain group is unchecked, since OK is enabled
  // then; it is written as 0.
  U32 irPre = 0;
  if (!ParseDecimalU32(m_IRPre->text(), &irPre))
    irPre = 0;
  // Whole kHz, the rest is dropped: 4100000 gives 4100, and anything below 1000 Hz gives 0 and so
  // "auto".
  const int kHz = GetSpeed() / 1000;
  QString speed;
  if (kHz == 0)
    speed = QStringLiteral("auto");
  else if (kHz == 65535)
    speed = QStringLiteral("adaptive");
  else
    speed = kHz > 0 ? QString::number(kHz) : QStringLiteral("0");
  return PrintSettingsElement("TargetInterface", {
                                                   {"TargetIF", SettingsHexText(GetTargetIF())},
                                                   {"DRPre", SettingsHexText(drPre)},
                                                   {"IRPre", SettingsHexText(irPre)},
                                                   {"MultipleTargets", SettingsHexText(m_MultipleTargets->isChecked())},
                                                   {"Speed", speed},
                                                   {"UseAdaptive", SettingsHexText(m_SpeedAdaptive->isChecked())},
                                                   {"UseMaxSpeed", SettingsHexText(m_SpeedAuto->isChecked())},
                                                 });
}

// With the scan chain group checked, OK needs a readable IRPre; an empty field disables it. The
// parsed number itself is not used. The speed group is left out of the lock on purpose of keeping
// it changeable while locked.
void CTargetInterfaceDialog::UpdateControls()
{
  U32 irPre = 0;
  m_Buttons->button(QDialogButtonBox::Ok)
    ->setEnabled(!m_MultipleTargets->isChecked() || ParseDecimalU32(m_IRPre->text(), &irPre));
  m_MultipleTargets->setEnabled(!m_Locked);
  m_TargetIFGroup->setEnabled(!m_Locked);
}

// Suggests an IRPre that assumes a 4-bit register in every device closer to TDO. It replaces
// whatever was typed, and the user can edit it afterwards.
void CTargetInterfaceDialog::OnComboBoxDRPreItemChanged()
{
  const U32 position = m_DRPre->currentText().toUInt(nullptr, 0);
  m_IRPre->setText(QString::number(U64(position) * kIRLenOfArm));
  UpdateControls();
}

void CTargetInterfaceDialog::OnTextBoxIRPreEdited()
{
  UpdateControls();
}

void CTargetInterfaceDialog::OnRadioButtonSpeedClicked()
{
  UpdateControls();
}

void CTargetInterfaceDialog::OnAcceptButtonClicked()
{
  // Set before accept(), which emits its signals at once, so a slot reading GetAccepted() sees the
  // new value.
  m_Accepted = 1;
  accept();
}

void CTargetInterfaceDialog::OnRejectButtonClicked()
{
  m_Accepted = 0;
  reject();
}

void CTargetInterfaceDialog::showEvent(QShowEvent* event)
{
  // Replaces the size given in Init by the one the contents need, before the position is asked
  // for. It runs on each show, so a dialog that was moved is placed anew.
  adjustSize();
  move(GetDialogShowPos(this));
  QDialog::showEvent(event);
}
