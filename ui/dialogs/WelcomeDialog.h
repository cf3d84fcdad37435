// The start dialog shown when the program starts without a project to open:
// an empty project, the new-project wizard, an existing project file or one
// of the recent projects. It only records the choice; the main window reads
// GetResult and GetSelectedProject after exec() and runs the matching command.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QAction;
class QMenu;
class QPushButton;

class CWelcomeScreen : public QDialog {
  Q_OBJECT

public:
  // What the user chose; the title bar's close leaves kNone, which runs nothing.
  enum Result { kNone = -1, kStartEmpty = 0, kCreateNew = 1, kLoadExisting = 2, kLoadRecent = 3 };

  explicit CWelcomeScreen(QWidget* parent = nullptr);

  void InitConnections();
  // One menu entry per path, in the order given.
  void SetRecentProjects(const QStringList& paths);
  // Every child takes the font, bold where it was bold.
  void SetFonts(const QFont& font);
  int GetResult() const { return m_result; }
  QString GetSelectedProject() const { return m_selectedProject; }

  QPushButton* GetButton(Result choice) const;
  QPushButton* GetDropDownButton() const { return m_buttonDropDown; }
  QMenu* GetRecentProjectsMenu() const { return m_menuRecent; }

public slots:
  void OnButtonLoadRecentDropDownIndicatorClicked();
  void OnMenuItemRecentProjectClicked(QAction* action);
  void OnButtonStartEmptyClicked();
  void OnButtonCreateNewClicked();
  void OnButtonLoadExistingClicked();
  void OnButtonLoadRecentClicked();

protected:
  void showEvent(QShowEvent* event) override;
  // Return and Enter click the focused button; every other key is swallowed,
  // so Escape does not close the dialog.
  void keyPressEvent(QKeyEvent* event) override;

private:
  void BuildForm();
  void Choose(int result);

  QPushButton* m_buttonStartEmpty = nullptr;
  QPushButton* m_buttonCreateNew = nullptr;
  QPushButton* m_buttonLoadExisting = nullptr;
  QPushButton* m_buttonLoadRecent = nullptr;
  QPushButton* m_buttonDropDown = nullptr;
  QMenu* m_menuRecent = nullptr;
  int m_result = kNone;
  QString m_selectedProject;
};
