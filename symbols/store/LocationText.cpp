// Location texts of commands, scripts and dialogs: an address, a symbol
// name, or a source file with a line, resolved to an address range.
#include "symbols/store/StoreInternal.h"

#include "core/PathUtils.h"
#include "symbols/store/StoreLock.h"

#include <QStringList>

CSrcLoc CSrcLoc::FromFileLineText(const QString& text)
{
  QStringList parts;
  for (const QString& part : text.split(QLatin1Char(':'))) {
    const QString trimmed = part.trimmed();
    if (!trimmed.isEmpty())
      parts.append(trimmed);
  }
  if (parts.size() < 2 || parts.size() > 3)
    return CSrcLoc();
  bool ok = false;
  const U32 line = parts[1].toUInt(&ok);
  if (!ok)
    return CSrcLoc();
  U32 column = 0;
  if (parts.size() == 3) {
    column = parts[2].toUInt(&ok);
    if (!ok)
      return CSrcLoc();
  }
  bool isNumber = false;
  U32 file = parts[0].toUInt(&isNumber);
  if (!isNumber)
    file = ElfApi::GetSrcFileId(parts[0]);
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
  return GetFileName(GetFilePath(loc)) + QLatin1Char(':') + QString::number(loc.line);
}

namespace {
CSrcLoc::SymbolAddressFn g_symbolAddress;

CSrcLoc LocationOfAddress(U32 address)
{
  const CSrcLoc loc = ElfApi::GetFirstRecordedSrcLoc(address);
  if (loc.IsUsable())
    return loc;
  const ELF_SYM_HANDLE function = ElfApi::GetFuncAtAddr(address, true);
  if (!function)
    return CSrcLoc();
  const I64 start = ElfApi::GetSymAddr(function);
  const CSrcLoc first = start >= 0 ? ElfApi::GetSrcLoc(static_cast<U32>(start)) : CSrcLoc();
  return first.IsUsable() ? first : ElfApi::GetDeclSrcLoc(function);
}
}  // namespace

void CSrcLoc::SetSymbolAddressResolver(SymbolAddressFn resolver)
{
  g_symbolAddress = std::move(resolver);
}

CSrcLoc CSrcLoc::FromText(const QString& text, bool symbols)
{
  const CSrcLoc named = FromFileLineText(text);
  if (named.IsUsable())
    return named;
  QString number = text.trimmed();
  if (number.startsWith("0x", Qt::CaseInsensitive))
    number = number.mid(2);
  bool ok = false;
  const U32 address = number.toUInt(&ok, 16);
  if (ok && !number.isEmpty())
    return LocationOfAddress(address);
  if (symbols && g_symbolAddress) {
    const I64 symbolAddress = g_symbolAddress(text.trimmed());
    if (symbolAddress >= 0) {
      const CSrcLoc loc = ElfApi::GetSrcLoc(static_cast<U32>(symbolAddress));
      if (loc.IsUsable())
        return loc;
    }
  }
  return CSrcLoc();
}

QString CSrcLoc::ToString(const CSrcLoc& loc)
{
  return GetFilePath(loc) + QStringLiteral(": ") + QString::number(loc.line) + QStringLiteral(": ") +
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
