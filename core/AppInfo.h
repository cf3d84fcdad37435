// The program's name, title and version, its fixed directories, and the
// building blocks of environment references in paths.
#pragma once

#include <QString>
#include <QStringList>

QString GetMakerName();
QString GetAppTitle(bool withVersion, bool withSubtitle);
QString GetVersionText();
// The version as one number: major * 10000 + minor * 100 + revision.
unsigned GetVersionNumber();
QString GetVersionLetter(int n);
QString GetBuildDate();

QString GetInstallDir();
QString GetExecutableDir();
QString GetConfigDir();
QString GetLibraryDir();
QString GetPeripheralsDir();
QString GetDocDir();
QString GetPluginsDir();
QString GetCurrentDir();
QString GetProjectDir();

// The project, which lives above the core, tells where its file is.
using ProjectDirSource = QString (*)();
void SetProjectDirSource(ProjectDirSource source);
// The project's program file as the project names it; empty without one.
QString GetProjectDataFilePath();
void SetProjectDataFileSource(ProjectDirSource source);

QString GetDefaultDir(const QString& path);
QString GetCommandLineText();
QStringList GetCommandLineArgs();

QString FindEnvVarRef(const QString& text, int& pos);
QString GetEnvVarValue(const QString& ref);
