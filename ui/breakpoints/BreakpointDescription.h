// The extras sentence of a code breakpoint as the breakpoint view draws it:
// keywords and values in their own colours.
#pragma once

#include "ui/framework/ItemDelegate.h"
#include "values/BreakpointRecord.h"

#include <QList>
#include <QString>

// Takes the palette's text colour the first time: a palette change later
// does not change which parts get their own colour.
void CacheDescriptionTextColor();

// The record's description; ranges (cleared first) get each keyword and
// value stretch whose colour differs from the text colour.
QString BreakpointDescription(const BreakpointRecord& record, QList<ColorRange>* ranges);
