// The console window: the program-wide message view with its time-stamp side
// bar, and the command line with its history. It drains the text ring of
// CConsoleText on the GUI thread, a hundred entries per 100 ms at most,
// writing each text to the console log when one is set. One instance, made
// on first use (also by the first posted text) and living until the end.
#pragma once

#include "commands/ConsoleText.h"
#include "ui/framework/Window.h"

#include <QStringList>

class QFrame;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTimer;

class CConsoleWindow : public CWindow, public CConsoleText {
  Q_OBJECT

public:
  // The window of the main window's registry (ui/framework/WindowRegistry.h),
  // made with that parent, else in the main window, when it has none.
  static CConsoleWindow* Instance(QWidget* parent = nullptr);
  static bool Exists();
  // The text with every queued entry shown now, not at the window's pace of
  // 100 entries per period (test drivers read what a command printed).
  static QString GetDrainedText();
  ~CConsoleWindow() override;

  QString GetText() const;
  QString GetTimeStampText() const;
  const QStringList& GetHistory() const { return m_history; }
  void UpdateActions() override;

public slots:
  // Drains the text ring soon; the program counter plays no part.
  void Update(U32 pc) override;
  void Clear() override;
  // Both panes take the console font whatever font changed.
  void SetFont(int fontId, QFont& font) override;
  void SetLogFile(QString path);
  void SetPreference(int id, I64 value) override;
  void SetSidebarVisible(bool visible);
  void ResizeSidebarToOptWidth();
  QPoint GetContextMenuPos(int reason) const override;

protected slots:
  void OnInputFieldKeyPressed(QKeyEvent* event);
  void OnCommandEntered(QString text);
  void OnContextMenuRequested(QPoint pos) override;
  void OnUpdateTimerTimeout();
  void OnActionHelpTriggered();
  void OnActionShowSidebarTriggered();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  explicit CConsoleWindow(QWidget* parent);
  void BuildForm();
  void ShowEntry(const ConsoleText& entry);
  void UpdateScrollbarFrame();

  QPlainTextEdit* m_Editor = nullptr;
  QPlainTextEdit* m_Sidebar = nullptr;
  QFrame* m_SidebarLine = nullptr;
  QFrame* m_ScrollbarFrame = nullptr;
  QWidget* m_CornerWidget = nullptr;
  QLineEdit* m_LineEdit = nullptr;
  QAction* m_HelpAction = nullptr;
  QAction* m_SidebarAction = nullptr;
  QStringList m_history;  // most recent first, no duplicates
  int m_historyIndex = -1;
  QTimer* m_UpdateTimer = nullptr;
  bool m_monospace = false;  // the editor uses the monospace form now
  bool m_empty = true;       // nothing shown since the start or Clear
};
