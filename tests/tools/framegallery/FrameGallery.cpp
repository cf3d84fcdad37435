// framegallery: lays out the window framework on one screen (docked windows
// showing the empty-window overlay of each session state, a focused dock,
// the status bar with progress, the shared tool tip, the colour and font
// boxes, a model-view window with branches, grid, letter icons and its filter
// bar holding typed filters with their match highlights, beside the Set
// Filter dialog), grabs the whole screen into a PNG and checks the picture
// is not blank. Run under xvfb-run, so that the grab is of a real X screen.
// With "--page values" it shows values instead: a halted session's watched
// variables marked by the age of their changes, the current item
// highlighted, the context menu with its "Displa&y As" menu open, and a
// sample table of 1,000,000 rows with its cursor.
#include "core/ui/AppearancePrefs.h"
#include "core/ui/Colors.h"
#include "core/ui/Fonts.h"
#include "core/ui/Icons.h"
#include "device/Device.h"
#include "tests/ui/framework/SampleTableModel.h"
#include "tests/ui/framework/ViewTestModel.h"
#include "ui/framework/ColumnFilterBar.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/ModelViewWindow.h"
#include "ui/framework/PopupMenu.h"
#include "ui/framework/SetFilterDialog.h"
#include "ui/framework/SortFilter.h"
#include "ui/framework/StatusBar.h"
#include "ui/framework/TableWidget.h"
#include "ui/framework/ToolTip.h"
#include "ui/framework/TreeView.h"
#include "ui/framework/ValueBoxes.h"
#include "ui/framework/Window.h"

#include <QApplication>
#include <QCursor>
#include <QHeaderView>
#include <QImage>
#include <QMainWindow>
#include <QMenu>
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

// A watch-like window: a tree of variables with letter icons, its filter
// bar shown.
class VariablesWindow : public CModelViewWindow {
public:
  VariablesWindow() : CModelViewWindow(nullptr, QStringLiteral("Watched Variables"))
  {
    auto* view = new CTreeView(this, true);
    setCentralWidget(view);
    SetView(view, true);
    m_Model = new ViewTestModel(4, this);
    m_Model->setParent(this);
    m_Model->SetHeaders({"Expression", "Value", "Address", "Size"});
    const QPixmap& variable = GetLetterIcon('V', &kVariableIcon, true);
    const QPixmap& structure = GetLetterIcon('S', &kStructIcon, true);
    struct Row {
      const char* texts[4];
      const QPixmap* icon;
    };
    const Row rows[] = {
        {{"g_counter", "42", "20000010", "4"}, &variable},
        {{"s_counters", "{...}", "20000020", "8"}, &structure},
        {{"g_state", "3", "20000014", "1"}, &variable},
        {{"g_count_max", "1000", "20000018", "4"}, &variable},
        {{"g_buffer", "<array>", "20000100", "64"}, &structure},
        {{"g_discount", "5", "2000001C", "2"}, &variable},
    };
    for (const Row& row : rows) {
      ViewTestModel::Node* node = m_Model->AddRow({row.texts[0], row.texts[1], row.texts[2], row.texts[3]});
      node->decorations[0] = *row.icon;
      if (row.texts[0] == QLatin1String("s_counters")) {
        m_Model->AddRow({"rx_count", "17", "20000020", "4"}, node);
        m_Model->AddRow({"tx_count", "25", "20000024", "4"}, node);
        m_Counters = node;
      }
    }
    SetModel(m_Model, nullptr);
    SetColumnFlags(1, 16);
    SetColumnFlags(2, 8);
    SetColumnFlags(3, 16);
  }

  // The content's menu as a watch window builds it: the current item's
  // formats, then expansion.
  void OnContextMenuRequested(QPoint pos) override
  {
    CPopupMenu menu(this);
    UpdateActions();
    AddDisplayAsMenu(pos, &menu);
    AddExpandCollapseActions(&menu);
    menu.Exec(GetView()->viewport()->mapToGlobal(pos));
  }

  // The filters as typed and committed, and the structure opened.
  void Filter()
  {
    GetView()->expand(GetProxy()->mapFromSource(m_Model->IndexOf(m_Counters)));
    CFilterHeaderView* bar = GetFilterBar();
    bar->SetColumnFilterText(0, "count");
    bar->SetColumnFilterText(3, "<=8");
    bar->RefreshFilterTexts();
    for (int col = 0; col < 4; ++col)
      GetHeader()->resizeSection(col, col == 0 ? 140 : 70);
  }

private:
  static constexpr FontPrefRecord kVariableIcon = {0, "DejaVu Sans", "", "", {12, 0, 0xFF2A62B8, 2 | 8, }};
  static constexpr FontPrefRecord kStructIcon = {0, "DejaVu Sans", "", "", {12, 0, 0xFF2E8B3C, 2 | 8, }};
  ViewTestModel* m_Model;
  ViewTestModel::Node* m_Counters = nullptr;
};

// Distinct colours in a grid of samples: a blank or one-colour grab has few.
int SampledColours(const QImage& image)
{
  QSet<QRgb> colours;
  for (int y = 0; y < image.height(); y += 7)
    for (int x = 0; x < image.width(); x += 7)
      colours.insert(image.pixel(x, y));
  return colours.size();
}

// The whole screen into output, unless it is blank; the exit code.
int GrabScreen(const QString& output)
{
  const QImage image = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
  const int count = SampledColours(image);
  if (!image.save(output)) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(output));
    return 1;
  }
  if (count < 8) {
    std::fprintf(stderr, "the grab is blank: %d colours\n", count);
    return 1;
  }
  return 0;
}

// The open menu whose action has the text, or null.
QMenu* FindOpenMenuWith(const QString& text)
{
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* menu = qobject_cast<QMenu*>(w);
    if (!menu || !menu->isVisible())
      continue;
    for (QAction* action : menu->actions()) {
      if (action->text() == text)
        return menu;
    }
  }
  return nullptr;
}

// The values page: change ages 1, 2 and 3 on three values, the current item
// highlighted with its context menu and "Displa&y As" open, and a sample
// table scrolled into a million rows with its cursor.
int RunValuesPage(QApplication& app, const QString& output)
{
  // A halted session: values carry their change colours only then.
  CDevice* device = CDevice::Instance();
  device->Connected.store(true);
  device->Halted.store(true);

  VariablesWindow variables;
  variables.setWindowTitle("Watched Variables");
  variables.setGeometry(20, 40, 560, 300);
  variables.SetValueColumn(1, true);
  variables.show();
  variables.SetFilterBarShown(true);
  CTableModel* model = variables.GetModel();
  const char* const aged[] = {"g_counter", "g_state", "g_count_max"};
  for (int row = 0; row < model->rowCount(); ++row) {
    const QString name = model->index(row, 0).data().toString();
    for (int age = 1; age <= 3; ++age) {
      if (name == aged[age - 1])
        model->setData(model->index(row, 1), age, ITEM_ROLE_CHANGE_AGE);
    }
  }
  variables.SetForceFocus(true);
  for (int col = 0; col < 4; ++col)
    variables.GetHeader()->resizeSection(col, col == 0 ? 160 : 90);

  QWidget samples;
  samples.setWindowTitle("Data Graph Samples");
  samples.setGeometry(20, 380, 1360, 420);
  auto* layout = new QVBoxLayout(&samples);
  layout->setContentsMargins(0, 0, 0, 0);
  SampleTableModel sampleModel(1000000);
  auto* table = new CTableWidget(&samples);
  table->SetModel(&sampleModel);
  layout->addWidget(table);
  samples.show();

  int result = 1;
  QTimer::singleShot(200, [&] {
    table->SetScrollPosition(250000);
    table->SelectRow(250004, false);
    samples.activateWindow();
    table->setFocus();
    QModelIndex current;
    for (int row = 0; row < model->rowCount(); ++row) {
      if (model->index(row, 0).data().toString() == "g_discount")
        current = variables.MapFromSource(model->index(row, 1));
    }
    variables.SetCurrentIndex(current);
    // In the size column, so that the menus leave the values in sight.
    const QRect cell = variables.GetView()->visualRect(current.sibling(current.row(), 3));
    const QPoint at = variables.GetView()->viewport()->mapTo(&variables, cell.center());
    // Shown after the page is laid out; a modal menu runs its own loop, in
    // which the timers below still run.
    QTimer::singleShot(300, [&, at] { variables.ShowContextMenu(at); });
  });
  QTimer::singleShot(800, [] {
    if (QMenu* menu = FindOpenMenuWith("Displa&y As")) {
      for (QAction* action : menu->actions()) {
        if (action->text() == "Displa&y As")
          menu->setActiveAction(action);
      }
    } else {
      std::fprintf(stderr, "no open menu with \"Displa&y As\"\n");
    }
  });
  QTimer::singleShot(1800, [&] {
    result = GrabScreen(output);
    app.exit(result);
  });
  app.exec();
  device->Connected.store(false);
  device->Halted.store(false);
  return result;
}

}  // namespace

int main(int argc, char** argv)
{
  QApplication app(argc, argv);
  const bool valuesPage = argc == 4 && QString(argv[2]) == "--page" && QString(argv[3]) == "values";
  if (argc != 2 && !valuesPage) {
    std::fprintf(stderr, "usage: framegallery OUTPUT.png [--page values]\n");
    return 2;
  }
  const QString output = QString::fromLocal8Bit(argv[1]);
  ResetAppearancePrefs();
  if (valuesPage)
    return RunValuesPage(app, output);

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

  VariablesWindow variables;
  variables.setWindowTitle("Watched Variables");
  variables.setGeometry(1010, 360, 380, 250);
  variables.show();
  variables.SetFilterBarShown(true);
  CFilterHeaderDialog setFilter(&variables);

  int result = 1;
  QTimer::singleShot(200, [&] {
    variables.Filter();
    setFilter.SetFilter(variables.GetFilterBar()->GetColumnFilter(3));
    setFilter.show();
    setFilter.move(1120, 650);
  });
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
    result = GrabScreen(output);
    app.quit();
  });
  app.exec();
  return result;
}
