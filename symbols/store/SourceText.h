// Text of the program's source files between two source locations. The
// plain text of a file comes from the source window's documents once that
// window installs its reader; until then it is read from disk.
#pragma once

#include "symbols/store/SrcLoc.h"

#include <QString>

// The text from one location to another, both in the file of `from`;
// empty when either line does not exist.
QString GetSourceTextBetween(const CSrcLoc& from, const CSrcLoc& to);

// A file's comment-free text with line feeds as line ends. The source window
// loads a file it does not hold yet (without a tab) when asked to open it.
using SourcePlainTextSource = QString (*)(const QString& path, bool openIfNeeded);
void SetSourcePlainTextSource(SourcePlainTextSource source);
QString GetSourcePlainText(const QString& path, bool openIfNeeded = true);
