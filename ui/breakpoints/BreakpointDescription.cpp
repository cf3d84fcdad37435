/*
 * Splits a record's description into coloured ranges, with keyword and value colours derived from
 * the preferences; the cached text colour decides which spans need a range.
 */
#include "ui/breakpoints/BreakpointDescription.h"

#include "core/ui/Colors.h"

#include <QGuiApplication>

namespace {

QRgb g_defaultTextColor = 0;
bool g_defaultTextColorSet = false;

QRgb KeywordColor()
{
  return ShadeColor(GetTextColor(true), 110).rgb();
}

QRgb ValueColor()
{
  return GetPrefColor(COLOR_SYNTAX_KEYWORD).darker(115).rgb();
}

}  // namespace

void CacheDescriptionTextColor()
{
  // Without a GUI application the flag stays false, so a later call tries again.
  if (g_defaultTextColorSet || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    return;
  g_defaultTextColor = GetTextColor(true).rgb();
  g_defaultTextColorSet = true;
}

QString BreakpointDescription(const BreakpointRecord& record, QList<ColorRange>* ranges)
{
  CacheDescriptionTextColor();
  if (ranges)
    ranges->clear();
  QList<DescriptionSpan> spans;
  const QString text = record.GetDescription(&spans);
  if (!ranges)
    return text;
  const QRgb keyword = KeywordColor();
  const QRgb value = ValueColor();
  for (const DescriptionSpan& span : spans) {
    const QRgb color = span.keyword ? keyword : value;
    // Alpha is masked out: 0xFF102030 and 0x00102030 count as the same colour.
    if ((color & 0xFFFFFF) != (g_defaultTextColor & 0xFFFFFF))
      ranges->append({span.start, span.length, color});
  }
  return text;
}
