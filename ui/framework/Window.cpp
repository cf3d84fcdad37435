#include "ui/framework/Window.h"

#include <QAction>
#include <cstring>

CWindow::CWindow(QWidget* parent) : QMainWindow(parent) {}

void CWindow::UpdateActions() {}

QString CWindow::GetClearAllPostfix() const
{
  return QString();
}

bool CWindow::Connect(QObject* sender, const char* signal, QObject* receiver, const char* slot)
{
  const bool bracketed = qobject_cast<QAction*>(sender) && std::strcmp(signal, SIGNAL(triggered())) == 0;
  if (bracketed)
    connect(sender, SIGNAL(triggered()), this, SLOT(OnActionTriggered()));
  const bool connected = static_cast<bool>(connect(sender, signal, receiver, slot));
  if (bracketed)
    connect(sender, SIGNAL(triggered()), this, SLOT(OnActionPerformed()));
  return connected;
}

void CWindow::OnActionTriggered()
{
  if (auto* action = qobject_cast<QAction*>(sender()))
    emit ActionTriggered(action);
}

void CWindow::OnActionPerformed()
{
  if (auto* action = qobject_cast<QAction*>(sender()))
    emit ActionPerformed(action);
}
QAction* CWindow::GetClearAction()
{
  if (!m_clearAction) {
    m_clearAction = new QAction(QStringLiteral("C&lear"), this);
    m_clearAction->setObjectName(QStringLiteral("actionWindowClear"));
    connect(m_clearAction, &QAction::triggered, this, &CWindow::Clear);
  }
  return m_clearAction;
}

void CWindow::Clear() {}
