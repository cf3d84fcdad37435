// The probe settings: the target device, the target interface and the host
// interface, each summarised in a line with an editor behind its button.
// The dialog works on a copy of the device's settings text; an accepted
// editor splices its element into the copy and at once runs the project
// commands of its group, so that the change takes the road a typed command
// takes. Save writes the groups' command lines into the project file.
#pragma once

#include "core/Types.h"
#include "ui/framework/Dialog.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

class QDialogButtonBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QToolButton;

struct PROBE_SETTINGS {
  U32 ConnectMode = 1;
  U32 UseSerialNo = 0;
  U32 USBSerialNo = 0;
  U32 CoreIndex = 0;
  U32 Endian = 0;
  U32 TargetIF = 1;
  U32 DRPre = 0;
  U32 IRPre = 0;
  U32 Speed = 0;  // Hz; 65535 adaptive, 0 automatic
  bool MultipleTargets = false;
  bool UseAdaptive = false;
  bool UseMaxSpeed = false;
  QString HostName;
  QString DeviceName;
};

class CKestrelSettingsDialog : public CDialog {
  Q_OBJECT

public:
  // The main window's reload of the core plug-in for a chosen device's core
  // (the core, whether the host may ask for the file).
  static std::function<int(U32 core, bool allowDialog)>& LoadCorePluginHook();

  explicit CKestrelSettingsDialog(QWidget* parent = nullptr);
  ~CKestrelSettingsDialog() override;

  QString GetSettingsText() const { return m_Settings; }
  // 1 after Close and Save; after Escape or the title bar 1 when an editor
  // was accepted, else 0.
  int GetResult() const override;

  static PROBE_SETTINGS ParseSettings(const QString& text);
  // CoreIndex is not compared.
  static bool IsSettingsChanged(const QString& a, const QString& b);
  // Whether an accepted editor ever left the settings changed in this run.
  static bool IsModified();

  // The span from the element's first 14 characters to the end of the last
  // occurrence of its last 14 is replaced; without both, nothing changes.
  void ReplaceSettingsElement(const QString& element);
  QString GetTargetDeviceText() const { return TargetDeviceTextOf(m_Settings); }
  QString GetTargetInterfaceText() const { return TargetInterfaceTextOf(m_Settings); }
  QString GetHostInterfaceText() const { return HostInterfaceTextOf(m_Settings); }
  // The summaries of any settings text.
  static QString TargetDeviceTextOf(const QString& settings);
  static QString TargetInterfaceTextOf(const QString& settings);
  static QString HostInterfaceTextOf(const QString& settings);
  // Each stores its commands' arguments and returns their indices.
  QList<int> GetTargetDeviceSettings();
  QList<int> GetHostInterfaceSettings();
  QList<int> GetTargetInterfaceSettings();
  // The lines Save writes; a value no line can carry is left out with a
  // project warning.
  QStringList GetSettingsCommandLines();
  void UpdateControls();

public slots:
  void OnButtonSelectDeviceClicked();
  void OnButtonSelectHostInterfaceClicked();
  void OnButtonSelectTargetInterfaceClicked();
  void OnButtonSaveClicked();
  void OnButtonCloseClicked();

protected:
  void showEvent(QShowEvent* event) override;

private:
  using CommandCalls = QList<QPair<int, QStringList>>;
  CommandCalls TargetDeviceCalls() const;
  CommandCalls HostInterfaceCalls() const;
  CommandCalls TargetInterfaceCalls() const;
  static QList<int> StoreCalls(const CommandCalls& calls);
  void Init();
  void InitConnections();
  void NoteChange();
  QFrame* AddRow(const char* caption, const char* captionName, const char* frameName, QLineEdit** edit,
                 QToolButton** button, const char* editName, const char* buttonName);

  QString m_Settings;
  bool m_Locked = false;
  bool m_EditorAccepted = false;
  int m_CloseResult = -1;
  QGroupBox* m_Info = nullptr;
  QLabel* m_Model = nullptr;
  QLabel* m_SerialNo = nullptr;
  QLabel* m_Version = nullptr;
  QLineEdit* m_TargetDevice = nullptr;
  QLineEdit* m_TargetInterface = nullptr;
  QLineEdit* m_HostInterface = nullptr;
  QToolButton* m_SelectDevice = nullptr;
  QToolButton* m_SelectTargetIF = nullptr;
  QToolButton* m_SelectHostIF = nullptr;
  QFrame* m_TargetDeviceRow = nullptr;
  QFrame* m_Line = nullptr;
  QDialogButtonBox* m_Buttons = nullptr;
};
