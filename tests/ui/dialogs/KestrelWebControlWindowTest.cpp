// The probe control panel window on the offscreen platform and the probe
// stand-in: empty without a connection, nothing loaded while hidden, the
// stand-in's page once shown; the view kept on the panel's address.
#include "ui/dialogs/KestrelWebControlWindow.h"

#include "device/Device.h"
#include "probe/include/Kestrel.h"
#include "tests/device/CallLog.h"
#include "tests/device/TargetSession.h"

#include <gtest/gtest.h>

#include <QMainWindow>
#include <QSet>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

namespace tarsus::test::controlpanel {

// A page server of the test's own on the loopback interface; its page leads
// elsewhere by a refresh, a script, an image of another host and a frame of
// a file.
class PanelServer : public QTcpServer {
public:
  PanelServer()
  {
    listen(QHostAddress::LocalHost);
    connect(this, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, socket, [socket] {
          if (!socket->readAll().contains("\r\n\r\n"))
            return;
          const QByteArray page =
            "<html><head><title>Test Panel</title>"
            "<meta http-equiv=\"refresh\" content=\"0; url=http://example.com/\">"
            "<script>window.location.href = 'http://example.org/';</script></head>"
            "<body><a href=\"http://example.com/\">away</a><img src=\"http://127.0.0.2:9/away.png\">"
            "<iframe src=\"file:///etc/hostname\"></iframe></body></html>";
          socket->write("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                        QByteArray::number(page.size()) + "\r\n\r\n" + page);
          socket->disconnectFromHost();
        });
      }
    });
  }
};

U16 g_testPort = 0;
void* (*g_getpFunc)(int) = nullptr;

int TestWebPort(KESTREL_WEB_PORT_INFO* info)
{
  info->Port = g_testPort;
  return 0;
}

void* TestGetpFunc(int number)
{
  if (number == KESTREL_FUNC_INDEX_GET_WEB_PORT)
    return reinterpret_cast<void*>(&TestWebPort);
  return g_getpFunc ? g_getpFunc(number) : nullptr;
}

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
  // The web engine starts only once the panel is shown.
  EXPECT_EQ(window->GetWebView(), nullptr);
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

// The page of a server at the port the library reports stays on that
// address: its link, script and file address are refused, nothing opens.
TEST_F(ControlPanelWindow, APageLeadingElsewhereStaysOnThePanel)
{
  PanelServer server;
  ASSERT_TRUE(server.isListening());
  g_testPort = U16(server.serverPort());
  device_test::ProbeCallLog log;
  g_getpFunc = device_test::ProbeCallLog::Forward().GetpFunc;
  device_test::ProbeCallLog::Replace(&ProbeCalls::GetpFunc, &TestGetpFunc);
  host.show();
  Connect("STM32F407VG");
  QSignalSpy loaded(window, &CKestrelWebControlWindow::PageLoaded);
  QSignalSpy refused(window, &CKestrelWebControlWindow::AddressRefused);
  window->LoadControlPanel();
  const QString panel = QString("http://127.0.0.1:%1").arg(g_testPort);
  EXPECT_EQ(QString::fromUtf8(CDevice::Instance()->GetProbeLibInfo().WebServerURL), panel);
  // Bounds on liveness only.
  for (int round = 0; round < 600 && (loaded.isEmpty() || refused.isEmpty()); ++round)
    refused.wait(100);
  ASSERT_FALSE(loaded.isEmpty());
  QSet<QString> hosts;
  for (const QList<QVariant>& call : refused)
    hosts.insert(call.first().toUrl().scheme() + ":" + call.first().toUrl().host());
  // The refresh is refused; the other host's image and the file frame,
  // when the engine asks for them at all, are refused too.
  EXPECT_TRUE(hosts.contains("http:example.com"));
  EXPECT_TRUE((hosts - QSet<QString>({"http:127.0.0.2", "file:", "http:example.com"})).isEmpty());
  EXPECT_EQ(window->GetPageTitle(), "Test Panel");
  EXPECT_EQ(window->GetPageUrl().host(), "127.0.0.1");
  EXPECT_EQ(window->GetPageUrl().port(), g_testPort);
  g_getpFunc = nullptr;
}

}  // namespace tarsus::test::controlpanel
