// The least forms of the settings dialogs the Tools commands open: the
// system-variable editor and the preferences with their tree of pages.
// Each is a modal CDialog whose close button stores result 1.
#pragma once

#include "ui/framework/Dialog.h"

class QPushButton;
class QStackedWidget;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;

// Buttons "Close" (result 1) and "Cancel" (result 0) under a body.
class CClosableDialog : public CDialog {
  Q_OBJECT

public:
  explicit CClosableDialog(QWidget* parent, Qt::WindowFlags flags = Qt::WindowFlags());
  QPushButton* GetCloseButton() const { return m_CloseButton; }
  QPushButton* GetCancelButton() const { return m_CancelButton; }

protected:
  // Lays the body out above the buttons.
  void SetBody(QWidget* body);

private:
  QPushButton* m_CloseButton = nullptr;
  QPushButton* m_CancelButton = nullptr;
};

// Every system variable with its current text.
class CSysVarsEditor : public CClosableDialog {
  Q_OBJECT

public:
  explicit CSysVarsEditor(QWidget* parent);
  QTableWidget* GetTable() const { return m_Table; }

private:
  QTableWidget* m_Table = nullptr;
};

// A tree of pages, each item carrying its page index (tree order, groups
// included, from 0). The reopen flag is set when the application font
// changes while the dialog is open; the dialog then closes itself so that
// it can be built again in the new font.
class CPreferencesDialog : public CClosableDialog {
  Q_OBJECT

public:
  explicit CPreferencesDialog(QWidget* parent, Qt::WindowFlags flags = Qt::WindowFlags());

  QTreeWidget* GetPageTree() const { return m_PageTree; }
  static int GetPageIndex(const QTreeWidgetItem* item);
  // The page index of the selected item; -1 when none is selected.
  int GetSelectedPage() const;
  int GetPageCount() const;
  bool GetReopenFlag() const { return m_Reopen; }

protected:
  bool event(QEvent* event) override;

private:
  QTreeWidget* m_PageTree = nullptr;
  QStackedWidget* m_Pages = nullptr;
  bool m_Reopen = false;
};
