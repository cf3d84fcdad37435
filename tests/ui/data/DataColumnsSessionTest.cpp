// The columns of the data windows on the simulated "MPS2-AN386" halted at
// main, in their docks at two widths: the texts of the name and value
// columns (and the register addresses) that the viewport shows are whole,
// however wide the last column stretches beside them.
#include "tests/ui/data/SymbolsSessionSupport.h"

#include "ui/data/GlobalsWindow.h"
#include "ui/data/RegisterWindow.h"

#include <QFontMetrics>
#include <QHeaderView>

namespace {

class DataColumnsSession : public symbols_test::SymbolsSessionBase {
protected:
  // The rows the viewport shows whose text in col does not fit its cell:
  // "text (needs N, has M)".
  static QStringList CutTexts(CModelViewWindow* window, int col)
  {
    QTreeView* view = window->GetView();
    QStringList cut;
    for (QModelIndex row = view->indexAt(QPoint(0, 0)); row.isValid(); row = view->indexBelow(row)) {
      const QModelIndex index = row.sibling(row.row(), col);
      const QRect cell = view->visualRect(index);
      if (cell.top() >= view->viewport()->height())
        break;
      const QString text = index.data(Qt::DisplayRole).toString();
      if (text.isEmpty())
        continue;
      const QFont font = qvariant_cast<QFont>(index.data(Qt::FontRole));
      // The text between the delegate's margins, after an icon.
      int needs = QFontMetrics(font).horizontalAdvance(text) + 2 * 4;
      if (index.data(Qt::DecorationRole).isValid())
        needs += view->iconSize().isValid() ? view->iconSize().width() : 16;
      if (needs > cell.width())
        cut << QString("%1 (needs %2, has %3)").arg(text).arg(needs).arg(cell.width());
    }
    return cut;
  }
};

TEST_F(DataColumnsSession, NameAndValueTextsAreWholeBesideAStretchedLastColumn)
{
  ShowMainWindow();
  StartHalted();
  CMainWindow* main = CMainWindow::Instance();
  main->resize(1600, 1000);
  for (const char* name : {"Global Data", "Registers 1", "Watched Data"})
    Type(QString("Window.Show \"%1\"").arg(name));
  for (const char* expression : {"g_ulong", "g_double", "g_text", "g_record.weight"})
    Type(QString("Watch.Add %1").arg(expression));
  // The system control block's registers show their addresses.
  CRegisterWindow* registers = CRegisterWindow::GetInstance(0);
  QModelIndex parent;
  for (const char* name : {"CPU", "Peripherals", "SCB"}) {
    QAbstractItemModel* model = registers->GetView()->model();
    QModelIndex found;
    for (int row = 0; row < model->rowCount(parent) && !found.isValid(); ++row)
      if (model->index(row, 0, parent).data().toString() == name)
        found = model->index(row, 0, parent);
    ASSERT_TRUE(found.isValid()) << name;
    registers->GetView()->expand(found);
    Settle();
    parent = found;
  }
  registers->GetView()->scrollTo(parent, QAbstractItemView::PositionAtTop);

  const struct {
    const char* window;
    std::vector<int> columns;  // name, value and address columns
  } windows[] = {
    {"Global Data", {SYM_COL_NAME, SYM_COL_VALUE}},
    {"Registers 1", {0, 1, 2}},
    {"Watched Data", {SYM_COL_NAME, SYM_COL_VALUE}},
  };
  for (const int width : {1100, 600}) {
    for (const auto& w : windows) {
      SCOPED_TRACE(std::string(w.window) + " " + std::to_string(width) + " pixels wide");
      CDockWindow* dock = Dock(w.window);
      ASSERT_NE(dock, nullptr);
      dock->raise();
      main->resizeDocks({dock}, {width}, Qt::Horizontal);
      Settle();
      auto* window = qobject_cast<CModelViewWindow*>(dock->widget());
      ASSERT_NE(window, nullptr);
      if (auto* symbols = qobject_cast<CSymbolsWindow*>(window))
        WaitForReads(symbols);
      Settle();
      for (int col : w.columns) {
        const QString name = window->GetColumnName(col);
        EXPECT_FALSE(window->GetView()->header()->isSectionHidden(col)) << name.toStdString();
        EXPECT_EQ(CutTexts(window, col).join(", ").toStdString(), "") << name.toStdString();
      }
    }
  }
}

}  // namespace
