/*
 * Splits each pattern into its bare text and an anchor, then tests whether the new text contains
 * the old one at that anchor, with differing anchors counting as not narrowing.
 */
#include "ui/framework/model/TextFilterNarrowing.h"

namespace {

enum Anchor { Anywhere, AtStart, AtEnd };

// The pattern's text and where it must stand, as the column filter matches.
QString PartOf(const QString& pattern, Anchor* anchor)
{
  const bool starAtStart = pattern.startsWith(QLatin1Char('*'));
  // A lone "*" must not count as two stars; it becomes AtEnd with an empty text.
  const bool starAtEnd = pattern.size() > 1 && pattern.endsWith(QLatin1Char('*'));
  if (starAtStart && starAtEnd) {
    *anchor = Anywhere;
    return pattern.mid(1, pattern.size() - 2);
  }
  if (starAtEnd) {
    *anchor = AtStart;
    return pattern.left(pattern.size() - 1);
  }
  if (starAtStart) {
    *anchor = AtEnd;
    return pattern.mid(1);
  }
  *anchor = Anywhere;
  return pattern;
}

}  // namespace

bool TextFilterNarrows(const QString& before, const QString& after)
{
  Anchor anchorBefore;
  Anchor anchorAfter;
  const QString partBefore = PartOf(before, &anchorBefore);
  const QString partAfter = PartOf(after, &anchorAfter);
  if (anchorBefore != anchorAfter)
    return false;
  switch (anchorAfter) {
  case AtStart:
    // From "ab*" to "abc*" narrows, since "abc" starts with "ab".
    return partAfter.startsWith(partBefore, Qt::CaseInsensitive);
  case AtEnd:
    return partAfter.endsWith(partBefore, Qt::CaseInsensitive);
  default:
    return partAfter.contains(partBefore, Qt::CaseInsensitive);
  }
}
