// The register description files the loaded core plug-in names for a core:
// its default CPU register-set file and its default peripheral file, found
// by the file finder (a CPU file it cannot place is looked for beside the
// plug-in), with the install directory written as "$(InstallDir)" so that
// the path stays valid when the installation moves. The finder writes no
// resolution messages meanwhile. GUI thread only.
//
// Empty when no plug-in is loaded, it names no file for the core or the
// file cannot be found.
#pragma once

#include "core/Types.h"

#include <QString>

QString GetCpuDescriptionFileForCore(U32 core);
QString GetPeriphDescriptionFileForCore(U32 core);
