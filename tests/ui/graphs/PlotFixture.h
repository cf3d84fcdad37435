// A plot widget in a host window of its own with a tool bar, as the graph
// windows will hold it, shown offscreen at a fixed size with the test main's
// font.
#pragma once

#include "ui/graphs/GraphWidget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QToolBar>

#include <memory>

namespace tarsus::test::plot {

class PlotHost {
public:
  explicit PlotHost(QSize size = QSize(800, 500))
  {
    window = std::make_unique<QMainWindow>();
    toolBar = window->addToolBar(QStringLiteral("Graph"));
    widget = new CGraphWidget(window.get());
    widget->SetFont(QApplication::font());
    window->setCentralWidget(widget);
    widget->InitToolBar(toolBar);
    window->resize(size);
    window->show();
    QApplication::processEvents();
  }

  std::unique_ptr<QMainWindow> window;
  QToolBar* toolBar = nullptr;
  CGraphWidget* widget = nullptr;
};

}  // namespace tarsus::test::plot
