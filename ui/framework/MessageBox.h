// The program's own message and question box: icon, text, standard buttons
// and an optional "Do not show again" check box. A suppressed box answers at
// once without showing, for good or for some hours; suppressions are kept per
// message text in the settings under AppData/MessageTimeouts.
#pragma once

#include "core/Types.h"
#include "ui/framework/Dialog.h"

#include <QDialogButtonBox>

class QAbstractButton;
class QCheckBox;
class QFrame;
class QLabel;

// Suppression modes: none, for good (two spellings), or a number of hours.
enum DONT_SHOW_AGAIN_MODES { DNSA_NONE = 0, DNSA_FOREVER = -1, DNSA_PERMANENT = -2, DNSA_TODAY = 24 };

class CMessageBox : public CDialog {
  Q_OBJECT

public:
  CMessageBox(QWidget* parent, Qt::WindowFlags flags);

  void SetTitle(const QString& title);
  void SetText(const QString& text, Qt::TextFormat format);
  QString GetText() const;
  void SetIcon(const QString& iconFile);
  void SetButtons(QDialogButtonBox::StandardButtons buttons);
  QDialogButtonBox* GetButtonBox() const { return m_ButtonBox; }
  void SetDontShowAgainMode(int mode);
  int GetDontShowAgainMode() const { return m_Mode; }

  U64 GetStoredMessageTimeout() const;
  void StoreMessageTimeout();
  static void ClearMessageTimeouts();
  // Drops the suppression stored for this box's text, for a question whose
  // answer is kept elsewhere.
  void ForgetMessageTimeout();

  // Runs the box unless its text is suppressed; the button that closed it.
  QDialogButtonBox::StandardButton Exec();

  QLabel* GetIconLabel() const { return m_IconLabel; }
  QLabel* GetMessageLabel() const { return m_MessageLabel; }
  QCheckBox* GetCheckBox() const { return m_CheckBox; }

private slots:
  void OnButtonClicked(QAbstractButton* button);

private:
  QLabel* m_IconLabel;
  QLabel* m_MessageLabel;
  QDialogButtonBox* m_ButtonBox;
  QFrame* m_LineBottom;
  QCheckBox* m_CheckBox;
  int m_Mode = DNSA_NONE;
  QDialogButtonBox::StandardButton m_Answer = QDialogButtonBox::NoButton;
};
