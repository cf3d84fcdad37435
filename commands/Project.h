// The project: the script that sets a debug session up, and the program file
// it names.
#pragma once

#include <QString>

class CProject {
public:
  static CProject* Instance();

  // The project file the script host has loaded; empty without a project.
  QString GetFilePath() const;
  QString GetDirectory() const;
  QString GetDataFilePath() const;

private:
  CProject();

  QString m_FilePath;
  QString m_DataFilePath;
};
