/*
 * Maps a requested path to a regular file on disk. Resolve expands macros and environment
 * variables, applies aliases and then substitutes, and if the cleaned path is no regular file it
 * picks a resolver by file type. The resolvers first try the path against fixed roots and then
 * look for its bare name in search directories. Source files are gathered in two sets whose sizes
 * are announced after a quiet period, while other files get at most one message per path. A change
 * of roots, search directories, aliases or substitutes empties both sets. One finder may exist at
 * a time, and it must be constructed before Instance is called.
 */
#include "symbols/files/FileFinder.h"

#include "core/AppInfo.h"
#include "core/FileTypes.h"
#include "core/MessageOutput.h"
#include "core/MsgFlags.h"
#include "core/PathUtils.h"
#include "core/Util.h"
#include "symbols/files/StoreAccess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtDebug>

namespace {

// Macros in the order in which they are expanded.
const char* const kMacros[] = {"$(DocDir)",      "$(PluginDir)", "$(ProjectDir)",  "$(InstallDir)", "$(ExecutableDir)",
                               "$(AppDir)",      "$(AppBundleDir)", "$(ConfigDir)", "$(LibraryDir)"};

// Directories are refused, so one that bears the requested name does not end a search.
bool IsRegularFile(const QString& path)
{
  if (path.isEmpty())
    return false;
  const QFileInfo info(path);
  return info.exists() && info.isFile();
}

// Set by the constructor and cleared by the destructor; the pointer does not own the finder.
CFileFinder* g_finder = nullptr;

}  // namespace

// For callers that cannot work without a finder: qFatal ends the program when there is none.
// Current returns null in that case.
CFileFinder* CFileFinder::Instance()
{
  if (!g_finder)
    qFatal("The file finder was asked for while none exists");
  return g_finder;
}

CFileFinder* CFileFinder::Current()
{
  return g_finder;
}

CFileFinder::CFileFinder() : m_DelayTimer(this)
{
  if (g_finder)
    qFatal("A second file finder was made while one exists");
  g_finder = this;
  // Each reported source file restarts this single-shot timer, so a burst of lookups leads to one
  // announcement, 500 ms after the last of them.
  m_DelayTimer.setSingleShot(true);
  m_DelayTimer.setInterval(500);
  connect(&m_DelayTimer, &QTimer::timeout, this, &CFileFinder::OnDelayTimerTimeout);
}

CFileFinder::~CFileFinder()
{
  if (g_finder == this)
    g_finder = nullptr;
}

// The comparison is exact, including case. ExpandMacros passes its own spelling from kMacros, so a
// path may still write a macro in any case. An unknown macro gives an empty string.
QString CFileFinder::GetMacroDir(QString macro)
{
  if (macro == "$(DocDir)")
    return GetDocDir();
  if (macro == "$(ConfigDir)")
    return GetConfigDir();
  if (macro == "$(LibraryDir)")
    return GetLibraryDir();
  if (macro == "$(PluginDir)")
    return GetPluginsDir();
  // Both names stand for the install directory; the directory of the executable is reached through
  // $(AppBundleDir).
  if (macro == "$(ExecutableDir)" || macro == "$(InstallDir)")
    return GetInstallDir();
  if (macro == "$(AppBundleDir)")
    return GetExecutableDir();
  if (macro == "$(AppDir)") {
    const QString program = GetProjectDataFilePath();
    return program.isEmpty() ? QString() : GetDirectory(program);
  }
  if (macro == "$(ProjectDir)")
    return GetProjectDir();
  return QString();
}

// Macros go first, so a variable reference inside a macro's directory is expanded as well.
QString CFileFinder::Expand(QString path)
{
  return ExpandEnvVarRefs(ExpandMacros(path));
}

QString CFileFinder::ExpandMacros(const QString& path)
{
  if (!path.contains('$'))
    return path;
  QString result = path;
  // Each replacement works on the result of the one before, so a directory that itself contains a
  // macro later in the table is still expanded.
  for (const char* macro : kMacros)
    result.replace(macro, GetMacroDir(macro), Qt::CaseInsensitive);
  if (result != path)
    qDebug().noquote() << "FileFinder: expanded " + path + " to " + result;
  return result;
}

QString CFileFinder::ExpandEnvVarRefs(const QString& path)
{
  QString result = path;
  int pos = 0;
  for (;;) {
    const int before = pos;
    // References are searched in the original path and replaced in the copy, so values put in are
    // not scanned again and cannot cause endless expansion. The loop also ends when the position
    // does not advance.
    const QString ref = FindEnvVarRef(path, pos);
    if (ref.isEmpty() || pos <= before)
      break;
    const QString value = GetEnvVarValue(ref);
    // A reference to an unset or empty variable stays in the path as written.
    if (!value.isEmpty())
      result.replace(ref, value, Qt::CaseSensitive);
  }
  return result;
}

// The reverse of the macro expansion, for one given macro. If src/main.c is the part relative to
// the project directory, the result is $(ProjectDir)/src/main.c. A path that cannot be made
// relative comes back unchanged.
QString CFileFinder::CollapsePath(QString path, QString macro)
{
  const QString dir = GetMacroDir(macro);
  if (dir.isEmpty())  // no such directory: nothing to collapse against
    return path;
  const QString relative = MakeRelativePath(path, CleanPath(dir));
  if (relative == path)
    return path;
  const QString result = macro + "/" + relative;
  qDebug().noquote() << "FileFinder: collapsed " + path + " to " + result;
  return result;
}

void CFileFinder::AddRootPath(QString dir)
{
  QString path = CleanPath(Expand(dir));
  // A relative root is resolved against the roots added before it, so the order of calls matters.
  // If nothing is found it is stored as given.
  if (GetDriveLetter(path).isEmpty() && IsRelativePath(path)) {
    const QString resolved = ResolveRelative(path, false);
    if (!resolved.isEmpty())
      path = resolved;
  }
  m_RootDirs.append(path);
  // A new root can change how earlier source files resolve, so the counts collected so far no
  // longer hold. The other Add methods do this for the same reason.
  ClearResolutionStats();
}

void CFileFinder::AddSearchPath(QString dir)
{
  // A relative search directory is stored as it is and resolved anew by FindInDirs at each search,
  // so roots added later still count.
  m_SearchDirs.append(CleanPath(Expand(dir)));
  ClearResolutionStats();
}

void CFileFinder::AddFileAlias(QString path, QString alias)
{
  m_FileAliases.insert(Expand(path), CleanPath(Expand(alias)));
  ClearResolutionStats();
}

void CFileFinder::AddPathSubstitute(QString part, QString substitute)
{
  // Both sides get normalized slashes because ApplyPathSubstitutes matches them against a text
  // normalized in the same way.
  m_PathSubstitutes.insert(NormalizeSlashes(Expand(part)), NormalizeSlashes(Expand(substitute)));
  ClearResolutionStats();
}

// Goes from the alias target back to the path it was registered for; a path that is no target is
// returned unchanged.
QString CFileFinder::GetAliasOf(QString path)
{
  for (auto it = m_FileAliases.constBegin(); it != m_FileAliases.constEnd(); ++it)
    if (it.value().compare(path, Qt::CaseInsensitive) == 0)
      return it.key();
  return path;
}

void CFileFinder::Clear()
{
  m_FileAliases.clear();
  m_PathSubstitutes.clear();
  m_ReportedPaths.clear();
  m_SearchDirs.clear();
  m_RootDirs.clear();
  m_UnresolvedSrcFiles.clear();
  m_ResolvedSrcFiles.clear();
  // The next project announces its own counts, even when they equal these.
  m_DelayTimer.stop();
  m_AnnouncedUnresolved = 0;
  m_AnnouncedResolved = 0;
  m_bQuietOnce = false;
  m_bReport = true;
}

// Leaves the announced counts alone, so AnnounceResolutionStats still compares with what listeners
// were last told.
void CFileFinder::ClearResolutionStats()
{
  m_UnresolvedSrcFiles.clear();
  m_ResolvedSrcFiles.clear();
}

// An empty result means that no alias applies and the caller keeps its path. Keys are compared
// both as written and cleaned, because AddFileAlias stores them uncleaned.
QString CFileFinder::ApplyFileAliases(const QString& path)
{
  if (m_FileAliases.isEmpty())
    return QString();
  qDebug().noquote() << "Applying file aliases to " + path;
  const QString cleaned = CleanPath(path);
  for (auto it = m_FileAliases.constBegin(); it != m_FileAliases.constEnd(); ++it) {
    if (it.key().compare(path, Qt::CaseInsensitive) == 0 ||
        CleanPath(it.key()).compare(cleaned, Qt::CaseInsensitive) == 0) {
      qDebug().noquote() << "mapped " + path + " to " + it.value();
      return it.value();
    }
  }
  return QString();
}

// Substitutes run one after another on the same text, so a later one can match what an earlier one
// put in. If none matches, the path is returned with its original slashes.
QString CFileFinder::ApplyPathSubstitutes(const QString& path)
{
  if (m_PathSubstitutes.isEmpty())
    return QString();
  qDebug().noquote() << "Applying path substitutes in : " + path;
  QString text = NormalizeSlashes(path);
  bool substituted = false;
  for (auto it = m_PathSubstitutes.constBegin(); it != m_PathSubstitutes.constEnd(); ++it) {
    if (it.key().isEmpty() || !text.contains(it.key(), Qt::CaseInsensitive))
      continue;
    // The test ignores case; the replacement does not.
    text.replace(it.key(), it.value(), Qt::CaseSensitive);
    qDebug().noquote() << "Path substituted: " + it.key() + " -> " + it.value();
    substituted = true;
  }
  return substituted ? text : path;
}

QString CFileFinder::TryPath(const QString& dir, const QString& name)
{
  if (dir.isEmpty())
    return QString();
  // Adds a slash only if neither side brings one; if both do, cleanPath removes the double.
  const QString candidate = dir.endsWith('/') || name.startsWith('/') ? dir + name : dir + "/" + name;
  qDebug().noquote() << "Testing " + candidate;
  // Existence is enough here, since this also resolves directories; callers that need a file test
  // for one themselves.
  return QFileInfo::exists(candidate) ? QDir::cleanPath(candidate) : QString();
}

// The first hit wins: the added roots in order, the project, the install directory, the program's
// directory and last, unless skipped, the current directory.
QString CFileFinder::ResolveRelative(const QString& path, bool skipCurrentDir)
{
  for (const QString& root : m_RootDirs) {
    const QString found = TryPath(root, path);
    if (!found.isEmpty())
      return found;
  }
  QString found = TryPath(GetProjectDir(), path);
  if (!found.isEmpty()) {
    // Being found in the project directory is not worth a message; ReportResolution reads this
    // flag.
    m_bQuietOnce = true;
    return found;
  }
  found = TryPath(GetInstallDir(), path);
  if (!found.isEmpty())
    return found;
  const QString program = GetProjectDataFilePath();
  if (!program.isEmpty()) {
    found = TryPath(GetDirectory(program), path);
    if (!found.isEmpty())
      return found;
  }
  return skipCurrentDir ? QString() : TryPath(GetCurrentDir(), path);
}

QString CFileFinder::FindInDirs(const QString& name, const QStringList& dirs, bool ignoreCase)
{
  if (dirs.isEmpty())
    return QString();
  qDebug().noquote() << "Looking for " + name + " in search directories.";
  // The loop takes a copy because a relative directory is replaced by its resolved form.
  for (QString dir : dirs) {
    if (GetDriveLetter(dir).isEmpty() && IsRelativePath(dir))
      dir = ResolveRelative(dir, false);
    // A directory that resolves to nothing is no place to look, not the root.
    if (dir.isEmpty())
      continue;
    QString found;
    if (!ignoreCase) {
      const QString candidate = CleanPath(dir + "/" + name);
      if (IsRegularFile(candidate))
        found = candidate;
    } else {
      // Listing the directory finds a name in different case even on a file system that
      // distinguishes case.
      const QStringList entries = QDir(dir).entryList(QDir::NoFilter, QDir::Unsorted);
      for (const QString& entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0) {
          found = CleanPath(dir + "/" + entry);
          break;
        }
      }
    }
    if (!found.isEmpty()) {
      qDebug().noquote() << "Found " + name + " in " + found;
      return found;
    }
  }
  return QString();
}

// Gives the best first guess, not a confirmed file: when nothing fits, the path comes back as it
// was, so each caller must test the result.
QString CFileFinder::FirstTry(const QString& path, bool sourceFile)
{
  if (!IsRelativePath(path))
    return path;
  const QString relative = ResolveRelative(path, true);
  if (!relative.isEmpty())
    return relative;
  if (sourceFile) {
    // The path the debugging information gives for the same source file.
    const U32 id = StoreAccess::GetSrcFileId(path);
    // 0xFFFFFFFF is the answer for a path that the store does not know.
    const QString stored = id == 0xFFFFFFFF ? QString() : StoreAccess::GetSrcFilePath(id);
    if (!stored.isEmpty())
      return stored;
  }
  return path;
}

QString CFileFinder::ResolveSourceFile(const QString& path)
{
  qDebug().noquote() << "Resolving source file path: " + path;
  const QString first = FirstTry(path, true);
  if (IsRegularFile(first))
    return first;
  // Only the bare name is searched, so src/a.c is found as a.c directly in a search directory.
  // Among files of equal name the first directory wins.
  return FindInDirs(GetFileName(path), m_SearchDirs, false);
}

QString CFileFinder::ResolveOtherFile(const QString& path)
{
  const QString first = FirstTry(path, false);
  if (IsRegularFile(first))
    return first;
  return FindInDirs(GetFileName(path), m_SearchDirs, false);
}

QString CFileFinder::ResolveDocFile(const QString& path)
{
  const QString first = FirstTry(path, false);
  if (IsRegularFile(first))
    return first;
  // The user's search directories come before the documentation directories, whereas
  // ResolveSvdFile and ResolveLibraryFile look in their own directories first.
  return FindInDirs(GetFileName(path), QStringList(m_SearchDirs) << GetDocDir() << GetExecutableDir() + "/Doc",
                    false);
}

QString CFileFinder::ResolveSvdFile(const QString& path)
{
  const QString first = FirstTry(path, false);
  if (IsRegularFile(first))
    return first;
  const QStringList dirs = QStringList() << GetConfigDir() << GetConfigDir() + "/" + "CPU" + "/"
                                         << GetConfigDir() + "/" + "Peripherals" + "/" << m_SearchDirs;
  return FindInDirs(GetFileName(path), dirs, false);
}

// The extension given does not matter: chip.xml is first looked for as chip.svd everywhere, and as
// chip.xml only if that fails.
QString CFileFinder::ResolveRegisterFile(const QString& path)
{
  if (path.isEmpty())
    return QString();
  const int dot = path.lastIndexOf('.');
  const QString stem = dot < 0 ? path : path.left(dot);
  const QString svd = ResolveSvdFile(stem + ".svd");
  return svd.isEmpty() ? ResolveSvdFile(stem + ".xml") : svd;
}

QString CFileFinder::ResolveLibraryFile(const QString& path)
{
  const QString first = FirstTry(path, false);
  if (IsRegularFile(first))
    return first;
  const QStringList dirs = QStringList() << GetPluginsDir() << GetPluginsDir() + "/" + "OS" + "/"
                                         << GetPluginsDir() + "/" + "Core" + "/" << m_SearchDirs;
  // Library names are the one case matched without regard to case.
  return FindInDirs(GetFileName(path), dirs, true);
}

// Returns an empty string when nothing is found. The order of steps matters: aliases see the
// expanded path, and substitutes work on the alias target if there was one.
QString CFileFinder::Resolve(QString path)
{
  if (path.isEmpty())
    return QString();
  qDebug().noquote() << "Starting to resolve: " + path;
  QString p = path;
  const QString expanded = Expand(p);
  if (!expanded.isEmpty())
    p = expanded;
  const QString aliased = ApplyFileAliases(p);
  if (!aliased.isEmpty())
    p = aliased;
  const QString substituted = ApplyPathSubstitutes(p);
  if (!substituted.isEmpty())
    p = substituted;
  const QString cleaned = CleanPath(p);

  QString result;
  // A path that already names a file is taken at once, so search directories cannot override it.
  if (IsRegularFile(cleaned))
    result = cleaned;
  else if (IsSourceFile(cleaned))
    result = ResolveSourceFile(cleaned);
  else if (IsSvdFile(cleaned))
    result = ResolveRegisterFile(cleaned);
  else if (IsLibraryFile(cleaned))
    result = ResolveLibraryFile(cleaned);
  else if (IsProgramFile(cleaned) || IsProjectFile(cleaned))
    result = ResolveOtherFile(cleaned);
  else if (IsDocumentFile(cleaned))
    result = ResolveDocFile(cleaned);
  else if (GetFileExtension(cleaned).isEmpty())
    result = ResolveOtherFile(cleaned);
  else
    result = ResolveSourceFile(cleaned);
  // The report uses the path as requested, not its expanded form, so listeners can match it to
  // their request.
  ReportResolution(path, result);
  // The flag holds for one resolution and must be reset only after the report has read it.
  m_bQuietOnce = false;
  return result;
}

QString CFileFinder::ResolvePlugin(QString path)
{
  const QString result = Resolve(path);
  if (!result.isEmpty())
    return result;
  const int dot = path.lastIndexOf('.');
  // The second attempt swaps the extension for the platform's library suffix: with suffix so,
  // Foo.dll is tried as Foo.so.
  return Resolve((dot < 0 ? path : path.left(dot)) + "." + GetDllSuffix());
}

void CFileFinder::ReportResolution(const QString& requested, const QString& result)
{
  const bool found = IsRegularFile(result);
  if (IsSourceFile(requested)) {
    if (found) {
      // This set holds the files found, so two requests that lead to the same file count once; the
      // unresolved set holds the requests.
      m_ResolvedSrcFiles.insert(result);
      emit SrcFilePathResolved(requested, result);
    } else {
      m_UnresolvedSrcFiles.insert(requested);
    }
    m_DelayTimer.start();
    return;
  }
  // Says nothing when the file was just where the request said, or in the project directory.
  if (found && (result == requested || m_bQuietOnce))
    return;
  if (m_ReportedPaths.contains(requested) || !m_bReport)
    return;
  const QByteArray req = requested.toUtf8(), res = result.toUtf8();
  char text[2048];
  if (found)
    UTIL_snprintf(text, sizeof text, "File path resolved: \"%s\" was found at \"%s\"", req.constData(), res.constData());
  else
    UTIL_snprintf(text, sizeof text, "File not found: %s", req.constData());
  OutputMsg(text, MSG_INFO_TO_ALL);
  m_ReportedPaths.insert(requested, true);
}

void CFileFinder::OnDelayTimerTimeout()
{
  AnnounceResolutionStats();
}

void CFileFinder::AnnounceResolutionStats()
{
  // A direct call makes a pending timeout needless.
  m_DelayTimer.stop();
  const int unresolved = m_UnresolvedSrcFiles.size();
  const int resolved = m_ResolvedSrcFiles.size();
  // Only the counts are compared: a change that leaves both sizes the same is not announced.
  if (unresolved == m_AnnouncedUnresolved && resolved == m_AnnouncedResolved)
    return;
  // The counts are stored before the signal, so a slot that calls back in here finds nothing new
  // and does not recurse.
  m_AnnouncedUnresolved = unresolved;
  m_AnnouncedResolved = resolved;
  emit SrcFileResStatsChanged();
}
