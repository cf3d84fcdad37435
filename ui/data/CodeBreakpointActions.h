// The main window's code breakpoint actions (Break.Set, Break.Clear and
// their F9) hidden while a window that gives those keys a meaning of its
// own has the focus.
#pragma once

class CCodeBreakpointActions {
public:
  CCodeBreakpointActions() = default;
  CCodeBreakpointActions(const CCodeBreakpointActions&) = delete;
  CCodeBreakpointActions& operator=(const CCodeBreakpointActions&) = delete;
  // Shown again once the holder is gone.
  ~CCodeBreakpointActions() { Show(true); }

  void Show(bool show);

private:
  bool m_Hidden = false;
};
