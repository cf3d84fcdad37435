/*
 * Builds the filter row's editors and carries what is typed in them to the proxy. The view creates
 * an editor and fills it through setEditorData, which also notes the column in s_FilterColumn.
 * From then on each change of text is kept in m_PendingText and restarts the timer, and
 * UpdateFilter applies the last text to the noted column.
 */
#include "ui/dialogs/DeviceItemDelegate.h"

#include "ui/dialogs/DeviceDataModel.h"
#include "ui/dialogs/DeviceDataProxyModel.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>

namespace {

// Each change restarts the wait: changes at 0 and 3 ms lead to one filter run at about 8 ms.
constexpr int kFilterDelayMs = 5;

// The choices of a column, empty for the columns without a combo box.
QStringList FilterChoices(const QModelIndex& index)
{
  // The view hands out proxy indexes, so the device model is reached through the proxy's source.
  auto* proxy = qobject_cast<const QSortFilterProxyModel*>(index.model());
  auto* model = proxy ? qobject_cast<const CDeviceDataModel*>(proxy->sourceModel()) : nullptr;
  if (!model)
    return {};
  if (index.column() == CDeviceDataModel::COL_MANUFACTURER)
    return model->GetManufacturers();
  if (index.column() == CDeviceDataModel::COL_CORE)
    return model->GetCoreNames();
  return {};
}

}  // namespace

// Stays negative until a first editor is filled, and UpdateFilter does nothing until then.
int CDeviceItemDelegate::s_FilterColumn = -1;

CDeviceItemDelegate::CDeviceItemDelegate(QAbstractItemView* view) : QItemDelegate(view), m_View(view)
{
  m_Timer.setSingleShot(true);
  m_Timer.setInterval(kFilterDelayMs);
  connect(&m_Timer, &QTimer::timeout, this, &CDeviceItemDelegate::UpdateFilter);
}

QWidget* CDeviceItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                           const QModelIndex& index) const
{
  const QStringList choices = FilterChoices(index);
  if (!choices.isEmpty()) {
    auto* box = new QComboBox(parent);
    box->setEditable(true);
    box->setCursor(Qt::ArrowCursor);
    box->setAutoFillBackground(true);
    // Added before the signals are connected, so filling the list starts no filter run.
    box->addItem(QStringLiteral("*"));
    box->addItems(choices);
    // Choosing an item can emit both signals; the timer merges them into one run.
    connect(box, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &CDeviceItemDelegate::OnFilterTextChanged);
    connect(box, &QComboBox::editTextChanged, this, &CDeviceItemDelegate::OnFilterTextChanged);
    return box;
  }
  QWidget* editor = QItemDelegate::createEditor(parent, option, index);
  if (auto* line = qobject_cast<QLineEdit*>(editor))
    connect(line, &QLineEdit::textChanged, this, &CDeviceItemDelegate::OnFilterTextChanged);
  return editor;
}

void CDeviceItemDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
  // Noted before the editor is filled, because filling it can emit a text change that starts the
  // timer.
  s_FilterColumn = index.column();
  if (auto* box = qobject_cast<QComboBox*>(editor)) {
    const QString text = index.data(Qt::EditRole).toString();
    // A pattern such as "ab*" is not among the choices, so it goes into the edit field as free
    // text instead of selecting an item.
    const int item = box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (item >= 0)
      box->setCurrentIndex(item);
    else
      box->setEditText(text);
    return;
  }
  QItemDelegate::setEditorData(editor, index);
}

void CDeviceItemDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                               const QModelIndex& index) const
{
  if (qobject_cast<QComboBox*>(editor)) {
    editor->move(option.rect.topLeft());
    // The combo box covers the whole cell, and the fixed size also holds against the adjustSize
    // call in OnFilterTextChanged.
    editor->setFixedSize(option.rect.size());
    return;
  }
  QItemDelegate::updateEditorGeometry(editor, option, index);
}

void CDeviceItemDelegate::OnFilterTextChanged()
{
  if (auto* box = qobject_cast<QComboBox*>(sender())) {
    box->adjustSize();
    m_PendingText = box->currentText();
  } else if (auto* line = qobject_cast<QLineEdit*>(sender())) {
    m_PendingText = line->text();
  }
  // Starting a running timer begins its interval again, which is what joins quick keystrokes.
  m_Timer.start();
}

void CDeviceItemDelegate::UpdateFilter()
{
  if (s_FilterColumn < 0 || !m_View)
    return;
  auto* proxy = qobject_cast<CDeviceDataProxyModel*>(m_View->model());
  if (!proxy)
    return;
  // The current cell moves to the filter row first, since the proxy accepts that row under every
  // pattern, while the row of a device may be removed by the new filter.
  m_View->setCurrentIndex(proxy->index(0, s_FilterColumn));
  proxy->SetFilter(s_FilterColumn, m_PendingText);
}
