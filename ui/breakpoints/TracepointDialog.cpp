/*
 * Lets the user enter a tracepoint as a type and a location text, and turns them into a record.
 * SetTracepoint() fills the fields from a record; GetTracepoint() reads them and resolves the text
 * to an address at that moment. OK closes the dialog without checking the text, so the caller must
 * test whether the record it gets exists.
 */
#include "ui/breakpoints/TracepointDialog.h"

#include "core/ui/Icons.h"
#include "core/ui/WidgetUtils.h"
#include "ui/breakpoints/DialogForms.h"
#include "values/LocationReader.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpacerItem>
#include <QVBoxLayout>

CTracepointDialog::CTracepointDialog(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags)
{
  // Must come first: it creates the button box that the connection needs.
  BuildForm();
  connect(m_ButtonBox, &QDialogButtonBox::clicked, this, &CTracepointDialog::OnButtonClicked);
}

// The widgets have Qt parents leading up to this dialog, which deletes them.
CTracepointDialog::~CTracepointDialog() = default;

void CTracepointDialog::BuildForm()
{
  setObjectName(QStringLiteral("TracepointDialog"));
  setWindowIcon(GetIcon(QStringLiteral("tracepoint-16-plus.png")));
  setWindowTitle(QStringLiteral("Set Tracepoint"));
  resize(237, 210);
  auto* grid = Named(new QGridLayout(this), QStringLiteral("gridLayout"));

  m_Frame2 = CreateFrame(QStringLiteral("frame_2"), this);
  auto* frameLayout = new QVBoxLayout(m_Frame2);
  frameLayout->setContentsMargins(0, 0, 0, 0);

  m_GroupBox = Named(new QGroupBox(QStringLiteral("Type"), m_Frame2), QStringLiteral("groupBox"));
  auto* typeRow = new QHBoxLayout(m_GroupBox);
  m_RadioButtonStart =
    Named(new QRadioButton(QStringLiteral("Trace Start"), m_GroupBox), QStringLiteral("radioButtonStart"));
  // One type is chosen from the start. Radio buttons with the same parent exclude each other, so
  // checking one later clears the other.
  m_RadioButtonStart->setChecked(true);
  m_RadioButtonStop =
    Named(new QRadioButton(QStringLiteral("Trace Stop"), m_GroupBox), QStringLiteral("radioButtonStop"));
  typeRow->addWidget(m_RadioButtonStart);
  typeRow->addWidget(m_RadioButtonStop);
  frameLayout->addWidget(m_GroupBox);

  m_GroupBox2 = Named(new QGroupBox(QStringLiteral("Location"), m_Frame2), QStringLiteral("groupBox_2"));
  auto* locationGrid = new QGridLayout(m_GroupBox2);
  m_LineEditLocation = Named(new QLineEdit(m_GroupBox2), QStringLiteral("lineEditLocation"));
  locationGrid->addWidget(m_LineEditLocation, 0, 0, 1, 2);
  locationGrid->addItem(new QSpacerItem(20, 4, QSizePolicy::Minimum, QSizePolicy::Fixed), 1, 0, 1, 2);
  // Each kind of location beside its example.
  m_Label =
    Named(new QLabel(QStringLiteral("Address\nSource Line\nSymbol Name"), m_GroupBox2), QStringLiteral("label"));
  // Both labels hold three lines that belong together in pairs; a wrapped line would shift a kind
  // away from its example.
  m_Label->setWordWrap(false);
  m_Label->setMargin(2);
  m_Label2 = Named(new QLabel(QStringLiteral("e.g. 0x80000000\ne.g. main.c:20\ne.g. main"), m_GroupBox2),
                   QStringLiteral("label_2"));
  locationGrid->addWidget(m_Label, 2, 0);
  locationGrid->addWidget(m_Label2, 2, 1);
  frameLayout->addWidget(m_GroupBox2);
  grid->addWidget(m_Frame2, 0, 0);

  // Takes up any extra height, so the buttons stay at the bottom when the dialog grows.
  grid->addItem(new QSpacerItem(20, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), 1, 0);

  m_Frame = CreateFrame(QStringLiteral("frame"), this);
  auto* buttonRow = new QHBoxLayout(m_Frame);
  buttonRow->setContentsMargins(0, 0, 0, 0);
  m_ButtonBox = Named(new QDialogButtonBox(m_Frame), QStringLiteral("buttonBox"));
  m_ButtonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  buttonRow->addWidget(m_ButtonBox);
  grid->addWidget(m_Frame, 2, 0);
}

void CTracepointDialog::SetTracepoint(const TracepointRecord& record)
{
  (record.Operation == TP_OP_START ? m_RadioButtonStart : m_RadioButtonStop)->setChecked(true);
  // A record that does not exist empties the field, which also removes text from an earlier use.
  m_LineEditLocation->setText(record.Exists() ? record.GetLocationText() : QString());
}

TracepointRecord CTracepointDialog::GetTracepoint() const
{
  const QString text = m_LineEditLocation->text().trimmed();
  U64 address = 0;
  // No address is no tracepoint: address 0 would be set as one.
  if (!ResolveLocation(text, &address))
    return TracepointRecord();
  TracepointRecord record;
  record.Operation = m_RadioButtonStart->isChecked() ? TP_OP_START : TP_OP_STOP;
  record.Addr = address;
  bool isNumber = false;
  // Only the flag matters here, not the value. Text that reads as hexadecimal as a whole counts as
  // an address: 0x80000000 gives FromSource 0, main.c:20 gives 1.
  text.toULongLong(&isNumber, 16);
  record.FromSource = isNumber ? 0 : 1;
  record.State = 0;
  return record;
}

// Writes the address only when a match is found; on false the caller's value stays as it was.
bool CTracepointDialog::ResolveLocation(const QString& text, U64* address)
{
  const LocationMatch match = ReadLocation(text, LocationOrder::CodeAddress);
  if (!match.Found())
    return false;
  *address = match.address;
  return true;
}

void CTracepointDialog::OnButtonClicked(QAbstractButton* button)
{
  // Decides by role, not by button: OK has the accept role, and any other button, here Cancel,
  // rejects.
  if (m_ButtonBox->buttonRole(button) == QDialogButtonBox::AcceptRole)
    accept();
  else
    reject();
}
