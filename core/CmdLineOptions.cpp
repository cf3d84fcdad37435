/*
 * Turns the argument list into a CmdLineOptions record. The parser walks the words from left to
 * right, strips the dashes of an option and hands it, with the value that follows if there is one,
 * to ApplyOption, which sets the matching fields. Later options therefore overwrite earlier ones.
 * InitCommandLine fills the process-wide record this way and has to run after the QCoreApplication
 * exists, which supplies the arguments.
 */
#include "core/CmdLineOptions.h"

#include "core/EnumTable.h"
#include "core/PathUtils.h"
#include "core/TextUtils.h"

#include <QCoreApplication>

const char* const kEvalBoardOption = "evalboard";

CmdLineOptions g_CmdLineOptions;

namespace {

QString TrimmedValue(const QString& value)
{
  return Unquote(value).trimmed();
}

QString CleanedValue(const QString& value)
{
  return CleanPath(TrimmedValue(value));
}

bool CountsAsValue(const QStringList& args, int index)
{
  // Also false past the end of the list, so callers may ask about i + 1 or i + 2 without a check
  // of their own. A word that starts with a dash is taken as an option even where a value could
  // stand.
  return index < args.size() && !args.at(index).startsWith('-');
}

// Applies one option word with its value (null when it has none); a word
// that names no option is ignored.
void ApplyOption(CmdLineOptions* out, const QString& word, const QString* value)
{
  auto is = [&word](const char* option) { return word.compare(QLatin1String(option), Qt::CaseInsensitive) == 0; };
  if (is("device")) {
    if (value)
      out->device = TrimmedValue(*value);
  } else if (is("usb") || is("ip")) {
    // The interface is set even when no serial number or host follows.
    out->hostInterface = HostIFToString(is("usb") ? 1 : 2);
    if (value)
      out->hostInterfaceValue = TrimmedValue(*value);
  } else if (is("if")) {
    if (value)
      out->targetInterface = TrimmedValue(*value);
  } else if (is("speed")) {
    if (value)
      out->speed = TrimmedValue(*value);
  } else if (is("datafile") || is("programfile")) {
    if (value)
      out->programFile = CleanedValue(*value);
  } else if (is("project")) {
    if (value)
      out->projectFile = CleanedValue(*value);
  } else if (is(kEvalBoardOption)) {
    // Sets three fields at once, so the order of options matters: "-evalboard -speed 4000" ends at
    // 4000, "-speed 4000 -evalboard" at 2000.
    out->device = "MK66FN2M0XXX18";
    out->targetInterface = TargetIFToString(1);
    out->speed = "2000";
  } else if (is("logfile")) {
    if (value)
      out->logFile = CleanedValue(*value);
  } else if (is("loginterval")) {
    if (value)
      out->logInterval = TrimmedValue(*value);
  } else if (is("logtimestamps")) {
    if (value)
      out->timestampLogFile = CleanedValue(*value);
  } else if (is("debug")) {
    out->debug = true;
  } else if (is("kestrelscriptfile")) {
    if (value)
      out->kestrelScriptFile = TrimmedValue(*value);
  } else if (is("jtagconfig")) {
    if (value)
      out->jtagConfig = TrimmedValue(*value);
  }
}

QString StripDashes(const QString& word)
{
  int i = 0;
  // Drops any number of dashes, so "-speed" and "--speed" name the same option.
  while (i < word.length() && word.at(i) == '-')
    ++i;
  return word.mid(i);
}

}  // namespace

CmdLineOptions* ParseCommandLine(CmdLineOptions* out, const QStringList& args)
{
  *out = CmdLineOptions();
  for (int i = 0; i < args.size(); ++i) {
    if (!args.at(i).startsWith('-'))
      continue;  // the program path, or a value visited on its own
    const QString word = StripDashes(args.at(i));
    const bool hasValue = CountsAsValue(args, i + 1);
    if (word.compare("select", Qt::CaseInsensitive) != 0) {
      ApplyOption(out, word, hasValue ? &args.at(i + 1) : nullptr);
      continue;
    }
    // "select" names another option, with "=" and its value or followed by it.
    if (!hasValue)
      continue;
    const QString selected = args.at(i + 1).toLower();
    // "-select speed=4000" splits at 5 into "speed" and "4000"; "-select speed 4000" has no "="
    // and takes its value from i + 2.
    const int eq = selected.indexOf('=');
    const QString named = StripDashes(eq < 0 ? selected : selected.left(eq));
    if (named.compare("select", Qt::CaseInsensitive) == 0)
      continue;
    if (eq >= 0) {
      const QString value = selected.mid(eq + 1);
      ApplyOption(out, named, &value);
    } else {
      ApplyOption(out, named, CountsAsValue(args, i + 2) ? &args.at(i + 2) : nullptr);
    }
  }
  return out;
}

CmdLineOptions* ParseCommandLine(CmdLineOptions* out)
{
  return ParseCommandLine(out, QCoreApplication::arguments());
}

int InitCommandLine()
{
  CmdLineOptions options;
  ParseCommandLine(&options);
  g_CmdLineOptions = options;
  return 0;
}
