// The view of every model-view window: a QTreeView with the program's header
// and item delegate, which announces each expansion and collapse before it
// happens (so the window can mark the item and fill its children), handles
// Left and Right the program's way, draws the branch column itself,
// remembers which item is being edited, and shows item tool tips through the
// shared CToolTip. GUI thread only.
#pragma once

#include <QModelIndex>
#include <QRect>
#include <QTreeView>

class CTreeView : public QTreeView {
  Q_OBJECT

public:
  explicit CTreeView(QWidget* parent = nullptr, bool sortingEnabled = false);

  // The item whose editor is open; invalid when none is.
  QModelIndex GetEditedIndex() const { return m_EditedIndex; }
  // The square of the row height just left of an item with children; the
  // null rectangle for any other item.
  QRect GetExpandMarkerRect(const QModelIndex& index) const;
  // The square of the row height at the left end of an item with a check
  // state; the null rectangle for any other item.
  QRect GetCheckBoxRect(const QModelIndex& index) const;
  // The marker square drawBranches paints in a branch rectangle.
  static QRect ExpandMarkerSquare(const QRect& branchRect);
  // Many expansions in a row: until the end of the batch an expansion only
  // marks its item, and the rows are laid out once at the end instead of
  // being shifted at every expansion.
  void BeginExpansionBatch() { scheduleDelayedItemsLayout(); }
  void EndExpansionBatch() { executeDelayedItemsLayout(); }

signals:
  void AboutToExpand(const QModelIndex& index);
  void AboutToCollapse(const QModelIndex& index);

public slots:
  void expand(const QModelIndex& index);
  void collapse(const QModelIndex& index);

  // The header gets a selection of its own that stays empty (see the .cpp).
  void setSelectionModel(QItemSelectionModel* selectionModel) override;

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
  void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
  void editorDestroyed(QObject* editor) override;
  void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;

private:
  QModelIndex m_EditedIndex;
  bool m_Editing = false;
};
