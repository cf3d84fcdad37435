/*
 * Sets Qt's process-wide state, the message handler first, so that messages from the calls after
 * it already go through it.
 */
#include "core/ProgramQtState.h"

#include "core/AppInfo.h"
#include "core/MessageOutput.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTextCodec>

void InstallProgramQtState()
{
  qInstallMessageHandler(QtMsgHandler);
  QLocale::setDefault(QLocale(QLocale::English));
  QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
  QCoreApplication::setOrganizationName(GetMakerName());
  QCoreApplication::setApplicationName(GetAppTitle(false, false));
}
