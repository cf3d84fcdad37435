// The project: the script that sets a debug session up, and the program file
// it names.
#pragma once

#include "core/Types.h"

#include <QSet>
#include <QString>
#include <QStringList>

class CProject {
public:
  static CProject* Instance();

  // The project file the script host has loaded; empty without a project.
  QString GetFilePath() const;
  QString GetDirectory() const;
  QString GetDataFilePath() const;
  void SetDataFilePath(const QString& path);
  // The core plug-in the project names; empty for the one of the device's core.
  QString GetCorePluginPath() const;
  void SetCorePluginPath(const QString& path);

  // Warnings collected while the project was opened or its script ran,
  // newest first; shown to the user and then cleared.
  void AddWarning(const QString& text);
  QStringList GetWarnings() const;
  void ClearWarnings();
  // Logs the script host's last error once per distinct text (regardless of
  // case); 1 when it was new, else 0.
  int ReportScriptError();

private:
  CProject();

  QString m_FilePath;
  QString m_DataFilePath;
  QString m_CorePluginPath;
  QStringList m_Warnings;
  QSet<U32> m_ReportedErrors;  // hashes of the lower-case texts already logged
};
