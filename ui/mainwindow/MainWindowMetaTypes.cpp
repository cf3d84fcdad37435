// The types that queued signals carry between the device thread and the
// windows, registered under the names the signals' declarations use.
#include "ui/mainwindow/MainWindow.h"

#include "core/AddrRange.h"
#include "core/MemBlock.h"
#include "device/BreakpointRecords.h"
#include "device/CorePluginHost.h"
#include "device/DeviceJob.h"
#include "symbols/elf/ElfSymbols.h"
#include "symbols/store/SrcLoc.h"
#include "symbols/store/StoreTables.h"
#include "ui/source/EditEvent.h"
#include "values/CallFrame.h"
#include "values/Symbol.h"

#include <QMetaType>
#include <QStringList>

// Registers with Qt the argument types of signals whose delivery is queued. Qt copies such
// arguments and looks each type up by its name as text, so a call with an unregistered name cannot
// be queued. It must therefore run before the first connection or emission that relies on one of
// these names.
void CMainWindow::RegisterMetaTypes()
{
  qRegisterMetaType<QStringList>("QStringList&");
  qRegisterMetaType<CCallFrame>("CCallFrame");
  qRegisterMetaType<CAddrRange>("CAddrRange");
  // Qt reduces a const reference parameter to the plain type name but keeps the & of a non-const
  // one, so the type needs a second entry under that name.
  qRegisterMetaType<CAddrRange>("CAddrRange&");
  qRegisterMetaType<CCallFrame>("CCallFrame&");
  qRegisterMetaType<CMemBlock>("CMemBlock");
  qRegisterMetaType<CSymbol>("CSymbol");
  // The text has to match the spelling in the signal, which here differs from the C++ type's name.
  qRegisterMetaType<CSrcLoc>("QSrcLoc");
  qRegisterMetaType<WP>("CWatchpoint");
  qRegisterMetaType<WP>("CWatchpoint&");
  qRegisterMetaType<QList<WP>>("QWatchpoints");
  qRegisterMetaType<QList<WP>>("QWatchpoints&");
  qRegisterMetaType<ELF_SYM_HANDLE>("ELF_SYM_HANDLE");
  qRegisterMetaType<ELF_SYM_HANDLE>("ELF_SYM_HANDLE&");
  qRegisterMetaType<ELF_SYM_LOC>("ELF_SYM_LOC");
  qRegisterMetaType<ELF_SYM_LOC>("ELF_SYM_LOC&");
  qRegisterMetaType<ELF_SYM_LOCS>("ELF_SYM_LOCS");
  qRegisterMetaType<ELF_SYM_LOCS>("ELF_SYM_LOCS&");
  qRegisterMetaType<QList<U32>>("QList<U32>");
  qRegisterMetaType<QList<U32>>("QList<U32>&");
  qRegisterMetaType<QList<I64>>("QList<I64>");
  qRegisterMetaType<QList<I64>>("QList<I64>&");
  qRegisterMetaType<QAddrList>("QAddrList");
  qRegisterMetaType<QList<QString>>("QList<QString>");
  qRegisterMetaType<QMemBlocks>("QMemBlocks");
  // Names are compared as text and aliases are not resolved, so the alias and the spelled-out list
  // are separate entries for one type.
  qRegisterMetaType<QMemBlocks>("QList<CMemBlock>");
  qRegisterMetaType<QAddrRanges>("QAddrRanges");
  qRegisterMetaType<QAddrRanges>("QList<CAddrRange>");
  qRegisterMetaType<DEVICE_JOB>("DEVICE_JOB");
  qRegisterMetaType<DEVICE_JOB>("DEVICE_JOB&");
  qRegisterMetaType<U32>("U32");
  qRegisterMetaType<I32>("I32");
  qRegisterMetaType<I64>("I64");
  qRegisterMetaType<U64>("U64");
  qRegisterMetaType<U8>("U8");
  qRegisterMetaType<EDIT_EVENT>("EDIT_EVENT");
  qRegisterMetaType<EDIT_EVENT>("EDIT_EVENT&");
  qRegisterMetaType<PLUGIN_TYPES>("PLUGIN_TYPES");
}
