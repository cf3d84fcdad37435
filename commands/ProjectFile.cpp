// The settings sections of a project file: the body of OnProjectLoad, its
// "Dialog-generated settings" and "User settings" sections, and the
// replacement of earlier generated lines by new ones.
#include "commands/Project.h"

#include "commands/ActionLinking.h"
#include "commands/CommandSyntax.h"
#include "commands/ConsoleCommandLine.h"
#include "commands/ScriptTemplates.h"
#include "commands/SysVars.h"
#include "core/MessageOutput.h"
#include "core/PathUtils.h"

#include <QRegularExpression>

namespace {

// These names serve twice: GetKestrelPatterns finds old lines to remove with them, and
// SplitSettingLines sends new lines to the dialog section by them. A command added here changes
// both.
const char* const kKestrelCommands[] = {"Project.SetCorePlugin", "Project.SetDevice",   "Project.SetHostIF",
                                        "Project.SetTargetIF",   "Project.SetTIFSpeed", "Project.SetJTAGConfig",
                                        "Target.SetEndianess"};
const char* const kTraceCommands[] = {"Project.SetTraceSource", "Project.SetTraceTiming", "Project.SetTraceFile",
                                      "Project.SetTracePortWidth", "Project.ConfigSWO"};
// SplitSettingLines does not look at these variables, so their Edit.SysVar lines go to the user
// section, while GetTracePatterns still removes the old ones.
const char* const kTraceVariables[] = {"VAR_TRACE_MAX_INST_CNT", "VAR_TRACE_TIMESTAMPS_ENABLED",
                                       "VAR_TRACE_CORE_CLOCK"};
// These names pick the section only. The Kestrel and trace pattern lists leave them out, so
// writing those settings keeps earlier lines of these commands.
const char* const kOtherDialogCommands[] = {"Target.SetAccessWidth", "Project.SetBPType",
                                            "Project.SetMemZoneRunning", "Target.AddMemorySegment",
                                            "Project.AddSvdFile", "Project.AddPathSubstitute"};
const char kProjectLoad[] = "OnProjectLoad";
const int kFirstPreference = 33;
const int kSysVarCount = 84;

QString SysVarPattern(const QString& name)
{
  return QStringLiteral("Edit.SysVar.*") + name;
}

void ReportBodyMissing()
{
  LogWarning(QStringLiteral("Could not determine text bounds of script function OnProjectLoad"));
}

bool MatchesAny(const QString& line, const QList<QRegularExpression>& patterns)
{
  for (const QRegularExpression& re : patterns)
    if (re.match(line).hasMatch())
      return true;
  return false;
}

}  // namespace

// Takes the last blank-separated word in front of the first parenthesis: "  Edit.SysVar (VAR_A,
// 1);" gives "Edit.SysVar". Without a parenthesis, or with nothing before it, the result is empty,
// which callers test for.
QString WordBeforeParenthesis(const QString& line)
{
  const int paren = line.indexOf('(');
  if (paren < 0)
    return QString();
  const QString before = line.left(paren).trimmed();
  const int blank = before.lastIndexOf(QRegularExpression(QStringLiteral("\\s")));
  return before.mid(blank + 1);
}

// Sets start to the first character after the line with the opening brace, and end to the matching
// closing brace. In "OnProjectLoad() {\n  A();\n}" start is 18 and end is 25. On failure it
// returns -1 and leaves both outputs as they were.
int CProject::FindProjectLoadBody(const QString& text, int* start, int* end, bool report)
{
  const int n = text.indexOf(QLatin1String(kProjectLoad));
  const int b = n < 0 ? -1 : text.indexOf('{', n);
  const int e = b < 0 ? -1 : text.indexOf('\n', b);
  if (e >= 0) {
    int depth = 1;
    for (int i = e + 1; i < text.size(); ++i) {
      if (text[i] == '{') {
        ++depth;
      } else if (text[i] == '}' && --depth == 0) {
        *start = e + 1;
        *end = i;
        return 0;
      }
    }
  }
  if (report)
    ReportBodyMissing();
  return -1;
}

bool CProject::RemoveSettingLines(QString& text, const QStringList& patterns)
{
  int start = 0;
  int end = 0;
  if (FindProjectLoadBody(text, &start, &end) < 0)
    return false;
  QList<QRegularExpression> res;
  for (const QString& p : patterns)
    res.append(QRegularExpression(p));
  // The newline before the closing brace is left out, so it survives the replacement. With start
  // 18 and end 25 the length is 6; when the brace follows at once, qMax turns -1 into 0.
  const int length = qMax(0, end - start - 1);
  QStringList kept;
  for (const QString& line : text.mid(start, length).split('\n'))
    if (!MatchesAny(line.trimmed(), res))
      kept.append(line);
  text.replace(start, length, kept.join('\n'));
  return true;
}

// Names are compared at the very start of a line, so lines must come without indentation. Whatever
// matches no name, such as File.Open or Edit.SysVar, is a user line.
void CProject::SplitSettingLines(const QStringList& lines, QStringList* dialogLines, QStringList* userLines)
{
  QStringList prefixes;
  for (const char* c : kKestrelCommands)
    prefixes.append(QLatin1String(c));
  for (const char* c : kTraceCommands)
    prefixes.append(QLatin1String(c));
  for (const char* c : kOtherDialogCommands)
    prefixes.append(QLatin1String(c));
  for (const QString& line : lines) {
    bool dialog = false;
    for (const QString& p : prefixes)
      dialog = dialog || line.startsWith(p);
    (dialog ? dialogLines : userLines)->append(line);
  }
}

// Positions are searched afresh in each call, because removing old lines and writing the other
// section both shift the text.
bool CProject::WriteSettingsSection(QString& text, SECTION section, bool newLinesFirst, const QStringList& lines)
{
  int S = 0;
  int E = 0;
  if (FindProjectLoadBody(text, &S, &E) < 0) {
    E = -1;
  }
  const QString dialogMarker = KScript::GetDialogSettingsMarker();
  const QString userMarker = KScript::GetUserSettingsMarker();
  int begin = -1;
  int finish = E;
  if (E >= 0) {
    if (section == SECTION_USER) {
      const int m = text.indexOf(userMarker, S);
      if (m >= 0)
        begin = m + userMarker.size();
    } else {
      const int m = text.indexOf(dialogMarker, S);
      if (m >= 0) {
        begin = m + dialogMarker.size();
        // The dialog section ends where a later user marker stands inside the body; without one it
        // reaches to the closing brace.
        const int u = text.indexOf(userMarker, S);
        if (u > begin && u < E)
          finish = u;
      }
    }
  }
  // A missing marker, or one found behind the body, only causes a warning, and the whole body then
  // serves as the section. A missing body gives false even when there are no lines to add.
  if (begin < 0 || begin > E) {
    LogWarning(section == SECTION_USER
                   ? QStringLiteral("could not find user settings text section in script function 'OnProjectLoad'")
                   : QStringLiteral(
                         "could not find dialog-generated text section in script function 'OnProjectLoad'"));
    if (FindProjectLoadBody(text, &S, &E) < 0) {
      ReportSaveFailure(QStringLiteral("could not determine text insertion position.\nVerify that script "
                                       "function 'OnProjectLoad' is present."));
      return false;
    }
    begin = S;
    finish = E;
  }
  const int length = qMax(0, finish - begin - 1);
  QStringList section_lines = text.mid(begin, length).split('\n');
  if (lines.isEmpty())
    return true;
  // An empty section splits into one empty string, so a single new line A(); becomes "  A();"
  // followed by a newline.
  QStringList all = newLinesFirst ? lines + section_lines : section_lines + lines;
  for (QString& line : all)
    if (!line.isEmpty())
      line = QStringLiteral("  ") + line.trimmed();
  text.replace(begin, length, all.join('\n'));
  return true;
}

// The names are escaped because they become patterns. One new line is enough to remove every
// earlier body line that names the same command, whatever its arguments.
QStringList CProject::GetCommandNamesOfLines(const QStringList& lines)
{
  QStringList names;
  for (const QString& line : lines) {
    const QString name = WordBeforeParenthesis(line);
    if (!name.isEmpty())
      names.append(QRegularExpression::escape(name));
  }
  return names;
}

QStringList CProject::GetKestrelPatterns()
{
  QStringList patterns;
  for (const char* c : kKestrelCommands)
    patterns.append(QLatin1String(c));
  return patterns;
}

QStringList CProject::GetTracePatterns()
{
  QStringList patterns;
  for (const char* c : kTraceCommands)
    patterns.append(QLatin1String(c));
  for (const char* v : kTraceVariables)
    patterns.append(SysVarPattern(QLatin1String(v)));
  return patterns;
}

// A variable may be set through Edit.SysVar or through a command tied to it, so both forms are
// looked for. Variables that are not set now lose their old lines too, since GetSystemSettingLines
// writes none for them.
QStringList CProject::GetSystemPatterns()
{
  QStringList patterns;
  for (int index : GetSysVarIndexList()) {
    const SYSVAR* entry = GetSysVar(index);
    patterns.append(SysVarPattern(QLatin1String(entry->name)));
    for (int n = 0; n < COMMAND_COUNT; ++n)
      if (GetCommandRecord(n).SysVarID == U32(index))
        patterns.append(GetCommandName(n));
  }
  return patterns;
}

void CProject::ReportSaveFailure(const QString& reason)
{
  if (Hooks().showSaveWarning)
    Hooks().showSaveWarning(reason);
  LogError(QStringLiteral("Error writing project settings :") + reason);
}

// Old lines are removed and new ones placed in memory, and the file is written once at the end. A
// failed read therefore leaves the file as it was; an empty file counts as a failed read.
bool CProject::WriteSettings(QString path, bool newLinesFirst, const QStringList& lines,
                             const QStringList& patterns)
{
  if (!FileExists(path)) {
    const QString chosen = GetSaveAsFilePath();
    if (!chosen.isEmpty()) {
      Create(chosen);
      path = chosen;
    }
  }
  // Checked again because no path may have been chosen, or Create may not have produced the file.
  if (!FileExists(path)) {
    ReportSaveFailure(QStringLiteral("project file path not specified"));
    return false;
  }
  QString text = ReadTextFile(path);
  if (text.isEmpty()) {
    ReportSaveFailure(QStringLiteral("file contents could not be read"));
    return false;
  }
  RemoveSettingLines(text, patterns);
  QStringList dialogLines;
  QStringList userLines;
  SplitSettingLines(lines, &dialogLines, &userLines);
  // Both sections are tried before the results are combined, so a failure in one does not skip the
  // other.
  const bool user = WriteSettingsSection(text, SECTION_USER, newLinesFirst, userLines);
  const bool dialog = WriteSettingsSection(text, SECTION_DIALOG, newLinesFirst, dialogLines);
  QString error;
  if (!WriteTextFile(path, text, true, &error)) {
    ReportSaveFailure(error);
    return false;
  }
  return user && dialog;
}

int CProject::WriteTraceSettings(const QStringList& lines)
{
  if (!WriteSettings(GetFilePath(), true, lines, GetTracePatterns()))
    return 0;
  LogInfo(QStringLiteral("Trace settings were written to the project file"));
  return 1;
}

int CProject::WriteSystemSettings()
{
  if (!WriteSettings(GetFilePath(), true, GetSystemSettingLines(), GetSystemPatterns()))
    return 0;
  LogInfo(QStringLiteral("System settings were written to the project file"));
  return 1;
}

int CProject::WriteKestrelSettings(const QStringList& lines)
{
  if (!WriteSettings(GetFilePath(), true, lines, GetKestrelPatterns()))
    return 0;
  LogInfo(QStringLiteral("Kestrel settings were written to the project file"));
  return 1;
}

int CProject::WriteProjectSettings(const QStringList& lines, const QString& path)
{
  if (!WriteSettings(path, true, lines, GetCommandNamesOfLines(lines)))
    return 0;
  LogInfo(QStringLiteral("Project settings were written to the project file"));
  return 1;
}

// Returns false for an index outside 0 to 83. Index 32 is still written with Edit.SysVar, index 33
// is the first written with Edit.Preference.
bool CProject::StoreSysVarSetting(const QString& path, int index, U64 value)
{
  if (index < 0 || index >= kSysVarCount)
    return false;
  const SYSVAR* entry = GetSysVar(index);
  const QString command = index < kFirstPreference ? QStringLiteral("Edit.SysVar") : QStringLiteral("Edit.Preference");
  const int n = FindCommandByName(command);
  const QString pattern = command + QStringLiteral(".*") + QLatin1String(entry->name);
  QStringList lines;
  // A value equal to the default adds no line. WriteSettings still removes the old one, so the
  // file then holds nothing for this variable.
  if (I64(value) != SysVarGetDefault(entry))
    AddCommandLine(n, QLatin1String(entry->name), GetSysVarSettingValue(index, I64(value)), lines);
  return WriteSettings(path, true, lines, {pattern});
}
