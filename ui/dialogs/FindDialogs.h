// The non-modal find dialog (one for the application, made on first use)
// and the find-symbol pop-up. Their least forms: what the main window
// hands them and what it reads back.
#pragma once

#include <QDialog>
#include <QFrame>
#include <QPoint>
#include <QStringList>

#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;

class CFindReplaceDialog : public QDialog {
  Q_OBJECT

public:
  // Look-in choices, in the combo box's order.
  enum { kCurrentDocument = 0, kAllOpenDocuments = 1, kCurrentProject = 2 };

  static CFindReplaceDialog* Instance();
  static bool Exists();
  ~CFindReplaceDialog() override;

  void SetOpenFiles(const QStringList& paths) { m_OpenFiles = paths; }
  // The program's source files, duplicates removed.
  void SetProjectFiles(const QStringList& paths);
  void SetActiveFiles(const QStringList& paths) { m_ActiveFiles = paths; }
  const QStringList& GetOpenFiles() const { return m_OpenFiles; }
  const QStringList& GetProjectFiles() const { return m_ProjectFiles; }
  const QStringList& GetActiveFiles() const { return m_ActiveFiles; }

  int GetLookIn() const;
  void SetLookIn(int choice);
  QString GetFindText() const;
  void SetFindText(const QString& text);
  QComboBox* GetLookInBox() const { return m_LookIn; }
  QComboBox* GetFindWhatBox() const { return m_FindWhat; }
  // The option controls take the stored options.
  void ApplyStoredOptions();
  // Shows the dialog with the find-what field focused and its text selected.
  void ShowForSearch();

  // A document as the source window shows it, one entry per row (instruction
  // rows empty), tabs expanded; the views above this library install it.
  using DocumentLinesFn = std::function<QStringList(const QString& path)>;
  static void SetDocumentLinesSource(DocumentLinesFn source);
  // Set by the source window around a find-previous.
  void SetBackward(bool backward) { m_Backward = backward; }
  bool IsBackward() const { return m_Backward; }
  // From a position (column and row from 0) in the current document: the
  // next match, or with the backward flag the one before, wrapping round
  // once. A non-empty text becomes the find text; with none, nothing
  // happens. A match is announced by MatchFound; none shows "no occurence
  // of "…" found." in the status bar.
  void FindInSourceWindow(const QString& text, const QString& filePath, const QPoint& cursorPos);
  QPoint GetSearchPos() const { return m_SearchPos; }

signals:
  void MatchFound(QString filePath, QPoint cursorPos, int matchLen);

private:
  CFindReplaceDialog();
  // The match length at the position (moved to the match), 0 when none.
  int FindInDocument(const QStringList& lines, QPoint* pos, bool backward) const;

  QComboBox* m_LookIn = nullptr;
  QComboBox* m_FindWhat = nullptr;
  QCheckBox* m_MatchCase = nullptr;
  QCheckBox* m_WholeWord = nullptr;
  QStringList m_OpenFiles;
  QStringList m_ProjectFiles;
  QStringList m_ActiveFiles;
  bool m_StoredMatchCase = false;
  bool m_StoredWholeWord = false;
  bool m_Backward = false;
  QPoint m_SearchPos;
};

// A pop-up with a name field over the program's functions (kind 0) or
// global data (kind 1); it deletes itself when it closes.
class CFindSymbolWidget : public QFrame {
  Q_OBJECT

public:
  CFindSymbolWidget(QWidget* parent, int kind);
  int GetKind() const { return m_Kind; }
  QLineEdit* GetNameField() const { return m_Name; }
  QListWidget* GetList() const { return m_List; }

private:
  void Filter(const QString& text);

  int m_Kind;
  QLineEdit* m_Name = nullptr;
  QListWidget* m_List = nullptr;
  QStringList m_Names;
};
