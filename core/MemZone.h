// Names of the probe's memory zones.
#pragma once

#include <QString>

// An empty zone name and "Default" name the same zone.
bool IsSameZoneName(const QString& a, const QString& b);
