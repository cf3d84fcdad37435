// The instruction trace CSV export: a trace of main calling idle_step and
// its callees on the demo firmware, written from the window's function blocks
// and read back with Python's csv module against objdump (addresses, lengths,
// encodings, instruction texts, literal pools), nm (function blocks and
// labels) and addr2line (source lines); a source line with quotes and commas
// read back whole; the row limit on a store of 2,000,000 rows; the failures;
// and the dialog offscreen.
#include "core/PathUtils.h"
#include "core/PrefValues.h"
#include "core/SettingsStore.h"
#include "core/TraceStore.h"
#include "core/Units.h"
#include "device/CoreImage.h"
#include "device/FunctionAnalysis.h"
#include "symbols/store/ElfApi.h"
#include "tests/support/CoreProgram.h"
#include "tests/support/CrossTools.h"
#include "tests/support/ExportReferences.h"
#include "tests/support/Firmware.h"
#include "tests/support/GuiRunEnvironment.h"
#include "tests/support/LineDeviations.h"
#include "tests/support/MessageCapture.h"
#include "tests/support/ObjdumpCompare.h"
#include "tests/support/TestPrefs.h"
#include "ui/trace/InstTraceCsv.h"
#include "ui/trace/InstTraceExportDialog.h"
#include "ui/trace/InstrTraceBlocks.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDate>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace tarsus::test::insttrace {

// Feeds hand-made lists of program counters through the trace store, the block builder and the CSV
// writer, then compares the file with expectations worked out separately. MainLoopRun takes its
// list from Reference, StoreRun puts a run into the store and builds the blocks, and ViewOrder
// gives the row order those blocks should show. DataRows turns the parsed file back into rows,
// while CountLines checks files without parsing them. Store, symbols and settings are reached
// through free functions, not objects, so the fixture has to set them up before a test and undo
// that afterwards. Tests on real code must load the same ELF that Reference reads.
const QStringList kSettingsGroups = {QStringLiteral("AppData"), QStringLiteral("InstTraceExportDialog")};

// Lines of the file, their line ends and empty lines counted in chunks: the
// large files are never held whole.
struct LineCount {
  // Counts line feeds, so a last line without one is missing from the number; endsWithFeed tells
  // the two cases apart.
  U64 lines = 0;
  U64 empty = 0;
  bool endsWithFeed = false;
  bool lastEmpty = false;
  bool carriageReturns = false;
};

// A file that cannot be opened gives zeros and false. InstructionLines then yields -1, which
// matches no expected count, so the caller's check fails without a separate error path.
LineCount CountLines(const QString& path)
{
  LineCount count;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return count;
  // Starting as if a feed had just been read makes an empty first line count as empty.
  // beforePrevious starts at 0 so that this made-up feed cannot pass for an empty last line.
  char previous = '\n';
  char beforePrevious = 0;
  QByteArray chunk;
  // Reads up to 1 MiB at a time. The two remembered characters live outside the loop, so a pair of
  // feeds split between two chunks is still recognised.
  while (!(chunk = file.read(1 << 20)).isEmpty()) {
    for (char c : chunk) {
      if (c == '\r')
        count.carriageReturns = true;
      if (c == '\n') {
        ++count.lines;
        if (previous == '\n')
          ++count.empty;
      }
      beforePrevious = previous;
      previous = c;
    }
  }
  count.endsWithFeed = previous == '\n';
  count.lastEmpty = previous == '\n' && beforePrevious == '\n';
  return count;
}

// Instruction lines: every line but the header and the empty ones.
I64 InstructionLines(const LineCount& count)
{
  // Both counts become signed before the subtraction, so a file without lines gives -1 instead of
  // wrapping round. A header, three rows, an empty line and two rows are 7 lines, 1 of them empty:
  // 7 - 1 - 1 = 5.
  return I64(count.lines) - I64(count.empty) - 1;
}

// Strips spacing and letter case so that two spellings of an encoding can be compared: "a0 1b"
// becomes "A01B". The digits keep their order, so a difference in byte order still shows.
QString UpperHexDigits(const QString& text)
{
  QString hex;
  for (QChar c : text)
    if (isxdigit(c.toLatin1()))
      hex += c.toUpper();
  return hex;
}

// The instruction text back in the plug-in's "MNEMONIC\toperands ; comment".
std::string PluginForm(const QString& opcode, const QString& operands)
{
  // Without operands there is no tab either, so the form is the bare mnemonic.
  if (operands.isEmpty())
    return opcode.toStdString();
  // The first semicolon divides operands from comment. Both parts are trimmed, so whatever spacing
  // the file has, the separator comes out as " ; ": "R0, [R1]  ;x" becomes "R0, [R1] ; x".
  const int semi = operands.indexOf(QLatin1Char(';'));
  std::string form = opcode.toStdString() + "\t" + (semi < 0 ? operands : operands.left(semi).trimmed()).toStdString();
  if (semi >= 0)
    form += " ; " + operands.mid(semi + 1).trimmed().toStdString();
  return form;
}

// A data item in the plug-in's words: DC32, DC16 and DC8 are objdump's
// .word, .short and .byte.
std::string DataMnemonic(const QString& opcode)
{
  static const std::map<QString, std::string> names = {{"DC32", ".word"}, {"DC16", ".short"}, {"DC8", ".byte"}};
  // A word that is not in the table comes back unchanged, so the comparison fails and its message
  // shows the word itself.
  const auto it = names.find(opcode);
  return it == names.end() ? opcode.toStdString() : it->second;
}

std::string PlaceLine(const std::string& place)
{
  // Splits at the last colon because the path may contain colons of its own: "src/a.c:42" gives
  // "src/a.c" and 42. The place must end in a colon and a number, as std::stoul throws when it
  // finds no digits.
  const size_t colon = place.rfind(':');
  return SourceLine(place.substr(0, colon), unsigned(std::stoul(place.substr(colon + 1))));
}

// A half-open range: end is the first address behind the function. Bit 0 of start is cleared.
struct NmFunction {
  U32 start = 0;
  U32 end = 0;
  std::string name;
};

// What the cross tools say of the program: nm's functions and symbols,
// readelf's mapping symbols, objdump's items.
struct Reference {
  explicit Reference(const std::string& elf)
  {
    for (const NmSymbol& s : Nm(elf)) {
      if (s.name.empty() || s.name[0] == '.' || s.name[0] == '$')
        continue;
      // Symbols of Thumb functions have bit 0 set, while the instructions lie at even addresses.
      // Clearing the bit turns 0x8001 into 0x8000 and lets symbols and items meet at the same key.
      const U32 addr = U32(s.addr & ~1ull);
      // A symbol without a size gives no end address, so it can serve as a label but not as a
      // function. Of several names at one address the last one read stays in functions, while
      // symbols keeps them all.
      if ((s.kind == 'T' || s.kind == 't' || s.kind == 'W') && s.hasSize && s.size > 0)
        functions[addr] = {addr, U32(addr + s.size), s.name};
      symbols.emplace(addr, s.name);
    }
    // nm leaves the mapping symbols out.
    for (const RefSymbol& s : ReadelfSymbols(elf))
      if (s.name.size() > 1 && s.name[0] == '$')
        mappingSymbols.emplace(U32(s.value & ~1ull), s.name);
    for (const RefInstruction& insn : ObjdumpDisassembly(elf))
      items[U32(insn.addr)] = insn;
  }

  const NmFunction* FunctionOf(U32 addr) const
  {
    // Finds the first function starting behind the address and steps back one. With functions at
    // 0x100-0x120 and 0x140-0x160, 0x11E gives the first; 0x130 also steps back to the first, but
    // is not below 0x120 and gives null.
    auto it = functions.upper_bound(addr);
    // Either the map is empty or the address lies below the first function; stepping back from
    // begin would be undefined.
    if (it == functions.begin())
      return nullptr;
    --it;
    return addr < it->second.end ? &it->second : nullptr;
  }
  const NmFunction* Named(const std::string& name) const
  {
    // Names need not be unique, since static functions may share one. The scan runs in address
    // order, so the lowest address wins.
    for (const auto& f : functions)
      if (f.second.name == name)
        return &f.second;
    return nullptr;
  }
  std::vector<const RefInstruction*> ItemsOf(const NmFunction& f) const
  {
    // The pointers lead into items, so the list may be used only while this Reference lives.
    std::vector<const RefInstruction*> list;
    for (auto it = items.lower_bound(f.start); it != items.end() && it->first < f.end; ++it)
      list.push_back(&it->second);
    return list;
  }
  // The start of the function a "bl" calls; 0 for any other item.
  static U32 CallTarget(const RefInstruction& insn)
  {
    if (insn.mnemonic != "bl")
      return 0;
    // strtoul stops at the first character that is not a hex digit, so "8120 <idle_step>" gives
    // 0x8120.
    return U32(std::strtoul(insn.operands.c_str(), nullptr, 16));
  }

  // The symbol nm has exactly at the address: a program symbol, else a
  // mapping symbol ("$d" starts a literal pool); empty when none.
  std::string SymbolAt(U32 addr) const
  {
    const auto named = symbols.find(addr);
    if (named != symbols.end())
      return named->second;
    const auto mapping = mappingSymbols.find(addr);
    return mapping != mappingSymbols.end() ? mapping->second : std::string();
  }

  // Keyed by start address; FunctionOf depends on this order. The pointers it hands out lead to
  // the map's own elements, so two addresses can be tested for the same function by comparing
  // pointers.
  std::map<U32, NmFunction> functions;
  std::multimap<U32, std::string> symbols;
  std::multimap<U32, std::string> mappingSymbols;
  std::map<U32, RefInstruction> items;
};

// main's loop calling idle_step twice, idle_step calling its callees, in the
// order the target runs them (the literal pools listed behind each function's
// code, so that data items are exported too); the halt at main's call again.
struct TraceRun {
  std::vector<U32> executed;  // oldest first
  U32 haltPc = 0;
};

// Returns an empty run when main, idle_step or the call between them is not found; callers check
// the size before going on. Calls are followed one level down from idle_step: a callee's items are
// listed in address order, and calls inside it are not entered.
TraceRun MainLoopRun(const Reference& ref)
{
  TraceRun run;
  const NmFunction* main = ref.Named("main");
  const NmFunction* idle = ref.Named("idle_step");
  if (!main || !idle)
    return run;
  const std::vector<const RefInstruction*> mainItems = ref.ItemsOf(*main);
  auto call = std::find_if(mainItems.begin(), mainItems.end(),
                           [&](const RefInstruction* i) { return Reference::CallTarget(*i) == idle->start; });
  if (call == mainItems.end())
    return run;
  for (int pass = 0; pass < 2; ++pass) {
    run.executed.push_back(U32((*call)->addr));
    for (const RefInstruction* item : ref.ItemsOf(*idle)) {
      run.executed.push_back(U32(item->addr));
      // For an item that is not a call the target is 0, which FunctionOf answers with null as long
      // as nm lists no function there.
      if (const NmFunction* callee = ref.FunctionOf(Reference::CallTarget(*item)))
        for (const RefInstruction* calleeItem : ref.ItemsOf(*callee))
          run.executed.push_back(U32(calleeItem->addr));
    }
    // Back to main up to the branch that closes its loop.
    for (auto it = call + 1; it != mainItems.end(); ++it) {
      // The address is added before the test, so the branch that closes the loop belongs to the
      // pass.
      run.executed.push_back(U32((*it)->addr));
      if ((*it)->mnemonic == "b" || (*it)->mnemonic == "b.n" || (*it)->mnemonic == "b.w")
        break;
    }
  }
  run.haltPc = U32((*call)->addr);
  return run;
}

// Fills the store newest first and builds the blocks as the window does.
CFuncBlockList StoreRun(const TraceRun& run)
{
  // A run is kept oldest first, so it is reversed here. The halted PC is handed over separately
  // and is not in the store, hence the row count of one more than what was stored: 60 executed
  // instructions make 61 rows.
  std::vector<U32> newestFirst(run.executed.rbegin(), run.executed.rend());
  TraceStore_AppendInstructions(newestFirst.data(), newestFirst.size());
  return BuildFuncBlocksFromStore(run.haltPc, 1 + newestFirst.size(), LookUpInnermostFunction);
}

// The program counters in the blocks' order, as the file should list them.
std::vector<U32> ViewOrder(const TraceRun& run)
{
  // For executed A, B, C and a halt at D the rows are D, C, B, A.
  std::vector<U32> rows = {run.haltPc};
  rows.insert(rows.end(), run.executed.rbegin(), run.executed.rend());
  return rows;
}

struct CsvRow {
  U32 addr = 0;
  QJsonArray fields;
  bool firstOfBlock = false;
};

// The data rows of the file; fails on a row that is not 8 fields or an
// empty line that does not separate two blocks.
std::vector<CsvRow> DataRows(const QJsonArray& rows)
{
  std::vector<CsvRow> out;
  // Starting with true rejects an empty line directly behind the header; setting it again at a
  // separator rejects two empty lines in a row.
  bool blockStart = true;
  for (int i = 1; i < rows.size(); ++i) {
    const QJsonArray fields = rows[i].toArray();
    if (fields.isEmpty()) {
      EXPECT_FALSE(blockStart) << "empty line where no block ended, line " << i + 1;
      EXPECT_LT(i + 1, rows.size()) << "empty line at the end";
      blockStart = true;
      continue;
    }
    // The checks in this function are EXPECT because gtest's ASSERT macros return without a value
    // and so do not compile in a function that returns one.
    EXPECT_EQ(fields.size(), 8) << "line " << i + 1;
    // The address is parsed as hex; text that is not a number gives 0 and then fails the caller's
    // comparison with the expected address.
    out.push_back({fields[0].toString().toUInt(nullptr, 16), fields, blockStart});
    blockStart = false;
  }
  return out;
}

// Gives a test its own home directory, so that the remembered export directory and the dialog's
// proposed path do not depend on the user's, and an instruction limit of 10,000,000 that
// individual tests lower.
class InstTraceExportTest : public testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(home_.isValid());
    oldHome_ = qgetenv("HOME");
    // HOME must be redirected before the setting is removed and before a dialog is built, as the
    // dialog proposes a path below it.
    qputenv("HOME", QFile::encodeName(home_.path()));
    RemoveSetting(MakeSettingsKey(kSettingsGroups, QStringLiteral("DefaultDirectory")));
    prefs_.Set(VAR_TRACE_MAX_INST_CNT, 10000000);
    TraceStore_Init(4000000, 1000000);
  }
  void TearDown() override
  {
    ClearTraceStore();
    // Symbols and core are closed only if Load succeeded; several tests run without a program.
    if (loaded_) {
      ElfApi::Close();
      Core::Deinit();
    }
    qputenv("HOME", oldHome_);
  }
  // False (and the test skipped) without the firmware.
  bool Load(const std::string& elf)
  {
    if (!HaveFirmware())
      return false;
    // A load that fails although the firmware is there is recorded as a failure, so it cannot pass
    // as merely missing firmware.
    loaded_ = LoadProgramForCore(elf);
    EXPECT_TRUE(loaded_) << elf;
    return loaded_;
  }
  // Output files go to a temporary directory of their own, apart from home_, and vanish with it
  // when the fixture is destroyed.
  QString Path(const char* name) const { return out_.path() + QLatin1Char('/') + QString::fromLatin1(name); }

  GuiRunEnvironment env_;
  TestPrefs prefs_;
  QTemporaryDir home_;
  QTemporaryDir out_;
  QByteArray oldHome_;
  bool loaded_ = false;
};

TEST_F(InstTraceExportTest, MainLoopReadsBackAsTheTools)
{
  const FirmwareVariant* v = FindFirmware("demo_O0_d5");
  if (!v || !Load(v->Elf()))
    TARSUS_MISSING() << NoFirmwareReason();
  const Reference ref(v->Elf());
  const TraceRun run = MainLoopRun(ref);
  // Catches the empty run MainLoopRun returns when it does not find its functions; the comparisons
  // below would then prove next to nothing.
  ASSERT_GT(run.executed.size(), 50u);
  const CFuncBlockList blocks = StoreRun(run);
  const std::vector<U32> view = ViewOrder(run);

  const QString path = Path("trace.csv");
  ASSERT_EQ(WriteInstTraceCsv(path, blocks, 1000000), I64(view.size()));
  QFile raw(path);
  ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
  // Read as raw bytes, since the csv module would hide quotes around the names or a carriage
  // return at the end.
  EXPECT_EQ(raw.readLine(), QByteArray(kInstTraceCsvHeader) + "\n");
  raw.close();

  const QJsonArray rows = ReadCsvWithPython(path);
  ASSERT_GT(rows.size(), 1);
  EXPECT_EQ(rows[0].toArray().toVariantList(),
            QVariantList({"Address", "Encoding", "Length", "Type", "Opcode", "Operands", "Label", "Source"}));
  const std::vector<CsvRow> data = DataRows(rows);
  // The loops below index data and view side by side, so the sizes must agree before they start.
  ASSERT_EQ(data.size(), view.size());

  // Addresses in the view's order; a new block where nm's function changes.
  int blocksSeen = 0;
  for (size_t i = 0; i < data.size(); ++i) {
    EXPECT_EQ(data[i].addr, view[i]) << "row " << i;
    EXPECT_EQ(data[i].fields[0].toString(), QString::asprintf("%08X", view[i])) << "row " << i;
    // Compares pointers into ref.functions. Two neighbouring addresses outside any function both
    // give null and so count as one block.
    const bool changes = i == 0 || ref.FunctionOf(view[i]) != ref.FunctionOf(view[i - 1]);
    EXPECT_EQ(data[i].firstOfBlock, changes) << "row " << i << " at " << view[i];
    blocksSeen += data[i].firstOfBlock;
  }
  EXPECT_EQ(blocksSeen, blocks.Count());
  EXPECT_GT(blocksSeen, 8);

  // Items against objdump: length, encoding, and the instruction text split
  // at its first word.
  int dataRows = 0;
  for (const CsvRow& row : data) {
    const auto it = ref.items.find(row.addr);
    // Has to be an ASSERT, as the iterator is dereferenced on the next line.
    ASSERT_NE(it, ref.items.end()) << "objdump has no item at " << row.addr;
    const RefInstruction& insn = it->second;
    const QString opcode = row.fields[4].toString();
    const QString operands = row.fields[5].toString();
    EXPECT_EQ(row.fields[2].toString().toInt(), insn.length) << "at " << row.addr;
    EXPECT_EQ(UpperHexDigits(row.fields[1].toString()), UpperHexDigits(QString::fromStdString(insn.encoding)))
      << "at " << row.addr;
    // Needs its own check because UpperHexDigits drops spaces from both sides of the comparison
    // above.
    EXPECT_FALSE(row.fields[1].toString().contains(QLatin1Char(' '))) << "at " << row.addr;
    // The expected split is at the first space: "MOVS R0, #1" gives the opcode "MOVS" and the
    // operands "R0, #1".
    const QString text = GetInstText(row.addr).trimmed();
    EXPECT_EQ(opcode, text.section(QLatin1Char(' '), 0, 0)) << "at " << row.addr;
    EXPECT_EQ(operands, text.mid(opcode.size()).trimmed()) << "at " << row.addr;
    // For data items just the mnemonic is compared here; their value is already covered by the
    // encoding.
    if (insn.data) {
      ++dataRows;
      EXPECT_EQ(DataMnemonic(opcode), insn.mnemonic) << "at " << row.addr;
    } else {
      EXPECT_EQ(CanonicalPlugin(PluginForm(opcode, operands)), CanonicalObjdump(insn))
        << "at " << row.addr << ": " << text.toStdString();
    }
  }
  EXPECT_GT(dataRows, 0);

  // Labels: a block's first row names its function, any other row the
  // symbol nm has exactly there; each only where the name changes from the
  // line before.
  std::string previous;
  int labels = 0;
  for (const CsvRow& row : data) {
    const std::string name =
      row.firstOfBlock && ref.FunctionOf(row.addr) ? ref.FunctionOf(row.addr)->name : ref.SymbolAt(row.addr);
    const std::string want = name != previous ? name : std::string();
    // Takes the name even when it is empty, so a symbol is written again after a row without one.
    // The names f, none, $d, $d give the labels f, empty, $d, empty.
    previous = name;
    const std::string label = row.fields[6].toString().toStdString();
    // An ambiguous name is written with its scope.
    const bool matches = label == want || (!want.empty() && label.size() > want.size() + 2 &&
                                           label.compare(label.size() - want.size() - 2, std::string::npos,
                                                         "::" + want) == 0);
    EXPECT_TRUE(matches) << "label at " << row.addr << ": '" << label << "', want '" << want << "'";
    labels += !label.empty();
  }
  // More labels than blocks means that rows inside a block were labelled too, not just first rows.
  EXPECT_GT(labels, blocksSeen);

  // Source: where addr2line's line changes from one row to the next, that
  // line trimmed; where the store answers another line for a known reason,
  // its line counts.
  std::vector<uint64_t> addrs(view.begin(), view.end());
  const auto places = Addr2line(v->Elf(), addrs, true, true);
  ASSERT_EQ(places.size(), data.size());
  std::string previousPlace = "??:0";
  int changes = 0;
  for (size_t i = 0; i < data.size(); ++i) {
    const U32 addr = data[i].addr;
    const bool known = !places[i].empty() && places[i][0].line != 0 && places[i][0].file != "??";
    std::string place = known ? places[i][0].file + ":" + std::to_string(places[i][0].line) : "??:0";
    const std::string ours = DeviationPlaceText(ElfApi::GetSrcLoc(addr));
    if (ours != place) {
      AddrAnswer answer;
      answer.address = addr;
      answer.function = ElfApi::GetSymName(ElfApi::GetFuncAtAddr(addr, false), 0).toStdString();
      for (const SourcePlace& p : places[i])
        answer.refFunctions.insert(p.function);
      answer.place = ours;
      answer.refPlace = place;
      if (!ClassifyDeviation(kLineDeviations, answer)) {
        ADD_FAILURE() << "line at " << addr << ": ours " << ours << ", addr2line " << place;
        // Skips the Source check for this row and leaves previousPlace as it was, so the mismatch
        // is not reported a second time here.
        continue;
      }
      place = ours;
    }
    const bool changed = place != previousPlace;
    previousPlace = place;
    const std::string want = changed && place != "??:0" ? PlaceLine(place) : std::string();
    EXPECT_EQ(data[i].fields[7].toString().toStdString(), want)
      << "row " << i << " at " << addr << " (" << place << ")";
    changes += changed && place != "??:0";
  }
  EXPECT_GT(changes, 10);
}

TEST_F(InstTraceExportTest, RowLimitEndsTheFileWhereItSays)
{
  const FirmwareVariant* v = FindFirmware("demo_O0_d5");
  if (!v || !Load(v->Elf()))
    TARSUS_MISSING() << NoFirmwareReason();
  // The temporary Reference is gone after this statement. That is enough, because a TraceRun holds
  // plain addresses and no pointers into it.
  const TraceRun run = MainLoopRun(Reference(v->Elf()));
  ASSERT_GT(run.executed.size(), 50u);
  const CFuncBlockList blocks = StoreRun(run);
  ASSERT_GT(blocks.Count(), 2);
  const U64 all = blocks.RowCount();
  const U64 first = blocks[0].count;

  struct Case {
    const char* name;
    U64 max;
    U64 lines;  // instruction lines
    U64 empty;  // empty lines
  };
  // Empty lines stand between blocks, so N complete blocks have N - 1. Stopping exactly at the end
  // of the first block must leave no separator behind; one row more brings the separator and that
  // row.
  const Case cases[] = {
    {"more than the rows", all + 10, all, U64(blocks.Count() - 1)},
    {"exactly the rows", all, all, U64(blocks.Count() - 1)},
    {"the first block", first, first, 0},
    {"into the second block", first + 1, first + 1, 1},
    {"one", 1, 1, 0},
    {"none", 0, 0, 0},
  };
  for (const Case& c : cases) {
    // The same file is used for each case, so rows left over from a longer case before it would
    // spoil the counts.
    const QString path = Path("limit.csv");
    EXPECT_EQ(WriteInstTraceCsv(path, blocks, c.max), I64(c.lines)) << c.name;
    const LineCount count = CountLines(path);
    EXPECT_EQ(InstructionLines(count), I64(c.lines)) << c.name;
    EXPECT_EQ(count.empty, c.empty) << c.name;
    EXPECT_TRUE(count.endsWithFeed) << c.name;
    EXPECT_FALSE(count.lastEmpty) << c.name;
    EXPECT_FALSE(count.carriageReturns) << c.name;
  }
}

TEST_F(InstTraceExportTest, SourceLineWithQuotesAndCommasReadsBackWhole)
{
  const std::string elf = FirmwareDir() + "/demo_mps2_semihost_O0_d5.elf";
  if (!QFileInfo::exists(QString::fromStdString(elf)) || !Load(elf))
    TARSUS_MISSING() << NoFirmwareReason();
  const Reference ref(elf);
  const NmFunction* main = ref.Named("main");
  ASSERT_NE(main, nullptr);
  std::vector<uint64_t> addrs;
  for (const RefInstruction* item : ref.ItemsOf(*main))
    addrs.push_back(item->addr);
  const auto places = Addr2line(elf, addrs, false, false);
  ASSERT_EQ(places.size(), addrs.size());
  // main's instructions up to the last one of the first line that quotes
  // with a comma; the halt behind it.
  TraceRun run;
  std::string line;
  for (size_t i = 0; i < addrs.size() && !run.haltPc; ++i) {
    const std::string text = places[i].empty() ? std::string() : SourceLine(places[i][0].file, places[i][0].line);
    // With the line texts A, Q, Q, B, where Q has the quote and the comma, the run becomes A, Q, Q
    // and the halt lands on B. Ending there keeps a later return to Q out of the trace.
    if (!line.empty() && text != line)
      run.haltPc = U32(addrs[i]);
    else
      run.executed.push_back(U32(addrs[i]));
    if (line.empty() && text.find('"') != std::string::npos && text.find(',') != std::string::npos)
      line = text;
  }
  ASSERT_FALSE(line.empty()) << "main has no line with a quote and a comma";
  // Still 0 when main ends with the quoted line, as no instruction with another line follows.
  ASSERT_NE(run.haltPc, 0u);
  const CFuncBlockList blocks = StoreRun(run);

  const QString path = Path("quotes.csv");
  ASSERT_EQ(WriteInstTraceCsv(path, blocks, 1000), I64(1 + run.executed.size()));
  const std::vector<CsvRow> data = DataRows(ReadCsvWithPython(path));
  ASSERT_EQ(data.size(), 1 + run.executed.size());
  int found = 0;
  for (const CsvRow& row : data)
    found += row.fields[7].toString().toStdString() == line;
  // Source is filled in only where the line changes, so several instructions of this one line show
  // it once.
  EXPECT_EQ(found, 1) << line;
}

TEST_F(InstTraceExportTest, ConditionFailedEntriesAndExceptionMarkers)
{
  const FirmwareVariant* v = FindFirmware("demo_O0_d5");
  if (!v || !Load(v->Elf()))
    TARSUS_MISSING() << NoFirmwareReason();
  const U32 main = U32(ElfApi::GetMainFuncAddr());
  // Newest first: an instruction whose condition failed (bit 0 set), an
  // exception marker, main's first instruction.
  const TraceRun run = {{main, 0xFFFFFFF8u, (main + 2) | 1u}, main + 4};
  // StoreRun reverses the run, so the rows are main + 4, main + 2, the marker and main.
  const CFuncBlockList blocks = StoreRun(run);
  const QString path = Path("markers.csv");
  ASSERT_EQ(WriteInstTraceCsv(path, blocks, 10), 4);
  const std::vector<CsvRow> data = DataRows(ReadCsvWithPython(path));
  ASSERT_EQ(data.size(), 4u);
  EXPECT_EQ(data[1].fields[0].toString(), QString::asprintf("%08X", main + 2)) << "the instruction's own address";
  EXPECT_EQ(data[1].fields[4].toString(), GetInstText(main + 2).trimmed().section(QLatin1Char(' '), 0, 0));
  EXPECT_FALSE(data[1].fields[4].toString().isEmpty());
  // The marker belongs to no function, so it forms a block of its own and main's first instruction
  // behind it opens another.
  EXPECT_TRUE(data[2].firstOfBlock);
  EXPECT_EQ(data[2].fields.toVariantList(), QVariantList({"FFFFFFF8", "", "", "", "", "", "", ""}));
  EXPECT_TRUE(data[3].firstOfBlock);
  EXPECT_EQ(data[3].fields[0].toString(), QString::asprintf("%08X", main));
}

TEST_F(InstTraceExportTest, RowLimitOnTwoMillionRows)
{
  // Addresses outside the program: no symbols, no lines, one block.
  constexpr U64 kStored = 2000000;
  // Below the number of stored rows, so the limit and not the end of the data has to stop the
  // writer.
  constexpr U64 kMax = 1200000;
  std::vector<U32> pcs(kStored);
  for (U64 i = 0; i < kStored; ++i)
    pcs[i] = 0x00100000u + 2 * U32(i % 4);
  ASSERT_EQ(TraceStore_AppendInstructions(pcs.data(), kStored), kStored);
  // The lambda below captures this object by reference, so the lookups for two million rows go
  // through one cache rather than a copy.
  CFuncAtAddrCache functions(LookUpInnermostFunction);
  const CFuncBlockList blocks =
    BuildFuncBlocksFromStore(0x00100000u, kStored + 1, [&](U32 pc) { return functions(pc); });
  ASSERT_EQ(blocks.RowCount(), kStored + 1);
  const QString path = Path("large.csv");
  EXPECT_EQ(WriteInstTraceCsv(path, blocks, kMax), I64(kMax));
  const LineCount count = CountLines(path);
  EXPECT_EQ(InstructionLines(count), I64(kMax));
  EXPECT_TRUE(count.endsWithFeed);
  EXPECT_FALSE(count.lastEmpty);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  file.readLine();
  EXPECT_TRUE(file.readLine().startsWith("00100000,")) << "the halted PC first";
}

TEST_F(InstTraceExportTest, UnusablePathsWriteNothingAndSayWhy)
{
  const QString directory = Path("dir.csv");
  ASSERT_TRUE(QDir().mkdir(directory));
  struct Case {
    QString path;
    QString message;
  };
  const Case cases[] = {
    {out_.path() + QStringLiteral("/missing/trace.csv"),
     QStringLiteral("Cannot export instruction trace data: invalid file path")},
    // It exists, but no file can be opened there: the system says why.
    {directory, QStringLiteral("Cannot export instruction trace data: ") + directory + QStringLiteral(": ") +
                  [&] {
                    // Opening the directory here yields the system's own wording, so the expected
                    // message fits the platform the test runs on.
                    QFile probe(directory);
                    probe.open(QIODevice::WriteOnly);
                    return probe.errorString();
                  }()},
  };
  CInstTraceExportDialog dialog(nullptr);
  for (const Case& c : cases) {
    // With an empty reason the expected text would be a mere prefix, and a message that gives no
    // reason would pass too.
    ASSERT_FALSE(c.message.endsWith(QStringLiteral(": "))) << "no reason to expect";
    MessageCapture messages;
    EXPECT_EQ(WriteInstTraceCsv(c.path, CFuncBlockList(), 10), -1) << c.path.toStdString();
    EXPECT_FALSE(dialog.Export(c.path)) << c.path.toStdString();
    // Two messages are due, one from the direct call and one from the dialog's Export.
    EXPECT_EQ(messages.Texts().filter(c.message).size(), 2) << messages.Texts().join('\n').toStdString();
    EXPECT_FALSE(QFileInfo(c.path).isFile()) << c.path.toStdString();
  }
}

TEST_F(InstTraceExportTest, EmptyBlockListWritesTheHeaderOnly)
{
  const QString path = Path("empty.csv");
  EXPECT_EQ(WriteInstTraceCsv(path, CFuncBlockList(), 100), 0);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QByteArray(kInstTraceCsvHeader) + "\n");
  // The dialog without blocks handed over writes the same, over the old file.
  CInstTraceExportDialog dialog(nullptr);
  // Pads the file to 1000 bytes, so an export that overwrites the start without truncating would
  // leave a visible tail.
  ASSERT_TRUE(QFile::resize(path, 1000));
  EXPECT_TRUE(dialog.Export(path));
  // Rewinds the handle opened before the export, so the check looks at the same file and not at a
  // newly opened one.
  file.seek(0);
  EXPECT_EQ(file.readAll(), QByteArray(kInstTraceCsvHeader) + "\n");
}

// ---- The dialog ----

QLineEdit* Edit(QWidget* dialog, const char* name)
{
  // findChild matches the object name, also in nested widgets, so renaming a field in the dialog
  // breaks the tests that ask for it.
  auto* edit = dialog->findChild<QLineEdit*>(QString::fromLatin1(name));
  EXPECT_NE(edit, nullptr) << name;
  return edit;
}

TEST_F(InstTraceExportTest, DialogProposesTheDatedFileInTheHomeDirectory)
{
  CInstTraceExportDialog dialog(nullptr);
  EXPECT_EQ(dialog.objectName(), QStringLiteral("InstTraceExportDialog"));
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Export Instruction Trace Data"));
  EXPECT_EQ(Edit(&dialog, "editBoxInstCnt")->text(), QStringLiteral("1.2M"));
  dialog.show();
  QApplication::processEvents();
  const QString want = home_.path() + QStringLiteral("/Tarsus_Instruction_Trace_") +
                       QDate::currentDate().toString(QStringLiteral("yyMMdd")) + QStringLiteral(".csv");
  EXPECT_EQ(Edit(&dialog, "editBoxFile")->text(), want);
  EXPECT_EQ(dialog.GetFilePath(), want);
  EXPECT_FALSE(QFile::exists(want)) << "the check leaves no file behind";
  auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
  ASSERT_NE(buttons, nullptr);
  EXPECT_TRUE(buttons->button(QDialogButtonBox::Ok)->isEnabled());
  Edit(&dialog, "editBoxFile")->setText(out_.path() + QStringLiteral("/missing/x.csv"));
  QElapsedTimer waited;
  waited.start();
  // The button does not have to react within setText, so events are processed until it is
  // disabled. The 10 seconds merely bound the wait; the expectation behind the loop decides.
  while (buttons->button(QDialogButtonBox::Ok)->isEnabled() && waited.elapsed() < 10000)
    QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  EXPECT_FALSE(buttons->button(QDialogButtonBox::Ok)->isEnabled());
  dialog.reject();
}

TEST_F(InstTraceExportTest, DialogReadsTheCountWithUnitsAndLimit)
{
  prefs_.Set(VAR_TRACE_MAX_INST_CNT, 1000000);
  CInstTraceExportDialog dialog(nullptr);
  struct Case {
    const char* text;
    U64 count;
  };
  // With the limit at 1,000,000, "1.2M" means 1,200,000 and is cut to the limit, while "2.5k"
  // gives 2500. Fractions are dropped, so "999.9" gives 999; unreadable, empty and negative input
  // gives 0.
  const Case cases[] = {
    {"1.2M", 1000000}, {"4M", 1000000}, {"2.5k", 2500}, {"123456", 123456},
    {"999.9", 999},    {"abc", 0},      {"", 0},        {"-5", 0},
  };
  for (const Case& c : cases) {
    dialog.SetInstCountText(QString::fromLatin1(c.text));
    EXPECT_EQ(dialog.GetInstCount(), c.count) << c.text;
  }
  // Raised while the dialog exists: the limit has to be read anew, not kept from construction, for
  // 1.2M to pass uncut.
  prefs_.Set(VAR_TRACE_MAX_INST_CNT, 10000000);
  dialog.SetInstCountText(QStringLiteral("1.2M"));
  EXPECT_EQ(dialog.GetInstCount(), 1200000u);
}

TEST_F(InstTraceExportTest, DialogLimitsTheCountFieldAtTheNextValidation)
{
  prefs_.Set(VAR_TRACE_MAX_INST_CNT, 1000000);
  CInstTraceExportDialog dialog(nullptr);
  dialog.show();
  QLineEdit* count = Edit(&dialog, "editBoxInstCnt");
  count->setText(QStringLiteral("4M"));
  QElapsedTimer waited;
  waited.start();
  while (count->text() == QLatin1String("4M") && waited.elapsed() < 10000)
    QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  EXPECT_EQ(count->text(), QStringLiteral("1000000"));
  // A few validations later a count below the limit is still as typed.
  count->setText(QStringLiteral("900k"));
  waited.restart();
  // Runs the full 400 ms with no early exit, because the point is that nothing changes.
  while (waited.elapsed() < 400)
    QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  EXPECT_EQ(count->text(), QStringLiteral("900k"));
  dialog.reject();
}

TEST_F(InstTraceExportTest, DialogRemembersTheDirectoryOnlyWhenAccepted)
{
  const QString path = Path("kept.csv");
  {
    CInstTraceExportDialog dialog(nullptr);
    dialog.show();
    Edit(&dialog, "editBoxFile")->setText(path);
    dialog.reject();
  }
  // Read after the first dialog is destroyed, so a setting saved on closing would be noticed as
  // well.
  EXPECT_FALSE(GetSetting(kSettingsGroups, QStringLiteral("DefaultDirectory")).isValid());
  {
    CInstTraceExportDialog dialog(nullptr);
    dialog.show();
    Edit(&dialog, "editBoxFile")->setText(path);
    dialog.accept();
    EXPECT_EQ(dialog.GetResult(), int(QDialog::Accepted));
  }
  EXPECT_EQ(GetSetting(kSettingsGroups, QStringLiteral("DefaultDirectory")).toString(), out_.path());
  CInstTraceExportDialog again(nullptr);
  again.show();
  QApplication::processEvents();
  // Only the directory is carried over: the proposal is the dated name again, not kept.csv.
  EXPECT_EQ(again.GetFilePath(), out_.path() + QStringLiteral("/Tarsus_Instruction_Trace_") +
                                   FormatDateYYMMDD(QDate::currentDate()) + QStringLiteral(".csv"));
  again.reject();
}

}  // namespace tarsus::test::insttrace
