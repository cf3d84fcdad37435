#include "ui/source/DisassemblyWindow.h"

#include "device/CoreCodeItems.h"
#include "device/CoreInstCache.h"
#include "device/CoreImage.h"
#include "device/Device.h"
#include "core/MessageOutput.h"
#include "core/ui/WidgetUtils.h"

#include <QApplication>
#include <QSaveFile>
#include <QTextStream>

namespace {
CDisassemblyWindow* g_instance = nullptr;
}

CDisassemblyWindow* CDisassemblyWindow::Instance(QWidget* parent)
{
  if (!g_instance)
    g_instance = new CDisassemblyWindow(parent);
  return g_instance;
}

bool CDisassemblyWindow::Exists()
{
  return g_instance != nullptr;
}

CDisassemblyWindow::CDisassemblyWindow(QWidget* parent) : CWindow(parent, QStringLiteral("Disassembly"))
{
  SetupCommands();
}

CDisassemblyWindow::~CDisassemblyWindow()
{
  SaveSettings();
  if (g_instance == this)
    g_instance = nullptr;
}

QString CDisassemblyWindow::GetEmptyWindowText(DEBUG_STATES state) const
{
  if (state == DS_HALTED)
    return QStringLiteral("No code at this address");
  return CWindow::GetEmptyWindowText(state);
}

void CDisassemblyWindow::SetShownAddress(U64 address)
{
  Core::SetShownAddress(address);
}

U64 CDisassemblyWindow::GetShownAddress()
{
  return Core::GetShownAddress();
}

U32 CDisassemblyWindow::StepInstAsync()
{
  return CDevice::Instance()->StepInstAsync();
}

U32 CDisassemblyWindow::StepOverInstAsync()
{
  CDevice* device = CDevice::Instance();
  const U32 pc = static_cast<U32>(device->ExecState.PC.load());
  CORE_INST_INFO info{};
  if (Core::GetCachedInstInfo(&info, pc) != 0)
    Core::AnalyzeInstAt(pc, &info);
  if (info.length > 0 && (info.flags & CORE_INST_CALL))
    return device->RunToAsync(pc + static_cast<U32>(info.length));
  return device->StepInstAsync();
}

bool CDisassemblyWindow::ExportDataFile(const QString& path)
{
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
    LogError(QStringLiteral("Cannot write the disassembly to \"%1\": %2").arg(path, file.errorString()));
    return false;
  }
  QTextStream out(&file);
  const CORE_IMAGE_REGION* regions = nullptr;
  U64 lowest = 0;
  U64 highestEnd = 0;
  const U32 count = Core::GetImage(&regions, &lowest, &highestEnd);
  for (U32 i = 0; i < count; ++i) {
    const U64 end = regions[i].address + regions[i].size;
    for (U64 address = regions[i].address; address < end;) {
      const char* name = nullptr;
      if (Core::LookupSymbol(address, true, Core::kSymKindAnyTyped, &name, nullptr, nullptr) >= 0 && name)
        out << "\n" << name << ":\n";
      char text[256] = {};
      int length = Core::DisassembleItem(address, text, sizeof text);
      if (length <= 0) {
        // Nothing known here: the bytes go on as one unknown item.
        length = Core::GetItemSize(address);
        qstrncpy(text, "???", sizeof text);
      }
      out << QString::asprintf("%08llX  ", static_cast<unsigned long long>(address)) << text << "\n";
      address += static_cast<U64>(length > 0 ? length : 1);
    }
  }
  out.flush();
  if (out.status() != QTextStream::Ok || !file.commit()) {
    LogError(QStringLiteral("Cannot write the disassembly to \"%1\": %2").arg(path, file.errorString()));
    return false;
  }
  return true;
}

QString CDisassemblyWindow::OnActionExportTriggered(QWidget* parent)
{
  const QString path = GetSaveFileName(QApplication::activeWindow(), parent, QObject::tr("Export Disassembly"),
                                       QString(), QObject::tr("Text files (*.txt);;All files (*)"));
  if (path.isEmpty() || !ExportDataFile(path))
    return QString();
  return path;
}
