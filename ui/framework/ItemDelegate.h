// Paints and edits the cells of every model-view window's tree view, and is
// the base of the call-stack, code-profile and column-filter delegates.
// Beyond Qt's item painting it draws grid lines, keeps the selected row's
// colours, draws again in a highlight colour the parts of a cell text that a
// column filter matched, can colour cell texts as source code, puts check
// boxes at either end of a cell, keeps editors one row high and as wide as
// their cell, and offers the line editor's context menu through an
// overridable operation and a signal. GUI thread only.
#pragma once

#include "core/Types.h"
#include "ui/framework/MatchHighlights.h"

#include <QColor>
#include <QHash>
#include <QItemDelegate>
#include <QList>
#include <QMap>
#include <QModelIndex>
#include <QRgb>

class CModelViewWindow;
class QAbstractItemView;
class QLineEdit;
class QSortFilterProxyModel;

// A stretch of a cell's text drawn in its own colour, counted in characters.
struct ColorRange {
  int start;
  int length;
  QRgb color;
};

// Set while an editor is being loaded or saved by any item delegate; the
// column filter bar tells an open, loaded editor from other states by it.
bool IsEditorDataLoaded();

class CItemDelegate : public QItemDelegate {
  Q_OBJECT

public:
  // The view is also the parent.
  explicit CItemDelegate(QAbstractItemView* view);

  // Highlights are kept under the source model's index.
  void AddHighlight(const QModelIndex& sourceIndex, const MatchHighlight& highlight);
  void AddHighlights(const QModelIndex& sourceIndex, const QList<MatchHighlight>& highlights);
  void ClearHighlights();
  // The map the proxy fills while it filters.
  CMatchHighlights* GetMatchHighlights() { return &m_Highlights; }
  // The line state the tokenizer starts each cell of the column with; 0 for
  // none.
  void SetColumnSyntaxMode(int column, int mode);
  int GetColumnSyntaxMode(int column) const { return m_SyntaxModes.value(column, 0); }
  // 1: the column's check boxes sit at the right end of the cell; anything
  // else at the left.
  void SetCheckBoxPosition(int column, int position);
  int GetCheckBoxPosition(int column) const { return m_CheckBoxPositions.value(column, 0); }
  // Through the view's proxy; invalid without one.
  QModelIndex MapToSourceIndex(const QModelIndex& index) const;
  // The cell's text is drawn with these stretches in their colours and the
  // rest in the text colour. Kept under the row's item id (role 38) and the
  // column, so they follow the row through sorting and filtering.
  void SetColorRanges(const QModelIndex& index, const QList<ColorRange>& ranges);
  QList<ColorRange> GetColorRanges(const QModelIndex& index) const;
  void ClearColorRanges();

  bool m_EntryRow = false;
  bool m_VerticalGridLines = true;
  bool m_HorizontalGridLines = true;
  bool m_SyntaxColoring = false;
  int m_TextMargin = 4;
  // An invalid colour leaves the pen as the caller set it.
  QColor m_GridColor;

signals:
  void editorTextChanged(const QString& text);
  void editorContextMenuRequested(QLineEdit* editor, const QPoint& pos);

public slots:
  void OnEditorContextMenuRequested(const QPoint& pos);

public:
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model,
                    const QModelIndex& index) const override;

  // A click on a check box hits it where paint put it.
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

protected:
  void drawDisplay(QPainter* painter, const QStyleOptionViewItem& option, const QRect& rect,
                   const QString& text) const override;
  // Cells never show a focus frame.
  void drawFocus(QPainter* painter, const QStyleOptionViewItem& option,
                 const QRect& rect) const override;
  void drawCheck(QPainter* painter, const QStyleOptionViewItem& option, const QRect& rect,
                 Qt::CheckState state) const override;
  // The line editor's standard menu; derived delegates replace it.
  virtual void ShowEditorContextMenu(QLineEdit* editor, const QPoint& pos);

  QSortFilterProxyModel* GetProxy() const;
  // How far the check box moves from where Qt lays it out: to the cell's
  // right end, or 5 pixels left.
  static int CheckBoxShift(const QStyleOptionViewItem& option, bool atRight);

  QAbstractItemView* m_View = nullptr;
  CModelViewWindow* m_Window = nullptr;
  QMap<int, int> m_CheckBoxPositions;
  QMap<int, int> m_SyntaxModes;
  CMatchHighlights m_Highlights;
  QHash<U32, QList<ColorRange>> m_ColorRanges;
};
