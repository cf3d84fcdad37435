// Qt's model tester, fatal, over a flat and a tree model derived from the
// table model, with and without an owning window, each alone and behind its
// sort and filter proxy, while rows are added, removed and reset and
// attributes change.
#include "tests/ui/framework/TestTableModels.h"
#include "ui/framework/ModelViewWindow.h"
#include "ui/framework/SortFilter.h"
#include "ui/framework/TreeView.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QTreeView>

#include <memory>

namespace {

// Fatal ends the process at the first broken model rule, so the testers do most of the checking
// and EXPECT lines hardly any.
const QAbstractItemModelTester::FailureReportingMode kFatal =
    QAbstractItemModelTester::FailureReportingMode::Fatal;

struct TesterCase {
  bool tree;
  bool behindProxy;
  // Counts only together with behindProxy.
  bool filtered;
  bool owned;
};

// Sets up one model per case, with a tester on it and, where asked for, a second tester on its
// proxy. Exactly one of m_Flat and m_Tree is set, and m_Model points to the same object.
class ModelTesterTest : public testing::TestWithParam<TesterCase> {
protected:
  void SetUp() override
  {
    const TesterCase& c = GetParam();
    CModelViewWindow* owner = nullptr;
    if (c.owned) {
      // The window owns the model; the window's own proxy is the one tested.
      m_Window = std::make_unique<CModelViewWindow>(nullptr, QStringLiteral("Owner"));
      m_Window->SetView(new CTreeView(m_Window.get(), true), false);
      owner = m_Window.get();
    }
    if (c.tree) {
      m_Tree = new CTreeTestModel(3, owner);
      m_Tree->SetColumnFlags({COLUMN_FLAG_TEXT, COLUMN_FLAG_NUMERIC, COLUMN_FLAG_TEXT});
      m_Model = m_Tree;
    } else {
      m_Flat = new CFlatTestModel(3, owner);
      m_Flat->SetColumnFlags({COLUMN_FLAG_TEXT, COLUMN_FLAG_NUMERIC, COLUMN_FLAG_TEXT});
      m_Model = m_Flat;
    }
    // With an owner the window deletes the model; holding it here too would delete it twice.
    if (!owner)
      m_Owned.reset(m_Model);
    // Attached while the model is empty and before any proxy, so it sees the changes from the
    // first row on.
    m_Testers.push_back(std::make_unique<QAbstractItemModelTester>(m_Model, kFatal));
    if (c.owned) {
      m_Window->SetColumnFlags(0, COLUMN_FLAG_TEXT);
      m_Window->SetColumnFlags(1, COLUMN_FLAG_DEC);
      m_Window->SetColumnFlags(2, COLUMN_FLAG_TEXT);
      m_Window->SetColumnProperty(1, true);
      if (c.behindProxy) {
        m_Window->SetModel(m_Model, nullptr);
        // Sort order and filter are set on the still empty model, so the rows that come later pass
        // through both while the testers watch.
        m_Window->SortItems(0, 1);
        if (c.filtered)
          m_Window->GetProxy()->SetFilterText(0, QStringLiteral("*1*"));
        m_Proxy = m_Window->GetProxy();
        m_Testers.push_back(std::make_unique<QAbstractItemModelTester>(m_Proxy, kFatal));
      }
    } else if (c.behindProxy) {
      m_OwnProxy = std::make_unique<CSortFilter>(&m_View, m_Model);
      m_Proxy = m_OwnProxy.get();
      m_Proxy->setSourceModel(m_Model);
      m_View.setModel(m_Proxy);
      m_View.setSortingEnabled(true);
      m_Proxy->sort(0, Qt::AscendingOrder);
      if (c.filtered)
        m_Proxy->SetFilterText(0, QStringLiteral("*1*"));
      m_Testers.push_back(std::make_unique<QAbstractItemModelTester>(m_Proxy, kFatal));
    }
  }
  // Testers go first because they watch the models, then the proxy before its source, and the
  // window last, as it takes its own model and proxy along. The raw pointers dangle after this.
  void TearDown() override
  {
    m_Testers.clear();
    m_OwnProxy.reset();
    m_Owned.reset();
    m_Window.reset();
  }

  // Returns the index of the new row; the flat model appends, so that is its last row.
  QModelIndex AddTop(const QStringList& cells)
  {
    if (m_Tree)
      return m_Tree->AddItem(QModelIndex(), cells);
    m_Flat->AddRows({cells});
    return m_Flat->index(m_Flat->rowCount(QModelIndex()) - 1, 0, QModelIndex());
  }
  void Reset()
  {
    if (m_Tree)
      m_Tree->ResetTree();
    else
      m_Flat->ResetRows({});
  }

  std::unique_ptr<CModelViewWindow> m_Window;
  CFlatTestModel* m_Flat = nullptr;
  CTreeTestModel* m_Tree = nullptr;
  CTableModel* m_Model = nullptr;
  std::unique_ptr<CTableModel> m_Owned;  // a model without a window
  QTreeView m_View;
  std::unique_ptr<CSortFilter> m_OwnProxy;
  // Null in the cases without a proxy; otherwise the window's proxy or m_OwnProxy.
  CSortFilter* m_Proxy = nullptr;
  std::vector<std::unique_ptr<QAbstractItemModelTester>> m_Testers;
};

TEST_P(ModelTesterTest, SurvivesChanges)
{
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 12; ++i) {
      const QModelIndex top = AddTop({QStringLiteral("item%1").arg(i), QString::number(i), "x"});
      // Rows 0, 3, 6 and 9 get a child and a grandchild, so the tree is three levels deep.
      if (m_Tree && i % 3 == 0) {
        const QModelIndex child = m_Tree->AddItem(top, {"child", "1", "y"});
        m_Tree->AddItem(child, {"grandchild", "2", "z"});
        m_Model->SetItemAttribute(top, ITEM_ROLE_EXPANDED, 1, false, true);
      }
    }
    // Attributes: single, recursive, by value, all.
    for (int r = 0; r < m_Model->rowCount(QModelIndex()); ++r) {
      // The column moves with the row, so each of the three is hit: row 0 takes column 0, row 4
      // column 1, row 11 column 2.
      const QModelIndex cell = m_Model->index(r, r % 3, QModelIndex());
      m_Model->SetItemAttribute(cell, ITEM_ROLE_READ_STATE, 1, true, true);
      m_Model->SetItemAttribute(cell, ITEM_ROLE_DISPLAY_FORMAT, 16, true, true);
      m_Model->SetItemAttribute(cell, ITEM_ROLE_CHANGE_AGE, 1, false, true);
    }
    m_Model->IncrementAttribute(ITEM_ROLE_CHANGE_AGE);
    m_Model->RemoveAttributeValue(ITEM_ROLE_CHANGE_AGE, 2);
    m_Model->NotifyDataChanged(QModelIndex(), QModelIndex());
    if (m_Proxy) {
      m_Proxy->sort(1, Qt::DescendingOrder);
      m_Proxy->SetFilterText(1, QStringLiteral(">3"));
      m_Proxy->SetFilterText(1, QString());
    }
    // Removals at the front, in the middle and at the end.
    m_Model->removeRows(0, 2, QModelIndex());
    // Of the 12 rows 10 are left here; this takes the fourth of them, and the next call the last,
    // which leaves 8.
    m_Model->removeRows(3, 1, QModelIndex());
    m_Model->removeRows(m_Model->rowCount(QModelIndex()) - 1, 1, QModelIndex());
    if (m_Tree) {
      const QModelIndex withChild = m_Tree->index(2, 0, QModelIndex());
      if (m_Tree->rowCount(withChild) > 0)
        m_Tree->removeRows(0, 1, withChild);
    }
    m_Model->Refresh();
    Reset();
  }
  AddTop({"last", "1", "x"});
  m_Model->Clear();
  EXPECT_EQ(m_Model->rowCount(QModelIndex()), 0);
}

// Six shapes, first without and then with a window. Filtered without a proxy is left out, since
// SetUp() would ignore it.
const TesterCase kTesterCases[] = {
    {false, false, false, false}, {false, true, false, false}, {false, true, true, false},
    {true, false, false, false},  {true, true, false, false},  {true, true, true, false},
    {false, false, false, true},  {false, true, false, true},  {false, true, true, true},
    {true, false, false, true},   {true, true, false, true},   {true, true, true, true},
};
INSTANTIATE_TEST_SUITE_P(Models, ModelTesterTest, testing::ValuesIn(kTesterCases));

}  // namespace
