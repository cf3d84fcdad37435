// The probe's own control panel, a page its library serves on the loopback
// interface, shown in a web view while a probe connection exists. The view
// stays on the panel's scheme, host and port: navigation and requests to
// anything else are refused and logged; plug-ins, windows opened by script
// and local storage are off.
#pragma once

#include "ui/framework/Window.h"

#include <QUrl>

class QWebView;
class CControlPanelPage;

class CKestrelWebControlWindow : public CWindow {
  Q_OBJECT

public:
  // The window of the main window's registry (ui/framework/WindowRegistry.h),
  // made with that parent, else in the main window, when it has none.
  static CKestrelWebControlWindow* Instance(QWidget* parent = nullptr);
  static bool Exists();
  ~CKestrelWebControlWindow() override;

  // No probe connection: the framework's empty-window text shows.
  bool IsEmpty() const override;
  QString GetEmptyWindowText(DEBUG_STATES state) const override;
  void OnVisibilityChanged(bool visible) override;
  void OnDeviceConnectDone(CONNECT_MODES mode) override;
  void OnDeviceDisconnectDone() override;

  // Loads the device engine's panel address, only while visible and enabled.
  void LoadControlPanel();
  // Null until the panel is first loaded.
  QWebView* GetWebView() const { return m_WebView; }
  QUrl GetPageUrl() const;
  QString GetPageTitle() const;
  QString GetPageText() const;

signals:
  // The web view finished loading a page.
  void PageLoaded(bool ok);
  void AddressRefused(const QUrl& url) const;

public:
  // Whether the view may go to the address: the panel's scheme, host and port.
  bool IsPanelAddress(const QUrl& url) const;
  // Logs an address the view was kept from, and announces it.
  void RefuseAddress(const QUrl& url) const;

private:
  explicit CKestrelWebControlWindow(QWidget* parent);
  void CreateWebView();

  QWebView* m_WebView = nullptr;
  QUrl m_PanelUrl;
};
