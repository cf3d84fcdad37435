#include "ui/trace/InstrTraceWindow.h"

namespace {
CInstrTraceWindow* g_instance = nullptr;
}

CInstrTraceWindow* CInstrTraceWindow::Instance(QWidget* parent)
{
  if (!g_instance)
    g_instance = new CInstrTraceWindow(parent);
  return g_instance;
}

bool CInstrTraceWindow::Exists()
{
  return g_instance != nullptr;
}

CInstrTraceWindow::CInstrTraceWindow(QWidget* parent) : CWindow(parent, QStringLiteral("Instruction Trace"))
{
  // Its dock shows the dock's own title while the window has none.
  setWindowTitle(QString());
}

CInstrTraceWindow::~CInstrTraceWindow()
{
  if (g_instance == this)
    g_instance = nullptr;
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
