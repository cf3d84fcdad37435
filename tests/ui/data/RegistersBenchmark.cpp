// The register model with a large peripheral file: 150 peripherals (50 of
// them derived), 40 registers of 8 fields each, about 4 MB of XML. Its
// load time and the peak resident size, the texts of 60 shown rows, and
// memory answers for 200 shown registers.
#include "tests/ui/data/LargeRegisterFile.h"
#include "ui/data/RegistersDataModel.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <memory>

namespace {

using tarsus::bench::WriteLargeDevice;

long PeakKilobytes()
{
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

struct Fixture {
  QTemporaryDir dir;
  QString path;
  std::unique_ptr<CRegistersDataModel> model;
};

Fixture& Shared()
{
  static Fixture fixture;
  if (fixture.path.isEmpty())
    fixture.path = WriteLargeDevice(fixture.dir);
  return fixture;
}

void LoadLargeFile(benchmark::State& state)
{
  Fixture& f = Shared();
  const long before = PeakKilobytes();
  for (auto _ : state) {
    f.model = std::make_unique<CRegistersDataModel>();
    f.model->LoadFiles({f.path});
  }
  state.counters["file_MB"] = double(QFile(f.path).size()) / (1024.0 * 1024.0);
  state.counters["registers"] = double(f.model->GetItemsOfType(RIT_REGISTER).size());
  state.counters["peak_growth_MB"] = double(PeakKilobytes() - before) / 1024.0;
}
BENCHMARK(LoadLargeFile)->Name("Registers/load 150 peripherals")->Unit(benchmark::kMillisecond)->Iterations(3);

// The display texts of 60 rows: a peripheral's registers and fields.
void TextsOfShownRows(benchmark::State& state)
{
  Fixture& f = Shared();
  if (!f.model) {
    f.model = std::make_unique<CRegistersDataModel>();
    f.model->LoadFiles({f.path});
  }
  const CRegisterItem* peripheral = f.model->FindPeripheral(QStringLiteral("P7"));
  QList<QModelIndex> rows;
  for (const CRegisterItem* reg : peripheral->Children) {
    rows << f.model->IndexOf(reg);
    for (const CRegisterItem* field : reg->Children)
      if (rows.size() < 60)
        rows << f.model->IndexOf(field);
    if (rows.size() >= 60)
      break;
  }
  for (auto _ : state) {
    for (const QModelIndex& row : rows)
      for (int column = 0; column < 4; ++column)
        benchmark::DoNotOptimize(f.model->data(row.sibling(row.row(), column), Qt::DisplayRole));
  }
  state.counters["rows"] = double(rows.size());
}
BENCHMARK(TextsOfShownRows)->Name("Registers/texts of 60 rows")->Unit(benchmark::kMicrosecond);

// 200 memory answers of 4 bytes, each for one shown register (without a
// view every register counts as shown).
void MemoryAnswers(benchmark::State& state)
{
  Fixture& f = Shared();
  CRegistersDataModel model;
  QTemporaryDir dir;
  QString text = QStringLiteral("<device><peripherals><peripheral><name>P</name><baseAddress>0x40000000</baseAddress>"
                                "<registers>");
  for (int r = 0; r < 200; ++r)
    text += QStringLiteral("<register><name>R%1</name><addressOffset>%2</addressOffset></register>").arg(r).arg(r * 4);
  text += QStringLiteral("</registers></peripheral></peripherals></device>");
  const QString path = dir.filePath(QStringLiteral("two-hundred.svd"));
  QFile file(path);
  file.open(QIODevice::WriteOnly);
  file.write(text.toUtf8());
  file.close();
  model.LoadFiles({path});
  const U8 data[4] = {1, 2, 3, 4};
  const U8 status[4] = {};
  for (auto _ : state) {
    for (U32 r = 0; r < 200; ++r)
      model.SetMemData(0x40000000 + r * 4, 4, data, status);
  }
  (void)f;
}
BENCHMARK(MemoryAnswers)->Name("Registers/200 memory answers")->Unit(benchmark::kMillisecond);

}  // namespace
