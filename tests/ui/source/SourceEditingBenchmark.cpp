// Typing into the middle of a generated C file of 50,000 lines (about 2 MB)
// in the source window: each key goes to the file's edit buffer, the
// document is loaded again from the buffer's text and the view repainted.
// Then the save of the edited file in its own line ends.
#include "core/PrefValues.h"
#include "ui/source/SourceEditor.h"
#include "ui/source/SourceWindow.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLayout>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

namespace {

const int kSrcEditBenchLines = 50000;
const int kSrcEditBenchKeys = 100;

// Written once per run: functions of four lines with comments of both kinds.
QString SrcEditBenchFile(QTemporaryDir& dir)
{
  const QString path = dir.filePath("large.c");
  QByteArray text;
  text.reserve(kSrcEditBenchLines * 44);
  for (int i = 1; i <= kSrcEditBenchLines; ++i) {
    switch (i % 4) {
      case 1: text += "int f" + QByteArray::number(i) + "(int a) /* step " + QByteArray::number(i) + " */\n"; break;
      case 2: text += "{\n"; break;
      case 3: text += "  return a * " + QByteArray::number(i) + " + g(\"s\"); // twice\n"; break;
      default: text += "}\n"; break;
    }
  }
  QFile file(path);
  if (file.open(QIODevice::WriteOnly))
    file.write(text);
  return path;
}

// A window of 50 rows as the main window shows it, focused, with the
// cursor in the middle of the file.
struct SrcEditBenchView {
  QTemporaryDir dir;
  QString path;
  CSourceWindow window;

  SrcEditBenchView()
  {
    path = SrcEditBenchFile(dir);
    window.resize(1000, 50 * window.GetTextEditor()->GetRowHeight() + 80);
    window.show();
    window.centralWidget()->layout()->activate();
    window.Open(path, DOC_OPEN_SHOW);
    QApplication::setActiveWindow(&window);
    window.GetTextEditor()->GetCanvas()->setFocus();
    QApplication::processEvents();
    window.GetTextEditor()->SetCursorTextPos(QPoint(4, kSrcEditBenchLines / 2));
    window.GetTextEditor()->EnsureCursorVisible();
  }
  void Type(char c)
  {
    QTest::keyClick(window.GetTextEditor()->GetCanvas(), c);
    benchmark::DoNotOptimize(window.GetTextEditor()->GetCanvas()->grab());
  }
};

// One key: through the buffer, the reload and the paint.
void BM_SourceEditorTypeKey(benchmark::State& state)
{
  SrcEditBenchView view;
  const char* letters = "abcdefghijklmnopqrstuvwxyz";
  int typed = 0;
  for (auto _ : state)
    view.Type(letters[typed++ % 26]);
  if (view.window.GetTextEditor()->GetLine(kSrcEditBenchLines / 2).length < typed)
    state.SkipWithError("the keys did not reach the document");
  state.counters["lines"] = view.window.GetTextEditor()->GetLineCount();
}
BENCHMARK(BM_SourceEditorTypeKey)->Iterations(kSrcEditBenchKeys)->Unit(benchmark::kMillisecond);

// The save after 100 keys.
void BM_SourceWindowSaveEdited(benchmark::State& state)
{
  SrcEditBenchView view;
  for (int i = 0; i < kSrcEditBenchKeys; ++i)
    view.Type('x');
  const U32 key = view.window.GetFile(view.path).fileNo;
  for (auto _ : state) {
    if (!view.window.SaveDocument(key))
      state.SkipWithError("the save failed");
  }
  state.counters["bytes"] = QFile(view.path).size();
}
BENCHMARK(BM_SourceWindowSaveEdited)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
