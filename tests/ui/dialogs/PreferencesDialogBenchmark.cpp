// The cost of building and showing the preferences dialog: 18 pages with
// their option, font and colour boxes, as every application-font change
// builds it again; shown offscreen, then deleted; the median of the repetitions.
#include "commands/SysVars.h"
#include "tests/support/GuiRunEnvironment.h"
#include "ui/dialogs/PreferencesDialog.h"

#include <benchmark/benchmark.h>

#include <QApplication>

namespace tarsus::test::prefbenchmark {

void BuildAndShowPreferences(benchmark::State& state)
{
  const GuiRunEnvironment environment;
  SysVarsBindDeviceValues();
  for (auto _ : state) {
    auto* dialog = new CPreferencesDialog;
    dialog->show();
    QApplication::processEvents();
    delete dialog;
  }
}
BENCHMARK(BuildAndShowPreferences)
  ->Name("PreferencesDialog/build and show")
  ->Unit(benchmark::kMillisecond)
  ->Iterations(10)
  ->Repetitions(5)
  ->ReportAggregatesOnly(true);

}  // namespace tarsus::test::prefbenchmark
