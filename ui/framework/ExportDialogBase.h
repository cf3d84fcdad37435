// What the export dialogs share: the "Output File" group with its line edit
// and file button, the default path put in at every show, and the timer
// that validates the form every 100 ms while it shows. A dialog builds its
// own form around BuildFileGroup and says what its default path, file filter
// and validation are.
#pragma once

#include "ui/framework/Dialog.h"

#include <QString>

class QFrame;
class QGroupBox;
class QLineEdit;
class QTimer;
class QToolButton;

class CExportDialogBase : public CDialog {
  Q_OBJECT

public:
  explicit CExportDialogBase(QWidget* parent, Qt::WindowFlags flags = Qt::WindowFlags());
  ~CExportDialogBase() override;

  // The file box's text; a dialog may expand it.
  virtual QString GetFilePath() const;

protected:
  // The group, its sunken frame, the edit "editBoxFile" and the button
  // "buttonSelectFile", made for parent; the caller places the group.
  QGroupBox* BuildFileGroup(QWidget* parent);
  // Where the file goes by default, put into the box at every show.
  virtual QString GetDefaultFilePath() const = 0;
  // The file dialog's filter.
  virtual QString GetFileFilter() const = 0;
  // Enables OK by the form and corrects what the dialog corrects.
  virtual void Validate() = 0;

  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

  QGroupBox* m_groupFile = nullptr;
  QFrame* m_frameFile = nullptr;
  QLineEdit* m_editFile = nullptr;
  QToolButton* m_buttonSelectFile = nullptr;
  QTimer* m_validateTimer = nullptr;

private slots:
  void OnButtonSelectFileClicked();
  void OnValidateTimerTimeout();
};
