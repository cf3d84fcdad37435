// The new-project wizard: three pages ask for the target device with its
// register description file, the target and host interface with the speed,
// and the program file. Finishing asks the device engine for the device's
// core, then hands the project's command lines to the main window. The
// entries are remembered for the next time.
#pragma once

#include "core/Types.h"
#include "device/DeviceEventListener.h"
#include "ui/framework/Dialog.h"

#include <QStringList>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;

class CProjectWizard : public CDialog, public CDeviceEventListener {
  Q_OBJECT

public:
  // What the wizard asks of the main window and the register windows; each
  // may be left empty.
  struct Hooks {
    std::function<void(U32 core)> loadCorePlugin;
    std::function<QString(U32 core)> cpuSvdFileForCore;
    std::function<QString(U32 core)> periphSvdFileForCore;
  };
  static Hooks& GetHooks();

  explicit CProjectWizard(QWidget* parent = nullptr);
  ~CProjectWizard() override;

  // The device line edit's name without the big-endian mark.
  QString GetDeviceName() const;

  void OnDeviceGetDeviceInfoDone(const char* name, U32 core) override;
  void OnDeviceGetDeviceInfoFailed(const char* name) override;

signals:
  void Finished(QStringList& lines);

public slots:
  void ValidatePageTargetSettings();
  void ValidatePageConnectionSettings() {}
  void ValidatePageDataFile() {}
  void finish(const char* name, U32 core);
  void OnCurrentPageChanged(int page);
  void OnButtonSelectDevicePressed();
  void OnButtonSelectDataFilePressed();
  void OnButtonSelectPeripheralsPressed();
  void OnComboBoxHostInterfaceItemChanged();
  void OnButtonNextPressed();
  void OnButtonBackPressed();
  void OnButtonFinishPressed();
  void OnButtonCancelPressed();

protected:
  void showEvent(QShowEvent* event) override;

private:
  void BuildForm();
  void LoadEntries();
  void SaveEntries();

  QLabel* m_title = nullptr;
  QLabel* m_subTitle = nullptr;
  QStackedWidget* m_pages = nullptr;
  QLineEdit* m_device = nullptr;
  QLineEdit* m_peripherals = nullptr;
  QComboBox* m_targetIF = nullptr;
  QComboBox* m_speed = nullptr;
  QComboBox* m_hostIF = nullptr;
  QLabel* m_hostOptionLabel = nullptr;
  QLineEdit* m_hostOption = nullptr;
  QLineEdit* m_dataFile = nullptr;
  QPushButton* m_back = nullptr;
  QPushButton* m_next = nullptr;
  QPushButton* m_cancel = nullptr;
  bool m_finishing = false;
};
