// The preferences dialog: a tree of pages on the left (groups General and
// Appearance), the selected page on the right under a small title bar.
// General pages hold option boxes over preferences, Appearance pages a font
// and a colour box; every control applies its change at once through its
// command, so the dialog has one button, Close (result 1). It remembers the
// page shown last ("AppData", "PreferencesDialog", "RecentPageID") and closes
// itself when the application font changes, setting ApplicationFontChanged,
// so that its caller can build it again in the new font. GUI thread only.
#pragma once

#include "ui/framework/Dialog.h"

#include <QList>
#include <QString>

class QDialogButtonBox;
class QFrame;
class QLabel;
class QSplitter;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

struct PREF_PAGE_INFO {
  QString Name;
  int ID = -1;
  QList<int> SysVars;
  QList<int> Colors;
  QList<int> Fonts;
};

class CPreferencesDialog : public CDialog {
  Q_OBJECT

public:
  explicit CPreferencesDialog(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
  ~CPreferencesDialog() override;

  // The page index of a tree item; -1 when it has none.
  static int GetPageIndex(const QTreeWidgetItem* item);
  // The first item, in item-below order, whose page index is page; null when none.
  QTreeWidgetItem* FindTreeItem(int page) const;
  const QList<PREF_PAGE_INFO>& GetPages() const { return m_Pages; }
  int GetRecentPageID() const { return m_RecentPageID; }

  bool ApplicationFontChanged = false;

  // The form.
  QSplitter* splitter = nullptr;
  QFrame* frameTree = nullptr;
  QTreeWidget* treeWidget = nullptr;
  QFrame* frameSettings = nullptr;
  QFrame* frameTitle = nullptr;
  QLabel* labelPixmap = nullptr;
  QLabel* labelTitle1 = nullptr;
  QLabel* labelSeparator = nullptr;
  QLabel* labelTitle2 = nullptr;
  QStackedWidget* stackedWidget = nullptr;
  QDialogButtonBox* buttonBox = nullptr;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

private slots:
  void OnCurrentTreeItemChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
  void OnButtonCloseClicked();
  void OnApplicationFontChanged();

private:
  void InitPages();
  void SetupForm();
  void Init();
  void InitConnections();
  void LoadRecentPage();
  void SaveRecentPage();
  void UpdateTitle(const QTreeWidgetItem* item);
  void UpdateWidths();

  int m_RecentPageID = -1;
  QList<PREF_PAGE_INFO> m_Pages;
};
