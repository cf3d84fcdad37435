// The about box: product title, version, build date and a short description
// beside the maker's logo. Its text is designed for a fixed dialog font and
// adapted to the application font; its size follows the font metrics.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QTextBrowser;

class CAboutDialog : public QDialog {
  Q_OBJECT

public:
  explicit CAboutDialog(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

  // Builds and adapts the dialog.
  void Init();

  QPushButton* GetCloseButton() const { return m_ButtonClose; }
  QTextBrowser* GetInfoBrowser() const { return m_TextBrowserInfo; }
  QLabel* GetLogoLabel() const { return m_LogoLabel; }

private:
  void BuildForm();

  QLabel* m_LogoLabel = nullptr;
  QTextBrowser* m_TextBrowserInfo = nullptr;
  QPushButton* m_ButtonClose = nullptr;
};
