// The value layer's two bulk costs: expanding every child of an array of
// 100,000 elements (the preference at its top, 100,000), with the symbol-store
// questions counted per element, and parsing 100,000 watch texts.
#include "values/Expression.h"
#include "values/StoreQuery.h"
#include "values/Symbol.h"

#include "core/PrefValues.h"
#include "symbols/store/ElfApi.h"
#include "tests/support/Firmware.h"

#include <benchmark/benchmark.h>

#include <stdexcept>

namespace {

// Two benchmarks report their results as counters. ExpandArray raises the member bound, takes the
// table's handle from BigTable() and builds a new symbol tree in each pass. ParseTexts needs
// neither firmware nor preference: it runs CExpression over a list of strings prepared beforehand.
const int kElements = 100000;
const int kTexts = 100000;

bool MaxMembers(int id, I64* value)
{
  if (id != PREF_MAX_SYMBOL_MEMBERS)
    return false;
  *value = kElements;
  return true;
}

void DropDebugMessages(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
  if (type != QtDebugMsg)
    qt_message_output(type, context, text);
}

// The demo firmware's pointer to an array type of 100,000 words.
ELF_SYM_HANDLE BigTable()
{
  // The static initializer loads the firmware on the first call only; later calls return the
  // stored handle. If it throws, the next call tries again.
  static const ELF_SYM_HANDLE handle = [] {
    qInstallMessageHandler(DropDebugMessages);
    const tarsus::test::FirmwareVariant* v = tarsus::test::FindFirmware("demo_O0_d5");
    if (!v || ElfApi::Load(QString::fromStdString(v->Elf())) != 0)
      throw std::runtime_error("the demo firmware does not load");
    for (ELF_SYM_HANDLE h : ElfApi::FindSymsByName(QStringLiteral("g_big_table"), true, false, false, false, false))
      if (ElfApi::GetSymTag(h) == ElfApi::kTagVariable)
        return h;
    throw std::runtime_error("no g_big_table");
  }();
  return handle;
}

void ExpandArray(benchmark::State& state)
{
  // Must come before GetMemberCount(), which is bounded by this preference; a lower bound ends in
  // the throw below.
  SetPrefValueReader(MaxMembers);
  const ELF_SYM_HANDLE handle = BigTable();
  U64 queries = 0;
  int named = 0;
  for (auto _ : state) {
    // Children are cached in their symbol, so each pass needs a new root; a reused one would
    // measure cache lookups.
    CSymbol pointer(handle, ~U64(0), 0);
    CSymbol& array = pointer.GetChild(0);
    if (array.GetMemberCount() != kElements)
      throw std::runtime_error("the array offers no 100,000 children");
    const U64 before = GetStoreQueryCount();
    named = 0;
    for (int i = 0; i < kElements; ++i)
      named += !array.GetChild(i).GetName().isEmpty();
    // Read before the expressions loop, so the count covers creating and naming the children only.
    queries = GetStoreQueryCount() - before;
    // These children are already cached, so the second benchmark adds little but the cost of
    // building expressions.
    if (state.range(0))
      for (int i = 0; i < kElements; ++i)
        benchmark::DoNotOptimize(array.GetChild(i).GetExpression());
  }
  SetPrefValueReader(nullptr);
  state.counters["children"] = named;
  // The first element asks the store; the others take its type.
  state.counters["store_queries"] = double(queries);
  // One question per element would show as 1.0; a single question for the whole array as 0.00001.
  state.counters["store_queries_per_element"] = double(queries) / kElements;
}
BENCHMARK(ExpandArray)->Name("expand 100,000 elements")->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ExpandArray)->Name("expand 100,000 elements with expressions")->Arg(1)->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// Watch texts of the kinds users type, each one different.
QStringList WatchTexts()
{
  const char* const forms[] = {"g_record.path[%1].x", "*g_list->next[%1]", "(char*)g_text + %1",
                               "g_matrix[%1][2] & 0xFF", "-g_int * %1 + sizeof g_point", "g_ops[%1] != 0 && !g_bool",
                               "main.c::counter%1", "(g_array[%1] << 2) | 1"};
  QStringList texts;
  for (int i = 0; i < kTexts; ++i)
    texts << QString::fromLatin1(forms[i % 8]).arg(i % 97);
  return texts;
}

void ParseTexts(benchmark::State& state)
{
  // Built outside the timed loop, so formatting the texts is not measured.
  const QStringList texts = WatchTexts();
  int tokens = 0;
  for (auto _ : state) {
    tokens = 0;
    for (const QString& t : texts)
      tokens += CExpression(t).GetPostfixTokens().size();
  }
  state.counters["postfix_tokens"] = tokens;
  // Three iterations give 300,000 texts, which kIsRate divides by the measured seconds.
  state.counters["texts_per_s"] = benchmark::Counter(double(kTexts) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(ParseTexts)->Name("parse 100,000 watch texts")->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
