// A small modal dialog with a message that asks the user to pick one file
// through a file dialog; it remembers the last path accepted in the settings
// ("AppData", "FileSelectionDialog", "LastInputFilePath"). Callers set the
// title, icon and message, run it, read the result (1 accepted) and the path.
#pragma once

#include <QDialog>

class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QToolButton;

class CFileSelectionDialog : public QDialog {
  Q_OBJECT

public:
  explicit CFileSelectionDialog(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

  void SetMessage(const QString& text);
  QString GetFilePath() const;
  void LoadLastPath();
  void StoreLastPath();

private slots:
  void OnButtonSelectFileClicked();
  void OnAcceptButtonClicked();
  void OnRejectButtonClicked();

private:
  void InitUi();

  QLabel* m_Label = nullptr;
  QLineEdit* m_EditBoxFile = nullptr;
  QToolButton* m_ButtonSelectFile = nullptr;
  QDialogButtonBox* m_ButtonBox = nullptr;
  QString m_Path;
};
