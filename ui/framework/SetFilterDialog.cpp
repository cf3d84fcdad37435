/*
 * Lets the user edit one column's filter and gives it back as a new record. SetFilter keeps the
 * record, writes its bounds or text into the edits and picks the page; GetFilter reads the edits
 * of the page shown. The kept record's column flags and display format decide how bounds are
 * written and read, so SetFilter has to come before GetFilter. Each change of a bound checks both
 * again and switches the OK button.
 */
#include "ui/framework/SetFilterDialog.h"

#include "core/EnumTable.h"
#include "core/NumberParse.h"
#include "core/Units.h"
#include "core/ui/WidgetUtils.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cfloat>

namespace {

// 2^63 is exact as a double, while the largest signed 64-bit integer, 2^63 - 1, is not and would
// round up to it. The range tests therefore compare with 2^63 itself.
const double kTwoPow63 = 9223372036854775808.0;

bool IsFloatColumn(const ColumnFilter& f)
{
  return (f.ColumnFlags & 64) != 0;
}

bool IsHexColumn(const ColumnFilter& f)
{
  return f.DisplayFormat == DISPLAY_FORMAT_HEX;
}

// A bound as a signed 64-bit integer, clamped where no such integer holds it.
I64 ToI64(double v)
{
  if (v >= kTwoPow63)
    return I64(0x7FFFFFFFFFFFFFFF);
  // Negated so that NaN lands here too and gives 0, while -2^63 and anything below it give the
  // smallest integer. Converting NaN or a value below the range directly would be undefined.
  if (!(v > -kTwoPow63))
    return v < 0 ? I64(U64(1) << 63) : 0;
  return I64(v);
}

// A bound as the column writes its numbers. Hexadecimal shows the 64-bit
// pattern: negative bounds as their two's complement, 2^63 and above as they are.
QString FormatBound(const ColumnFilter& f, double v)
{
  if (IsFloatColumn(f))
    return QString::number(v, 'g', 6);
  if (IsHexColumn(f)) {
    // -1 goes through ToI64 and shows as ffffffffffffffff; 2^63 converts as unsigned and shows as
    // 8000000000000000. From 2^64 on no 64-bit value fits, so all bits are set.
    const U64 bits = v >= kTwoPow63 ? (v >= 2 * kTwoPow63 ? ~U64(0) : U64(v)) : U64(ToI64(v));
    return QString::number(bits, 16);
  }
  return QString::number(ToI64(v));
}

// Reads one bound the way its column writes it and returns whether it could be read. An empty text
// counts as read and gives openSide. On false *value holds whatever the failed reader returned, so
// callers must not use it.
bool ParseBound(const ColumnFilter& f, const QString& text, double openSide, double* value)
{
  if (text.isEmpty()) {
    *value = openSide;
    return true;
  }
  bool ok = false;
  // Hexadecimal columns take "ff" and "0xff" alike as 255. Other integer columns read with base 0,
  // so "31" and "0x1F" both give 31.
  if (IsFloatColumn(f))
    *value = ParseDouble(text, UNIT_KIND_METRIC, &ok);
  else if (IsHexColumn(f))
    *value = double(text.trimmed().toULongLong(&ok, 16));
  else
    *value = double(text.trimmed().toLongLong(&ok, 0));
  return ok;
}

}  // namespace

CFilterHeaderDialog::CFilterHeaderDialog(QWidget* parent) : CDialog(parent)
{
  m_Filter.Active = false;
  m_Filter.Text.clear();
  // The connections below need the edits and the button box, which BuildForm creates.
  BuildForm();
  ApplyDialogStyle(this);
  connect(m_LineEditMin, &QLineEdit::textChanged, this, &CFilterHeaderDialog::OnEditBoxTextChanged);
  connect(m_LineEditMax, &QLineEdit::textChanged, this, &CFilterHeaderDialog::OnEditBoxTextChanged);
  connect(m_ButtonBox->button(QDialogButtonBox::Ok), &QPushButton::clicked, this,
          &CFilterHeaderDialog::OnButtonOkClicked);
  connect(m_ButtonBox->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this,
          &CFilterHeaderDialog::OnButtonCancelClicked);
}

void CFilterHeaderDialog::BuildForm()
{
  setObjectName(QStringLiteral("FilterHeaderDialog"));
  resize(197, 102);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  setWindowTitle(QStringLiteral("Set Filter"));

  auto* grid = new QGridLayout(this);
  grid->setObjectName(QStringLiteral("gridLayout_2"));
  QMargins margins = grid->contentsMargins();
  margins.setBottom(6);
  grid->setContentsMargins(margins);

  m_StackedWidget = new QStackedWidget(this);
  m_StackedWidget->setObjectName(QStringLiteral("stackedWidget"));
  grid->addWidget(m_StackedWidget, 0, 0);

  // The pages go into the stack in the order of the PAGE_ values: this one first as index 0, the
  // text page second as index 1. setCurrentIndex and currentIndex rely on it.
  auto* pageMinMax = new QWidget;
  pageMinMax->setObjectName(QStringLiteral("pageMinMax"));
  auto* pageLayout = new QVBoxLayout(pageMinMax);
  pageLayout->setContentsMargins(0, 0, 0, 0);
  QFrame* frame = CreateFrame(QStringLiteral("frameMinMax"), pageMinMax);
  pageLayout->addWidget(frame);
  auto* rangeGrid = new QGridLayout(frame);
  rangeGrid->setObjectName(QStringLiteral("gridLayout"));
  auto* labelMin = new QLabel(QStringLiteral("Min:"), frame);
  labelMin->setObjectName(QStringLiteral("labelMin"));
  auto* labelMax = new QLabel(QStringLiteral("Max:"), frame);
  labelMax->setObjectName(QStringLiteral("labelMax"));
  m_LineEditMin = new QLineEdit(frame);
  m_LineEditMin->setObjectName(QStringLiteral("lineEditMin"));
  m_LineEditMax = new QLineEdit(frame);
  m_LineEditMax->setObjectName(QStringLiteral("lineEditMax"));
  rangeGrid->addWidget(labelMin, 0, 0);
  rangeGrid->addWidget(labelMax, 0, 1);
  rangeGrid->addWidget(m_LineEditMin, 1, 0);
  rangeGrid->addWidget(m_LineEditMax, 1, 1);
  m_StackedWidget->addWidget(pageMinMax);

  auto* pageFilterText = new QWidget;
  pageFilterText->setObjectName(QStringLiteral("pageFilterText"));
  auto* textLayout = new QVBoxLayout(pageFilterText);
  auto* labelText = new QLabel(QStringLiteral("Filter substring (case-insensitive):"), pageFilterText);
  labelText->setObjectName(QStringLiteral("labelFilterText"));
  m_LineEditFilterText = new QLineEdit(pageFilterText);
  m_LineEditFilterText->setObjectName(QStringLiteral("lineEditFilterText"));
  textLayout->addWidget(labelText);
  textLayout->addWidget(m_LineEditFilterText);
  m_StackedWidget->addWidget(pageFilterText);

  QFrame* buttons = CreateFrame(QStringLiteral("frameDialogButtons"), this);
  auto* buttonsLayout = new QHBoxLayout(buttons);
  buttonsLayout->setContentsMargins(0, 0, 0, 0);
  m_ButtonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, buttons);
  m_ButtonBox->setObjectName(QStringLiteral("buttonBox"));
  m_ButtonBox->setCenterButtons(true);
  buttonsLayout->addWidget(m_ButtonBox);
  grid->addWidget(buttons, 3, 0);

  m_StackedWidget->setCurrentIndex(PAGE_MIN_MAX);
}

QString CFilterHeaderDialog::FormatMin(const ColumnFilter& filter)
{
  // -DBL_MAX, the open side, lies below -2^63 and so shows empty, as do -2^63 itself and NaN. This
  // holds for floating-point columns too.
  if (!filter.Active || !(filter.Min > -kTwoPow63))
    return QString();
  return FormatBound(filter, filter.Min);
}

QString CFilterHeaderDialog::FormatMax(const ColumnFilter& filter)
{
  if (!filter.Active || !(filter.Max < kTwoPow63))
    return QString();
  return FormatBound(filter, filter.Max);
}

bool CFilterHeaderDialog::ParseMin(const ColumnFilter& filter, const QString& text, double* value)
{
  return ParseBound(filter, text, -DBL_MAX, value);
}

bool CFilterHeaderDialog::ParseMax(const ColumnFilter& filter, const QString& text, double* value)
{
  return ParseBound(filter, text, DBL_MAX, value);
}

void CFilterHeaderDialog::SetFilter(const ColumnFilter& filter)
{
  // Kept before the edits change: setText emits textChanged, and the check that follows reads the
  // bounds by m_Filter's flags and display format.
  m_Filter = filter;
  if (filter.Type == 1) {
    m_LineEditMin->setText(FormatMin(filter));
    m_LineEditMax->setText(FormatMax(filter));
    m_StackedWidget->setCurrentIndex(PAGE_MIN_MAX);
  } else {
    m_LineEditFilterText->setText(filter.Text);
    m_StackedWidget->setCurrentIndex(PAGE_FILTER_TEXT);
  }
}

ColumnFilter CFilterHeaderDialog::GetFilter() const
{
  return m_StackedWidget->currentIndex() == PAGE_FILTER_TEXT ? GetTextFilter() : GetRangeFilter();
}

ColumnFilter CFilterHeaderDialog::GetRangeFilter() const
{
  const QString minText = m_LineEditMin->text();
  const QString maxText = m_LineEditMax->text();
  double min = 0;
  double max = 0;
  if (!ParseMin(m_Filter, minText, &min) || !ParseMax(m_Filter, maxText, &max)) {
    min = -DBL_MAX;  // unreadable bounds, which OK refuses, give no filter
    max = DBL_MAX;
  }
  // The record carries the bounds read, an open side as the largest double,
  // so it keeps the rows of the same text typed into the bar.
  return ColumnFilter::FromBounds(m_Filter, min, max, minText, maxText);
}

ColumnFilter CFilterHeaderDialog::GetTextFilter() const
{
  const QString text = m_LineEditFilterText->text();
  // Read as the bar reads a typed text: in a numeric column a range text
  // becomes a range, and an empty text or "*" is no filter.
  ColumnFilter f(text, m_Filter.ColumnFlags, m_Filter.DisplayFormat);
  if (text.isEmpty() || text == QLatin1String("*"))
    f.Active = false;
  return f;
}

bool CFilterHeaderDialog::IsInputValid() const
{
  if (m_StackedWidget->currentIndex() == PAGE_FILTER_TEXT)
    return true;
  double min = 0;
  double max = 0;
  return ParseMin(m_Filter, m_LineEditMin->text(), &min) && ParseMax(m_Filter, m_LineEditMax->text(), &max);
}

void CFilterHeaderDialog::OnEditBoxTextChanged()
{
  m_ButtonBox->button(QDialogButtonBox::Ok)->setEnabled(IsInputValid());
}

void CFilterHeaderDialog::OnButtonOkClicked()
{
  // Nothing is stored here: GetFilter reads the edits, which keep their text after the dialog
  // closes. The caller has to look at the dialog's result, since GetFilter answers after Cancel as
  // well.
  accept();
}

void CFilterHeaderDialog::OnButtonCancelClicked()
{
  reject();
}

void CFilterHeaderDialog::showEvent(QShowEvent* event)
{
  CDialog::showEvent(event);
  resize(minimumSizeHint());
  move(GetDialogShowPos(this));
  // Setting an edit to the text it already has emits no textChanged, and neither does changing the
  // page, so the state of OK is brought up to date each time the dialog is shown.
  OnEditBoxTextChanged();
  QLineEdit* edit = m_StackedWidget->currentIndex() == PAGE_FILTER_TEXT ? m_LineEditFilterText : m_LineEditMin;
  edit->setFocus();
  edit->selectAll();
}
