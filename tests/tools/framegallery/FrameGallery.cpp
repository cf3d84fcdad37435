// framegallery: lays out the window framework on one screen (docked windows
// showing the empty-window overlay of each session state, a focused dock,
// the status bar with progress, the shared tool tip, the colour and font
// boxes), grabs the whole screen into a PNG and checks the picture is not
// blank. Run under xvfb-run, so that the grab is of a real X screen.
#include "core/ui/AppearancePrefs.h"
#include "core/ui/Colors.h"
#include "core/ui/Fonts.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/StatusBar.h"
#include "ui/framework/ToolTip.h"
#include "ui/framework/ValueBoxes.h"
#include "ui/framework/Window.h"

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QMainWindow>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

namespace {

// A window that is empty and speaks of one session state, whatever the
// engine's, so that one screen shows all three.
class StateWindow : public CWindow {
public:
  StateWindow(QWidget* parent, const QString& name, DEBUG_STATES state) : CWindow(parent, name), m_state(state) {}
  bool IsEmpty() const override { return true; }
  QString GetEmptyWindowText(DEBUG_STATES) const override { return CWindow::GetEmptyWindowText(m_state); }
  QString GetEmptyWindowButtonText(DEBUG_STATES) const override
  {
    return m_state == DS_NOT_CONNECTED ? QStringLiteral("Connect") : QString();
  }

private:
  DEBUG_STATES m_state;
};

CDockWindow* AddDock(QMainWindow* main, Qt::DockWidgetArea area, const QString& name, DEBUG_STATES state)
{
  auto* dock = new CDockWindow(main);
  dock->setObjectName(name);
  dock->setWindowTitle(name);
  auto* window = new StateWindow(dock, name, state);
  window->setWindowTitle(name);
  dock->setWidget(window);
  main->addDockWidget(area, dock);
  return dock;
}

// Distinct colours in a grid of samples: a blank or one-colour grab has few.
int SampledColours(const QImage& image)
{
  QSet<QRgb> colours;
  for (int y = 0; y < image.height(); y += 7)
    for (int x = 0; x < image.width(); x += 7)
      colours.insert(image.pixel(x, y));
  return colours.size();
}

}  // namespace

int main(int argc, char** argv)
{
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: framegallery OUTPUT.png\n");
    return 2;
  }
  const QString output = QString::fromLocal8Bit(argv[1]);
  ResetAppearancePrefs();

  QMainWindow main;
  main.setObjectName("MainWindow");
  main.setWindowTitle("Tarsus");
  auto* source = new QPlainTextEdit(&main);
  source->setPlainText("int main(void)\n{\n  init_board();\n  for (;;)\n    run_tasks();\n}\n");
  main.setCentralWidget(source);
  AddDock(&main, Qt::LeftDockWidgetArea, "Registers 1", DS_NOT_CONNECTED);
  CDockWindow* watched = AddDock(&main, Qt::RightDockWidgetArea, "Watched Data", DS_HALTED);
  AddDock(&main, Qt::BottomDockWidgetArea, "Call Stack", DS_RUNNING);
  CStatusBar* bar = CStatusBar::Instance(&main);
  main.setStatusBar(bar);
  main.setGeometry(10, 30, 980, 760);
  main.show();

  QWidget boxes;
  boxes.setWindowTitle("Colours and fonts");
  auto* layout = new QVBoxLayout(&boxes);
  auto* colours = new CColorBox(&boxes);
  colours->UpdateItems({COLOR_PC_ACTIVE, COLOR_SELECTION_HIGHLIGHT, COLOR_LOGGING_ERROR});
  auto* fonts = new CFontBox(&boxes);
  fonts->UpdateItems({FONT_APP, FONT_SRC_CODE, FONT_CONSOLE});
  layout->addWidget(colours);
  layout->addWidget(fonts);
  boxes.setGeometry(1010, 30, 380, 300);
  boxes.show();

  int result = 1;
  QTimer::singleShot(300, [&] {
    main.activateWindow();
    watched->widget()->setFocus();
    bar->SetStatusMessage("Ready");
    bar->SetConnectionInfo("Disconnected");
    bar->SetProgressMessage("Loading program...");
    bar->StartProgress(0, 100);
    bar->SetProgressValue(40);
    const QPoint at = main.mapToGlobal(QPoint(300, 120));
    QCursor::setPos(at);
    CToolTip* tip = CToolTip::Instance();
    tip->Clear();
    tip->m_Title = "g_counter";
    tip->SetText("unsigned int g_counter\nGlobal variable, main.c:12");
    tip->SetNameValueLists({"Value", "Address", "Size"}, {"42 (0x0000002A)", "0x20000010", "4 bytes"});
    tip->ShowAt(at);
  });
  QTimer::singleShot(1500, [&] {
    const QImage image = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    const int count = SampledColours(image);
    if (!image.save(output))
      std::fprintf(stderr, "cannot write %s\n", argv[1]);
    else if (count < 8)
      std::fprintf(stderr, "the grab is blank: %d colours\n", count);
    else
      result = 0;
    app.quit();
  });
  app.exec();
  return result;
}
