// A sample table of up to millions of rows (data graph samples, power trace)
// without an item per row: a QTableWidget lends its columns, header and
// viewport, a scroll bar of its own beside it holds the model row shown at
// the top, and the visible rows are painted straight from the model. A
// cursor, relative to the top row, moves with the keys, mouse and wheel and
// stays in the middle of the page while the page scrolls; a table that grows
// while scrolled to its end keeps showing its end. Go To Time and Export
// (comma-separated text) are actions on the widget and in its context menu.
//
// Model contract beyond rows, columns, display texts and header texts:
// index(t, ITEM_ROLE_TIME_LOOKUP) carries the time t in microseconds as its
// internal id, and data(that index, ITEM_ROLE_TIME_LOOKUP) answers the row
// of the sample at that time; ITEM_ROLE_EXPORT_TEXT gives a header's or
// cell's export text (empty: the display text is written). GUI thread only.
#pragma once

#include "core/Types.h"

#include <QAbstractItemModel>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class CTableHeader;
class QAction;
class QContextMenuEvent;
class QFile;
class QFrame;
class QHBoxLayout;
class QKeyEvent;
class QMouseEvent;
class QPainter;
class QRect;
class QScrollBar;
class QTableWidget;
class QVBoxLayout;
class QWheelEvent;

class CTableWidget : public QWidget {
  Q_OBJECT

public:
  using StartHook = std::function<void(int minimum, int maximum, const QString& label)>;
  using DoneHook = std::function<void()>;
  using StepHook = std::function<void(int value)>;

  explicit CTableWidget(QWidget* parent = nullptr);
  ~CTableWidget() override;

  // The model stays the caller's; null shows nothing.
  void SetModel(QAbstractItemModel* model);
  QAbstractItemModel* GetModel() const { return m_Model; }
  // Row height from the font; the viewport takes the font.
  void SetFont(const QFont& font);
  // The header in the table-header font slot.
  void UpdateHeaderHeight();
  // Centres a model row in the page; the cursor stays on its model row and
  // nothing is selected.
  void SetScrollPosition(I64 Row);
  void SelectRow(U64 Row, bool Notify);
  // The model's header text; null without a model.
  QString GetHeaderText(int Column) const;
  int GetRowCount() const;

  // Writes the whole table as comma-separated text: a header line, then
  // one line per row, export texts before display texts; a field holding a
  // comma, a quote or a line break is quoted as RFC 4180 wants, others not.
  // False, with an error message naming the file, when the file cannot be
  // opened or fully written; false without a model.
  bool ExportCsv(const QString& path);
  // Progress of an export: start (0, cells, label) once, step (cell index)
  // for every cell, done at the end. Any may be empty.
  void SetProgressHooks(StartHook start, DoneHook done, StepHook step);
  void SetProgressLabel(const QString& label) { m_ProgressLabel = label; }
  const QString& GetLastExportPath() const { return m_LastExportPath; }
  // Where the next Export's file dialog starts; each export keeps its file.
  void SetExportPath(const QString& path) { m_LastExportPath = path; }

  // Rows that fit the viewport wholly, at most the model's rows.
  int GetVisibleRowCount() const;
  int GetRowHeight() const { return m_RowHeight; }
  // The selected row's place in the page; -1 before anything was selected.
  I64 GetCursor() const { return m_Cursor; }
  // The model row at the top of the page.
  I64 GetTopRow() const;
  // Top row plus cursor.
  I64 GetSelectedRow() const { return GetTopRow() + m_Cursor; }
  // Moves the selection by delta rows, scrolling the page past its middle.
  void MoveCursor(I64 delta);

  // A Go To Time answer in microseconds: a plain number is seconds, else a
  // number with a time unit (nanoseconds without one, 0 when it is no
  // number); limited to 0 ... 2,147,483,647, what the model's look-up takes.
  static I32 ParseTimeUs(const QString& text);
  // Puts the sample at that time at the top of the page and selects it;
  // nothing for a model without a time look-up.
  void GoToTime(I32 us);

  QTableWidget* GetTable() const { return m_Table; }
  QScrollBar* GetVerticalScrollBar() const { return m_VerticalScrollBar; }
  QAction* GetGotoTimeAction() const { return m_ActionGotoTime; }
  QAction* GetExportAction() const { return m_ActionExport; }

signals:
  void RowSelected(U64 Row);

public slots:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void OnMouseButtonPressed(QMouseEvent* event);
  void OnMouseWheelScrolled(QWheelEvent* event);
  void OnKeyPressed(QKeyEvent* event);
  void OnRowSelected(U64 Row);
  void OnScrollbarValueChanged();
  void OnContextMenuRequested(QContextMenuEvent* event);
  void OnViewportRowClicked(int Row);
  void OnActionGotoTimeTriggered();
  void OnActionExportTriggered();
  void OnDataChanged();
  void OnPaint();

private:
  void SetupUi();
  void RebuildColumns();
  void ApplyColumnWidths();
  // Sets the top row without announcing a selection.
  void SetTopRowQuietly(I64 top);
  // RowSelected for top row plus cursor, when that is a row of the model.
  void NotifySelectedRow();
  void UpdateScrollBar();
  QRect GetCellRect(int Row, int Column) const;
  void PaintRow(QPainter& painter, int viewRow, bool selected, bool focused);
  bool HasFocusedParts() const;
  bool WriteCsv(QFile& file, const QString& path);
  void ReportExportError(const QString& path, const QString& reason) const;

  QAction* m_ActionGotoTime = nullptr;
  QAction* m_ActionExport = nullptr;
  QHBoxLayout* m_HorizontalLayout = nullptr;
  QTableWidget* m_Table = nullptr;
  QFrame* m_FrameScrollbar = nullptr;
  QVBoxLayout* m_VerticalLayout = nullptr;
  QScrollBar* m_VerticalScrollBar = nullptr;
  CTableHeader* m_Header = nullptr;

  QPointer<QAbstractItemModel> m_Model;
  int m_RowHeight = 0;
  I64 m_Cursor = -1;
  QString m_LastExportPath;
  QScrollBar* m_HorizontalScrollBar = nullptr;
  QString m_ProgressLabel;
  StartHook m_StartHook;
  DoneHook m_DoneHook;
  StepHook m_StepHook;
  // Painting brings the scroll bar up to date; its value change must not
  // ask for another paint from inside this one.
  bool m_Painting = false;
};
