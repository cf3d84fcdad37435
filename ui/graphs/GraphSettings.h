// What the data graph and the power graph window share: the word of their
// clear event in the user file (the plot's clear-event box, whose entries
// are CLEAR_EVENTS of GraphWidget.h) and the row of tabs and tool bar above
// their pages, and how their samples tables export.
#pragma once

#include <QString>

class CTableWidget;
class QFont;
class QTabWidget;

// 0 "RESUME", 1 "RESET", 2 "NEVER"; any other value "RESUME".
QString ClearEventToString(int clearEvent);
// The inverse, case-sensitive: "RESET" 1, "NEVER" 2, anything else 0.
int ClearEventFromString(const QString& text);

// Height of the tab and tool bar row: 1.5 times the font's pixel size, at
// least 23 pixels.
int GraphBarHeight(const QFont& font);
// The tabs in a row of that height: fixed height, no scroll buttons, the
// tab bar lowered by h - trunc(0.8 h) pixels.
void ApplyGraphTabBarStyle(QTabWidget* tabs, int height);

// The samples table's Export: its progress text shown in the status bar's
// progress display, and the path its file dialog starts from.
void SetUpSamplesExport(CTableWidget* table, const QString& progressLabel, const QString& exportPath);
