/*
 * Converts clear events to their stored words and back through one table, so that both directions
 * agree, and gives the tab row of the graph pages its height and style. GraphBarHeight computes a
 * height that ApplyGraphTabBarStyle can apply to the tabs. SetUpSamplesExport connects a table's
 * progress hooks to the static status bar functions. The functions are independent of each other
 * and keep no state.
 */
#include "ui/graphs/GraphSettings.h"

#include "ui/framework/StatusBar.h"
#include "ui/framework/TableWidget.h"
#include "ui/graphs/GraphWidget.h"

#include <QFont>
#include <QFontInfo>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>

namespace {

const struct {
  int event;
  const char* word;
} kClearEventWords[] = {{CLEAR_ON_RESUME, "RESUME"}, {CLEAR_ON_RESET, "RESET"}, {CLEAR_NEVER, "NEVER"}};

constexpr int kMinBarHeight = 23;

const char kTabStyleSheet[] =
  "QTabBar::tab{padding-top:2px; padding-bottom:3px; padding-left:12px; padding-right:12px;}\n"
  "QTabWidget::tab-bar{left:0px;top:%1px}\n"
  "QTabBar{qproperty-drawBase:0}";

}  // namespace

QString ClearEventToString(int clearEvent)
{
  for (const auto& w : kClearEventWords) {
    if (w.event == clearEvent)
      return QLatin1String(w.word);
  }
  // The first table entry is the fallback and has to stay CLEAR_ON_RESUME, which is what
  // ClearEventFromString returns for an unknown word.
  return QLatin1String(kClearEventWords[0].word);
}

int ClearEventFromString(const QString& text)
{
  for (const auto& w : kClearEventWords) {
    if (text == QLatin1String(w.word))
      return w.event;
  }
  return CLEAR_ON_RESUME;
}

int GraphBarHeight(const QFont& font)
{
  // A 20 pixel font gives 30; a 12 pixel font gives 18 and is raised to 23.
  return std::max(kMinBarHeight, int(1.5 * QFontInfo(font).pixelSize()));
}

void ApplyGraphTabBarStyle(QTabWidget* tabs, int height)
{
  if (!tabs)
    return;
  tabs->setFixedHeight(height);
  tabs->tabBar()->setUsesScrollButtons(false);
  // Fills the %1 of the style sheet: a height of 30 lowers the tab bar by 30 - 24 = 6 pixels.
  tabs->setStyleSheet(QString::fromLatin1(kTabStyleSheet).arg(height - int(0.8 * height)));
}

void SetUpSamplesExport(CTableWidget* table, const QString& progressLabel, const QString& exportPath)
{
  table->SetProgressLabel(progressLabel);
  table->SetProgressHooks(
    [](int minimum, int maximum, const QString& label) {
      // The UTF-8 copy of the label lives until this call returns, not longer.
      CStatusBar::ProgressStart(U32(minimum), U32(maximum), label.toUtf8().constData());
    },
    [] { CStatusBar::ProgressEnd(); }, [](int value) { CStatusBar::ProgressSetValue(U32(value)); });
  table->SetExportPath(exportPath);
}
