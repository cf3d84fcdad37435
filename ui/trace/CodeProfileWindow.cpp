#include "ui/trace/CodeProfileWindow.h"

#include "device/Device.h"
#include "ui/framework/WindowRegistry.h"
#include "ui/trace/CodeProfileDataModel.h"

#include <QTimer>

namespace {

const int kReadIntervalMs = 100;
// Without a connection nothing is read.
const int kNoReadIntervalMs = 0x7FFFFFFE;

bool IsDeviceConnected()
{
  return CDevice::Exists() && CDevice::Instance()->Connected;
}

}  // namespace

CCodeProfileWindow* CCodeProfileWindow::Instance(QWidget* parent)
{
  return CWindowRegistry::Instance<CCodeProfileWindow>(parent, [](QWidget* p) { return new CCodeProfileWindow(p); });
}

bool CCodeProfileWindow::Exists()
{
  return CWindowRegistry::Exists<CCodeProfileWindow>();
}

CCodeProfileWindow::CCodeProfileWindow(QWidget* parent) : CWindow(parent, QStringLiteral("Code Profile"))
{
  // Its dock shows the dock's own title while the window has none.
  setWindowTitle(QString());
  m_model = new CCodeProfileDataModel(this);
  m_readTimer = new QTimer(this);
  m_readTimer->setSingleShot(true);
  m_readTimer->setInterval(IsDeviceConnected() ? kReadIntervalMs : kNoReadIntervalMs);
}

CCodeProfileWindow::~CCodeProfileWindow()
{
  CWindowRegistry::Leave(this);
  delete m_model;
}

QAddrRanges CCodeProfileWindow::GetProfileRanges() const
{
  return m_model ? m_model->GetProfiledRanges() : QAddrRanges();
}

void CCodeProfileWindow::StartReadTimer()
{
  m_readPending = 1;
  m_readTimer->setInterval(IsDeviceConnected() ? kReadIntervalMs : kNoReadIntervalMs);
  m_readTimer->start();
}

bool CCodeProfileWindow::IsReadTimerActive() const
{
  return m_readTimer->isActive();
}

QString CCodeProfileWindow::GetEmptyWindowText(DEBUG_STATES state) const
{
  if (state == DS_HALTED)
    return QStringLiteral("No profile data");
  return CWindow::GetEmptyWindowText(state);
}

void CCodeProfileWindow::ClearDataWithNotification()
{
  Clear();
}
