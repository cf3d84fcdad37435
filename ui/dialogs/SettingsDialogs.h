// The least forms of the settings dialogs the Tools commands open: the
// system-variable editor, the probe settings and the preferences with their
// tree of pages. Each is a modal CDialog whose close button stores result 1.
#pragma once

#include "ui/framework/Dialog.h"

#include <QByteArray>

class QPushButton;
class QStackedWidget;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;

// Buttons "Close" (result 1) and "Cancel" (result 0) under a body.
class CClosableDialog : public CDialog {
  Q_OBJECT

public:
  explicit CClosableDialog(QWidget* parent, Qt::WindowFlags flags = Qt::WindowFlags());
  QPushButton* GetCloseButton() const { return m_CloseButton; }
  QPushButton* GetCancelButton() const { return m_CancelButton; }

protected:
  // Lays the body out above the buttons.
  void SetBody(QWidget* body);

private:
  QPushButton* m_CloseButton = nullptr;
  QPushButton* m_CancelButton = nullptr;
};

// The device's probe settings text; not 0 from GetResult when the user saved.
class CKestrelSettingsDialog : public CClosableDialog {
  Q_OBJECT

public:
  explicit CKestrelSettingsDialog(QWidget* parent);
  QString GetSettingsText() const { return QString::fromUtf8(m_SettingsText); }

private:
  QByteArray m_SettingsText;
};
