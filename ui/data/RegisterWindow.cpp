#include "ui/data/RegisterWindow.h"

#include "core/SourceTokenizer.h"

namespace {
QStringList& RegisterNames()
{
  static QStringList names;
  return names;
}
}  // namespace

const QStringList& CRegisterWindow::GetRegisterNames()
{
  return RegisterNames();
}

void CRegisterWindow::SetRegisterNames(const QStringList& coreRegisters, const QStringList& otherRegisters)
{
  QStringList& names = RegisterNames();
  names = coreRegisters + otherRegisters;
  SetDisassemblyRegisterNames(&names);
}
