// For tests that start the program under the leak checker: Qt's own
// one-time allocations are not ours to report. Writes the suppressions into
// the folder and points LSAN_OPTIONS at them; false when the file cannot be written.
#pragma once

#include <QFile>
#include <QString>

#include <cstdlib>

inline bool SuppressQtLeaks(const QString& dir)
{
  const QString path = dir + "/lsan.supp";
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly))
    return false;
  f.write("leak:libQt5Core.so\nleak:libQt5Gui.so\nleak:libQt5Widgets.so\nleak:libqoffscreen.so\n"
          "leak:libfontconfig.so\nleak:libglib-2.0.so\nleak:libdbus-1.so\n");
  f.close();
  setenv("LSAN_OPTIONS", ("suppressions=" + path.toStdString()).c_str(), 1);
  return true;
}
