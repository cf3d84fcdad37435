// The project: which project file is open (the script host's file), whether
// the settings differ from it, which program and register description files
// belong to it, the lines that describe the target setup, the sections of
// OnProjectLoad that the program rewrites, and which warnings the user has
// been shown, and the constants its scripts define. The project file is a
// script the script host runs; CProject does not parse it. One instance per
// engine; GUI thread only.
#pragma once

#include "core/DefinedConstants.h"
#include "core/Types.h"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class QTimer;

// The word directly before a line's first "(", blanks before it skipped;
// empty without "(".
QString WordBeforeParenthesis(const QString& line);
struct CmdLineOptions;

// What the project asks of the user interface above the command layer;
// each may be left empty.
struct ProjectWindowHooks {
  std::function<QString()> rtosPluginPath;
  // "Project settings could not be saved: <reason>" to the user.
  std::function<void(const QString& reason)> showSaveWarning;
  // The save dialog's answer; empty when cancelled.
  std::function<QString(const QString& startPath)> askSaveAsPath;
};

class CProject : public QObject {
  Q_OBJECT

public:
  enum SECTION { SECTION_DIALOG, SECTION_USER };

  // The current engine's project (device/Engine.h).
  static CProject* Instance();
  static ProjectWindowHooks& Hooks();

  // The script host's file and its directory; empty without a file.
  QString GetFilePath() const;
  QString GetDirectory() const;
  bool IsLoaded() const { return m_loaded; }
  bool IsModified() const { return m_modified; }
  void SetModified(bool modified);
  void SetCreatedFromCommandLine(bool set) { m_createdFromCommandLine = set; }
  // The constants Script.DefineConst defined since the project opened.
  const CDefinedConstants& GetDefinedConstants() const { return m_constants; }

  QString GetDataFilePath() const { return m_dataFilePath; }
  QDateTime GetDataFileTime() const { return m_dataFileTime; }
  void SetDataFile(const QString& path);
  void SetDataFilePath(const QString& path) { SetDataFile(path); }
  QString GetCorePluginPath() const { return m_corePluginPath; }
  void SetCorePluginPath(const QString& path) { m_corePluginPath = path; }
  const QStringList& GetSvdFiles() const { return m_svdFiles; }
  void AddSvdFile(const QString& path);
  void ClearSvdFiles();

  // "a.tdebug" gives "a.tdebug.user": everything after the last "." is
  // replaced; empty for a path without ".".
  static QString GetUserFilePath(const QString& projectPath);
  // The project file with its extension "tdebug" replaced by "kestrel", when
  // that file exists; else empty.
  QString GetKestrelScriptFilePath() const;
  // The same for any project path.
  static QString KestrelScriptFileOf(const QString& projectPath);
  // The text occurs in the body of the file's OnProjectLoad.
  bool IsInProjectLoad(const QString& text) const;

  // Life cycle: the open happens once the caller returned and no script
  // function runs.
  void Open(const QString& path);
  QString GetPendingOpenPath() const { return m_pendingOpenPath; }
  // The project being opened, until the windows have taken it (Opened
  // returned); empty otherwise. Its OnProjectLoad runs meanwhile.
  QString GetOpeningPath() const { return m_openingPath; }
  void Clear();
  void CreateFromLines(const QStringList& lines);
  void Create(const QString& path);
  // The project's text written to path, which becomes the project's file:
  // the script's own text, also one that did not parse; a new project that
  // has none gets the text of its setup (Create). False, with the reason,
  // when the project's file gave no text to write.
  bool SaveAs(const QString& path, QString* reason);
  QString GetSaveAsFilePath() const;

  // Warnings (ProjectWarnings.cpp).
  void AddWarning(const QString& text);
  void ClearWarnings();
  QStringList GetWarnings() const;
  // Logs each warning not yet shown for this project; the count logged, and
  // those texts in *reported when given.
  int ReportWarnings(QStringList* reported = nullptr);
  int ReportScriptError();
  // The script host's error as the project's warning, naming the project
  // file when there is one.
  QString GetScriptFailureText() const;
  QStringList GetDuplicateCommands() const;

  // The project file's settings sections (ProjectFile.cpp).
  // report false: no warning when the body is not found (GetWarnings logs nothing).
  static int FindProjectLoadBody(const QString& text, int* start, int* end, bool report = true);
  static bool RemoveSettingLines(QString& text, const QStringList& patterns);
  static void SplitSettingLines(const QStringList& lines, QStringList* dialogLines, QStringList* userLines);
  static bool WriteSettingsSection(QString& text, SECTION section, bool newLinesFirst, const QStringList& lines);
  static QStringList GetCommandNamesOfLines(const QStringList& lines);
  static QStringList GetKestrelPatterns();
  static QStringList GetTracePatterns();
  static QStringList GetSystemPatterns();
  bool WriteSettings(QString path, bool newLinesFirst, const QStringList& lines, const QStringList& patterns);
  int WriteTraceSettings(const QStringList& lines);
  int WriteSystemSettings();
  int WriteKestrelSettings(const QStringList& lines);
  int WriteProjectSettings(const QStringList& lines, const QString& path);
  bool StoreSysVarSetting(const QString& path, int index, U64 value);

  // Setting lines (ProjectSettingLines.cpp).
  static void AddCommandLine(int n, const QString& first, const QString& second, QStringList& list);
  static void AddSetupLine(int n, const QStringList& args, QStringList& list);
  static void AddJtagConfigLine(const QString& text, QStringList& list);
  static void AddDeviceSvdFileLines(const QString& device, QStringList& list);
  QStringList GetSetupLines() const;
  static bool GetCommandLineLines(const CmdLineOptions& options, QStringList& list);
  static QStringList GetSystemSettingLines();
  // The value of a list or number variable as a setting line writes it.
  static QString GetSysVarSettingValue(int index, I64 value);

signals:
  void ModifiedChanged(bool Modified);
  // The list of register description files grew by a path, or was emptied:
  // the register windows read theirs anew.
  void SvdFileAdded(QString path);
  void SvdFilesCleared();
  void AboutToOpen(QString FilePath);
  void AboutToClose(QString FilePath);
  void Opened(QString FilePath);
  void Closed(QString FilePath);
  // Every Clear, with a file or without: what lives with the project starts afresh.
  void Cleared();

public slots:
  void OnOpenTimeout();

private:
  friend class CEngine;
  CProject();
  ~CProject() override;
  void OpenNow(const QString& path);
  static void ReportSaveFailure(const QString& reason);

  QTimer* m_openTimer = nullptr;
  bool m_loaded = false;
  bool m_modified = false;
  bool m_createdFromCommandLine = false;
  QSet<U32> m_warned;  // hashes of the lower-case texts already shown
  QStringList m_pendingWarnings;
  QString m_pendingOpenPath;
  QString m_openingPath;
  QStringList m_svdFiles;
  QString m_dataFilePath;
  QDateTime m_dataFileTime;
  QString m_corePluginPath;
  CDefinedConstants m_constants;
};
