// Cuts source, assembler and disassembly lines into highlighting spans. A
// state carried from one line to the next lets block comments, strings and
// bracketed names run over line ends. Run over a whole file, the same scanner
// finds the comments the source loader blanks out. GUI thread only.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

struct HighlightSpan {
  int start;
  int length;
};

enum HIGHLIGHT_KINDS {
  HL_PLAIN = 0,       // only added by FillHighlightGaps
  HL_COMMENT = 1,
  HL_STRING = 2,      // also a name in angle brackets right after a directive
  HL_KEYWORD = 3,
  HL_DIRECTIVE = 4,
  HL_WORD = 5,
  HL_MNEMONIC = 6,    // disassembly: a word starting inside the mnemonic column
  HL_ASM_WORD = 7,    // disassembly: any other word, or a name in angle brackets
  HL_IMMEDIATE = 8,   // disassembly: "#" and what follows
  HL_REGISTER = 9,    // disassembly: a register name
};

// Scanner states carried between lines.
enum TOKENIZER_STATES {
  TS_NONE = 0,
  TS_BLOCK_COMMENT = 1,
  TS_LINE_COMMENT = 2,
  TS_ASM_COMMENT = 3,
  TS_WORD = 4,
  TS_STRING = 5,
  TS_INCLUDE_NAME = 6,
  TS_DIRECTIVE = 7,
  TS_DIS_IMMEDIATE = 8,
  TS_DIS_WORD = 9,
  TS_DIS_BRACKETED = 10,
};

// Languages are SRC_LANGUAGES (core/FileTypes.h); 0 scans plain text.
void TokenizeSourceLine(int language, const QString& line, QList<HighlightSpan>& spans,
                        QList<int>& kinds, int* state);
// The state starts at 0 on every line.
void TokenizeDisassemblyLine(const QString& line, QList<HighlightSpan>& spans, QList<int>& kinds,
                             int* state);
// Expects ascending spans without overlaps, as the tokenizers give them.
void FillHighlightGaps(QList<HighlightSpan>& spans, QList<int>& kinds, int lineLength);

void FindCommentSpans(const QString& text, QList<HighlightSpan>& comments);
// Keeps the text's length and its line ends.
void EraseComments(QString& text, QChar filler);

bool IsTokenDelimiter(char c);
const QStringList& GetCppKeywords();
const QStringList& GetPreprocessorDirectives();

// What the disassembly scanner reads besides the line: the names of the
// program's register set (core/RegisterSet.h; compared without regard to
// case) and the disassembly view's mnemonic column, which the view sets
// before it tokenizes a line.
void SetDisassemblyMnemonicColumn(int start, int width);
