#include "ui/dialogs/TerminalWindow.h"

#include "core/PrefValues.h"
#include "device/CoreModule.h"
#include "device/Device.h"
#include "device/DeviceJobLayouts.h"
#include "device/SemiHost.h"
#include "symbols/files/FileFinder.h"
#include "ui/framework/WindowRegistry.h"

#include <QAction>

#include <mutex>

CTerminalWindow* CTerminalWindow::Instance(QWidget* parent)
{
  return CWindowRegistry::Instance<CTerminalWindow>(parent, [](QWidget* p) { return new CTerminalWindow(p); });
}

bool CTerminalWindow::Exists()
{
  return CWindowRegistry::Exists<CTerminalWindow>();
}

CTerminalWindow::CTerminalWindow(QWidget* parent) : CWindow(parent, QStringLiteral("Terminal"))
{
  // Its dock shows the dock's own title while the window has none.
  setWindowTitle(QString());
  m_semihostingAction = new QAction(QStringLiteral("Semihosting"), this);
  m_semihostingAction->setObjectName(QStringLiteral("actionSemihosting"));
  m_semihostingAction->setCheckable(true);
}

CTerminalWindow::~CTerminalWindow()
{
  CWindowRegistry::Leave(this);
}

QString CTerminalWindow::GetEmptyWindowText(DEBUG_STATES state) const
{
  if (state == DS_HALTED)
    return QStringLiteral("No terminal output");
  return CWindow::GetEmptyWindowText(state);
}

void CTerminalWindow::AddText(const QString& text)
{
  m_text += text;
  if (m_logFile.isOpen()) {
    m_logFile.write(text.toUtf8());
    m_logFile.flush();
  }
}

void CTerminalWindow::AddErrorText(const QString& text)
{
  QString line = text;
  if (!m_text.isEmpty() && !m_text.endsWith(QLatin1Char('\n')))
    line.prepend(QLatin1Char('\n'));
  if (!line.endsWith(QLatin1Char('\n')))
    line.append(QLatin1Char('\n'));
  AddText(line);
}

bool CTerminalWindow::SetLogFile(const QString& path)
{
  if (m_logFile.isOpen())
    m_logFile.close();
  m_logFile.setFileName(QString());
  if (path.isEmpty()) {
    AddText(QStringLiteral(">> Logging disabled\n"));
    return true;
  }
  m_logFile.setFileName(CFileFinder::Instance()->Expand(path));
  if (m_logFile.open(QIODevice::WriteOnly | QIODevice::Append))
    return true;
  AddText(QStringLiteral(">> Could not open log file ") + m_logFile.fileName() + QStringLiteral("\n"));
  m_logFile.setFileName(QString());
  return false;
}

bool CTerminalWindow::IsCapturingSemihosting() const
{
  return m_semihostingAction->isChecked();
}

void CTerminalWindow::SetCaptureSemihosting(bool on)
{
  // Without the service's flag the halt sequence leaves every request alone.
  CSemiHost::Instance()->SetEnabled(on);
  m_semihostingAction->setChecked(on);
  AddText(on ? QStringLiteral(">> Semihosting IO active\n") : QStringLiteral(">> Semihosting IO inactive\n"));
  ConfigSemihosting();
}

void CTerminalWindow::SetCaptureQMX(bool on)
{
  m_captureQMX = on;
  AddText(on ? QStringLiteral(">> QMX active\n") : QStringLiteral(">> QMX inactive\n"));
}

void CTerminalWindow::SetCaptureSWO(bool on)
{
  const bool wasOn = m_captureSWO;
  m_captureSWO = on;
  if (on) {
    RestartSWO();
    return;
  }
  if (wasOn && CDevice::Instance()->Connected.load()) {
    JobFields<JT_STOP_SWO_TRACE> fields;
    fields.channels = 1;  // stimulus port 0, as started
    ScheduleJobFields(*CDevice::Instance(), fields);
  }
}

void CTerminalWindow::ConfigSemihosting()
{
  CDevice* device = CDevice::Instance();
  if (!device->Connected.load())
    return;
  // The device thread calls the plug-in under the same lock.
  std::lock_guard<std::recursive_mutex> lock(device->DeviceLock());
  const CORE_PLUGIN_API* api = Core::GetPluginApi();
  if (!api)
    return;
  if (api->DeinitSemihosting)
    api->DeinitSemihosting();
  if (api->InitSemihosting && m_semihostingAction->isEnabled() && m_semihostingAction->isChecked())
    api->InitSemihosting(m_semihostingConfig.toUtf8().constData());
}

void CTerminalWindow::OnDeviceConnectDone(CONNECT_MODES mode)
{
  CWindow::OnDeviceConnectDone(mode);
  // Switched on before the connection, the plug-in has not heard of it yet.
  ConfigSemihosting();
}

void CTerminalWindow::RestartSWO()
{
  if (!m_captureSWO || !CDevice::Instance()->Connected.load())
    return;
  CDevice::Instance()->StartSWOTraceAsync(static_cast<U32>(GetPrefValue(VAR_SWO_CPU_SPEED)),
                                         static_cast<U32>(GetPrefValue(VAR_SWO_SPEED)));
}
