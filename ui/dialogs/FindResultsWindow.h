// The find results window: the matches of the find dialog's Find All, a
// summary line, one line per match and a closing count line. A match line
// opens its match in the source window (double click, "&Show in Editor" or
// its hot key) through ItemSelected, which the main window connects to the
// source window. The record list is program-wide. GUI thread only.
#pragma once

#include "ui/dialogs/FindResult.h"
#include "ui/framework/Window.h"

#include <QList>
#include <QPoint>

class QAction;
class QPlainTextEdit;

class CFindResultsWindow : public CWindow {
  Q_OBJECT

public:
  // The window of the main window's registry (ui/framework/WindowRegistry.h),
  // made with that parent, else in the main window, when it has none.
  static CFindResultsWindow* Instance(QWidget* parent = nullptr);
  static bool Exists();
  ~CFindResultsWindow() override;

  // Appends a record (the window is made when there is none); shown by ShowResults.
  static void AddResult(const QString& filePath, const QPoint& pos, int matchLen, const QString& text,
                        int sourceLine = -1);
  static void AddResult(const FindResult& result);
  static const QList<FindResult>& GetResults();

  void SetShowFilePaths(bool show) { m_ShowFilePaths = show; }
  bool GetShowFilePaths() const { return m_ShowFilePaths; }
  // One line per record: two blanks, the name, "(line): " and the text.
  void ShowResults();
  // A plain line, double quotes removed.
  void AppendLine(const QString& text);
  int GetSelectedIndex() const { return m_SelectedIndex; }
  // The record after (step 1) or before (step -1) the selected one, the first
  // or last without a selection, becomes selected and is shown as Show in
  // Editor shows it; false when there is no such record.
  bool ShowAdjacentResult(int step);
  QPlainTextEdit* GetTextEditor() const { return textEditor; }
  QAction* GetShowAction() const { return actionFindResultsShow; }
  // The context menu's action texts as it would show them, "" for a separator.
  QStringList GetContextMenuTexts();

  void Clear() override;
  void SetFont(int fontId, QFont& font) override;
  QString GetEmptyWindowText(DEBUG_STATES state) const override;
  QPoint GetContextMenuPos(int reason) const override;
  bool IsEmpty() const override;
  void UpdateActions() override;

signals:
  // A result was chosen: its file, position and length.
  void ItemSelected(QString path, QPoint position, int length);

public slots:
  void OnCursorPositionChanged();
  void OnContextMenuRequested(QPoint windowPos) override;
  void OnActionShowTriggered();
  void OnWindowClicked(QPoint pos, int button);
  void OnWindowDoubleClicked(QPoint pos, int button);
  void OnFocusChanged(bool hasFocus) override;
  void OnEditorTextChanged();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  explicit CFindResultsWindow(QWidget* parent);
  void InitConnections() override;
  // The menu of OnContextMenuRequested; the caller deletes it.
  class CPopupMenu* BuildContextMenu();
  void ScrollToEnd();

  QAction* actionFindResultsShow = nullptr;
  QWidget* centralwidget = nullptr;
  QPlainTextEdit* textEditor = nullptr;
  int m_SelectedIndex = -1;
  bool m_ShowFilePaths = false;
};
