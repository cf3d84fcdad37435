// The strip at the left edge of the source editor, the disassembly view and
// the instruction trace view: one row per visible text row of its owner, each
// with up to two markers, a background coloured by how far the row's code was
// executed and the row's execution count in a column that widens with its
// digits. The owner hands it every visible row's address range and marker
// identifiers; counts and colours come from the code profile store. Clicks
// and the execution-profile tool tip are its only output. GUI thread only.
#pragma once

#include "core/AddrRange.h"
#include "core/Types.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QPixmap>
#include <QWidget>

class QMainWindow;
class QTimer;

// Marker identifiers; 0 is none. 1 to 9 go in the first column, 10 to 13 in
// the second.
enum SIDE_BAR_MARKERS : U32 {
  SIDE_BAR_MARKER_NONE = 0,
  SIDE_BAR_MARKER_BREAKPOINT_SMALL = 1,
  SIDE_BAR_MARKER_BREAKPOINT_CLEAR = 2,
  SIDE_BAR_MARKER_BREAKPOINT = 3,
  SIDE_BAR_MARKER_BREAKPOINT_DISABLED = 4,
  SIDE_BAR_MARKER_TRACEPOINT_SMALL = 5,
  SIDE_BAR_MARKER_TRACEPOINT_SMALL_DISABLED = 6,
  SIDE_BAR_MARKER_TRACEPOINT = 7,
  SIDE_BAR_MARKER_TRACEPOINT_DISABLED = 8,
  SIDE_BAR_MARKER_GREY_DOT = 9,
  SIDE_BAR_MARKER_CALL_SITE = 10,
  SIDE_BAR_MARKER_PC = 11,
  SIDE_BAR_MARKER_TRACE_START = 12,
  SIDE_BAR_MARKER_TRACE_STOP = 13,
  SIDE_BAR_MARKER_COUNT = 14
};

class CSideBar : public QWidget {
  Q_OBJECT

public:
  explicit CSideBar(QWidget* parent = nullptr);

  // The owner's row height; also measures the digit width again and scales
  // the markers to height - 5.
  void SetRowHeight(U32 height);
  U32 GetRowHeight() const { return m_rowHeight; }
  U32 GetDigitWidth() const { return m_digitWidth; }

  // The owner's window is active: the program-counter arrows take the active
  // colour once LoadIcons runs.
  void SetActive(bool active) { m_active = active; }
  bool IsActive() const { return m_active; }
  // Repaints and announces StateChanged.
  void SetShowCounts(bool show);
  bool GetShowCounts() const { return m_showCounts; }

  void LoadIcons();
  void ScaleIcons(int size);
  // The marker as painted; null for none or an unknown identifier.
  QPixmap GetScaledIcon(U32 marker) const { return m_scaledIcons.value(marker); }

  // Forgets the row ranges and the first-column markers.
  void Clear();
  // The lists must have one length; a start of 0xFFFFFFFF, or start and end
  // both 0, leaves the row without a range.
  void SetRowAddrs(const QList<int>& rows, const QList<U32>& starts, const QList<U32>& ends);
  void SetRowIcons(const QList<int>& rows, const QList<U32>& first, const QList<U32>& second);
  // False when the row has no range.
  bool GetRowRange(int row, CAddrRange* range) const;
  // The union of the row ranges; size 0 when there is none.
  CAddrRange GetOverallRange() const { return m_overallRange; }
  U32 GetRowMarker(int row, int column) const;

  int GetRowCount() const;
  // Digits of the widest visible count, 0 with counts off.
  int ComputeCountDigits() const;
  int ComputeWidth() const;
  // The marker square and its pixel, then the digits, half a digit between
  // blocks of three, and a margin of two thirds of a digit on either side.
  static int WidthFor(int rowHeight, int digitWidth, int digits);
  // Fixes the widget's width to ComputeWidth; SizeChanged when that differs
  // from the last width any side bar painted. The paint does it first.
  int UpdateWidth();

  // The owner runs the update timer while instruction trace runs.
  void SetUpdateTimerRunning(bool run);
  bool IsUpdateTimerRunning() const;
  void StopToolTipDelayTimer();

  QSize sizeHint() const override;

signals:
  void MouseClicked(int row, int button);
  void StateChanged();
  void SizeChanged();

public slots:
  void OnUpdateTimerTimeout();
  void OnToolTipDelayTimerTimeout();

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

private:
  void PaintRows(QPainter* p, int width) const;
  void PaintMarkers(QPainter* p) const;
  bool ShowProfileToolTip(const QPoint& pos) const;

  QTimer* m_updateTimer = nullptr;
  QTimer* m_toolTipDelayTimer = nullptr;
  QMainWindow* m_owner = nullptr;
  // The disassembly window's side bar shades rows without code and draws
  // every count plain.
  bool m_ownedByDisassembly = false;
  U32 m_rowHeight = 0;
  U32 m_digitWidth = 0;
  U32 m_width = 20;
  bool m_showCounts = false;
  bool m_active = false;
  CAddrRange m_overallRange;
  QHash<int, CAddrRange> m_rowRanges;
  QMap<U32, QPixmap> m_icons;
  QMap<U32, QPixmap> m_scaledIcons;
  QMap<int, U32> m_firstMarkers;
  QMap<int, U32> m_secondMarkers;
};
