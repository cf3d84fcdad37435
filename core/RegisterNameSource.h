// The names of the core registers as the register window lists them in its
// CPU group, one per core register. The register window installs the source;
// the RTOS task window reads it for the plug-in's register queries without
// reaching up into the data windows.
#pragma once

#include <QStringList>

#include <functional>

// Null uninstalls.
void SetCoreRegisterNameSource(std::function<QStringList()> source);
// Empty without a source.
QStringList GetCoreRegisterNames();
