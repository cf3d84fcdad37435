/*
 * Offers the program's symbol names in an editable combo box and runs a view command for the
 * chosen one. Typed text reaches CCompleter::splitPath, which passes it to CCompletionModel as a
 * filter and leaves the completer to list what remains. The three slots, for a combo box entry, a
 * completion and the Return key, each reduce the choice to SelectedIndex, an index into both the
 * combo box and Symbols. accept then looks up the symbol and sends the command. Those two lists
 * must therefore keep the same order.
 */
#include "ui/dialogs/FindSymbolWidget.h"

#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "core/ui/Icons.h"
#include "core/ui/WidgetUtils.h"
#include "symbols/store/ElfApi.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPainter>
#include <QStringListModel>

// ---- CCompletionModel ----

void CCompletionModel::SetFilter(const QString& filter)
{
  Filter = filter;
  invalidateFilter();
}

// Looks for the text anywhere in the name: "add" keeps both "adder" and "vecAdd". An empty filter
// keeps all names.
bool CCompletionModel::filterAcceptsRow(int row, const QModelIndex& parent) const
{
  if (Filter.isEmpty())
    return true;
  const QModelIndex index = sourceModel()->index(row, 0, parent);
  return sourceModel()->data(index, Qt::DisplayRole).toString().contains(Filter, Qt::CaseInsensitive);
}

// Orders by where the match starts: for "add", "adder" has 0 and "vecAdd" 3, so "adder" is less.
// Names matching at the same place count as equal.
bool CCompletionModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
  const int l = sourceModel()->data(left, Qt::DisplayRole).toString().indexOf(Filter, 0, Qt::CaseInsensitive);
  const int r = sourceModel()->data(right, Qt::DisplayRole).toString().indexOf(Filter, 0, Qt::CaseInsensitive);
  return l < r;
}

// ---- CCompleter ----

QStringList CCompleter::splitPath(const QString& path) const
{
  // Ends the recursion: setCompletionPrefix below calls back with an empty path. Without this
  // return the nested call would replace the filter with an empty one and call itself again
  // without end.
  if (path.isEmpty())
    return QStringList();
  if (auto* model = qobject_cast<CCompletionModel*>(this->model())) {
    // The typed text has to be read here, before the prefix is emptied below.
    model->SetFilter(completionPrefix());
    model->sort(0, Qt::AscendingOrder);
  }
  // The model has filtered: the completer lists all its rows (this calls
  // splitPath once more, with an empty path).
  const_cast<CCompleter*>(this)->setCompletionPrefix(QString());
  return QStringList();
}

// ---- CFindSymbolWidgetItemDelegate ----

void CFindSymbolWidgetItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                          const QModelIndex& index) const
{
  // The delegate is made with the popup as its parent, which is how it can ask for the current
  // item.
  const auto* view = qobject_cast<const QAbstractItemView*>(parent());
  if (index.isValid() && index.row() == 0 && index.column() >= 0 && view && !view->currentIndex().isValid()) {
    QStyleOptionViewItem selected = option;
    const QColor text = option.palette.color(QPalette::HighlightedText);
    // The item is not really in the selected state, so it is drawn in the Text colour. The group
    // used depends on the widget's state, so all three are changed, in a copy of the option.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
      selected.palette.setColor(group, QPalette::Text, text);
    painter->fillRect(option.rect, option.palette.highlight());
    QItemDelegate::paint(painter, selected, index);
    return;
  }
  QItemDelegate::paint(painter, option, index);
}

// ---- CFindSymbolWidget ----

CFindSymbolWidget::CFindSymbolWidget(QWidget* parent, int kind) : QDialog(parent), Kind(kind)
{
  // Closing deletes the widget, so it must be made with new, and a caller must not use its pointer
  // after that.
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName(QStringLiteral("FindSymbolWidget"));
  resize(189, 20);
  setWindowTitle(QStringLiteral("Find Function"));
  auto* layout = new QHBoxLayout(this);
  layout->setObjectName(QStringLiteral("horizontalLayout"));
  layout->setSpacing(2);
  layout->setContentsMargins(0, 0, 0, 0);
  labelIcon = new QLabel(this);
  labelIcon->setObjectName(QStringLiteral("labelIcon"));
  labelIcon->setStyleSheet(QStringLiteral("background:palette(base)"));
  labelIcon->setPixmap(GetPixmap(QStringLiteral("function-single.png"), false));
  comboBox = new QComboBox(this);
  comboBox->setObjectName(QStringLiteral("comboBox"));
  comboBox->setEditable(true);
  comboBox->setMaxVisibleItems(20);
  comboBox->setInsertPolicy(QComboBox::NoInsert);
  comboBox->setSizeAdjustPolicy(QComboBox::AdjustToContentsOnFirstShow);
  layout->addWidget(labelIcon);
  layout->addWidget(comboBox);
  ApplyDialogStyle(this);
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);

  // Must come before the connections, because it creates m_Completer.
  FillSymbolList();
  if (kind == 0 || kind == 1) {
    const QString icon = kind == 0 ? QStringLiteral("function-single.png") : QStringLiteral("omega.png");
    labelIcon->setPixmap(GetIcon(icon).pixmap(16, 16));
  }

  connect(comboBox, QOverload<int>::of(&QComboBox::activated), this, &CFindSymbolWidget::OnComboBoxItemActivated);
  connect(m_Completer, QOverload<const QString&>::of(&QCompleter::activated), this,
          &CFindSymbolWidget::OnCompleterItemActivated);
  connect(comboBox->lineEdit(), &QLineEdit::returnPressed, this, &CFindSymbolWidget::OnTextEntered);
  installEventFilter(this);
}

CFindSymbolWidget::~CFindSymbolWidget() = default;

// Builds the names, the handles and the completer from one pass over the symbols. A kind other
// than 0 or 1 gives empty lists.
void CFindSymbolWidget::FillSymbolList()
{
  comboBox->clear();
  ELF_SYM_LIST handles;
  if (Kind == 0)
    handles = ElfApi::GetFunctions();
  else if (Kind == 1)
    handles = ElfApi::GetGlobalVars();
  // One entry per name ignoring case; of equal keys the later symbol wins.
  QMap<QString, QString> names;
  // Both maps have the same keys and QMap runs in key order, so position i means the same symbol
  // in both. "Foo", "bar", "foo" give the names "bar", "foo", and the handle at 1 is that of the
  // second "foo".
  QMap<QString, ELF_SYM_HANDLE> byKey;
  for (ELF_SYM_HANDLE handle : handles) {
    const QString name = ElfApi::GetSymName(handle, 0);
    const QString key = name.toLower();
    names.insert(key, name);
    byKey.insert(key, handle);
  }
  Symbols = byKey.values();
  const QStringList list = names.values();
  auto* source = new QStringListModel(list, this);
  m_Model = new CCompletionModel(this);
  m_Model->setSourceModel(source);
  comboBox->addItems(list);
  m_Completer = new CCompleter(this);
  m_Completer->setModel(m_Model);
  m_Completer->setCompletionMode(QCompleter::PopupCompletion);
  comboBox->setCompleter(m_Completer);
  QAbstractItemView* popup = m_Completer->popup();
  popup->setItemDelegate(new CFindSymbolWidgetItemDelegate(popup));
  // Adding items to an empty combo box selects the first and shows its name; the field has to
  // start blank.
  comboBox->lineEdit()->clear();
}

void CFindSymbolWidget::OnComboBoxItemActivated(int index)
{
  // Once accept or reject has hidden the dialog, a further signal from the same choice is ignored,
  // so the command is not sent twice. The other two slots begin the same way.
  if (!isVisible())
    return;
  SelectedIndex = index;
  accept();
}

void CFindSymbolWidget::OnCompleterItemActivated(const QString& text)
{
  if (!isVisible())
    return;
  // Case matters here without loss, since the completions come from the same list as the combo box
  // entries.
  SelectedIndex = comboBox->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (SelectedIndex == -1)
    reject();
  else
    accept();
}

void CFindSymbolWidget::OnTextEntered()
{
  if (!isVisible())
    return;
  // An entry equal to the text was activated by the combo box itself.
  if (comboBox->findText(comboBox->lineEdit()->text(), Qt::MatchExactly | Qt::MatchCaseSensitive) != -1)
    return;
  // With no exact entry, Return takes the current completion, such as "adder" for a typed "ad".
  // When nothing matches, the index is -1 and accept closes without a command.
  const QString completion = m_Completer->currentCompletion();
  SelectedIndex = completion.isEmpty() ? -1 : comboBox->findText(completion, Qt::MatchExactly | Qt::MatchCaseSensitive);
  accept();
}

void CFindSymbolWidget::accept()
{
  // An index outside the list or a zero handle skips the command, but the dialog still closes.
  if (SelectedIndex >= 0 && SelectedIndex < Symbols.size() && Symbols.at(SelectedIndex) != 0) {
    const ELF_SYM_HANDLE handle = Symbols.at(SelectedIndex);
    const CSrcLoc loc = ElfApi::GetSymSrcLoc(handle);
    const QString name = ElfApi::GetSymName(handle, 0);
    const bool hasSource = loc.file != 0xFFFFFFFF && !(loc.file == 0 && loc.line == 0 && loc.column == 0);
    // Sent before the dialog is hidden: if the command activates another window, eventFilter calls
    // reject while this call is still running.
    PerformCommand(hasSource ? kViewSource : kViewDisassembly, name);
  }
  QDialog::accept();
  close();
}

void CFindSymbolWidget::reject()
{
  QDialog::reject();
  close();
}

bool CFindSymbolWidget::eventFilter(QObject* watched, QEvent* event)
{
  if (watched == this) {
    switch (event->type()) {
      case QEvent::Show:
        if (QWidget* p = parentWidget()) {
          // Puts the pop-up inside the parent's top right corner. With a parent 800 wide at screen
          // x 100 the corner is 899; a pop-up 189 wide moves to 899 - 2 - 188 = 709, so its last
          // column is 897.
          const QPoint corner = p->mapToGlobal(QPoint(p->width() - 1, 0));
          move(corner.x() - 2 - (width() - 1), corner.y() + 1);
        }
        // The user types at once.
        comboBox->setFocus();
        break;
      case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
          reject();
        break;
      // A click elsewhere or a switch to another window takes the activation away, which counts as
      // cancelling.
      case QEvent::WindowDeactivate: reject(); break;
      default: break;
    }
  }
  return QDialog::eventFilter(watched, event);
}
