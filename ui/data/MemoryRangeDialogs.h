// The memory window's Fill, Load and Save: the memory dialog preset with a
// range, and the target command its answer asks for (in the zone given).
// A field that does not parse runs nothing and is named.
#pragma once

#include "core/AddrRange.h"

#include <QString>

class QWidget;

void RunMemoryFillDialog(QWidget* parent, const CAddrRange& range, const QString& zone);
void RunMemoryLoadDialog(QWidget* parent, const CAddrRange& range, const QString& zone);
void RunMemorySaveDialog(QWidget* parent, const CAddrRange& range, const QString& zone);
