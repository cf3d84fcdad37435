// The modeless "Find Text" dialog, one for the application, a child of the
// main window: the find text, where to look (current document, all open
// documents, the program's sources) and the options; Find Next and Find Prev
// run the source window's commands, which call back into FindInSourceWindow;
// Find All fills the find results window. It keeps its text, options, history
// and place beside the main window between runs in the settings ("AppData",
// "FindReplaceDialog"). The search itself is CTextSearch (TextSearch.h).
// GUI thread only.
#pragma once

#include "ui/dialogs/TextSearch.h"
#include "ui/framework/Dialog.h"

#include <QPointF>
#include <QRect>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QTabWidget;

class CFindReplaceDialog : public CDialog {
  Q_OBJECT

public:
  // Look-in choices, in the combo box's order.
  enum { kCurrentDocument = 0, kAllOpenDocuments = 1, kCurrentProject = 2 };

  static CFindReplaceDialog* Instance();
  static bool Exists();
  // Writes the settings.
  ~CFindReplaceDialog() override;

  // --- The search interface of the source window and the main window ---
  void SetCurrentDocument(const QString& path) { m_Search.SetCurrentDocument(path); }
  void SetOpenDocuments(const QStringList& paths) { m_Search.SetOpenDocuments(paths); }
  // The program's source files, duplicates removed.
  void SetProjectFiles(const QStringList& paths) { m_Search.SetProjectFiles(paths); }
  const QStringList& GetOpenDocuments() const { return m_Search.OpenDocuments; }
  const QStringList& GetProjectFiles() const { return m_Search.ProjectFiles; }
  const QStringList& GetCurrentDocument() const { return m_Search.CurrentDocument; }
  // A document as the search sees it; the source window installs the answer.
  static void SetDocumentLinesSource(CTextSearch::DocumentLinesFn source)
  {
    CTextSearch::SetDocumentLinesSource(std::move(source));
  }

  int GetLookIn() const { return m_Search.LookIn; }
  void SetLookIn(int choice);
  QString GetFindText() const { return m_Search.FindWhat; }
  void SetFindText(const QString& text);
  // Set by the source window around a find-previous.
  void SetBackward(bool backward) { m_Search.Backward = backward; }
  bool IsBackward() const { return m_Search.Backward; }
  // From a position (column and display line from 0) in FilePath, or the
  // document at the search's index: the next match, or with the backward
  // flag the one before, through the look-in list, wrapping round. A
  // non-empty text becomes the find text; with none, nothing happens. A match
  // is announced by MatchFound; none shows "no occurence of "…" found.".
  void FindInSourceWindow(const QString& text, const QString& filePath, const QPoint& cursorPos);
  QPoint GetSearchPos() const { return m_Search.SearchPos; }
  CTextSearch& GetSearch() { return m_Search; }

  // Check boxes, find-what text and look-in choice from the members.
  void UpdateControls();
  // "Find all 'text'" with the options set and the look-in text.
  QString GetSummaryText() const;
  const QStringList& GetHistory() const { return m_History; }
  QComboBox* GetLookInBox() const { return comboBoxLookIn; }
  QComboBox* GetFindWhatBox() const { return comboBoxFindWhat; }
  bool AreFindOptionsVisible() const { return m_FindOptionsVisible; }
  bool AreResultOptionsVisible() const { return m_ResultOptionsVisible; }
  bool GetShowFilePaths() const { return m_ShowFilePaths; }
  int GetAnchor() const { return m_Anchor; }
  QPointF GetAnchorOffset() const { return m_AnchorOffset; }

  // --- Placement beside the main window; rectangles in its coordinates ---
  // Point P (or D) of a rectangle: 0 top-left, 1 top-right, 2 bottom-right,
  // 3 bottom-left, 4 centre; the last pixel column and row for the far sides.
  static QPoint AnchorPoint(const QRect& rect, int anchor);
  // Nearest by Manhattan length; corners win ties, in order, over the centre.
  static int NearestAnchor(const QRect& mainRect, const QRect& frame);
  int GetNearestAnchor();
  void StoreAnchorOffset();
  // The dialog's top-left in the main window's coordinates.
  QPoint GetAnchoredPos() const;

signals:
  void MatchFound(QString filePath, QPoint cursorPos, int matchLen);

public slots:
  void OnComboboxFindWhatTextChanged();
  void OnComboboxFindWhatReturnPressed();
  void OnComboboxLookInTextChanged();
  void OnCheckboxMatchWholeWordStateChanged();
  void OnCheckboxMatchCaseStateChanged();
  void OnCheckboxSearchAsmCodeStateChanged();
  void OnCheckboxUseRegexpStateChanged();
  void OnCheckboxShowFilePathsStateChanged();
  void OnButtonFindOptionsClicked();
  void OnButtonResultOptionsClicked();
  void OnButtonFindNextClicked();
  void OnButtonFindPrevClicked();
  void OnButtonFindAllClicked();
  void OnButtonCloseClicked();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  CFindReplaceDialog();
  void BuildForm();
  void ReadSettings();
  void WriteSettings() const;
  void UpdateOptionFrames();
  void AddToHistory();
  QWidget* MainWindow() const { return parentWidget(); }
  // The dialog's frame in the main window's coordinates.
  QRect FrameInMainWindow() const;

  // The form, in layout order.
  QTabWidget* tabWidget = nullptr;
  QComboBox* comboBoxFindWhat = nullptr;
  QComboBox* comboBoxLookIn = nullptr;
  QLabel* buttonFindOptions = nullptr;
  QFrame* frameFindOptions = nullptr;
  QCheckBox* checkBoxMatchCase = nullptr;
  QCheckBox* checkBoxMatchWholeWord = nullptr;
  QCheckBox* checkBoxSearchAsmCode = nullptr;
  QCheckBox* checkBoxUseRegexp = nullptr;
  QLabel* buttonResultOptions = nullptr;
  QFrame* frameResultOptions = nullptr;
  QCheckBox* checkBoxShowFilePaths = nullptr;
  QPushButton* buttonFindPrev = nullptr;
  QPushButton* buttonFindNext = nullptr;
  QPushButton* buttonFindAll = nullptr;
  QPushButton* buttonClose = nullptr;

  QStringList m_History;
  // FindWhat, the lists, SearchPos, LookIn, DocIndex, Backward and the options.
  CTextSearch m_Search;
  QPointF m_AnchorOffset;
  int m_Anchor = 0;
  bool m_HistoryUpdating = false;
  bool m_FindOptionsVisible = false;
  bool m_ResultOptionsVisible = false;
  bool m_ShowFilePaths = true;
};
