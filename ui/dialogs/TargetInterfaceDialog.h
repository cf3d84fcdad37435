// How the probe talks to the target: JTAG, cJTAG or SWD, the interface speed
// (auto, adaptive or fixed) and the target's place in a JTAG scan chain.
// Edits the "TargetInterface" group of a probe settings text for the probe
// settings dialog; while locked (a connection exists) only the speed can
// change. An interface or speed the lists do not offer is shown as an extra
// entry of its list and written back unchanged unless another is chosen.
#pragma once

#include "core/Types.h"

#include <QDialog>

class QButtonGroup;
class QComboBox;
class QDialogButtonBox;
class QGroupBox;
class QLineEdit;
class QRadioButton;

class CTargetInterfaceDialog : public QDialog {
  Q_OBJECT

public:
  explicit CTargetInterfaceDialog(QWidget* parent = nullptr);

  // Set before SetSettings.
  void SetLocked(bool locked);
  void SetSettings(const QString& settings);
  // The "TargetInterface" element as text.
  QString GetSettings() const;
  // 1 after OK, 0 otherwise.
  int GetAccepted() const { return m_Accepted; }
  // Hz of the speed list's entry.
  int GetSpeed() const;
  U32 GetTargetIF() const;
  void FillSpeedList();

protected:
  void showEvent(QShowEvent* event) override;

private slots:
  void OnComboBoxDRPreItemChanged();
  void OnTextBoxIRPreEdited();
  void OnRadioButtonSpeedClicked();
  void OnAcceptButtonClicked();
  void OnRejectButtonClicked();

private:
  void Init();
  void InitConnections();
  void UpdateControls();

  QGroupBox* m_TargetIFGroup = nullptr;
  QComboBox* m_TargetIF = nullptr;
  QRadioButton* m_SpeedAuto = nullptr;
  QRadioButton* m_SpeedAdaptive = nullptr;
  QRadioButton* m_SpeedManual = nullptr;
  QComboBox* m_Speed = nullptr;
  QGroupBox* m_MultipleTargets = nullptr;
  QComboBox* m_DRPre = nullptr;
  QLineEdit* m_IRPre = nullptr;
  QDialogButtonBox* m_Buttons = nullptr;
  QButtonGroup* m_SpeedGroup = nullptr;
  bool m_Locked = false;
  int m_Accepted = 0;
};
