#include "ui/dialogs/KestrelWebControlWindow.h"

#include "commands/ActionLinking.h"
#include "core/ui/Icons.h"
#include "core/MessageOutput.h"
#include "device/Device.h"
#include "ui/framework/WindowRegistry.h"

#include <QAction>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QVBoxLayout>
#include <QWebFrame>
#include <QWebPage>
#include <QWebSettings>
#include <QWebView>

namespace {

// Requests of the page (scripts, images, frames) off the panel's address
// fail at once: an unknown scheme gives an error reply without content.
class CPanelNetworkAccess : public QNetworkAccessManager {
public:
  CPanelNetworkAccess(const CKestrelWebControlWindow* window, QObject* parent)
    : QNetworkAccessManager(parent), m_Window(window)
  {
  }

protected:
  QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* data) override
  {
    if (m_Window->IsPanelAddress(request.url()))
      return QNetworkAccessManager::createRequest(op, request, data);
    m_Window->RefuseAddress(request.url());
    QNetworkRequest refused(request);
    refused.setUrl(QUrl(QStringLiteral("refused:")));
    return QNetworkAccessManager::createRequest(GetOperation, refused, nullptr);
  }

private:
  const CKestrelWebControlWindow* m_Window;
};

}  // namespace

class CControlPanelPage : public QWebPage {
public:
  CControlPanelPage(const CKestrelWebControlWindow* window, QObject* parent) : QWebPage(parent), m_Window(window)
  {
    setNetworkAccessManager(new CPanelNetworkAccess(window, this));
    QWebSettings* s = settings();
    // No script runs: a page's script could lead it anywhere, and on this
    // platform the web engine's first script starts its media back end,
    // which brings the process down.
    s->setAttribute(QWebSettings::JavascriptEnabled, false);
    s->setAttribute(QWebSettings::PluginsEnabled, false);
    s->setAttribute(QWebSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebSettings::LocalStorageEnabled, false);
    s->setAttribute(QWebSettings::OfflineStorageDatabaseEnabled, false);
    s->setAttribute(QWebSettings::OfflineWebApplicationCacheEnabled, false);
    s->setAttribute(QWebSettings::LocalContentCanAccessRemoteUrls, false);
  }

protected:
  bool acceptNavigationRequest(QWebFrame* frame, const QNetworkRequest& request, NavigationType type) override
  {
    if (request.url() == QUrl(QStringLiteral("about:blank")) || m_Window->IsPanelAddress(request.url()))
      return QWebPage::acceptNavigationRequest(frame, request, type);
    m_Window->RefuseAddress(request.url());
    return false;
  }
  // Nothing opens a window of its own.
  QWebPage* createWindow(WebWindowType) override { return nullptr; }

private:
  const CKestrelWebControlWindow* m_Window;
};

CKestrelWebControlWindow* CKestrelWebControlWindow::Instance(QWidget* parent)
{
  return CWindowRegistry::Instance<CKestrelWebControlWindow>(parent, [](QWidget* p) { return new CKestrelWebControlWindow(p); });
}

bool CKestrelWebControlWindow::Exists()
{
  return CWindowRegistry::Exists<CKestrelWebControlWindow>();
}

CKestrelWebControlWindow::CKestrelWebControlWindow(QWidget* parent) : CWindow(parent, QStringLiteral("Kestrel Control Panel"))
{
  setObjectName("KestrelWebControlWindow");
  // Its dock shows the dock's own title while the window has none.
  setWindowTitle(QString());
  resize(504, 161);
  setFocusPolicy(Qt::StrongFocus);
  auto* help = new QAction(GetIcon(QStringLiteral("quill-help.png")), tr("&Commands"), this);
  help->setObjectName("actionConsoleHelp");
  help->setToolTip(tr("Show Command Help"));
  help->setStatusTip(tr("Display Command List"));
  addAction(help);
  auto* central = new QWidget(this);
  central->setObjectName("centralwidget");
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  setCentralWidget(central);
  LinkWindowActions(this);
  setContextMenuPolicy(Qt::CustomContextMenu);
  Clear();
  SetFlag(WF_CONTENTS_MODIFIABLE, false);
  SetFlag(WF_CLEAR_ON_HIDE, false);
  SetFlag(WF_CLEAR_ON_DISCONNECT, true);
}

CKestrelWebControlWindow::~CKestrelWebControlWindow()
{
  // A page deleted while it loads still reports the end of its load: the
  // view goes first, while this window is whole, its report unheard.
  if (m_WebView) {
    disconnect(m_WebView, nullptr, this, nullptr);
    delete m_WebView;
  }
  CWindowRegistry::Leave(this);
}

bool CKestrelWebControlWindow::IsEmpty() const
{
  return !CDevice::Instance()->Connected.load();
}

QString CKestrelWebControlWindow::GetEmptyWindowText(DEBUG_STATES state) const
{
  return CWindow::GetEmptyWindowText(state);
}

bool CKestrelWebControlWindow::IsPanelAddress(const QUrl& url) const
{
  return m_PanelUrl.isValid() && url.scheme() == m_PanelUrl.scheme() && url.host() == m_PanelUrl.host() &&
         url.port(80) == m_PanelUrl.port(80);
}

void CKestrelWebControlWindow::RefuseAddress(const QUrl& url) const
{
  LogInfo(QStringLiteral("Kestrel Control Panel: refused %1").arg(url.toString()));
  emit AddressRefused(url);
}

void CKestrelWebControlWindow::LoadControlPanel()
{
  if (!isVisible() || !IsEnabled())
    return;
  if (IsEmpty()) {
    // No probe, no panel: the framework's empty-window text shows.
    if (m_WebView)
      m_WebView->hide();
    emit ContentChanged();
    return;
  }
  m_PanelUrl = QUrl(QString::fromUtf8(CDevice::Instance()->GetProbeLibInfo().WebServerURL));
  CreateWebView();
  m_WebView->show();
  m_WebView->load(m_PanelUrl);
  emit ContentChanged();
}

// The web engine starts its threads with the first page: only a window that
// shows the panel pays for it, not every start of the program.
void CKestrelWebControlWindow::CreateWebView()
{
  if (m_WebView)
    return;
  m_WebView = new QWebView(centralWidget());
  m_WebView->setObjectName("webView");
  m_WebView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  m_WebView->setPage(new CControlPanelPage(this, m_WebView));
  m_WebView->hide();
  connect(m_WebView, &QWebView::loadFinished, this, &CKestrelWebControlWindow::PageLoaded);
  centralWidget()->layout()->addWidget(m_WebView);
}

void CKestrelWebControlWindow::OnVisibilityChanged(bool)
{
  LoadControlPanel();
}

void CKestrelWebControlWindow::OnDeviceConnectDone(CONNECT_MODES mode)
{
  CWindow::OnDeviceConnectDone(mode);
  LoadControlPanel();
}

void CKestrelWebControlWindow::OnDeviceDisconnectDone()
{
  CWindow::OnDeviceDisconnectDone();
  // The page stays loaded; the window counts as empty.
  if (m_WebView)
    m_WebView->hide();
}

QUrl CKestrelWebControlWindow::GetPageUrl() const
{
  return m_WebView ? m_WebView->url() : QUrl();
}

QString CKestrelWebControlWindow::GetPageTitle() const
{
  return m_WebView ? m_WebView->title() : QString();
}

QString CKestrelWebControlWindow::GetPageText() const
{
  return m_WebView ? m_WebView->page()->mainFrame()->toPlainText() : QString();
}
