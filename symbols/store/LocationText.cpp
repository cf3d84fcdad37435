// Location texts of commands, scripts and dialogs: an address, a symbol
// name, or a source file with a line, resolved to an address range.
#include "symbols/store/StoreInternal.h"

#include "core/PathUtils.h"
#include "symbols/store/StoreLock.h"

#include <QStringList>

namespace {

// An unsigned number in C notation: "0x" hexadecimal, a leading "0" octal,
// else decimal; blanks around it do not count.
bool ReadCNumber(const QString& text, U32* value)
{
  const QString number = text.trimmed();
  if (number.isEmpty() || number.startsWith(QLatin1Char('-')) || number.startsWith(QLatin1Char('+')))
    return false;
  bool ok = false;
  *value = number.toUInt(&ok, 0);
  return ok;
}

}  // namespace

CSrcLoc CSrcLoc::FromFileLineText(const QString& text)
{
  const QStringList parts = text.trimmed().split(QLatin1Char(':'));
  if (parts.size() < 2)
    return CSrcLoc();
  U32 line = 0;
  if (!ReadCNumber(parts[1], &line))
    return CSrcLoc();
  U32 column = 0;
  if (parts.size() > 2 && !ReadCNumber(parts[2], &column))
    column = 0;
  U32 file = 0;
  if (!ReadCNumber(parts[0], &file))
    file = ElfApi::GetSrcFileId(parts[0]);
  if (file == kInvalidFile)
    return CSrcLoc();
  return CSrcLoc(file, line, column);
}

QString CSrcLoc::GetFilePath(const CSrcLoc& loc)
{
  return ElfApi::GetSrcFilePath(loc.file);
}

QString CSrcLoc::GetDisplayText(const CSrcLoc& loc)
{
  if (!loc.IsUsable())
    return QString();
  const QString name = GetFileName(GetFilePath(loc));
  if (name.isEmpty())
    return QString();
  return name + QLatin1Char(':') + QString::number(loc.line);
}

namespace {

// Installed once by the expression evaluator; a local static, so that its
// installation from another library's start-up finds it constructed.
CSrcLoc::SymbolHandleFn& SymbolResolver()
{
  static CSrcLoc::SymbolHandleFn resolver;
  return resolver;
}

CSrcLoc LocationOfAddress(U32 address)
{
  const CSrcLoc loc = ElfApi::GetPcSrcLoc(address);
  if (loc.IsUsable())
    return loc;
  const ELF_SYM_HANDLE function = ElfApi::GetFuncAtAddr(address, true);
  return function ? ElfApi::GetSymSrcLoc(function) : CSrcLoc();
}

}  // namespace

void CSrcLoc::SetSymbolResolver(SymbolHandleFn resolver)
{
  SymbolResolver() = std::move(resolver);
}

CSrcLoc CSrcLoc::FromSymbol(const QString& text)
{
  if (SymbolResolver()) {
    const ELF_SYM_HANDLE symbol = SymbolResolver()(text);
    return symbol ? ElfApi::GetSymSrcLoc(symbol) : CSrcLoc();
  }
  return CSrcLoc();
}

CSrcLoc CSrcLoc::FromText(const QString& text, bool symbols)
{
  CSrcLoc loc = FromFileLineText(text);
  if (loc.IsUsable() || (loc.file == 0 && (loc.line != 0 || loc.column != 0)))
    return loc;
  QString number = text.trimmed();
  if (number.startsWith("0x", Qt::CaseInsensitive))
    number = number.mid(2);
  bool ok = false;
  const U32 address = number.toUInt(&ok, 16);
  loc = ok && !number.isEmpty() ? LocationOfAddress(address) : CSrcLoc();
  if (!loc.IsUsable() && symbols)
    loc = FromSymbol(text);
  return loc.IsUsable() ? loc : CSrcLoc();
}

QString CSrcLoc::ToString(const CSrcLoc& loc)
{
  return QString::number(loc.file) + QStringLiteral(": ") + QString::number(loc.line) + QStringLiteral(": ") +
         QString::number(loc.column);
}

namespace ElfApi {

namespace {

// The index also holds other names of the same hash; a unit is also found
// by its file name alone.
bool IsNamed(ELF_SYM_HANDLE symbol, const QString& name)
{
  const QString own = GetSymName(symbol, 0);
  return own == name || (GetSymTag(symbol) == kTagCompileUnit && GetFileName(own) == name);
}

}  // namespace

CAddrRange ParseLocation(const QString& text, int* kind)
{
  if (kind)
    *kind = kLocationNone;
  auto resolved = [kind](int k, CAddrRange range) {
    if (kind)
      *kind = k;
    return range;
  };
  // An address comes first: a name of hexadecimal digits only reads as one.
  bool isNumber = false;
  const U32 number = text.toUInt(&isNumber, 16);
  if (isNumber)
    return resolved(kLocationNumber, CAddrRange(number, 0));

  SymbolStoreLocker lock;
  ELF_SYM_LIST symbols;
  for (ELF_SYM_HANDLE s : FindSymsByName(text, true, true, false, true, true))
    if (IsNamed(s, text))
      symbols.append(s);
  for (ELF_SYM_HANDLE s : symbols) {
    const I64 address = GetSymAddr(s);
    if (address >= 0)
      return resolved(kLocationSymAddr, CAddrRange(static_cast<U32>(address), GetSymSize(s)));
  }
  for (ELF_SYM_HANDLE s : symbols) {
    const CSrcLoc decl = GetDeclSrcLoc(s);
    if (decl.IsUsable() && Store.SrcLocToAddrs.contains(CSrcLineKey(decl)))
      return resolved(kLocationSymDecl, CAddrRange(static_cast<U32>(GetAddrOfSrcLoc(decl)), 0));
  }
  const CSrcLoc loc = CSrcLoc::FromFileLineText(text);
  if (loc.IsUsable() && Store.SrcLocToAddrs.contains(CSrcLineKey(loc)))
    return resolved(kLocationSrcLine, CAddrRange(static_cast<U32>(GetAddrOfSrcLoc(loc)), 0));
  return CAddrRange(0, 0);
}

}  // namespace ElfApi
