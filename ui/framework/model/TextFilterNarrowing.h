// Whether a text filter only narrows another: every text the new pattern
// matches the old one matches too, so rows the old one turned away need not
// be read again when a typed character extends the pattern. Patterns as the
// column filter reads them: a case-insensitive substring, anchored at the
// end by a leading "*" and at the start by a trailing one.
#pragma once

#include <QString>

bool TextFilterNarrows(const QString& before, const QString& after);
