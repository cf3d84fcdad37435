/*
 * Gives the script host two callbacks, one that shows or refreshes a Stop box while a script runs
 * and one that takes it down; both share the single box held in g_stopBox.
 */
#include "ui/mainwindow/ScriptStopBox.h"

#include "commands/ScriptHost.h"
#include "core/TextUtils.h"
#include "ui/framework/MessageBox.h"
#include "ui/framework/MessageBoxes.h"

#include <QCoreApplication>
#include <QPointer>
#include <QPushButton>

namespace {

QPointer<CMessageBox> g_stopBox;

CMessageBox* CreateStopBox(const QString& function)
{
  const QString text = QStringLiteral("The script function ") + Quote(function) +
                       QStringLiteral(" is still running, and the program waits for it.\n\n"
                                      "Stop it, or wait for it to end.");
  CMessageBox* box = CreateMessageBox(QStringLiteral("Script Running"), text, DNSA_NONE,
                                      QStringLiteral("application-clock.png"), QDialogButtonBox::Abort, Qt::PlainText);
  box->GetButtonBox()->button(QDialogButtonBox::Abort)->setText(QStringLiteral("Stop"));
  box->setWindowModality(Qt::ApplicationModal);
  box->show();
  box->raise();
  box->activateWindow();
  return box;
}

void OfferStop(const QString& function)
{
  // Later passes reuse the box until WithdrawStop clears the pointer.
  if (!g_stopBox)
    g_stopBox = CreateStopBox(function);
  // Handling events can take the box away, which is why the pointer is tested again afterwards.
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  // Stop, Escape and the close button all hide the box.
  if (g_stopBox && !g_stopBox->isVisible())
    KScript::RequestStop(QStringLiteral("script stopped by the user"));
}

void WithdrawStop()
{
  if (!g_stopBox)
    return;
  g_stopBox->hide();
  // Deferred deletion lets a handler of the box that is still running finish first.
  g_stopBox->deleteLater();
  g_stopBox = nullptr;
}

}  // namespace

void InstallScriptStopBox()
{
  KScript::SetStopOffer(OfferStop, WithdrawStop);
}

void RemoveScriptStopBox()
{
  // Unhooked first, so that no new box follows the withdrawn one.
  KScript::SetStopOffer(nullptr, nullptr);
  WithdrawStop();
}
