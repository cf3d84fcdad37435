#include "ui/trace/InstrTraceWindow.h"

#include "ui/framework/WindowRegistry.h"

CInstrTraceWindow* CInstrTraceWindow::Instance(QWidget* parent)
{
  return CWindowRegistry::Instance<CInstrTraceWindow>(parent, [](QWidget* p) { return new CInstrTraceWindow(p); });
}

bool CInstrTraceWindow::Exists()
{
  return CWindowRegistry::Exists<CInstrTraceWindow>();
}

CInstrTraceWindow::CInstrTraceWindow(QWidget* parent) : CWindow(parent, QStringLiteral("Instruction Trace"))
{
  // Its dock shows the dock's own title while the window has none.
  setWindowTitle(QString());
}

CInstrTraceWindow::~CInstrTraceWindow()
{
  CWindowRegistry::Leave(this);
}

QString CInstrTraceWindow::GetEmptyWindowText(DEBUG_STATES state) const
{
  if (state == DS_HALTED)
    return QStringLiteral("No trace data");
  return CWindow::GetEmptyWindowText(state);
}

void CInstrTraceWindow::OnBacktraceSelected(I64 position)
{
  m_backtracePosition = position;
  update();
}
