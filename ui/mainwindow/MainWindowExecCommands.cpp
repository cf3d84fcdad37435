// The Exec commands: the probe's own connect, reset and download, and a
// probe command passed through as text. None waits for the probe.
#include "ui/mainwindow/MainWindow.h"

#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "device/Device.h"
#include "symbols/files/FileFinder.h"

#include <QFileInfo>

namespace {

constexpr U32 kConnectProbeOnly = 3;
constexpr U32 kResetByProbe = 4;
constexpr DOWNLOAD_MODES kDownloadPlain = static_cast<DOWNLOAD_MODES>(2);

}  // namespace

void CMainWindow::OnActionExecConnectTriggered()
{
  if (!CheckCommandArgCount(kExecConnect, -1))
    return;
  CDevice* device = CDevice::Instance();
  if (device->Connected.load())
    SetCommandStatusText(kExecConnect, "already connected");
  else
    device->ConnectAsync(kConnectProbeOnly);
}

void CMainWindow::OnActionExecResetTriggered()
{
  if (!CheckCommandArgCount(kExecReset, -1))
    return;
  CDevice* device = CDevice::Instance();
  if (!device->Connected.load())
    SetCommandStatusText(kExecReset, "not connected");
  else
    device->ResetAsync(kResetByProbe);
}

// The order of the checks picks the message: with no connection the user reads "not connected",
// and the halt state is looked at only after that.
void CMainWindow::OnActionExecDownloadTriggered()
{
  if (!CheckCommandArgCount(kExecDownload, -1))
    return;
  CDevice* device = CDevice::Instance();
  if (!device->Connected.load()) {
    SetCommandStatusText(kExecDownload, "not connected");
    return;
  }
  if (!device->Halted.load()) {
    SetCommandStatusText(kExecDownload, "program is running");
    return;
  }
  const QString path = CFileFinder::Instance()->Resolve(GetCommandArgs(kExecDownload).value(0));
  // isFile also turns away a directory, which exists but holds nothing to download.
  if (path.isEmpty() || !QFileInfo(path).isFile()) {
    SetCommandStatusText(kExecDownload, "file not found");
    return;
  }
  // Goes straight to the download, without the OpenDataFile call that File.Load makes first.
  DownloadProgram(path, QString(), kDownloadPlain);
  // Written back only on this path, so a refused command keeps its argument as typed.
  SetCommandArgs(kExecDownload, path);
}

// Unlike reset and download, this tests no connection state before passing the text on.
void CMainWindow::OnActionExecCmdTriggered()
{
  if (!CheckCommandArgCount(kDebugExec, -1))
    return;
  const QString command = CFileFinder::Instance()->Expand(GetCommandArgs(kDebugExec).value(0));
  // The UTF-8 bytes are a temporary freed when this statement ends, so the pointer holds only
  // during the call.
  CDevice::Instance()->ExecKestrelCmdAsync(command.toUtf8().constData());
}
