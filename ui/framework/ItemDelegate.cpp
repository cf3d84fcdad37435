/*
 * Draws the cells of an item view in layers and fits its editors to them. paint() hands the cell
 * to QItemDelegate, which calls back into drawCheck, drawDisplay and drawFocus, and then adds the
 * grid lines on top. drawDisplay writes the text by colour ranges, as tokenized source or plainly,
 * and then draws matched parts over it. Highlights are found through the source index, colour
 * ranges through the row's item id and the column. A flag shared by all delegates rises when an
 * editor is loaded and falls once its data is written back.
 */
#include "ui/framework/ItemDelegate.h"

#include "core/SourceTokenizer.h"
#include "core/ui/Colors.h"
#include "ui/framework/ModelViewWindow.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QSortFilterProxyModel>
#include <QStyle>

namespace {

// The row's item id and the column: the key of a cell's colour ranges.
U32 ColorRangeKey(const QModelIndex& index)
{
  // Id 5 in column 2 gives (5 + 713) * 31 + 2 = 22260. The factor 31 keeps neighbouring ids apart
  // for columns 0 to 30; column 31 of id 5 would equal column 0 of id 6.
  return (U32(index.data(ITEM_ROLE_ID).toULongLong()) + 713u) * 31u + U32(index.column());
}

bool g_EditorDataLoaded = false;

// Grid lines across a column are drawn lighter than those along the rows.
constexpr int kVerticalGridLighter = 210;
// A check box keeps this distance from the cell's end.
constexpr int kCheckBoxInset = 5;

bool IsDark(const QColor& c)
{
  // All three channels must be below 10: (9, 9, 9) is dark, (10, 0, 0) is not. Syntax colours thus
  // replace only near-black text and leave a cell's own text colour alone.
  return c.red() < 10 && c.green() < 10 && c.blue() < 10;
}

}  // namespace

bool IsEditorDataLoaded()
{
  return g_EditorDataLoaded;
}

CItemDelegate::CItemDelegate(QAbstractItemView* view) : QItemDelegate(view), m_View(view)
{
  // Climbs to the nearest enclosing CWindow and stops there, even if it is not a model-view
  // window; m_Window is then null.
  for (QWidget* w = view ? view->parentWidget() : nullptr; w; w = w->parentWidget()) {
    if (auto* window = dynamic_cast<CWindow*>(w)) {
      m_Window = dynamic_cast<CModelViewWindow*>(window);
      break;
    }
  }
}

QSortFilterProxyModel* CItemDelegate::GetProxy() const
{
  return m_View ? qobject_cast<QSortFilterProxyModel*>(m_View->model()) : nullptr;
}

QModelIndex CItemDelegate::MapToSourceIndex(const QModelIndex& index) const
{
  QSortFilterProxyModel* proxy = GetProxy();
  return proxy ? proxy->mapToSource(index) : QModelIndex();
}

void CItemDelegate::AddHighlight(const QModelIndex& sourceIndex, const MatchHighlight& highlight)
{
  m_Highlights.Add(sourceIndex, highlight);
}

void CItemDelegate::AddHighlights(const QModelIndex& sourceIndex, const QList<MatchHighlight>& highlights)
{
  m_Highlights.Add(sourceIndex, highlights);
}

void CItemDelegate::ClearHighlights()
{
  m_Highlights.Clear();
}

void CItemDelegate::SetColumnSyntaxMode(int column, int mode)
{
  m_SyntaxModes[column] = mode;
}

void CItemDelegate::SetCheckBoxPosition(int column, int position)
{
  m_CheckBoxPositions[column] = position;
}

// ---- Painting ----

void CItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
  if (!m_View || !m_View->model())
    return;
  QStyleOptionViewItem cell = option;
  cell.state &= ~QStyle::State_HasFocus;
  // The stored number is used directly as Qt's enum value, in which 0 is Left and 1 is Right.
  cell.decorationPosition = QStyleOptionViewItem::Position(GetCheckBoxPosition(index.column()));
  cell.decorationAlignment = Qt::AlignHCenter | Qt::AlignVCenter;
  QItemDelegate::paint(painter, cell, index);

  if (!m_VerticalGridLines && !m_HorizontalGridLines)
    return;
  // Moved up one pixel so that adjoining rows share a line. A cell covering y 20 to 37 becomes 19
  // to 36, and its lines fall on 19, the last pixel row of the cell above, and on 37, its own
  // last.
  const QRect r = m_View->visualRect(index).translated(0, -1);
  // The painter goes on to other cells, so pen and brush are restored afterwards.
  painter->save();
  painter->setPen(GetPrefColor(COLOR_TABLE_GRID_LINES));
  painter->setBrush(Qt::transparent);
  if (m_VerticalGridLines) {
    if (m_GridColor.isValid())
      painter->setPen(m_GridColor.lighter(kVerticalGridLighter));
    painter->drawLine(r.right(), r.top(), r.right(), r.bottom());
  }
  if (m_HorizontalGridLines) {
    if (m_GridColor.isValid())
      painter->setPen(m_GridColor);
    painter->drawLine(r.left(), r.top(), r.right(), r.top());
    painter->drawLine(r.left(), r.bottom() + 1, r.right(), r.bottom() + 1);
  }
  painter->restore();
}

void CItemDelegate::drawDisplay(QPainter* painter, const QStyleOptionViewItem& option, const QRect& rect,
                                const QString& text) const
{
  if (!painter)
    return;
  painter->setFont(option.font);
  // Qt passes no index to this method, so the cell is looked up from the corner of its text
  // rectangle.
  const QModelIndex cell = m_View ? m_View->indexAt(rect.topLeft()) : QModelIndex();
  const QModelIndex source = MapToSourceIndex(cell);
  const QColor textColor = option.palette.color(QPalette::Text);
  const QVariant background = cell.data(Qt::BackgroundRole);
  // Selection is recognised by the background colour the model supplies, not by the option's state
  // flags.
  const bool selected = background.isValid() &&
                        qvariant_cast<QColor>(background) == GetPrefColor(COLOR_SELECTION_HIGHLIGHT);
  const QFontMetrics metrics(option.font);
  QStyle* style = QApplication::style();
  const int textLeft = rect.x() + m_TextMargin;
  // Parts drawn again over the text start where their first character does.
  auto drawPart = [&](int start, int length, const QColor& color) {
    QRect part = rect;
    // With the rectangle at x 10, a margin of 4 and 21 pixels of text before the part, it starts
    // at 35.
    part.setLeft(textLeft + metrics.horizontalAdvance(text.left(start)));
    painter->setPen(color);
    style->drawItemText(painter, part, Qt::AlignLeft | Qt::AlignVCenter, option.palette, true,
                        text.mid(start, length), QPalette::NoRole);
  };

  const int mode = GetColumnSyntaxMode(cell.column());
  const auto ranges = cell.isValid() && !m_ColorRanges.isEmpty() ? m_ColorRanges.constFind(ColorRangeKey(cell))
                                                                 : m_ColorRanges.constEnd();
  if (ranges != m_ColorRanges.constEnd() && !selected) {
    // Each stretch in its colour, the text between them in the text colour.
    int at = 0;
    for (const ColorRange& range : *ranges) {
      // Ranges are expected in ascending order; the bounds stop them from overlapping or running
      // past the text. For 10 characters, {2, 3} and {4, 20} give 2 to 5 and then 5 to 10, with 0
      // to 2 in the text colour.
      const int start = qBound(at, range.start, text.length());
      const int end = qBound(start, range.start + range.length, text.length());
      if (start > at)
        drawPart(at, start - at, textColor);
      if (end > start)
        drawPart(start, end - start, QColor::fromRgb(range.color));
      at = end;
    }
    if (at < text.length())
      drawPart(at, text.length() - at, textColor);
  } else if (m_SyntaxColoring && mode != 0 && IsDark(textColor) && !selected) {
    QList<HighlightSpan> spans;
    QList<int> kinds;
    // Starts at 0 for every cell and is dropped afterwards, so no tokenizer state carries over
    // between cells.
    int state = 0;
    TokenizeSourceLine(mode, text, spans, kinds, &state);
    FillHighlightGaps(spans, kinds, text.length());
    for (int i = 0; i < spans.size(); ++i)
      drawPart(spans[i].start, spans[i].length, GetSyntaxColor(kinds.value(i)));
  } else {
    QRect textRect = rect;
    textRect.setLeft(textLeft);
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    if (option.displayAlignment & Qt::AlignRight) {
      textRect.setRight(textRect.right() - m_TextMargin);
      alignment = Qt::AlignRight | Qt::AlignVCenter;
    }
    painter->setPen(selected ? GetPrefColor(COLOR_SELECTION_HIGHLIGHT_TEXT) : textColor);
    style->drawItemText(painter, textRect, int(alignment), option.palette, true, text, QPalette::NoRole);
    // A selected cell always takes this branch, and leaving here keeps match colours off the
    // selection.
    if (selected)
      return;
  }
  // Without a proxy the source index is invalid, and no highlights are drawn.
  if (!source.isValid())
    return;
  for (const MatchHighlight& h : m_Highlights.Find(source))
    drawPart(h.Position, h.Length, QColor::fromRgba(h.Color));
}

void CItemDelegate::SetColorRanges(const QModelIndex& index, const QList<ColorRange>& ranges)
{
  // An empty list removes the entry, so the cell goes back to syntax colouring or plain text.
  if (ranges.isEmpty())
    m_ColorRanges.remove(ColorRangeKey(index));
  else
    m_ColorRanges.insert(ColorRangeKey(index), ranges);
}

QList<ColorRange> CItemDelegate::GetColorRanges(const QModelIndex& index) const
{
  return m_ColorRanges.value(ColorRangeKey(index));
}

void CItemDelegate::ClearColorRanges()
{
  m_ColorRanges.clear();
}

void CItemDelegate::drawFocus(QPainter*, const QStyleOptionViewItem&, const QRect&) const {}

int CItemDelegate::CheckBoxShift(const QStyleOptionViewItem& option, bool atRight)
{
  // A cell 100 wide with a decoration 16 wide gives a shift of 100 - 16 - 5 = 79.
  if (atRight)
    return option.rect.width() - option.decorationSize.width() - kCheckBoxInset;
  return -kCheckBoxInset;
}

void CItemDelegate::drawCheck(QPainter* painter, const QStyleOptionViewItem& option, const QRect& rect,
                              Qt::CheckState state) const
{
  const int shift = CheckBoxShift(option, option.decorationPosition != QStyleOptionViewItem::Left);
  QItemDelegate::drawCheck(painter, option, rect.translated(shift, 0), state);
}

bool CItemDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                const QModelIndex& index)
{
  // Cells without a check box keep their rectangle unshifted.
  if (!(index.flags() & Qt::ItemIsUserCheckable))
    return QItemDelegate::editorEvent(event, model, option, index);
  // Clicks hit the check box where paint put it.
  QStyleOptionViewItem cell = option;
  const bool atRight = GetCheckBoxPosition(index.column()) == QStyleOptionViewItem::Right;
  cell.rect.translate(CheckBoxShift(option, atRight), 0);
  return QItemDelegate::editorEvent(event, model, cell, index);
}

// ---- Editing ----

QWidget* CItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const
{
  QWidget* editor = QItemDelegate::createEditor(parent, option, index);
  if (!editor)
    return nullptr;
  editor->setFixedHeight(sizeHint(option, index).height() + 1);
  // One pixel narrower than the cell, which leaves room for the vertical grid line at its right
  // edge.
  if (m_View)
    editor->setMaximumWidth(m_View->visualRect(index).width() - 1);
  if (auto* line = qobject_cast<QLineEdit*>(editor)) {
    line->setContextMenuPolicy(Qt::CustomContextMenu);
    // The string form accepts the const this of a const method. Names and signatures are matched
    // at run time, so a renamed slot or signal still compiles but no longer connects.
    connect(line, SIGNAL(customContextMenuRequested(const QPoint&)), this,
            SLOT(OnEditorContextMenuRequested(const QPoint&)));
    connect(line, SIGNAL(textChanged(const QString&)), this, SIGNAL(editorTextChanged(const QString&)));
  }
  return editor;
}

void CItemDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
  // Raised before the base class fills the editor, so receivers of the resulting editorTextChanged
  // already see it set.
  g_EditorDataLoaded = true;
  QItemDelegate::setEditorData(editor, index);
}

void CItemDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
  QItemDelegate::setModelData(editor, model, index);
  // Lowered after the write, so code reacting to the model's change still sees it set.
  g_EditorDataLoaded = false;
}

void CItemDelegate::OnEditorContextMenuRequested(const QPoint& pos)
{
  auto* editor = qobject_cast<QLineEdit*>(sender());
  // The standard menu blocks until it closes, so the signal goes out only afterwards. When the
  // slot is called directly, sender() is null and the signal carries a null editor.
  ShowEditorContextMenu(editor, pos);
  emit editorContextMenuRequested(editor, pos);
}

void CItemDelegate::ShowEditorContextMenu(QLineEdit* editor, const QPoint& pos)
{
  if (!editor)
    return;
  QMenu* menu = editor->createStandardContextMenu();
  if (menu && !menu->isEmpty())
    menu->exec(editor->mapToGlobal(pos));
  // The caller owns the menu that createStandardContextMenu() returns.
  delete menu;
}
