/*
 * Cuts source and disassembly lines into highlighted spans, with one character-by-character state
 * machine for each sort of line. Results go into two parallel lists, spans and kinds, where entry
 * i of one belongs to entry i of the other. The caller passes a state from line to line, which
 * lets a block comment or string go on in the next source line. On top of this, helpers fill the
 * gaps between spans and find or blank out comments. The mnemonic column and the program's
 * register set are shared state that affects disassembly lines only.
 */
#include "core/SourceTokenizer.h"

#include "core/FileTypes.h"
#include "core/RegisterSet.h"

#include <QByteArray>
#include <QSet>

namespace {

// The column range in which a disassembly word counts as a mnemonic. With width 0 the range is
// empty, so no word does until SetDisassemblyMnemonicColumn sets one.
int g_mnemonicStart = 10;
int g_mnemonicWidth = 0;

// Longest word that is looked up as a keyword inside a line, and longest
// directive word; longer words are never looked up there.
const int kMaxKeywordLength = 13;
const int kMaxDirectiveLength = 9;

bool IsAsciiLetter(char c)
{
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsDigit(char c)
{
  return c >= '0' && c <= '9';
}

bool IsWordChar(char c)
{
  return IsAsciiLetter(c) || c == '_' || IsDigit(c);
}

// Includes the comma, so in "#4,R1" the immediate span is "#4," and ends at the R, which can still
// start a word because a comma precedes it.
bool IsImmediateChar(char c)
{
  return IsDigit(c) || c == 'X' || c == 'x' || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f') ||
         c == '.' || c == ',' || c == '+' || c == '-';
}

// The characters after which a disassembly word may start.
bool StartsDisassemblyWord(char previous)
{
  switch (previous) {
  case '[':
  case ' ':
  case '{':
  case ',':
  case '(':
  case '-':
  case '.':
  case '=':
    return true;
  default:
    return false;
  }
}

// The same words twice: the list keeps their order for callers that want them all, the set serves
// the scanner's lookups.
struct WordTable {
  QStringList list;
  QSet<QByteArray> set;
  explicit WordTable(const QStringList& words) : list(words)
  {
    for (const QString& w : words)
      set.insert(w.toLatin1());
  }
  bool Contains(const char* text, int length) const
  {
    // fromRawData wraps the characters without copying them. The temporary must not outlive the
    // text, which holds here as it is used for this lookup only.
    return set.contains(QByteArray::fromRawData(text, length));
  }
};

const WordTable& Keywords()
{
  static const WordTable table(QStringList{
    "alignas", "alignof", "and", "and_eq", "asm", "auto", "bitand", "bitor", "bool", "break",
    "case", "catch", "char", "char16_t", "char32_t", "class", "compl", "const", "const_cast",
    "constexpr", "continue", "decltype", "default", "delete", "do", "double", "dynamic_cast",
    "else", "enum", "explicit", "export", "extern", "false", "final", "float", "for", "friend",
    "goto", "if", "inline", "int", "long", "mutable", "namespace", "new", "noexcept", "not",
    "not_eq", "null", "nullptr", "operator", "or", "or_eq", "override", "private", "protected",
    "public", "register", "reinterpret_cast", "return", "short", "signed", "sizeof", "static",
    "static_assert", "static_cast", "struct", "switch", "template", "this", "thread_local",
    "throw", "true", "try", "typedef", "typeid", "typename", "uchar", "uint", "ulong", "union",
    "unsigned", "ushort", "using", "virtual", "void", "volatile", "wchar_t", "while", "xor",
    "xor_eq"});
  return table;
}

const WordTable& Directives()
{
  // The entries with a blank serve only readers of the list: the scanner ends a directive at the
  // first character that is neither a letter nor an underscore, so it looks up "#if" alone.
  static const WordTable table(QStringList{"#include", "#define", "#undef", "#if", "#ifdef",
                                           "#ifndef", "#error", "#pragma", "#else", "#elif",
                                           "#endif", "#if defined", "#elif defined"});
  return table;
}

bool IsCLanguage(int language)
{
  return language == SRC_LANG_C || language == SRC_LANG_CPP;
}

// Scans one text and is then discarded. m_State names the token that is open and m_Start where it
// began; a span is added only when the token ends, in Step or, at the end of the text, in Finish.
class SourceScanner {
public:
  SourceScanner(int language, const QByteArray& text, QList<HighlightSpan>& spans,
                QList<int>& kinds, int state)
      : m_Language(language), m_Text(text.constData()), m_Length(text.size()), m_Spans(spans),
        m_Kinds(kinds), m_State(state), m_Previous(state)
  {
  }

  int Run()
  {
    for (int i = 0; i < m_Length; ++i)
      Step(i);
    Finish();
    return m_State;
  }

private:
  void Add(int start, int length, int kind)
  {
    m_Spans.append(HighlightSpan{start, length});
    m_Kinds.append(kind);
  }

  // An open token either takes c and returns, or ends before or at it. After most endings the same
  // character goes on to StartToken, since what ends one token may begin the next: in "int//x" the
  // first slash ends the word and opens the comment.
  void Step(int i)
  {
    const char c = m_Text[i];
    switch (m_State) {
    case TS_BLOCK_COMMENT:
      if (i >= 1 && m_Text[i - 1] == '*' && c == '/') {
        Add(m_Start, i - m_Start + 1, HL_COMMENT);
        m_State = TS_NONE;
        m_Previous = TS_BLOCK_COMMENT;
      }
      return;
    case TS_LINE_COMMENT:
    case TS_ASM_COMMENT:
      // A newline occurs only when the text holds several lines. It becomes part of the comment's
      // span.
      if (c != '\n')
        return;
      Add(m_Start, i - m_Start + 1, HL_COMMENT);
      m_Previous = m_State;
      m_State = TS_NONE;
      break;
    case TS_STRING:
      if (c != '"' || (i > 0 && m_Text[i - 1] == '\\'))
        return;
      Add(m_Start, i - m_Start + 1, HL_STRING);
      m_State = TS_NONE;
      // The closing quote still goes to StartToken. This value keeps it from opening a new string
      // there, and is then reset to TS_NONE, so the next quote can open one.
      m_Previous = TS_STRING;
      break;
    case TS_INCLUDE_NAME:
      if (c != '>')
        return;
      Add(m_Start, i - m_Start + 1, HL_STRING);
      m_State = TS_NONE;
      m_Previous = TS_INCLUDE_NAME;
      break;
    case TS_DIRECTIVE:
      if (IsAsciiLetter(c) || c == '_')
        return;
      m_State = TS_NONE;
      m_Previous = EndDirective(i - m_Start, kMaxDirectiveLength) ? TS_DIRECTIVE : TS_NONE;
      break;
    case TS_WORD: {
      if (IsWordChar(c))
        return;
      m_State = TS_NONE;
      const int length = i - m_Start;
      // The character after the word decides too: "int(" gives a keyword, while "int+" gives
      // HL_WORD, as '+' is not a token delimiter.
      if (IsCLanguage(m_Language) && IsTokenDelimiter(c) && length <= kMaxKeywordLength &&
          Keywords().Contains(m_Text + m_Start, length)) {
        Add(m_Start, length, HL_KEYWORD);
        m_Previous = TS_WORD;
      } else {
        Add(m_Start, length, HL_WORD);
        m_Previous = TS_NONE;
      }
      break;
    }
    case TS_NONE:
      break;
    default:
      return;  // a state of the disassembly scanner: nothing to do here
    }
    StartToken(i, c);
  }

  // Adds the span only for a known directive; an unknown one such as "#foo" stays unmarked.
  bool EndDirective(int length, int maxLength)
  {
    if (length > maxLength || !Directives().Contains(m_Text + m_Start, length))
      return false;
    Add(m_Start, length, HL_DIRECTIVE);
    return true;
  }

  void StartToken(int i, char c)
  {
    // The '\0' stands in at the end of the text, so a lone slash there opens no comment.
    const char next = i + 1 < m_Length ? m_Text[i + 1] : '\0';
    if (c == '/' && next == '/')
      Begin(i, TS_LINE_COMMENT);
    else if (c == '/' && next == '*')
      Begin(i, TS_BLOCK_COMMENT);
    else if (c == ';' && m_Language == SRC_LANG_ASM_S)
      Begin(i, TS_ASM_COMMENT);
    else if (c == '"' && (i == 0 || m_Text[i - 1] != '\'') && m_Previous != TS_STRING)
      Begin(i, TS_STRING);  // so the character literal '"' opens no string
    else if (c == '<' && m_Previous == TS_DIRECTIVE)
      Begin(i, TS_INCLUDE_NAME);
    else if (IsAsciiLetter(c) || c == '_') {
      // A letter inside a run, like the x of 0x10, opens no word. Neither does one right after '='
      // or '+', and then the rest of its run stays unmarked as well, because each letter follows a
      // character that is no delimiter.
      if (i == 0 || IsTokenDelimiter(m_Text[i - 1]))
        Begin(i, TS_WORD);
      else
        m_Previous = TS_NONE;
    } else if (c == '#')
      Begin(i, TS_DIRECTIVE);
    else
      m_Previous = TS_NONE;
  }

  void Begin(int i, int state)
  {
    m_Start = i;
    m_State = state;
  }

  // Closes the token still open at the end of the text. Block comments, strings and include names
  // keep their state, so Run returns it and the next line goes on inside them; the others are
  // reset. An empty line inside a block comment gets a span of length 0.
  void Finish()
  {
    const int length = m_Length - m_Start;
    switch (m_State) {
    case TS_BLOCK_COMMENT:
      Add(m_Start, length, HL_COMMENT);
      break;
    case TS_LINE_COMMENT:
    case TS_ASM_COMMENT:
      Add(m_Start, length, HL_COMMENT);
      m_State = TS_NONE;
      break;
    case TS_STRING:
    case TS_INCLUDE_NAME:
      Add(m_Start, length, HL_STRING);
      break;
    case TS_WORD:
      // A word reaching the line end is only marked when it is a keyword.
      if (IsCLanguage(m_Language) && Keywords().Contains(m_Text + m_Start, length))
        Add(m_Start, length, HL_KEYWORD);
      m_State = TS_NONE;
      break;
    case TS_DIRECTIVE:
      // Passing the length as its own limit switches the limit off.
      EndDirective(length, length);
      m_State = TS_NONE;
      break;
    default:
      break;
    }
  }

  const int m_Language;
  const char* const m_Text;
  const int m_Length;
  QList<HighlightSpan>& m_Spans;
  QList<int>& m_Kinds;
  int m_State;
  int m_Previous;  // the kind of token that has just ended
  // Stays 0 when the text begins inside a carried-over token, so that token's span starts at the
  // first character.
  int m_Start = 0;
};

// A register name wins over the mnemonic column. Only the word's first character must lie in the
// column: with start 10 and width 8, that is 10 to 17.
int DisassemblyWordKind(const QByteArray& text, int start, int length)
{
  const RegisterSet* registers = GetProgramRegisterSet();
  if (registers && !registers->GetNames().isEmpty() &&
      registers->GetNames().contains(QString::fromLatin1(text.constData() + start, length), Qt::CaseInsensitive))
    return HL_REGISTER;
  if (start >= g_mnemonicStart && start < g_mnemonicStart + g_mnemonicWidth)
    return HL_MNEMONIC;
  return HL_ASM_WORD;
}

bool IsKnownSourceState(int state)
{
  // Relies on the source scanner's states forming one unbroken range from TS_NONE to TS_DIRECTIVE,
  // with the disassembly states outside it.
  return state >= TS_NONE && state <= TS_DIRECTIVE;
}

}  // namespace

bool IsTokenDelimiter(char c)
{
  switch (c) {
  case '(':
  case ')':
  case ',':
  case ' ':
  case '*':
  case '[':
  case ']':
  case '\t':
  case ';':
  case ':':
  case '}':
  case '{':
  case '>':
  case '<':
    return true;
  default:
    return false;
  }
}

const QStringList& GetCppKeywords()
{
  return Keywords().list;
}

const QStringList& GetPreprocessorDirectives()
{
  return Directives().list;
}

void SetDisassemblyMnemonicColumn(int start, int width)
{
  g_mnemonicStart = start;
  g_mnemonicWidth = width;
}

void TokenizeSourceLine(int language, const QString& line, QList<HighlightSpan>& spans,
                        QList<int>& kinds, int* state)
{
  if (language == SRC_LANG_ASM) {
    *state = TS_NONE;
    TokenizeDisassemblyLine(line, spans, kinds, state);
    return;
  }
  spans.clear();
  kinds.clear();
  if (!IsKnownSourceState(*state))
    return;  // a disassembly line's state passed on: left as it is
  // Latin-1 gives one byte per QChar, so offsets in the bytes are also offsets in the line.
  const QByteArray text = line.toLatin1();
  *state = SourceScanner(language, text, spans, kinds, *state).Run();
}

// Scans each line from scratch: the incoming state is not read, only replaced. "MOV R0,#0x10"
// gives the spans {0,3}, {4,2} and {7,5}, the last one being the immediate with its '#'.
void TokenizeDisassemblyLine(const QString& line, QList<HighlightSpan>& spans, QList<int>& kinds,
                             int* state)
{
  spans.clear();
  kinds.clear();
  const QByteArray text = line.toLatin1();
  const char* p = text.constData();
  const int n = text.size();
  auto add = [&](int start, int length, int kind) {
    spans.append(HighlightSpan{start, length});
    kinds.append(kind);
  };
  int s = TS_NONE;
  int start = 0;
  for (int i = 0; i < n; ++i) {
    const char c = p[i];
    if (s == TS_DIS_BRACKETED) {
      if (c != '>')
        continue;
      add(start, i - start + 1, HL_ASM_WORD);
      s = TS_NONE;
    } else if (s == TS_DIS_IMMEDIATE) {
      if (IsImmediateChar(c))
        continue;
      add(start, i - start, HL_IMMEDIATE);
      s = TS_NONE;
    } else if (s == TS_DIS_WORD) {
      if (IsWordChar(c))
        continue;
      add(start, i - start, DisassemblyWordKind(text, start, i - start));
      s = TS_NONE;
    }
    // Also reached by the character that has just ended a token, as it may open another. When
    // nothing opens, s stays TS_NONE and start is simply set again at the next character.
    start = i;
    if (c == '<')
      s = TS_DIS_BRACKETED;
    else if (c == '#')
      s = TS_DIS_IMMEDIATE;
    else if ((IsAsciiLetter(c) || c == '_') && (i == 0 || StartsDisassemblyWord(p[i - 1])))
      s = TS_DIS_WORD;
  }
  if (s == TS_DIS_BRACKETED)
    add(start, n - start, HL_ASM_WORD);
  else if (s == TS_DIS_IMMEDIATE)
    add(start, n - start, HL_IMMEDIATE);
  else if (s == TS_DIS_WORD)
    add(start, n - start, DisassemblyWordKind(text, start, n - start));
  *state = s == TS_DIS_BRACKETED ? TS_DIS_BRACKETED : TS_NONE;
}

// Expects spans in ascending order without overlap, as the tokenizers deliver them. For a line of
// 10, {2,3} and {7,1} become {0,2}, {2,3}, {5,2}, {7,1} and {8,2}, which cover it without a gap.
void FillHighlightGaps(QList<HighlightSpan>& spans, QList<int>& kinds, int lineLength)
{
  if (spans.isEmpty()) {
    spans.append(HighlightSpan{0, lineLength});
    kinds.append(HL_PLAIN);
    return;
  }
  QList<HighlightSpan> filled;
  QList<int> filledKinds;
  // n spans have at most n + 1 gaps around them, hence 2n + 1 entries.
  filled.reserve(spans.size() * 2 + 1);
  filledKinds.reserve(spans.size() * 2 + 1);
  int end = 0;
  for (int i = 0; i < spans.size(); ++i) {
    const HighlightSpan& s = spans.at(i);
    if (s.start > end) {
      filled.append(HighlightSpan{end, s.start - end});
      filledKinds.append(HL_PLAIN);
    }
    filled.append(s);
    // A span without a matching kind counts as plain, which keeps the two lists equally long.
    filledKinds.append(i < kinds.size() ? kinds.at(i) : HL_PLAIN);
    end = s.start + s.length;
  }
  if (end < lineLength) {
    filled.append(HighlightSpan{end, lineLength - end});
    filledKinds.append(HL_PLAIN);
  }
  spans.swap(filled);
  kinds.swap(filledKinds);
}

void FindCommentSpans(const QString& text, QList<HighlightSpan>& comments)
{
  comments.clear();
  QList<HighlightSpan> spans;
  QList<int> kinds;
  int state = TS_NONE;
  // The unknown language leaves out keywords and the assembler's ';' comments. Strings are still
  // scanned, so a "//" between quotes is not taken for a comment.
  TokenizeSourceLine(SRC_LANG_UNKNOWN, text, spans, kinds, &state);
  for (int i = 0; i < spans.size(); ++i) {
    if (kinds.at(i) == HL_COMMENT)
      comments.append(spans.at(i));
  }
}

// Overwrites in place, so the text keeps its length and every other character its position.
void EraseComments(QString& text, QChar filler)
{
  QList<HighlightSpan> comments;
  FindCommentSpans(text, comments);
  QChar* p = text.data();
  for (const HighlightSpan& s : comments) {
    for (int i = s.start; i < s.start + s.length && i < text.size(); ++i) {
      // A line comment's span may include its newline; sparing line breaks keeps the line count.
      // With a blank as filler, "a //b\nc" has three characters replaced and stays two lines.
      if (p[i] != '\n' && p[i] != '\r')
        p[i] = filler;
    }
  }
}
