/*
 * Reads, writes, parses and formats the entries of one global table of typed variables, found by
 * index or by name. Numbers pass through SysVarStoreNumber and SysVarLoadNumber, which choose 4-
 * or 8-byte access from the entry's kind, while string values are read under the lock from
 * SysVarTextLock. A numeric set stores the value, on request the backup too, records the index in
 * g_overridden and then lets SysVarValueStored pass a changed separator on. A selection's names
 * and numbers are both cut from the same values text, so position i means the same entry in both
 * lists.
 */
#include "commands/SysVars.h"

#include "commands/SysVarStorage.h"
#include "commands/ValueKinds.h"
#include "core/EnumTable.h"
#include "core/NumberText.h"
#include "core/ValueText.h"

#include <QSet>

#include <algorithm>
#include <cstring>

namespace {

// Variables set through a set operation since the table was last bound.
QSet<int> g_overridden;

QString KindName(const SYSVAR* entry)
{
  return entry && entry->kind ? QString::fromLatin1(entry->kind->GetName()) : QString();
}

// The values text split into its entries.
QStringList ValueEntries(const SYSVAR* entry)
{
  if (!SysVarIsSelection(entry) || !entry->values)
    return QStringList();
  return QString::fromLatin1(entry->values).split(QLatin1Char(','));
}

// A number as C writes it: "0x" hexadecimal, leading "0" octal, else decimal.
I64 ReadInteger(const QString& text, bool* ok)
{
  const QString trimmed = text.trimmed();
  const I64 value = trimmed.toLongLong(ok, 0);
  if (*ok)
    return value;
  // Second try for numbers above the signed range: 0xFFFFFFFFFFFFFFFF fails the signed read,
  // succeeds here and comes back as -1 with the same bits.
  return I64(trimmed.toULongLong(ok, 0));
}

}  // namespace

std::mutex& SysVarTextLock()
{
  static std::mutex lock;
  return lock;
}

bool SysVarIs64(const SYSVAR* entry)
{
  return entry && entry->kind == &SYSVAR_KIND_U64;
}

void SysVarStoreNumber(const SYSVAR* entry, void* slot, U64 value)
{
  // The slot must have the width the kind implies, since an 8-byte store into a 4-byte slot would
  // overwrite its neighbour. For the narrower kinds the upper 32 bits are dropped.
  if (SysVarIs64(entry))
    SysVarStore64(slot, value);
  else
    SysVarStore32(slot, U32(value));
}

U64 SysVarLoadNumber(const SYSVAR* entry, const void* slot)
{
  return SysVarIs64(entry) ? SysVarLoad64(slot) : SysVarLoad32(slot);
}

void SysVarMarkOverridden(const SYSVAR* entry)
{
  const int index = SysVarGetIndex(entry);
  if (index >= 0)
    g_overridden.insert(index);
}

void SysVarValueStored(const SYSVAR* entry)
{
  const int index = SysVarGetIndex(entry);
  // Relies on the three separator indices being adjacent, hex first and bin last; another index
  // placed between them would end up setting the binary separator below.
  if (index < PREF_HEX_BLOCK_SEPARATOR || index > PREF_BIN_BLOCK_SEPARATOR)
    return;
  const QChar separator = BlockSeparatorForChoice(int(SysVarGetValue(entry)));
  if (index == PREF_HEX_BLOCK_SEPARATOR)
    SetHexBlockSeparator(separator);
  else if (index == PREF_DEC_BLOCK_SEPARATOR)
    SetDecBlockSeparator(separator);
  else
    SetBinBlockSeparator(separator);
}

void SysVarClearOverridden()
{
  g_overridden.clear();
}

SYSVAR* GetSysVar(int index)
{
  return index >= 0 && index < SYSVAR_COUNT ? &g_SysVars[index] : nullptr;
}

int SysVarGetIndex(const SYSVAR* entry)
{
  // Compares addresses, not contents, so a copy of an entry, like null, has no index and gives -1.
  for (int i = 0; i < SYSVAR_COUNT; ++i) {
    if (entry == &g_SysVars[i])
      return i;
  }
  return -1;
}

SYSVAR* FindSysVar(const QString& text)
{
  return GetSysVar(FindSysVarIndex(text));
}

int FindSysVarIndex(const QString& text)
{
  bool isNumber = false;
  const int index = text.toInt(&isNumber, 10);
  // Text that reads as a decimal number is settled here: one outside the table gives -1 and is not
  // tried as a name.
  if (isNumber)
    return index >= 0 && index < SYSVAR_COUNT ? index : -1;
  for (int i = 0; i < SYSVAR_COUNT; ++i) {
    if (text.compare(QLatin1String(g_SysVars[i].name), Qt::CaseInsensitive) == 0)
      return i;
  }
  return -1;
}

I64 SysVarGetValue(const SYSVAR* entry)
{
  if (!entry || !entry->value || SysVarIsString(entry))
    return 0;
  const U64 value = SysVarLoadNumber(entry, entry->value);
  // Only the INT kind is sign-extended: stored bits 0xFFFFFFFF read as -1 there, but as 4294967295
  // for another 32-bit kind.
  return entry->kind == &SYSVAR_KIND_INT ? I64(I32(U32(value))) : I64(value);
}

I64 SysVarGetDefault(const SYSVAR* entry)
{
  if (!entry || !entry->defaultValue || SysVarIsString(entry))
    return 0;
  const U64 value = SysVarLoadNumber(entry, entry->defaultValue);
  return entry->kind == &SYSVAR_KIND_INT ? I64(I32(U32(value))) : I64(value);
}

QString SysVarGetText(const SYSVAR* entry)
{
  if (!entry || !entry->value || !SysVarIsString(entry))
    return QString();
  // Held until the bytes have been copied into the returned string, so a writer that takes the
  // same lock cannot change the text halfway.
  std::lock_guard<std::mutex> lock(SysVarTextLock());
  return QString::fromUtf8(static_cast<const char*>(entry->value));
}

bool SysVarIsString(const SYSVAR* entry)
{
  return KindName(entry).compare(QLatin1String("string"), Qt::CaseInsensitive) == 0;
}

bool SysVarIsSelection(const SYSVAR* entry)
{
  if (!entry)
    return false;
  if (entry->kind)
    return KindName(entry).compare(QLatin1String("string selection"), Qt::CaseInsensitive) == 0;
  // Without a kind the values text decides: a minimum/maximum range is not a selection, any other
  // list is.
  return entry->values && !strstr(entry->values, "SysVarMin") && !strstr(entry->values, "SysVarMax");
}

bool SysVarIsBool(const SYSVAR* entry)
{
  const QStringList names = SysVarGetValueNames(entry);
  if (names.size() != 2)
    return false;
  for (const QString& name : names) {
    bool ok = false;
    StringToBool(name, &ok);
    if (!ok)
      return false;
  }
  return true;
}

bool SysVarIsSet(const SYSVAR* entry)
{
  if (!entry || !entry->value || !entry->defaultValue)
    return false;
  if (SysVarIsString(entry)) {
    std::lock_guard<std::mutex> lock(SysVarTextLock());
    return strcmp(static_cast<const char*>(entry->value), static_cast<const char*>(entry->defaultValue)) != 0;
  }
  return SysVarLoadNumber(entry, entry->value) != SysVarLoadNumber(entry, entry->defaultValue);
}

bool SysVarIsOverridden(const SYSVAR* entry)
{
  return g_overridden.contains(SysVarGetIndex(entry));
}

int SysVarSetValue(SYSVAR* entry, I64 value, bool alsoBackup)
{
  if (!entry || !entry->value || SysVarIsString(entry))
    return -1;
  // The store comes before SysVarValueStored, which reads the value back from the entry. Without
  // alsoBackup the backup keeps the old number, and SysVarRestoreBackup can return to it.
  SysVarStoreNumber(entry, entry->value, U64(value));
  if (alsoBackup && entry->backup)
    SysVarStoreNumber(entry, entry->backup, U64(value));
  SysVarMarkOverridden(entry);
  SysVarValueStored(entry);
  return 0;
}

bool SysVarRestoreBackup(SYSVAR* entry)
{
  if (!entry || !entry->value || !entry->backup || SysVarIsString(entry))
    return false;
  const U64 own = SysVarLoadNumber(entry, entry->backup);
  if (SysVarLoadNumber(entry, entry->value) == own)
    return false;
  SysVarStoreNumber(entry, entry->value, own);
  SysVarValueStored(entry);
  return true;
}

int SysVarSetValueFromText(SYSVAR* entry, const QString& text, bool alsoBackup)
{
  if (!entry || !entry->kind || !entry->kind->Parse || text.isNull())
    return -1;
  SysVarMarkOverridden(entry);
  // The UTF-8 bytes live only until this statement ends, so a Parse function must copy what it
  // keeps.
  return entry->kind->Parse(entry, alsoBackup ? 1 : 0, text.toUtf8().constData());
}

I64 SysVarParseValue(const SYSVAR* entry, const QString& text, bool* ok)
{
  bool found = false;
  if (!ok)
    ok = &found;
  *ok = false;
  // Callers must test ok, not the result, because -1 can also be a valid number.
  if (!entry || text.isEmpty())
    return -1;
  if (SysVarIsString(entry))
    return 0;  // a text has no numeric value
  if (!SysVarIsSelection(entry)) {
    const I64 value = ReadInteger(text, ok);
    if (*ok)
      return value;
    const int speed = ParseInterfaceSpeed(text.toUtf8().constData());
    *ok = speed != -1;
    return *ok ? speed : 0;
  }
  // A selection is matched in a fixed order: listed name, enum name whose value is in the list,
  // listed value, and last the position in the list.
  const QStringList names = SysVarGetValueNames(entry);
  const QList<I64> values = SysVarGetValues(entry);
  for (int i = 0; i < names.size(); ++i) {
    if (names[i].compare(text, Qt::CaseInsensitive) == 0) {
      *ok = true;
      return values[i];
    }
  }
  const EnumRecord* named = GetEnumRecord(FindEnumIndex(text));
  if (named && values.contains(named->value)) {
    *ok = true;
    return named->value;
  }
  bool isNumber = false;
  const I64 number = ReadInteger(text, &isNumber);
  if (isNumber && values.contains(number)) {
    *ok = true;
    return number;
  }
  // Position counts from 0 and only after values have failed: with "A=4,B=8", "4" gives 4 and "1"
  // gives 8, but with "A=1,B=2", "1" gives 1.
  if (isNumber && number >= 0 && number < values.size()) {
    *ok = true;
    return values[int(number)];
  }
  return -1;
}

QString SysVarFormatValue(const SYSVAR* entry, I64 value)
{
  if (!entry || !entry->kind || !entry->kind->Format)
    return QString();
  // Formats a copy that holds the value: the variable itself, which the
  // device thread may read, is never touched.
  SYSVAR copy = *entry;
  U64 number = value == -1 ? U64(SysVarGetValue(entry)) : U64(value);
  U32 number32 = U32(number);
  // The copy points at a local of the width the kind reads. A string, or -1 for the current value,
  // keeps the entry's own pointer.
  if (value != -1 && !SysVarIsString(entry))
    copy.value = SysVarIs64(entry) ? static_cast<void*>(&number) : static_cast<void*>(&number32);
  char buffer[SYSVAR_TEXT_SIZE] = {};
  // When the kind cannot format the number, it is written as an interface speed instead.
  if (entry->kind->Format(&copy, 0, buffer, sizeof buffer) < 0)
    return QString::fromLatin1(FormatInterfaceSpeed(U32(number), true));
  return QString::fromUtf8(buffer);
}

QString SysVarFormatTimestampFormat(I64 value)
{
  return SysVarFormatValue(GetSysVar(PREF_TIMESTAMP_FORMAT), value);
}

QStringList SysVarGetValueNames(const SYSVAR* entry)
{
  QStringList names;
  for (const QString& part : ValueEntries(entry))
    names.append(part.section(QLatin1Char('='), 0, 0));
  return names;
}

QList<I64> SysVarGetValues(const SYSVAR* entry)
{
  QList<I64> values;
  for (const QString& part : ValueEntries(entry)) {
    bool ok = false;
    const I64 value = part.section(QLatin1Char('='), 1).trimmed().toLongLong(&ok, 0);
    // An unreadable number still adds a 0, because skipping it would shift later values away from
    // their names.
    values.append(ok ? value : 0);
  }
  return values;
}

QString SysVarGetValueRangeText(const SYSVAR* entry)
{
  QList<I64> values = SysVarGetValues(entry);
  if (values.isEmpty())
    return QString();
  // The list need not be ascending: "A=8,B=1,C=4" gives "1 - 8".
  std::sort(values.begin(), values.end());
  return QString::number(values.first()) + " - " + QString::number(values.last());
}

const QList<int>& GetSysVarIndexList()
{
  // Built on the first call and kept, so a projectSetting changed later has no effect here.
  static const QList<int> indices = [] {
    QList<int> list;
    for (int i = 0; i < SYSVAR_COUNT; ++i) {
      if (g_SysVars[i].projectSetting)
        list.append(i);
    }
    return list;
  }();
  return indices;
}
