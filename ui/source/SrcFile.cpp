/*
 * Gathers what is known about one source document from its path, the file system and the symbol
 * store, and turns it into a tool tip or a settings line. Constructing from a path fills the
 * derived fields once; they do not follow later changes. Reading a settings line sets only the
 * path and scroll value, so a record read back still lacks its file number, sizes and status.
 * Writing and reading share one table of setting names.
 */
#include "ui/source/SrcFile.h"

#include "commands/SettingsFile.h"

#include "core/FileTypes.h"
#include "core/NumberText.h"
#include "core/PathUtils.h"
#include "core/TextUtils.h"
#include "symbols/files/FileFinder.h"
#include "symbols/store/CodeAnalyses.h"
#include "symbols/store/ElfApi.h"
#include "ui/framework/ToolTip.h"

namespace {

CSrcFile::DocLineCountFn& DocLineCountSource()
{
  // Created on first use, so a source can be set even while other static objects are being
  // initialised.
  static CSrcFile::DocLineCountFn source;
  return source;
}

// Indexed by the setting ids from kOpenDocument to kLine: the order here must match theirs.
const char* const kSettingNames[] = {"OpenDocument", "FilePath", "Line"};

}  // namespace

CSrcFile::CSrcFile(const QString& filePath)
{
  if (filePath.isEmpty())
    return;
  exists = FileExists(filePath);
  path = filePath;
  cleanedPath = CleanPath(filePath);
  fileNo = ElfApi::GetSrcFileId(filePath);
  fileName = GetFileName(filePath);
  knownFileName = GetFileName(CFileFinder::Instance()->GetAliasOf(filePath));
  suffix = GetFileExtension(fileName).toLower();
  fileType = GetFileTypeName(suffix).toLower();
  const CAddrRange range = ElfApi::GetSrcFileAddrRange(fileNo);
  startAddr = range.start;
  const U64 end = U64(range.start) + range.size;
  // The sum is taken in 64 bits so that it cannot wrap. A range that reaches the top of the
  // address space, such as start 0xFFFFFF00 with size 0x100, ends at 0x100000000, which does not
  // fit, and is stored as 0.
  endAddr = end > 0xFFFFFFFFull ? 0 : static_cast<U32>(end);
  codeSize = ElfApi::GetSrcFileCodeSize(fileNo);
  instCount = ElfApi::GetSrcFileInstCount(fileNo);
  srcLocCount = ElfApi::GetSrcFileLineCount(fileNo);
}

U32 CSrcFile::GetDocumentKey(const QString& path)
{
  if (path.isEmpty())
    return 0xFFFFFFFF;
  const U32 id = ElfApi::GetSrcFileId(path);
  // The store's id counts only if it leads back to this same path, ignoring case; otherwise the
  // key is derived from the path itself.
  if (id != 0xFFFFFFFF && ElfApi::GetSrcFilePath(id).compare(path, Qt::CaseInsensitive) == 0)
    return id;
  return CSrcLoc::FileIdOfPath(path);
}

QString CSrcFile::GetStatusText() const
{
  if (!exists)
    return QStringLiteral("missing");
  return HasCode() ? QStringLiteral("compiled") : QStringLiteral("included");
}

void CSrcFile::SetDocLineCountSource(DocLineCountFn source)
{
  DocLineCountSource() = std::move(source);
}

U32 CSrcFile::GetDocLineCount() const
{
  // Without a source or a path the count is 0, and the tool tip then leaves out its "Lines" entry.
  return DocLineCountSource() && !path.isEmpty() ? DocLineCountSource()(path) : 0;
}

QString CSrcFile::GetToolTip() const
{
  QStringList names{QStringLiteral("Type"), QStringLiteral("Status")};
  QStringList values{fileType, GetStatusText()};
  const U32 lines = GetDocLineCount();
  if (lines > 0) {
    names << QStringLiteral("Lines");
    values << QString::number(lines);
  }
  if (HasCode()) {
    names << QStringLiteral("Size") << QStringLiteral("Instructions");
    values << FormatHex(codeSize, 0, true, true) + QLatin1Char(' ') + Parenthesize(QString::number(codeSize))
           << FormatDecimalUInt(instCount, true);
  }
  // The text is composed in the shared tool tip object, so the call overwrites its title and
  // contents.
  CToolTip* tip = CToolTip::Instance();
  tip->m_Title = fileName;
  tip->SetText(QString());
  tip->SetNameValueLists(names, values);
  return tip->GetText();
}

QStringList CSrcFile::GetUserSettingNames()
{
  QStringList names;
  for (const char* name : kSettingNames)
    names << QLatin1String(name);
  return names;
}

QString CSrcFile::GetUserSettingName(int id)
{
  return id >= kOpenDocument && id <= kLine ? QLatin1String(kSettingNames[id]) : QString();
}

int CSrcFile::GetUserSettingId(const QString& name)
{
  for (int id = kOpenDocument; id <= kLine; ++id)
    if (name == QLatin1String(kSettingNames[id]))
      return id;
  return kUnknownSetting;
}

QString CSrcFile::GetUserSettingValueStr(const QString& name) const
{
  switch (GetUserSettingId(name)) {
  case kOpenDocument:
    return Quote(fileName);
  case kFilePath:
    return Quote(path);
  case kLine:
    return QString::number(sliderPos);
  default:
    return QString();
  }
}

bool CSrcFile::SetUserSetting(const QString& name, const QString& value)
{
  switch (GetUserSettingId(name)) {
  case kFilePath:
    path = Unquote(value);
    return true;
  case kLine: {
    bool ok = false;
    const int line = value.toInt(&ok, 10);
    // A value that is no number becomes 0 but still counts as taken.
    sliderPos = ok ? line : 0;
    return true;
  }
  default:
    return false;
  }
}

QString CSrcFile::WriteUserSettings() const
{
  QStringList items;
  for (const QString& name : GetUserSettingNames()) {
    const QString value = GetUserSettingValueStr(name);
    if (!value.isEmpty())
      items << name + QLatin1Char('=') + value;
  }
  return items.join(QStringLiteral(", "));
}

int CSrcFile::ReadUserSettings(const QString& line)
{
  if (!line.startsWith(QLatin1String(kSettingNames[kOpenDocument])))
    return 0;
  // Items end at a "," outside quotes, so a quoted path may hold both.
  int taken = 0;
  for (const SettingItem& item : SplitSettingItems(line))
    taken += SetUserSetting(item.key, item.value) ? 1 : 0;
  // The document name is written but not taken back, so a line with all three items gives 2, and
  // one with the name alone gives 0.
  return taken;
}
