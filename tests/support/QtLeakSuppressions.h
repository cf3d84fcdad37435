// For tests that start a program under the leak checker: Qt's own leaks are
// not ours to report. Writes the project's suppressions into the folder and
// points LSAN_OPTIONS at them; false when the file cannot be written.
// The program also stays off the session bus and the GL driver, of no use
// to a test: on a display without a bus, libdbus tries to start one
// (dbus-launch) and drops the buffer it read the answer into, in frames
// without names; Qt's GL integration loads the software GL driver, which
// keeps a one-time allocation and is unloaded before the check, so that no
// suppression can name it either.
#pragma once

#include "tests/support/LeakSuppressions.h"

#include <QFile>
#include <QString>

#include <cstdlib>

inline bool SuppressQtLeaks(const QString& dir)
{
  const QString path = dir + "/lsan.supp";
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly))
    return false;
  f.write(kLeakSuppressions);
  f.close();
  setenv("LSAN_OPTIONS", ("suppressions=" + path.toStdString()).c_str(), 1);
  setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
  setenv("QT_XCB_GL_INTEGRATION", "none", 1);
  return true;
}
