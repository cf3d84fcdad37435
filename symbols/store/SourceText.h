// Text of the program's source files between two source locations. The
// plain text of a file comes from the source window's documents once that
// window installs its reader; until then it is read from disk.
#pragma once

#include "symbols/store/SrcLoc.h"

#include <QString>

// The text from one location to another, both in the file of `from`;
// empty when either line does not exist.
QString GetSourceTextBetween(const CSrcLoc& from, const CSrcLoc& to);

// A file's text with line feeds as line ends.
using SourcePlainTextSource = QString (*)(const QString& path);
void SetSourcePlainTextSource(SourcePlainTextSource source);
QString GetSourcePlainText(const QString& path);
