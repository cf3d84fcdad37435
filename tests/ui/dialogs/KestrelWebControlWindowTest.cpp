// The probe control panel window on the offscreen platform and the probe
// stand-in: empty without a connection, nothing loaded while hidden, the
// stand-in's page once shown; the view kept on the panel's address.
#include "ui/dialogs/KestrelWebControlWindow.h"

#include "device/Device.h"
#include "tests/device/TargetSession.h"

#include <gtest/gtest.h>

#include <QMainWindow>
#include <QSignalSpy>

namespace tarsus::test::controlpanel {

class ControlPanelWindow : public device_test::TargetTest {
protected:
  void SetUp() override
  {
    TargetTest::SetUp();
    host.resize(600, 300);
    window = CKestrelWebControlWindow::Instance(&host);
    host.setCentralWidget(window);
  }
  void TearDown() override
  {
    delete window;
    TargetTest::TearDown();
  }
  QMainWindow host;
  CKestrelWebControlWindow* window = nullptr;
};

TEST_F(ControlPanelWindow, EmptyUnconnectedThenThePanelOnceShown)
{
  host.show();
  window->OnVisibilityChanged(true);
  EXPECT_TRUE(window->IsEmpty());
  EXPECT_FALSE(window->GetEmptyWindowText(DS_HALTED).isEmpty());
  window->hide();
  Connect("STM32F407VG");
  window->OnDeviceConnectDone(CM_ATTACH_HALT);
  EXPECT_FALSE(window->IsEmpty());
  EXPECT_EQ(window->GetPageUrl().toString(), "about:blank");
  QSignalSpy loaded(window, &CKestrelWebControlWindow::PageLoaded);
  window->show();
  window->OnVisibilityChanged(true);
  // A bound on liveness only: the page comes from a local server.
  ASSERT_TRUE(loaded.wait(60000) || !loaded.isEmpty());
  EXPECT_TRUE(loaded.first().first().toBool());
  EXPECT_EQ(window->GetPageUrl().host(), "127.0.0.1");
  EXPECT_EQ(window->GetPageTitle(), "Kestrel Control Panel");
  const QString text = window->GetPageText();
  EXPECT_TRUE(text.contains("STM32F407VG")) << text.toStdString();
  EXPECT_TRUE(text.contains("halted")) << text.toStdString();
}

TEST_F(ControlPanelWindow, OnlyThePanelsAddressIsFollowed)
{
  host.show();
  Connect("STM32F407VG");
  window->LoadControlPanel();
  const QString base = QString::fromUtf8(CDevice::Instance()->GetProbeLibInfo().WebServerURL);
  const QUrl url(base);
  const struct {
    QString address;
    bool followed;
  } cases[] = {
    {base + "/", true},
    {base + "/status?x=1", true},
    {QString("http://127.0.0.1:%1/").arg(url.port() + 1), false},
    {QString("https://127.0.0.1:%1/").arg(url.port()), false},
    {QString("http://localhost:%1/").arg(url.port()), false},
    {"http://example.com/", false},
    {"file:///etc/passwd", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(window->IsPanelAddress(QUrl(c.address)), c.followed) << c.address.toStdString();
  }
}

}  // namespace tarsus::test::controlpanel
