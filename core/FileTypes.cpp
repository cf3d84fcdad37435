/*
 * Classifies files by comparing their extensions with space-separated pattern lists, several of
 * which also supply the file dialogs' filter strings. Most of the Is... functions pass their list
 * to MatchesFileFilter; IsElfFile goes further and reads the first bytes of a file without
 * extension. GetFileTypeName and GetSourceLanguage take a bare extension and do not use the lists,
 * so a new extension must be added there as well.
 */
#include "core/FileTypes.h"

#include "core/PathUtils.h"

#include <QByteArray>

namespace {
const char kSvdPatterns[] = "*.svd *.xml";
const char kElfPatterns[] = "*.elf *.out *.axf";
const char kHexPatterns[] = "*.mot *.srec *.hex";
const char kProgramPatterns[] = "*.bin *.mot *.srec *.hex *.elf *.out *.axf";
const char kSourcePatterns[] = "*.h *.c *.hpp *.cpp *.s";
const char kProjectPatterns[] = "*.tdebug";
const char kDocumentPatterns[] = "*.txt *.pdf *.html";
const char kLibraryPatterns[] = "*.dll *.so *.dylib";

// 32-bit class, little-endian data, version 1, ABI 0: what Cortex-M programs are.
const char kElf32LeIdent[12] = {0x7F, 'E', 'L', 'F', 1, 1, 1, 0, 0, 0, 0, 0};
}  // namespace

// Patterns must be lower case, since only the file's extension is lowered: "*.svd *.xml" becomes
// "svd" and "xml", and CHIP.SVD is found as "svd". KeepEmptyParts lets an empty entry match a name
// without extension.
bool MatchesFileFilter(const QString& fileName, const QString& patterns)
{
  QStringList extensions = patterns.split(' ', Qt::KeepEmptyParts);
  for (QString& e : extensions)
    e.remove("*.");
  return extensions.contains(GetFileExtension(fileName).toLower(), Qt::CaseSensitive);
}

bool IsSvdFile(const QString& path)
{
  return MatchesFileFilter(path, kSvdPatterns);
}

bool IsElfFile(const QString& path)
{
  if (path.isEmpty())
    return false;
  if (MatchesFileFilter(path, kElfPatterns))
    return true;
  // A file with another extension is not opened, so an ELF image named app.bin is not recognised
  // here.
  if (!GetFileExtension(path).isEmpty())
    return false;
  // The explicit length keeps the zero bytes in the comparison; a file shorter than 12 bytes
  // cannot match.
  return ReadFileBytes(path, sizeof kElf32LeIdent) == QByteArray(kElf32LeIdent, sizeof kElf32LeIdent);
}

bool IsHexFile(const QString& path)
{
  return MatchesFileFilter(path, kHexPatterns);
}

bool IsProgramFile(const QString& path)
{
  return MatchesFileFilter(path, kProgramPatterns);
}

bool IsSourceFile(const QString& path)
{
  return MatchesFileFilter(path, kSourcePatterns);
}

bool IsProjectFile(const QString& path)
{
  return MatchesFileFilter(path, kProjectPatterns);
}

bool IsDocumentFile(const QString& path)
{
  return MatchesFileFilter(path, kDocumentPatterns);
}

bool IsLibraryFile(const QString& path)
{
  return MatchesFileFilter(path, kLibraryPatterns);
}

bool IsBinFile(const QString& path)
{
  return GetFileExtension(path).toLower() == "bin";
}

QString GetProgramFilePatterns()
{
  return QString::fromLatin1(kProgramPatterns);
}

QString GetProgramFileFilter()
{
  return QString("Data Files (%1)").arg(kProgramPatterns);
}

QString GetOpenFileFilter()
{
  // %2 is a complete entry with its own label, while %1 and %3 are bare pattern lists.
  return QString("All Files (*);;Source Files (%1);;%2;;Project Files (%3);;")
    .arg(kSourcePatterns, GetProgramFileFilter(), kProjectPatterns);
}

QString GetLoadFileFilter()
{
  // The removed text includes the space after *.bin, so that pattern must not become the last in
  // the list.
  return QString("Data Files (%1)").arg(QString(kProgramPatterns).remove("*.bin "));
}

QString GetProjectFileFilter()
{
  return QString("Project Files (%1)").arg(kProjectPatterns);
}

QString GetFileTypeName(const QString& extension)
{
  static const struct {
    const char* extension;
    const char* name;
  } names[] = {
    {"elf", "Executable and Linkable Format File"},
    {"out", "Executable and Linkable Format File"},
    {"axf", "Executable and Linkable Format File"},
    {"bin", "Binary Data FIle"},
    {"mot", "Motorola S-Record File"},
    {"hex", "Intel Hexadecimal File"},
    {"srec", "S-Record File"},
    {"h", "C Header File"},
    {"c", "C Source File"},
    {"s", "Assembly Script"},
    {"hpp", "C++ Header File"},
    {"cpp", "C++ Source File"},
    {"svd", "System View Descr. File"},
    {"xml", "Xml File"},
    {"kestrel", "Kestrel Script file"},
  };
  const QString lower = extension.toLower();
  for (const auto& n : names) {
    if (lower == QLatin1String(n.extension))
      return QString::fromLatin1(n.name);
  }
  return QString();
}

// "h" counts as C, even for a header used from C++; the case of the extension does not matter.
int GetSourceLanguage(const QString& extension)
{
  const QString lower = extension.toLower();
  if (lower == "cpp" || lower == "hpp")
    return SRC_LANG_CPP;
  if (lower == "c" || lower == "h")
    return SRC_LANG_C;
  if (lower == "s")
    return SRC_LANG_ASM_S;
  if (lower == "asm")
    return SRC_LANG_ASM;
  return SRC_LANG_UNKNOWN;
}

QString GetDllSuffix()
{
  return "so";
}
