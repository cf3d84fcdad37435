// The code profile's filter dialog, in one of three modes: it asks for a
// pattern and the statistics of an include (0) or exclude (1) command, or
// shows the filters in force (2): the filter commands run so far and the
// items excluded from code coverage and from load as two trees. It changes
// no filter itself: the code profile window runs the commands from the
// result record. The trees are copies in models of the dialog's own.
// GUI thread only.
#pragma once

#include "core/Types.h"
#include "device/DeviceEventListener.h"
#include "ui/framework/Dialog.h"

#include <QString>
#include <QStringList>

class CTreeView;
class CodeProfileItem;
class QCheckBox;
class QDialogButtonBox;
class QFrame;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QSplitter;
class QStackedWidget;

// What the window reads after the dialog has run.
struct FILTER_DIALOG_RESULT {
  QString pattern;
  bool coverage = false;  // the coverage box is checked
  bool load = false;      // the load box is checked
  bool include = false;   // mode 0
  bool accepted = false;  // closed through OK
};

enum CODE_PROFILE_FILTER_DIALOG_MODES : U32 {
  CP_FILTER_DIALOG_INCLUDE = 0,
  CP_FILTER_DIALOG_EXCLUDE = 1,
  CP_FILTER_DIALOG_SHOW_FILTERS = 2
};

class CCodeProfileFilterDialog : public CDialog, private CDeviceEventListener {
  Q_OBJECT

public:
  explicit CCodeProfileFilterDialog(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

  // Set before ApplyMode; the form keeps the exclusion texts until then.
  void SetMode(U32 mode) { m_mode = mode; }
  U32 GetMode() const { return m_mode; }
  // Titles, icon, page, texts and buttons of the mode; any other mode
  // changes nothing.
  void ApplyMode();
  FILTER_DIALOG_RESULT GetFilterResult() const;
  // The pattern field's text (modes 0 and 1).
  void SetPattern(const QString& pattern);
  // One command a line in the given order; none: "No filter commands executed".
  void ShowCommandHistory(const QStringList& commands);
  // The root of the excluded items (GetExcludedItems), copied.
  void SetCoverageFilterTree(const CodeProfileItem& item);
  void SetLoadFilterTree(const CodeProfileItem& item);
  // Some top-level item has a shown child.
  static bool HasNestedItems(const CodeProfileItem& root);

public slots:
  void accept() override;
  // The context menu's actions: their data selects the tree (true coverage,
  // false load); any other sender is ignored.
  void ExpandAll();
  void CollapseAll();
  // Every pattern is accepted, the empty one too: the window decides.
  bool ValidateInput();
  void OnContextMenuRequested(QWidget* view);

protected:
  void showEvent(QShowEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

private:
  void BuildForm();
  // A frame of the show-filters page: a label above a tree view.
  QFrame* BuildTreeFrame(const char* name, const char* layoutName, int bottomMargin, const char* labelName,
                         const QString& labelText, const char* viewName, CTreeView** view);
  void SetUpTree(CTreeView* view);
  void SetFilterTree(CTreeView* view, const CodeProfileItem& item);
  CTreeView* ViewOfSender() const;

  U32 m_mode = CP_FILTER_DIALOG_INCLUDE;
  QStackedWidget* m_stackedWidget = nullptr;
  QSplitter* m_splitter = nullptr;
  QPlainTextEdit* m_textEditFilterHistory = nullptr;
  CTreeView* m_treeViewCovFilters = nullptr;
  CTreeView* m_treeViewLoadFilters = nullptr;
  QGroupBox* m_groupBoxFilter = nullptr;
  QLineEdit* m_editBoxFilter = nullptr;
  QCheckBox* m_checkBoxLoad = nullptr;
  QCheckBox* m_checkBoxCoverage = nullptr;
  QDialogButtonBox* m_buttonBox = nullptr;
};
