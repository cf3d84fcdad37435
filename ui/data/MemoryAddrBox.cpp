/*
 * Offers earlier locations in an editable combo box and turns Return or a changed index into one
 * queued LocationEntered. Requests are dropped until SetReady(true), as m_Ready starts false.
 */
#include "ui/data/MemoryAddrBox.h"

#include "ui/data/model/MemoryAddrTexts.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QLineEdit>
#include <QTimer>

namespace {

constexpr int kAddrBoxDigits = 24;

}  // namespace

CMemoryAddrBox::CMemoryAddrBox(QWidget* parent) : QComboBox(parent)
{
  setObjectName(QStringLiteral("addrBox"));
  setEditable(true);
  setFrame(false);
  setInsertPolicy(QComboBox::NoInsert);
  setMinimumContentsLength(7);
  if (completer())
    completer()->setCaseSensitivity(Qt::CaseSensitive);
  connect(lineEdit(), &QLineEdit::returnPressed, this, &CMemoryAddrBox::OnSignal);
  connect(this, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &CMemoryAddrBox::OnSignal);
}

void CMemoryAddrBox::AddToHistory(const QString& text)
{
  SetHistory(MemoryAddrHistoryWith(History(), text));
  // This must follow SetHistory, whose clear() also empties the edit line.
  lineEdit()->setText(MemoryAddrBoxText(text));
}

void CMemoryAddrBox::SetHistory(const QStringList& items)
{
  // Clearing and refilling change the current index, which would otherwise be taken for a user's
  // choice. The old value is put back, so a box that was not ready stays so.
  const bool ready = m_Ready;
  m_Ready = false;
  clear();
  for (const QString& item : items)
    addItem(MemoryAddrBoxText(item));
  m_Ready = ready;
}

QStringList CMemoryAddrBox::History() const
{
  QStringList items;
  for (int i = 0; i < count(); ++i)
    items << itemText(i);
  return items;
}

void CMemoryAddrBox::UpdateWidth()
{
  setMinimumWidth(kAddrBoxDigits * fontMetrics().horizontalAdvance(QLatin1Char('0')));
}

bool CMemoryAddrBox::IsReady() const
{
  return m_Ready && !view()->isVisible();
}

void CMemoryAddrBox::OnSignal()
{
  // Return and the index change it may bring are one request.
  if (!IsReady() || m_Queued)
    return;
  m_Queued = true;
  QTimer::singleShot(0, this, [this] {
    // Reset before the signal, so that a slot may bring about a new request.
    m_Queued = false;
    emit LocationEntered();
  });
}
