/*
 * Builds the text of a project script from a fixed table of fifteen events. TemplateRows holds the
 * raw rows, and Templates turns them once into finished records of prototype, boxed comment and
 * default body, which FindEventTemplate hands out by id. CreateProjectScript and BuildProjectText
 * walk the ids from 1 up and join one text per event; OnProjectLoad is the exception, as its body
 * is made from the caller's command lines instead of the stored one. BuildProjectText asks the
 * core plug-in for a body first and falls back to the template.
 */
#include "commands/ScriptTemplates.h"

#include "commands/ActionLinking.h"
#include "commands/CommandIds.h"
#include "commands/CommandSyntax.h"
#include "device/CoreModule.h"

#include <vector>

namespace {

// Counts the characters before the line end: a padded line is 70 characters plus the newline.
constexpr int kLineWidth = 70;
// A line holding a text literal is two characters shorter: its quotes were
// counted escaped when the table was laid out.
constexpr int kLiteralLineWidth = 68;

// Only fills up: leftJustified does not cut here, so a line longer than the width keeps its whole
// text and sticks out of the box.
QString Padded(const QString& line, int width = kLineWidth)
{
  return line.leftJustified(width, QLatin1Char(' ')) + QLatin1Char('\n');
}

// The raw form of an event. The id must equal the event's SCRIPT_EVENT_IDS value, since lookups go
// by id and not by position.
struct TemplateRow {
  U32 id;
  const char* name;
  std::vector<const char*> description;
  std::vector<const char*> notes;
};

const char kOptionalHandler[] = "Event handler routine. Optional.";

// Built at the first call and constant afterwards. The ids must cover 1 to SCRIPT_EVENT_COUNT
// without a gap, because BuildProjectText uses the record of each id in that range without a null
// check.
const std::vector<TemplateRow>& TemplateRows()
{
  static const std::vector<TemplateRow> rows = {
    {1, "OnProjectLoad", {"Project load routine. Required."}, {}},
    {2, "TargetReset", {"Replaces the default target device reset routine. Optional."},
     {"This example demonstrates the usage when", "debugging a RAM program on a Cortex-M target device"}},
    {3, "BeforeTargetReset", {kOptionalHandler}, {}},
    {4, "AfterTargetReset",
     {"Event handler routine.", " - Sets the PC register to program reset value.",
      " - Sets the SP register to program reset value on Cortex-M."},
     {}},
    {5, "DebugStart", {"Replaces the default debug session startup routine. Optional."}, {}},
    {6, "TargetConnect", {"Replaces the default target IF connection routine. Optional."}, {}},
    {7, "BeforeTargetConnect", {kOptionalHandler}, {}},
    {8, "AfterTargetConnect", {kOptionalHandler}, {}},
    {9, "TargetDownload", {"Replaces the default program download routine. Optional."}, {}},
    {10, "BeforeTargetDownload", {kOptionalHandler}, {}},
    {11, "AfterTargetDownload",
     {"Event handler routine.", " - Sets the PC register to program reset value.",
      " - Sets the SP register to program reset value on Cortex-M."},
     {}},
    {12, "BeforeTargetDisconnect", {kOptionalHandler}, {}},
    {13, "AfterTargetDisconnect", {kOptionalHandler}, {}},
    {14, "AfterTargetHalt", {kOptionalHandler}, {}},
    {15, "BeforeTargetResume", {kOptionalHandler}, {}},
  };
  return rows;
}

// Gives the boxed comment that stands above the function. It is one block comment, so a
// description or note must not contain the closing mark, or the rest of the box would become
// script code.
QString HeaderComment(const TemplateRow& row)
{
  const QString name = QString::fromLatin1(row.name);
  // Two names were laid out one column further left.
  const int indent = (name == QLatin1String("TargetReset") || name == QLatin1String("AfterTargetDownload")) ? 6 : 7;
  // The slash takes one column of the 70, which leaves 69 stars; with the first star it opens the
  // block comment.
  QString text = QLatin1Char('/') + QString(kLineWidth - 1, QLatin1Char('*')) + QLatin1Char('\n');
  text += Padded("*");
  text += Padded(QLatin1Char('*') + QString(indent, QLatin1Char(' ')) + name);
  text += Padded("*");
  text += Padded("* Function description");
  for (const char* line : row.description)
    text += Padded(QLatin1String("*   ") + QLatin1String(line));
  // Among the present rows just TargetReset has notes; the others go straight from the description
  // to the closing rows.
  if (!row.notes.empty()) {
    text += Padded("*");
    text += Padded("* Notes");
    for (const char* line : row.notes)
      text += Padded(QLatin1String("*   ") + QLatin1String(line));
  }
  text += Padded("*");
  // This full row of stars does not end the comment; the separate row after it does.
  text += QString(kLineWidth, QLatin1Char('*')) + QLatin1Char('\n');
  text += Padded("*/");
  return text;
}

// The example body of rows 2 and 11, commented out line by line.
QString ExampleBody(const char* name, bool withReset, const char* message)
{
  std::vector<QString> lines = {
    QString("void %1 (void) {").arg(QLatin1String(name)),
    "  unsigned int SP;",
    "  unsigned int PC;",
    "  unsigned int VectorTableAddr;",
    "",
  };
  // The reset call belongs to TargetReset alone, which replaces the default reset and so has to do
  // it itself. AfterTargetDownload gets the same text without it.
  if (withReset) {
    lines.push_back("  Exec.Reset();");
    lines.push_back("");
  }
  const std::vector<QString> rest = {
    "  VectorTableAddr = Elf.GetBaseAddr();",
    "",
    "  if (VectorTableAddr != 0xFFFFFFFF) {",
    QString("    Util.Log(\"%1\");").arg(QLatin1String(message)),
    "    SP = Target.ReadU32(VectorTableAddr);",
    "    Target.SetReg(\"SP\", SP);",
    "    PC = Target.ReadU32(VectorTableAddr + 4);",
    "    Target.SetReg(\"PC\", PC);",
    "  }",
    "}",
  };
  lines.insert(lines.end(), rest.begin(), rest.end());
  QString body;
  for (const QString& line : lines) {
    const QString commented = QLatin1String("//") + line;
    // Exactly two quotes mark a line with one text literal. That holds for the Util.Log line and
    // both Target.SetReg lines, which are padded to 68; the others, also the blank ones, go to 70.
    body += Padded(commented, commented.count(QLatin1Char('"')) == 2 ? kLiteralLineWidth : kLineWidth);
  }
  return body;
}

// Ids 2 and 11 get the long example and the rest a commented stub. Id 1 is live code, because
// KScript::Load requires the project file to define that function.
QString DefaultBody(const TemplateRow& row)
{
  const QString name = QString::fromLatin1(row.name);
  switch (row.id) {
  case 1:
    return QString("void %1 (void) {\n}\n").arg(name);
  case 2:
    return ExampleBody(row.name, true, "Resetting Program.");
  case 11:
    return ExampleBody(row.name, false, "Initializing PC and SP.");
  default:
    return QString("//void %1 (void) {\n//}\n").arg(name);
  }
}

const std::vector<ScriptEventTemplate>& Templates()
{
  // The list is not changed after this, so the pointers FindEventTemplate returns stay valid until
  // the program ends.
  static const std::vector<ScriptEventTemplate> templates = [] {
    std::vector<ScriptEventTemplate> list;
    for (const TemplateRow& row : TemplateRows())
      list.push_back({row.id, QString("void %1 (void);").arg(QLatin1String(row.name)), HeaderComment(row),
                      DefaultBody(row)});
    return list;
  }();
  return templates;
}

}  // namespace

const ScriptEventTemplate* FindEventTemplate(U32 id)
{
  for (const ScriptEventTemplate& t : Templates()) {
    if (t.id == id)
      return &t;
  }
  return nullptr;
}

// Reads the name back out of the prototype, so "void TargetReset (void);" should yield
// "TargetReset". A prototype that does not parse gives an empty name, as an unknown id does.
QString GetScriptCallbackName(U32 id)
{
  const ScriptEventTemplate* t = FindEventTemplate(id);
  if (!t)
    return QString();
  bool found = false;
  const QString name = ParseCommandName(t->prototype, &found);
  return found ? name : QString();
}

namespace KScript {

namespace {
constexpr U32 kEventBodySize = 10000;
}

QString GetEventTemplateBody(U32 id)
{
  const ScriptEventTemplate* t = FindEventTemplate(id);
  return t ? t->body : QString();
}

int FindUserSettingsLine(const QStringList& lines)
{
  const QString name = GetCommandName(kFileOpen);
  for (int i = 0; i < lines.size(); ++i) {
    if (lines[i].contains(name, Qt::CaseSensitive))
      return i;
  }
  return -1;
}

// Moves one line to the user section and keeps the order of the others. With lines A, File.Open, B
// the first section holds A and B and the second File.Open; a second File.Open line would stay in
// the first section. Without such a line the second section has its heading only.
QString BuildOnProjectLoad(const QStringList& lines)
{
  const int user = FindUserSettingsLine(lines);
  QString text = QStringLiteral("void OnProjectLoad (void) {\n") + GetDialogSettingsMarker();
  for (int i = 0; i < lines.size(); ++i) {
    if (i != user)
      text += QLatin1String("  ") + lines[i] + QLatin1Char('\n');
  }
  text += GetUserSettingsMarker();
  if (user != -1)
    text += QLatin1String("  ") + lines[user] + QLatin1Char('\n');
  return text + QLatin1String("}\n");
}

QString BuildEventFunctionText(U32 id, const QStringList& lines)
{
  const ScriptEventTemplate* t = FindEventTemplate(id);
  if (!t)
    return QString();
  return t->comment + (id == SCRIPT_EVENT_ON_PROJECT_LOAD ? BuildOnProjectLoad(lines) : t->body);
}

QString CreateProjectScript(const QStringList& lines)
{
  QStringList texts;
  for (U32 id = 1; id <= SCRIPT_EVENT_COUNT; ++id)
    texts.append(BuildEventFunctionText(id, lines));
  // Each text already ends with a newline, so the joining one makes a blank line between
  // functions.
  return texts.join(QLatin1Char('\n'));
}

// The loaded core plug-in may give an event's body; its function then
// stands uncommented in place of the template.
QString BuildProjectText(const QStringList& lines)
{
  const CORE_PLUGIN_API* api = CorePluginActive ? Core::GetPluginApi() : nullptr;
  QStringList texts;
  for (U32 id = 1; id <= SCRIPT_EVENT_COUNT; ++id) {
    // A fresh zeroed buffer per event, so that no text of the previous event can remain in it.
    std::vector<char> body(kEventBodySize, '\0');
    // OnProjectLoad is not asked for, since its body must carry the command lines. A null api, an
    // absent entry or a result other than 0 leads to the template.
    if (id != SCRIPT_EVENT_ON_PROJECT_LOAD && api && api->GetScriptEventBody &&
        api->GetScriptEventBody(id, body.data(), kEventBodySize) == 0) {
      // Forces an end for fromUtf8, which reads up to the first zero byte, even if the plug-in
      // filled all 10000 bytes; at most 9999 bytes of text remain.
      body.back() = '\0';
      texts.append(FindEventTemplate(id)->comment + QStringLiteral("void ") + GetScriptCallbackName(id) +
                   QStringLiteral(" (void) {\n") + QString::fromUtf8(body.data()) + QStringLiteral("\n}\n"));
    } else {
      texts.append(BuildEventFunctionText(id, lines));
    }
  }
  return texts.join(QLatin1Char('\n'));
}

QString GetDialogSettingsMarker()
{
  return QStringLiteral("  //\n  // Dialog-generated settings\n  //\n");
}

QString GetUserSettingsMarker()
{
  return QStringLiteral("  //\n  // User settings\n  //\n");
}

}  // namespace KScript
