// The plot widget over a graph set: its graph operations land in the host's
// set, a writer's notice brings the view up to date, a widget without a host
// keeps graphs of its own, and the sample-frequency box follows the host's
// list.
#include "tests/support/QStringPrinters.h"
#include "tests/ui/graphs/PlotFixture.h"
#include "ui/graphs/GraphWidget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>

#include <memory>

namespace tarsus::test::plotwidget {

TEST(PlotWidget, OperatesOnTheHostsGraphs)
{
  CGraphSet graphs;
  auto widget = std::make_unique<CGraphWidget>(nullptr, &graphs);
  EXPECT_EQ(widget->GetGraphSet(), &graphs);
  widget->AddGraph("volts", 6, "V");
  widget->AddGraph("amps", 6, "V");
  ASSERT_EQ(graphs.GetGraphCount(), 2);
  EXPECT_EQ(graphs.GetGraph(1).name, "amps");
  EXPECT_EQ(widget->GetCommonUnit(), "V");
  EXPECT_EQ(&widget->GetGraph(0), &graphs.GetGraph(0));
  widget->RemoveGraph(0);
  EXPECT_EQ(graphs.GetGraph(0).name, "amps");
  graphs.GetGraph(0).AddSample(5, 2);
  EXPECT_EQ(widget->GetGraphStat(0, CGraphWidget::STAT_NEWEST_VALUE), 2.0);
  widget->ClearData();
  EXPECT_EQ(graphs.GetGraph(0).GetCount(), 0);
  widget->RemoveAllGraphs();
  EXPECT_EQ(graphs.GetGraphCount(), 0);
  // The set outlives the widget and takes samples without it.
  widget.reset();
  graphs.AddGraph("alone", 6, "");
  EXPECT_TRUE(graphs.GetGraph(0).AddSample(1, 1));
  graphs.NotifySamplesAdded();
}

// Shown and painted, the plot looks at its view again at a writer's notice
// and paints what came.
TEST(PlotWidget, AWritersNoticeUpdatesTheView)
{
  plot::PlotHost host;
  CGraphWidget* widget = host.widget;
  widget->AddGraph("g", 6, "");
  QApplication::processEvents();
  CGraphSet* graphs = widget->GetGraphSet();
  for (U64 t = 0; t <= 1000; t += 10)
    graphs->GetGraph(0).AddSample(t, double(t % 3));
  EXPECT_EQ(widget->GetView().dataEnd, 0.0) << "nothing seen before the notice";
  graphs->NotifySamplesAdded();
  QApplication::processEvents();
  EXPECT_EQ(widget->GetView().dataEnd, 1000.0);
}

TEST(PlotWidget, WithoutAHostItKeepsItsOwnGraphs)
{
  CGraphWidget a;
  CGraphWidget b;
  ASSERT_NE(a.GetGraphSet(), nullptr);
  EXPECT_NE(a.GetGraphSet(), b.GetGraphSet());
  a.AddGraph("a", 6, "");
  EXPECT_EQ(a.GetGraphCount(), 1);
  EXPECT_EQ(b.GetGraphCount(), 0);
  EXPECT_FALSE(b.GetGraph(0).inUse);
}

TEST(PlotWidget, SampleFrequencies)
{
  CGraphWidget w;
  EXPECT_EQ(w.GetSampleFreq(), 0);  // empty list
  CGraphWidget::SetComboBoxItems(w.GetSampleFreqBox(), {"1 kHz", "", "10 kHz", "100 kHz"});
  EXPECT_EQ(w.GetSampleFreqBox()->count(), 3);
  EXPECT_EQ(w.GetSampleFreq(), 0);  // entries but still no list
  w.SetSampleFreqList({1000, 10000, 100000});
  w.SetSampleFreq(10000);
  EXPECT_EQ(w.GetSampleFreqBox()->currentIndex(), 1);
  EXPECT_EQ(w.GetSampleFreq(), 10000);
  for (int outside : {0, -1, 5000, 1000000}) {
    w.SetSampleFreq(outside);
    EXPECT_EQ(w.GetSampleFreqBox()->currentIndex(), 1) << outside;
  }
  w.SetSampleFreqList({});
  EXPECT_EQ(w.GetSampleFreq(), 0);
}

}  // namespace tarsus::test::plotwidget
