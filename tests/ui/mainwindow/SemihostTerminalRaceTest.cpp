// Semihosting output emitted on another thread, as the device thread emits
// it, reaches the terminal window on the GUI thread with the argument types
// registered at start. Run under ThreadSanitizer as well.
#include "tests/ui/mainwindow/MainWindowSessionFixture.h"

#include "device/SemiHost.h"
#include "tests/support/QtMessages.h"
#include "ui/dialogs/TerminalWindow.h"

#include <thread>

namespace {

class SemihostTerminal : public TypedConsoleSession {};

TEST_F(SemihostTerminal, OutputFromTheDeviceThreadReachesTheTerminal)
{
  QtMessages messages;
  CTerminalWindow* terminal = CTerminalWindow::Instance();
  const QString before = terminal->GetText();
  std::thread device([] {
    CSemiHost* semihost = CSemiHost::Instance();
    for (int n = 0; n < 50; ++n) {
      emit semihost->PrintDebug(QStringLiteral("d%1 ").arg(n));
      emit semihost->PrintError(QStringLiteral("e%1 ").arg(n));
    }
    emit semihost->InputRequestStarted(4);
  });
  device.join();
  // Queued: nothing arrives before the GUI thread runs its events.
  EXPECT_EQ(terminal->GetText(), before);
  QCoreApplication::processEvents();
  // Each error text stands on a line of its own.
  QString expected;
  for (int n = 0; n < 50; ++n)
    expected += QStringLiteral("d%1 \ne%1 \n").arg(n);
  EXPECT_EQ(terminal->GetText(), before + expected);
  for (const QString& text : QtMessages::Texts())
    EXPECT_FALSE(text.contains("Cannot queue arguments")) << text.toStdString();
}

}  // namespace
