// The file finder: turns a path as a project, the debugging information or
// the user wrote it into the path of an existing file here, through path
// macros, environment references, file aliases, path substitutes, root and
// search directories. The engine owns one (device/Engine.h), made and
// destroyed with it, so that a search, an alias or a pending count of one
// engine's session never reaches the next; a program without an engine (a
// test of the finder) makes its own. One at a time, on the GUI thread only.
#pragma once

#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

class CFileFinder : public QObject {
  Q_OBJECT

public:
  // The finder that exists now; ends the program with a message when none does.
  static CFileFinder* Instance();
  // The one that exists now, or null.
  static CFileFinder* Current();
  // Becomes the current finder; a second one while one exists is a fault.
  CFileFinder();
  ~CFileFinder() override;

  // An existing file for the path; empty when none is found.
  QString Resolve(QString path);
  // Resolve, then a second try with the platform's library suffix.
  QString ResolvePlugin(QString path);
  // Path macros, then environment references.
  QString Expand(QString path);
  // The path with the macro's directory at its start replaced by the macro.
  QString CollapsePath(QString path, QString macro);
  QString GetMacroDir(QString macro);

  void AddRootPath(QString dir);
  void AddSearchPath(QString dir);
  const QStringList& GetSearchPaths() const { return m_SearchDirs; }
  void AddFileAlias(QString path, QString alias);
  void AddPathSubstitute(QString part, QString substitute);
  // The alias whose target is the path (letter case ignored), else the path.
  QString GetAliasOf(QString path);
  // Empties every list, map and set; the project calls it when it is cleared.
  void Clear();

  int GetResolvedSrcFileCount() const { return m_ResolvedSrcFiles.size(); }
  int GetUnresolvedSrcFileCount() const { return m_UnresolvedSrcFiles.size(); }
  // The statistics follow a source resolution after a delay, which coalesces
  // a burst; announced now, they come at a moment the caller chooses (after a
  // program opened) instead of between two later commands.
  void AnnounceResolutionStats();
  bool IsAnnouncementPending() const { return m_DelayTimer.isActive(); }

  // Messages about resolutions are printed; callers switch it off around
  // resolutions that stay silent.
  bool m_bReport = true;

signals:
  void SrcFilePathResolved(QString OrigPath, QString ResolvedPath);
  void SrcFileResStatsChanged();

public slots:
  void OnDelayTimerTimeout();

private:
  QString ExpandMacros(const QString& path);
  QString ExpandEnvVarRefs(const QString& path);
  QString ApplyFileAliases(const QString& path);
  QString ApplyPathSubstitutes(const QString& path);
  QString ResolveRelative(const QString& path, bool skipCurrentDir);
  QString TryPath(const QString& dir, const QString& name);
  QString FindInDirs(const QString& name, const QStringList& dirs, bool ignoreCase);
  void ReportResolution(const QString& requested, const QString& result);
  void ClearResolutionStats();

  // The first candidate of every kind: the path itself, or for a relative
  // path what the relative places find (for a source file else the path the
  // debugging information gives).
  QString FirstTry(const QString& path, bool sourceFile);
  QString ResolveSourceFile(const QString& path);
  QString ResolveOtherFile(const QString& path);
  QString ResolveDocFile(const QString& path);
  QString ResolveRegisterFile(const QString& path);
  QString ResolveSvdFile(const QString& path);
  QString ResolveLibraryFile(const QString& path);

  QTimer m_DelayTimer;
  QMap<QString, QString> m_FileAliases;
  QMap<QString, QString> m_PathSubstitutes;
  QMap<QString, bool> m_ReportedPaths;
  QStringList m_SearchDirs;
  QStringList m_RootDirs;
  bool m_bQuietOnce = false;
  QSet<QString> m_UnresolvedSrcFiles;
  QSet<QString> m_ResolvedSrcFiles;
  // The counts last announced.
  int m_AnnouncedUnresolved = 0;
  int m_AnnouncedResolved = 0;
};
