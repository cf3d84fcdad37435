/*
 * Normalizes address texts, keeps a history of them without repeats, and parses a stored address,
 * leaving the output untouched on failure.
 */
#include "ui/data/model/MemoryAddrTexts.h"

QString MemoryAddrBoxText(const QString& text)
{
  bool ok = false;
  const QString trimmed = text.trimmed();
  const bool prefixed = trimmed.startsWith(QLatin1String("0x"));
  trimmed.mid(prefixed ? 2 : 0).toULongLong(&ok, 16);
  if (!ok)
    return text;
  return prefixed ? QStringLiteral("0x") + trimmed.mid(2).toUpper() : trimmed.toUpper();
}

QStringList MemoryAddrHistoryWith(QStringList items, const QString& text)
{
  const QString shown = MemoryAddrBoxText(text);
  // A text already listed gives up its old place, so only a new one costs a full history its
  // oldest entry.
  if (items.contains(shown))
    items.removeAll(shown);
  else if (items.size() >= kMaxMemoryAddrHistory)
    items.removeLast();
  items.prepend(shown);
  return items;
}

bool ParseMemoryEditorAddress(const QString& text, U32* address)
{
  QString digits = text.trimmed();
  if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
    digits = digits.mid(2);
  bool ok = false;
  const qulonglong value = digits.toULongLong(&ok, 16);
  // "0x" alone leaves no digits; 1FFFFFFFF parses but is refused, not truncated.
  if (!ok || digits.isEmpty() || value > 0xFFFFFFFFull)
    return false;
  *address = static_cast<U32>(value);
  return true;
}
