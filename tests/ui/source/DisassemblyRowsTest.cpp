// The disassembly window's row table on the test firmware with the Cortex-M
// plug-in: the rows of every function against objdump (items), readelf
// (labels) and addr2line (source lines); the edge cases of building and
// merging ranges; lookups after scrolling through the large firmware; and
// the selection's moves by key, without a widget.
#include "core/CmdLineOptions.h"
#include "core/NumberText.h"
#include "core/ui/Colors.h"
#include "device/CoreCodeItems.h"
#include "device/CoreInstCache.h"
#include "device/CoreMapTable.h"
#include "device/CoreModule.h"
#include "device/FunctionAnalysis.h"
#include "symbols/store/ElfApi.h"
#include "symbols/store/SourceText.h"
#include "tests/support/CoreProgram.h"
#include "tests/support/CrossTools.h"
#include "tests/support/ShadowStack.h"
#include "tests/support/Firmware.h"
#include "tests/support/LineDeviations.h"
#include "tests/support/ObjdumpCompare.h"
#include "tests/support/TestPrefs.h"
#include "ui/source/DisassemblyRows.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QHash>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <set>

namespace tarsus::test {
namespace {


// A file's text once per run, as the source window's documents serve it.
QString DrCachedSource(const QString& path, bool)
{
  static QHash<QString, QString> texts;
  auto it = texts.find(path);
  if (it == texts.end()) {
    QFile file(path);
    QString text;
    if (file.open(QIODevice::ReadOnly))
      text = QString::fromUtf8(file.readAll()).replace(QLatin1String("\r\n"), QLatin1String("\n"));
    it = texts.insert(path, text);
  }
  return *it;
}

bool DrNoHexBlocks()
{
  return false;
}

// The plug-in initialised for the program, the program in the store, labels,
// source lines and encodings shown, hexadecimal numbers without blocks.
class DrProgram {
public:
  DrProgram(const std::string& elf, bool v8m)
  {
    m_ok = tarsus::test::LoadProgramForCore(elf, v8m ? tarsus::test::kSourceTestCortexM33
                                                     : tarsus::test::kSourceTestCortexM4);
    m_prefs.Set(PREF_SHOW_ASM_LABELS, 1);
    m_prefs.Set(PREF_SHOW_ASM_SOURCE, 1);
    m_prefs.Set(PREF_SHOW_ENCODINGS_ASM, 1);
    SetHexBlocksPrefReader(DrNoHexBlocks);
    SetSourcePlainTextSource(DrCachedSource);
  }
  ~DrProgram()
  {
    SetSourcePlainTextSource(nullptr);
    SetHexBlocksPrefReader(nullptr);
    ClearDisassemblyCache();
    Core::SetShownAddress(~U64(0));
    ElfApi::Close();
    Core::Deinit();
  }
  bool Ok() const { return m_ok; }
  TestPrefs& Prefs() { return m_prefs; }

private:
  TestPrefs m_prefs;
  bool m_ok = false;
};

std::string DrUpperHex(const std::string& s)
{
  std::string hex;
  for (char c : s)
    if (std::isxdigit(static_cast<unsigned char>(c)))
      hex += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return hex;
}

// The row's instruction text back in the plug-in's "MNEMONIC\toperands ; comment".
std::string DrPluginForm(const QString& text)
{
  const QString t = text.trimmed();
  const int blank = t.indexOf(' ');
  if (blank < 0)
    return t.toStdString();
  const QString rest = t.mid(blank).trimmed();
  const int semi = rest.indexOf(';');
  std::string form = t.left(blank).toStdString() + "\t" + (semi < 0 ? rest : rest.left(semi).trimmed()).toStdString();
  if (semi >= 0)
    form += " ; " + rest.mid(semi + 1).trimmed().toStdString();
  return form;
}

std::string DrLower(std::string s)
{
  for (char& c : s)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A data item in objdump's words: the plug-in writes DC32, DC16 and DC8 for
// .word, .short and .byte.
std::string DrDataForm(const QString& text)
{
  const QStringList words = text.simplified().split(' ');
  static const std::map<QString, std::string> names = {{"DC32", ".word"}, {"DC16", ".short"}, {"DC8", ".byte"}};
  const auto it = names.find(words.value(0));
  return (it == names.end() ? words.value(0).toStdString() : it->second) + " " +
         DrLower(words.mid(1).join(' ').toStdString());
}

// The names the label rows of an address should show.
std::set<QString> DrExpectedLabels(const std::vector<RefSymbol>& symbols, U32 addr)
{
  std::set<QString> names;
  for (const RefSymbol& s : symbols) {
    if (static_cast<U32>(s.value & ~1ull) != addr || s.ndx == "UND" || s.ndx == "ABS" || s.type == "SECTION" ||
        s.type == "FILE" || s.name.empty())
      continue;
    // Local labels such as the mapping symbols "$t" and "$d" show as the plug-in names the row.
    const QString name = s.bind == "LOCAL" && s.type == "NOTYPE" ? ElfApi::GetAddrLabel(addr, true)
                                                                 : QString::fromStdString(s.name);
    if (!name.isEmpty() && !name.startsWith('.'))
      names.insert(name);
  }
  return names;
}

// The trimmed line; for a file that is not at hand, its title ("name , Line n").
std::string DrLineText(const SourcePlace& place)
{
  const QString path = QString::fromStdString(place.file);
  const QString text = DrCachedSource(path, true);
  if (text.isEmpty())
    return QString(path.mid(path.lastIndexOf('/') + 1) + QStringLiteral(" , Line ") + QString::number(place.line))
      .toStdString();
  return text.split('\n').value(static_cast<int>(place.line) - 1).trimmed().toStdString();
}

std::vector<std::string> DrLittleEndianVariants()
{
  std::vector<std::string> names;
  for (const FirmwareVariant& v : FirmwareVariants())
    if (!v.bigEndian)
      names.push_back(v.name);
  if (names.empty())
    names.push_back("none");
  return names;
}

// ---- Every function against the cross tools ----

class DisasmRowsText : public testing::TestWithParam<std::string> {};

TEST_P(DisasmRowsText, MatchesObjdumpReadelfAndAddr2line)
{
  TARSUS_REQUIRE_FIRMWARE();
  const FirmwareVariant* v = FindFirmware(GetParam());
  ASSERT_NE(v, nullptr);
  DrProgram program(v->Elf(), v->Has("v8m"));
  ASSERT_TRUE(program.Ok());
  std::map<uint64_t, RefInstruction> ref;
  for (const RefInstruction& insn : ObjdumpDisassembly(v->Elf()))
    ref[insn.addr] = insn;
  const std::vector<RefSymbol> symbols = ReadelfSymbols(v->Elf());

  struct SourceCheck {
    U32 addr;
    std::vector<std::string> texts;
  };
  std::vector<SourceCheck> sourceChecks;
  int items = 0, failures = 0;
  auto fail = [&failures](const std::string& what) {
    if (++failures <= 20)
      ADD_FAILURE() << what;
  };
  CDisassemblyRows rows;
  rows.SetVisibleRowCount(40);
  for (const Function& f : Functions(v->Elf())) {
    if (ref.lower_bound(f.start) == ref.end() || ref.lower_bound(f.start)->first >= f.end)
      continue;  // not in an executable section
    ASSERT_EQ(rows.RequestRange(f.start, f.end), 0) << f.name;
    std::vector<U32> itemAddrs;
    std::set<QString> labels;
    std::vector<std::string> sources;
    for (int r = 0; r < rows.RowCount(); ++r) {
      const DisasmRow& row = *rows.Row(r);
      if (row.Kind == DisasmRowKind::Label) {
        if (!labels.insert(row.Text).second)
          fail(f.name + ": label twice: " + row.Text.toStdString());
        continue;
      }
      if (row.Kind == DisasmRowKind::Source) {
        sources.push_back(row.Text.toStdString());
        continue;
      }
      EXPECT_FALSE(rows.IsHeaderRow(r));
      const U32 a = row.Addr;
      itemAddrs.push_back(a);
      ++items;
      const std::string at = f.name + " 0x" + QString::number(a, 16).toStdString();
      if (labels != DrExpectedLabels(symbols, a))
        fail(at + ": labels " + QStringList(labels.begin(), labels.end()).join(',').toStdString());
      const bool data = Core::IsInDataRow(a);
      const QSrcLocs locs = ElfApi::GetSrcLocsAtAddr(a);
      const bool wantSource = !data && ElfApi::IsLineStart(a) && !locs.isEmpty() && locs.first().IsUsable();
      if (wantSource != !sources.empty())
        fail(at + (wantSource ? ": no source row at a line start" : ": source row off a line start"));
      else if (wantSource)
        sourceChecks.push_back({a, sources});
      labels.clear();
      sources.clear();

      const QString text = GetItemRowText(a, true);
      const auto it = ref.find(a);
      if (it == ref.end()) {
        fail(at + ": objdump has no line here: " + text.toStdString());
        continue;
      }
      const RefInstruction& insn = it->second;
      const std::string address = text.mid(1, 8).toStdString();
      const std::string encoding = DrUpperHex(text.mid(12, 11).toStdString());
      const QString inst = text.mid(23);
      if (text.left(1) != " " || text.mid(9, 3) != "   " || address != QString::asprintf("%08X", a).toStdString())
        fail(at + ": row text " + text.toStdString());
      if (encoding != DrUpperHex(insn.encoding))
        fail(at + ": encoding " + encoding + " objdump " + insn.encoding);
      if (insn.data ? DrDataForm(inst) != DrLower(insn.mnemonic + " " + insn.operands)
                    : CanonicalPlugin(DrPluginForm(inst)) != CanonicalObjdump(insn))
        fail(at + ": '" + inst.toStdString() + "' objdump '" + insn.mnemonic + " " + insn.operands + "'");
      if (insn.data && !data)
        fail(at + ": objdump's data is no data row: " + text.toStdString());
    }
    std::vector<U32> want;
    for (auto it = ref.lower_bound(f.start); it != ref.end() && it->first < f.end; ++it)
      want.push_back(static_cast<U32>(it->first));
    if (itemAddrs != want)
      fail(f.name + ": item addresses differ from objdump's lines");
  }
  EXPECT_GT(items, 100);

  // Source rows: addr2line's line among them, or a known deviation.
  std::vector<uint64_t> addrs;
  for (const SourceCheck& c : sourceChecks)
    addrs.push_back(c.addr);
  const auto places = Addr2line(v->Elf(), addrs, true, true);
  ASSERT_EQ(places.size(), sourceChecks.size());
  int deviations = 0;
  for (size_t i = 0; i < sourceChecks.size(); ++i) {
    const SourceCheck& c = sourceChecks[i];
    if (places[i].empty() || places[i][0].line == 0)
      continue;
    const std::string want = DrLineText(places[i][0]);
    if (std::find(c.texts.begin(), c.texts.end(), want) != c.texts.end())
      continue;
    AddrAnswer answer;
    answer.address = c.addr;
    answer.function = ElfApi::GetSymName(ElfApi::GetFuncAtAddr(c.addr, false), 0).toStdString();
    for (const SourcePlace& p : places[i])
      answer.refFunctions.insert(p.function);
    answer.place = DeviationPlaceText(ElfApi::GetSrcLoc(c.addr));
    answer.refPlace = places[i][0].file + ":" + std::to_string(places[i][0].line);
    if (ClassifyDeviation(kLineDeviations, answer))
      ++deviations;
    else
      fail("0x" + QString::number(c.addr, 16).toStdString() + ": source rows '" + (c.texts.empty() ? "" : c.texts[0]) +
           "' addr2line " + answer.refPlace + " '" + want + "'");
  }
  EXPECT_GT(sourceChecks.size(), 20u);
  EXPECT_EQ(failures, 0) << deviations << " deviations explained";
}

INSTANTIATE_TEST_SUITE_P(Firmware, DisasmRowsText, testing::ValuesIn(DrLittleEndianVariants()));

// ---- Edge cases of building, requesting and merging ----

struct DrEdgeCase {
  const char* name;
  std::function<void(CDisassemblyRows&, const Function&)> check;
};

// The item addresses of the rows, for comparing blocks.
std::vector<U32> DrItems(const DisasmRowBlock& block)
{
  std::vector<U32> items;
  for (size_t i = 0; i < block.Rows.size(); ++i)
    if (i + 1 == block.Rows.size() || block.Rows[i + 1].Addr != block.Rows[i].Addr)
      items.push_back(block.Rows[i].Addr);
  return items;
}

std::vector<QString> DrTexts(const DisasmRowBlock& block)
{
  std::vector<QString> texts;
  for (const DisasmRow& r : block.Rows)
    texts.push_back(QString::number(r.Addr, 16) + " " + r.Text);
  return texts;
}

const DrEdgeCase kDrEdgeCases[] = {
  {"an unaligned start yields no rows",
   [](CDisassemblyRows& rows, const Function& f) {
     EXPECT_EQ(rows.RequestRange(f.start + 1, f.end), 0);
     EXPECT_EQ(rows.RowCount(), 0);
   }},
  {"labels: each name once, none beginning with a dot",
   [](CDisassemblyRows& rows, const Function& f) {
     ASSERT_EQ(rows.RequestRange(f.start, f.end), 0);
     std::set<std::pair<U32, QString>> seen;
     int labels = 0;
     for (const DisasmRow& r : rows.Table().Rows) {
       if (r.Kind != DisasmRowKind::Label)
         continue;
       ++labels;
       EXPECT_TRUE(seen.insert({r.Addr, r.Text}).second) << r.Text.toStdString();
       EXPECT_FALSE(r.Text.startsWith('.'));
       // On a light palette the background stays a reference, so that a colour change shows at once.
       if (GetBaseColor().value() >= 101)
         EXPECT_EQ(r.BackColor, static_cast<U32>(COLOR_ASM_LABEL_BACKG));
       else
         EXPECT_GE(r.BackColor, static_cast<U32>(COLOR_PREF_COUNT));
     }
     EXPECT_GE(labels, 1);
   }},
  {"headers off: one row per item and the search hit is the row",
   [](CDisassemblyRows& rows, const Function& f) {
     rows.SetHeaderRowsShown(false);
     ASSERT_EQ(rows.RequestRange(f.start, f.end), 0);
     const std::vector<U32> items = DrItems(rows.Table());
     ASSERT_EQ(items.size(), static_cast<size_t>(rows.RowCount()));
     for (int r = 0; r < rows.RowCount(); ++r) {
       EXPECT_FALSE(rows.IsHeaderRow(r));
       EXPECT_EQ(rows.FindRowOfAddr(items[r]), r);
     }
   }},
  {"a short replacing range leaves TopRow negative; prepend ticks fill the view",
   [](CDisassemblyRows& rows, const Function& f) {
     const U32 mid = static_cast<U32>(AlignDisasmAddr(f.start + (f.end - f.start) / 2));
     rows.ScrollToAddr(mid);
     const U32 top = static_cast<U32>(rows.GetRowAddr(rows.TopRow));
     rows.RequestRange(top, top + 4);
     ASSERT_LT(rows.TopRow, 0);
     const I64 formerFirst = rows.GetFirstRowAddr();
     int ticks = 0;
     while (rows.ExtendForView() && ticks < 100)
       ++ticks;
     EXPECT_LT(ticks, 100);
     EXPECT_GE(rows.TopRow, 0);
     EXPECT_GE(rows.RowCount(), rows.TopRow + rows.GetVisibleRowCount());
     EXPECT_GE(rows.FindRowOfAddr(static_cast<U32>(formerFirst)), 0);
     EXPECT_LT(rows.GetFirstRowAddr(), formerFirst);
   }},
  {"a failed range of the visible rows times 4 puts TopRow at 0 and keeps the selection",
   [](CDisassemblyRows& rows, const Function& f) {
     ASSERT_EQ(rows.RequestRange(f.start, f.end), 0);
     rows.TopRow = -3;
     rows.SelectedRow = 2;
     rows.OnDisassArangeFailed(f.start, f.start + rows.GetVisibleRowCount() * 4);
     EXPECT_EQ(rows.TopRow, 0);
     EXPECT_EQ(rows.SelectedRow, 2);
   }},
  {"a failed range before the table: TopRow 0, a negative selection 0, the PC's stays",
   [](CDisassemblyRows& rows, const Function& f) {
     ASSERT_EQ(rows.RequestRange(f.start, f.end), 0);
     rows.TopRow = -2;
     rows.SelectedRow = -1;
     EXPECT_EQ(rows.RequestRange(f.start, f.start), -1);
     EXPECT_EQ(rows.TopRow, 0);
     EXPECT_EQ(rows.SelectedRow, 0);
     rows.SelectedRow = kDisasmFollowPc;
     rows.OnDisassArangeFailed(f.start, f.start + 2);
     EXPECT_EQ(rows.SelectedRow, kDisasmFollowPc);
   }},
  {"a failed range after the table clamps the view to its end",
   [](CDisassemblyRows& rows, const Function& f) {
     ASSERT_EQ(rows.RequestRange(f.start, f.end), 0);
     rows.TopRow = rows.RowCount();
     rows.SelectedRow = rows.RowCount() + 5;
     rows.OnDisassArangeFailed(f.end, f.end + 2);
     EXPECT_EQ(rows.TopRow, rows.RowCount() - rows.GetVisibleRowCount());
     EXPECT_EQ(rows.SelectedRow, rows.RowCount() - 2);
   }},
  {"an overlapping merge keeps the rows below the second block's first row",
   [](CDisassemblyRows& rows, const Function& f) {
     ASSERT_EQ(rows.RequestRange(f.start, f.end), 0);
     const DisasmRowBlock whole = rows.Table();
     const std::vector<U32> items = DrItems(whole);
     ASSERT_GE(items.size(), 4u);
     const U32 split = items[items.size() / 2];
     // The first block reaches one byte past the split: its last item is the split's.
     ASSERT_EQ(rows.RequestRange(f.start, split + 1), 0);
     const DisasmRowBlock first = rows.Table();
     ASSERT_EQ(first.Rows.back().Addr, split);
     ASSERT_EQ(rows.RequestRange(split, f.end), 0);
     const DisasmRowBlock second = rows.Table();
     const DisasmRowBlock merged = MergeBlocks(first, second);
     EXPECT_EQ(DrTexts(merged), DrTexts(whole));
     EXPECT_EQ(merged.Start, whole.Start);
     EXPECT_EQ(merged.Size, whole.Size);
     // Either block may be the long one.
     EXPECT_EQ(DrTexts(MergeBlocks(first, DisasmRowBlock())), DrTexts(first));
     EXPECT_EQ(DrTexts(MergeBlocks(DisasmRowBlock(), second)), DrTexts(second));
   }},
  {"a prepend shifts TopRow and the selection, but not the selection that follows the PC",
   [](CDisassemblyRows& rows, const Function& f) {
     const U32 mid = static_cast<U32>(AlignDisasmAddr(f.start + (f.end - f.start) / 2));
     rows.ScrollToAddr(mid);
     for (int selected : {3, kDisasmFollowPc}) {
       rows.TopRow = -2;
       rows.SelectedRow = selected;
       const I64 selectedAddr = rows.GetRowAddr(selected);
       ASSERT_TRUE(rows.ExtendForView());
       EXPECT_GE(rows.TopRow, 0);
       if (selected == kDisasmFollowPc)
         EXPECT_EQ(rows.SelectedRow, kDisasmFollowPc);
       else
         EXPECT_EQ(rows.GetRowAddr(rows.SelectedRow), selectedAddr);
     }
   }},
};

TEST(DisasmRowsEdges, OnRealFirmware)
{
  TARSUS_REQUIRE_FIRMWARE();
  const FirmwareVariant* v = FindFirmware("demo_O2_d5");
  ASSERT_NE(v, nullptr);
  DrProgram program(v->Elf(), false);
  ASSERT_TRUE(program.Ok());
  const std::vector<Function> functions = Functions(v->Elf());
  const auto longest = std::max_element(functions.begin(), functions.end(), [](const auto& a, const auto& b) {
    return a.end - a.start < b.end - b.start;
  });
  ASSERT_NE(longest, functions.end());
  for (const DrEdgeCase& c : kDrEdgeCases) {
    SCOPED_TRACE(c.name);
    CDisassemblyRows rows;
    rows.SetVisibleRowCount(20);
    c.check(rows, *longest);
  }
}

TEST(DisasmRowsColors, ReferencesAreTableEntriesOrRgb)
{
  EXPECT_EQ(ColorFromRef(COLOR_ASM_LABEL_BACKG), GetPrefColor(COLOR_ASM_LABEL_BACKG));
  EXPECT_EQ(ColorFromRef(0xFF123456), QColor(0x12, 0x34, 0x56));
  EXPECT_EQ(ColorFromRef(0xFF000000), QColor(Qt::black)) << "black is no table entry";
}

// ---- Lookups after scrolling through a generated firmware of over 100,000 instructions ----

TEST(DisasmRowsLarge, FindRowOfAddrAfterScrollingEqualsLinearScan)
{
  TARSUS_REQUIRE_FIRMWARE();
  DrProgram program(TARSUS_MEDIUM_FIRMWARE, false);
  ASSERT_TRUE(program.Ok());
  U64 textStart = ~U64(0), textEnd = 0;
  for (const RefSection& s : ReadelfSections(TARSUS_MEDIUM_FIRMWARE))
    if (s.flags.find('X') != std::string::npos && s.size > 0) {
      textStart = std::min(textStart, s.addr);
      textEnd = std::max(textEnd, s.addr + s.size);
    }
  ASSERT_LT(textStart, textEnd);
  // A tall view, so that the scroll takes a few hundred extensions.
  CDisassemblyRows rows;
  rows.SetVisibleRowCount(2000);
  ASSERT_TRUE(rows.ScrollToAddr(textStart));
  int pages = 0;
  while (static_cast<U64>(rows.GetLastRowAddr()) + 4 < textEnd && pages < 100000) {
    rows.MoveSelection(DisasmNavKey::PageDown, 0);
    while (rows.ExtendForView()) {
    }
    ++pages;
  }
  ASSERT_GE(static_cast<U64>(rows.GetLastRowAddr()) + 4, textEnd);
  EXPECT_EQ(static_cast<U64>(rows.GetFirstRowAddr()), textStart);
  // One pass: the last row of each address.
  std::map<U32, int> itemRow;
  U32 previous = 0;
  for (int r = 0; r < rows.RowCount(); ++r) {
    const U32 a = rows.Row(r)->Addr;
    ASSERT_GE(a, previous) << "row " << r;
    previous = a;
    itemRow[a] = r;
  }
  int mismatches = 0;
  for (const auto& [addr, row] : itemRow)
    if (rows.FindRowOfAddr(addr) != row && ++mismatches <= 10)
      ADD_FAILURE() << std::hex << addr << std::dec << ": " << rows.FindRowOfAddr(addr) << " linear " << row;
  EXPECT_EQ(mismatches, 0);
  EXPECT_GT(itemRow.size(), 100000u);
  EXPECT_GT(static_cast<size_t>(rows.RowCount()), itemRow.size()) << "labels and source lines";
  RecordProperty("pages", pages);
  RecordProperty("rows", rows.RowCount());
}

// ---- The selection's moves ----

struct DrNavCase {
  const char* name;
  int top;       // relative to the base row (Home and End: absolute)
  int selected;  // relative to the base row; kDisasmFollowPc as it is
  DisasmNavKey key;
  int wantTop;
  int wantSelected;
};

// Base row 30 of a table of 20 visible rows; the PC at base + 4. Home and
// End are written relative to 0 and to the row count ("end" cases).
constexpr int kDrBase = 30;
constexpr int kDrVisible = 20;
const DrNavCase kDrNavCases[] = {
  {"Page Down with the selection in view moves view and selection a page", 0, 2, DisasmNavKey::PageDown, 19, 21},
  {"Page Up likewise", 0, 2, DisasmNavKey::PageUp, -19, -17},
  {"Up in the middle keeps the view", 0, 5, DisasmNavKey::Up, 0, 4},
  {"Up on the top row scrolls up one row", 0, 0, DisasmNavKey::Up, -1, -1},
  {"Down far from the bottom keeps the view", 0, 5, DisasmNavKey::Down, 0, 6},
  {"Down three rows above the bottom scrolls one row", 0, kDrVisible - 3, DisasmNavKey::Down, 1, kDrVisible - 2},
  {"Down four rows above the bottom keeps the view", 0, kDrVisible - 4, DisasmNavKey::Down, 0, kDrVisible - 3},
  {"Down from the PC starts at the PC's row", 0, kDisasmFollowPc, DisasmNavKey::Down, 0, 5},
  {"Up from the PC starts at the PC's row", 0, kDisasmFollowPc, DisasmNavKey::Up, 0, 3},
};

class DisasmRowsNav : public testing::Test {
protected:
  void SetUp() override
  {
    TARSUS_REQUIRE_FIRMWARE();
    const FirmwareVariant* v = FindFirmware("demo_O0_d5");
    ASSERT_NE(v, nullptr);
    m_program = std::make_unique<DrProgram>(v->Elf(), false);
    ASSERT_TRUE(m_program->Ok());
    // Rows without headers, so that every row is an item and anchors are rows.
    m_rows.SetHeaderRowsShown(false);
    m_rows.SetVisibleRowCount(kDrVisible);
    const I64 main = ElfApi::GetMainFuncAddr();
    ASSERT_GT(main, 0);
    m_rows.ScrollToAddr(static_cast<U64>(main));
    m_rows.TopRow = -kDrBase;
    while (m_rows.ExtendForView()) {
    }
    m_rows.TopRow = m_rows.RowCount() - kDrVisible;
    while (m_rows.ExtendForView()) {
    }
    ASSERT_GE(m_rows.RowCount(), 3 * kDrBase);
    m_pc = static_cast<U64>(m_rows.GetRowAddr(kDrBase + 4));
  }

  std::unique_ptr<DrProgram> m_program;
  CDisassemblyRows m_rows;
  U64 m_pc = 0;
};

TEST_F(DisasmRowsNav, KeysMoveViewAndSelection)
{
  for (const DrNavCase& c : kDrNavCases) {
    SCOPED_TRACE(c.name);
    m_rows.TopRow = kDrBase + c.top;
    m_rows.SelectedRow = c.selected == kDisasmFollowPc ? c.selected : kDrBase + c.selected;
    const I64 announced = m_rows.MoveSelection(c.key, m_pc);
    EXPECT_EQ(m_rows.TopRow, kDrBase + c.wantTop);
    EXPECT_EQ(m_rows.SelectedRow, kDrBase + c.wantSelected);
    EXPECT_EQ(announced, m_rows.GetRowAddr(m_rows.SelectedRow));
  }
}

TEST_F(DisasmRowsNav, HomeEndAndTheRowsBeyondTheTable)
{
  m_rows.TopRow = kDrBase;
  m_rows.SelectedRow = kDrBase;
  m_rows.MoveSelection(DisasmNavKey::Home, m_pc);
  EXPECT_EQ(m_rows.TopRow, 0);
  EXPECT_EQ(m_rows.SelectedRow, 0);
  m_rows.MoveSelection(DisasmNavKey::End, m_pc);
  EXPECT_EQ(m_rows.TopRow, m_rows.RowCount() - kDrVisible);
  EXPECT_EQ(m_rows.SelectedRow, m_rows.RowCount() - 2) << "the second-to-last row";

  // Up on row 0: after the prepend the row above the former first row.
  const I64 formerFirst = m_rows.GetFirstRowAddr();
  m_rows.TopRow = 0;
  m_rows.SelectedRow = 0;
  m_rows.MoveSelection(DisasmNavKey::Up, m_pc);
  EXPECT_EQ(m_rows.TopRow, -1);
  while (m_rows.ExtendForView()) {
  }
  EXPECT_GE(m_rows.SelectedRow, 0);
  EXPECT_EQ(m_rows.GetRowAddr(m_rows.SelectedRow + 1), formerFirst);
  EXPECT_EQ(m_rows.TopRow, m_rows.SelectedRow);

  // Page Down past the end: the view leaves the table until rows arrive.
  const int count = m_rows.RowCount();
  m_rows.TopRow = count - kDrVisible;
  m_rows.SelectedRow = count - 3;
  m_rows.MoveSelection(DisasmNavKey::PageDown, m_pc);
  EXPECT_EQ(m_rows.SelectedRow, count - 3 + kDrVisible - 1);
  while (m_rows.ExtendForView()) {
  }
  EXPECT_GT(m_rows.RowCount(), count);
  EXPECT_GE(m_rows.RowCount(), m_rows.TopRow + kDrVisible);
}

// The warning goes to the log and, in debug mode, to standard output.
TEST_F(DisasmRowsNav, ShowAddrAlignsLogsOnceAndSelects)
{
  const bool debug = g_CmdLineOptions.debug;
  g_CmdLineOptions.debug = true;
  const U64 target = static_cast<U64>(m_rows.GetRowAddr(kDrBase + 7));
  testing::internal::CaptureStdout();
  EXPECT_EQ(m_rows.ShowAddr(target + 1, false, true), static_cast<I64>(target));
  std::fflush(stdout);
  const QString logged = QString::fromStdString(testing::internal::GetCapturedStdout());
  const QString want = QStringLiteral("Disassembly: input address 0x%1 does not point to start of an instruction or "
                                      "data item. Readjusted to 0x%2.")
                         .arg(QString::number(target + 1, 16).toUpper(), QString::number(target, 16).toUpper());
  EXPECT_EQ(logged.count(want), 1) << logged.toStdString();
  EXPECT_EQ(m_rows.SelectedRow, m_rows.FindRowOfAddr(static_cast<U32>(target)));
  EXPECT_TRUE(m_rows.IsRowInView(m_rows.SelectedRow));
  EXPECT_EQ(Core::GetShownAddress(), target);

  // Without warn the unaligned address finds no row: rebuilt around it, silently.
  testing::internal::CaptureStdout();
  m_rows.ShowAddr(target + 1, false, false);
  std::fflush(stdout);
  EXPECT_FALSE(QString::fromStdString(testing::internal::GetCapturedStdout()).contains(QLatin1String("Readjusted")));
  EXPECT_EQ(m_rows.GetRowAddr(m_rows.TopRow), static_cast<I64>(target));
  g_CmdLineOptions.debug = debug;
}

TEST_F(DisasmRowsNav, PcFollowingAndTheRowCommandsActOn)
{
  m_rows.GoToPc(static_cast<U32>(m_pc), true);
  EXPECT_EQ(m_rows.SelectedRow, kDisasmFollowPc);
  EXPECT_EQ(m_rows.PcRowAddr, m_pc);
  EXPECT_EQ(m_rows.GetTargetRow(), m_rows.FindRowOfAddr(static_cast<U32>(m_pc)));
  EXPECT_TRUE(m_rows.IsRowInView(m_rows.GetTargetRow()));
  m_rows.SelectedRow = 3;
  EXPECT_EQ(m_rows.GetTargetRow(), 3);
  // A rebuild in place keeps the top and the selected addresses.
  m_rows.TopRow = kDrBase;
  m_rows.SelectedRow = kDrBase + 5;
  const I64 top = m_rows.GetRowAddr(kDrBase), selected = m_rows.GetRowAddr(kDrBase + 5);
  m_rows.RefreshAt();
  EXPECT_EQ(m_rows.GetRowAddr(m_rows.TopRow), top);
  EXPECT_EQ(m_rows.GetRowAddr(m_rows.SelectedRow), selected);
  const int rowCount = m_rows.RowCount();
  EXPECT_FALSE(m_rows.ScrollToAddr(~U64(0))) << "no address";
  EXPECT_EQ(m_rows.RowCount(), rowCount);
  m_rows.SelectedRow = m_rows.RowCount() + 4;
  EXPECT_EQ(m_rows.GetTargetRow(), -1) << "a row beyond the table is none";
  m_rows.Clear();
  EXPECT_EQ(m_rows.GetTargetRow(), -1) << "no PC, no selection: nothing to act on";
  EXPECT_EQ(m_rows.ShowAddr(m_pc, false, true), -1) << "an empty table shows nothing";
}

}  // namespace
}  // namespace tarsus::test
