// Where the value layer hands a tool tip's title and rows: the shared tool
// tip of the window framework installs itself. Its answer is the tool tip's
// text; without it the answer is the title and the rows go nowhere.
#pragma once

#include <QString>
#include <QStringList>

typedef QString (*TOOLTIP_SINK)(const QString& title, const QStringList& names, const QStringList& values);
void SetToolTipSink(TOOLTIP_SINK sink);
QString FillToolTip(const QString& title, const QStringList& names, const QStringList& values);
