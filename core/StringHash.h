// The string hash whose values the program stores (message-box suppression
// keys, source-file identifiers, tool bar keys). It must give the same value
// for the same text in every run and every Qt version, so it is not Qt's
// seeded qHash but the classic one over UTF-16 code units.
#pragma once

#include "core/Types.h"

class QString;

U32 StringHash(const QString& text);
