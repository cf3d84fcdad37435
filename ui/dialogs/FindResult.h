// One match of a Find All: what the find results window lists and what its
// lines hand to the source window.
#pragma once

#include <QPoint>
#include <QString>

struct FindResult {
  QString FilePath;   // exactly as the search received it
  QString Text;       // the whole display line holding the match, tabs expanded
  QPoint Pos;         // x column, y display line, both from 0
  int MatchLen = 0;
  // The source line (from 1) that the display line belongs to, worked out
  // when the match is found: an inline assembly line gives the line above it.
  int SourceLine = 0;
};
