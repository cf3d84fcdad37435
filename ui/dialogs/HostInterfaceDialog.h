// How the computer reaches the probe: USB, optionally by serial number, or
// TCP/IP by host name. Edits the "HostInterface" group of a probe settings
// text for the probe settings dialog.
#pragma once

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QDialogButtonBox;
class QFrame;
class QLabel;
class QLineEdit;
class QRadioButton;

class CHostInterfaceDialog : public QDialog {
  Q_OBJECT

public:
  explicit CHostInterfaceDialog(QWidget* parent = nullptr);

  void SetSettings(const QString& settings);
  // The "HostInterface" element as text.
  QString GetSettings() const;
  // 1 after OK, 0 otherwise.
  int GetAccepted() const { return m_Accepted; }
  bool IsInputValid() const;
  QString GetHostName() const;

protected:
  void showEvent(QShowEvent* event) override;

private slots:
  void OnTextBoxSerialNoEdited();
  void OnTextBoxHostNameEdited();
  void OnCheckboxUseSerialNoClicked();
  void OnRadioButtonHostIFClicked();
  void OnAcceptButtonClicked();
  void OnRejectButtonClicked();

private:
  void Init();
  void InitConnections();
  void UpdateControls();
  void AdjustSize();
  QPoint GetShowPos() const;

  QRadioButton* m_USB = nullptr;
  QCheckBox* m_UseSerialNo = nullptr;
  QLineEdit* m_SerialNo = nullptr;
  QRadioButton* m_IP = nullptr;
  QLabel* m_HostNameLabel = nullptr;
  QLineEdit* m_HostName = nullptr;
  QFrame* m_USBRow = nullptr;
  QFrame* m_IPRow = nullptr;
  QDialogButtonBox* m_Buttons = nullptr;
  QButtonGroup* m_Group = nullptr;
  int m_Accepted = 0;
};
