// The program's one tool tip, used instead of the toolkit's by every window
// that shows hover information: a header line, an optional description body
// and an optional table of name/value rows. Windows fill it, then ShowAt the
// mouse position; a show timer opens, moves and hides it, and a watchdog
// hides it once the mouse has left the application. The value layer fills it
// through core/ToolTipSink, which Instance installs. GUI thread only.
#pragma once

#include "core/Types.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

class QTimer;

class CToolTip : public QWidget {
  Q_OBJECT

public:
  // Made on the first call and kept until the program ends; never a static
  // object, which would outlive the application object.
  static CToolTip* Instance();

  // The description, wrapped to lines of at most 46 characters.
  void SetText(const QString& text);
  // Both lists emptied, then each name with the value at its index (empty
  // when values is shorter).
  void SetNameValueLists(const QStringList& names, const QStringList& values);
  // The title.
  QString GetText() const { return m_Title; }
  const QString& GetDescription() const { return m_Description; }
  const QStringList& GetNames() const { return m_Names; }
  const QStringList& GetValues() const { return m_Values; }

  // The title, then " - " and the description's first sentence while that
  // stays under 50 characters; otherwise the title alone, and the whole
  // description becomes the body.
  QString GetHeaderText() const;
  QString GetBodyText() const;

  // Asks for the tool tip at a global position (the mouse cursor) after
  // delay ms; a visible one moves after 200 ms whatever the delay. Moves of
  // under 3 pixels from where it shows are ignored, and a pending show only
  // takes the new position.
  void ShowAt(const QPoint& globalPos, int delay = 0);
  // Hides it on the next turn of the event loop.
  void Cancel();
  // Cancel, and no tool tip opens for the next ms milliseconds.
  void HoldOff(int ms);
  // Empties it and asks for a hide (the show timer carries it out).
  void Clear();

  bool IsShowPending() const { return m_RequestPending && m_RequestShow; }
  bool IsHidePending() const { return m_RequestPending && !m_RequestShow; }
  const QTimer* GetShowTimer() const { return m_ShowTimer; }
  const QTimer* GetWatchdogTimer() const { return m_WatchdogTimer; }

  QSize sizeHint() const override { return m_Size; }

  // Set by callers directly.
  QString m_Title;

public slots:
  void OnShowTimerTimeout();
  void OnWatchdogTimerTimeout();

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  CToolTip();

  struct Bands {
    int textWidth;  // the wider of the header and body texts
    QRect header;
    QRect body;
    QRect rows;
  };

  void MeasureRows();
  QRect TextRect(const QString& text) const;
  Bands Layout() const;
  QSize ComputeSize() const;
  QPoint KeepOnScreen(const QPoint& target) const;
  void RequestHide();

  QTimer* m_ShowTimer = nullptr;
  QTimer* m_WatchdogTimer = nullptr;
  bool m_RequestPending = false;
  bool m_RequestShow = false;
  QPoint m_RequestPos;
  QSize m_Size{-1, -1};
  I64 m_HoldOffDeadline = 0;  // on the monotonic clock, ms
  int m_NameWidth = 0;
  int m_NameCount = 0;
  int m_ValueWidth = 0;
  int m_ValueCount = 0;
  int m_LineSpacing = 0;
  QPoint m_LastShownPos;
  QStringList m_Names;
  QStringList m_Values;
  QString m_Description;
};
