#include "ui/framework/WindowRegistry.h"

#include "device/Engine.h"
#include "ui/framework/Window.h"

#include <QWidget>

namespace {

// The engine's piece: the registry of the windows made outside every main
// window, and the main windows' registries, newest last.
struct EngineWindows {
  CWindowRegistry loose{nullptr};
  QList<CWindowRegistry*> homed;
};

EngineWindows& EngineRegistries()
{
  return EngineState<EngineWindows>();
}

}  // namespace

CWindowRegistry::CWindowRegistry(QWidget* home) : m_home(home)
{
  if (!home)
    return;
  // A window asked for before its main window existed is the main window's:
  // its dock takes it.
  EngineWindows& windows = EngineRegistries();
  for (const Entry& e : windows.loose.m_entries) {
    if (e.window && !e.window->parent())
      Add(e.kind, e.window);
  }
  for (CWindow* window : Windows())
    windows.loose.Remove(window);
  windows.homed.append(this);
}

CWindowRegistry::~CWindowRegistry()
{
  if (!m_home) {
    // The engine ends: the windows nobody else owns go with it. They are
    // taken out first, so that their destructors find nothing to leave.
    const QList<Entry> entries = m_entries;
    m_entries.clear();
    for (const Entry& e : entries) {
      if (e.window && !e.window->parent())
        delete e.window.data();
    }
    return;
  }
  // A main window ends before its windows: they stay reachable, as the
  // engine's, until their parents delete them.
  EngineWindows& windows = EngineRegistries();
  windows.homed.removeAll(this);
  for (const Entry& e : m_entries) {
    if (e.window)
      windows.loose.Add(e.kind, e.window);
  }
}

CWindow* CWindowRegistry::Find(const QMetaObject& kind) const
{
  for (const Entry& e : m_entries) {
    if (e.kind == &kind && e.window)
      return e.window;
  }
  return nullptr;
}

QList<CWindow*> CWindowRegistry::Windows() const
{
  QList<CWindow*> windows;
  for (const Entry& e : m_entries) {
    if (e.window)
      windows << e.window;
  }
  return windows;
}

CWindowRegistry& CWindowRegistry::For(const QWidget* widget)
{
  EngineWindows& windows = EngineRegistries();
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    for (CWindowRegistry* registry : windows.homed) {
      if (registry->m_home == w)
        return *registry;
    }
  }
  return windows.homed.isEmpty() ? windows.loose : *windows.homed.last();
}

CWindowRegistry* CWindowRegistry::Newest()
{
  return CEngine::Current() ? &For(nullptr) : nullptr;
}

void CWindowRegistry::Leave(CWindow* window)
{
  // After the engine there is no registry left to leave.
  if (!CEngine::Current())
    return;
  EngineWindows& windows = EngineRegistries();
  for (CWindowRegistry* registry : windows.homed) {
    if (registry->Remove(window))
      return;
  }
  windows.loose.Remove(window);
}

void CWindowRegistry::Add(const QMetaObject* kind, CWindow* window)
{
  if (!Find(*kind))
    m_entries.append({kind, window});
}

bool CWindowRegistry::Remove(CWindow* window)
{
  const bool numbered = RemoveNumbered(window);
  for (int i = 0; i < m_entries.size(); ++i) {
    if (m_entries[i].window == window) {
      m_entries.removeAt(i);
      return true;
    }
  }
  return numbered;
}

// ---- Numbered windows ----

void CWindowRegistry::AddNumbered(const QMetaObject* kind, CWindow* window)
{
  if (window && !Numbered(*kind).contains(window))
    m_numbered.append({kind, window});
}

void CWindowRegistry::SetNumbered(const QMetaObject* kind, const QList<CWindow*>& windows)
{
  for (int i = m_numbered.size() - 1; i >= 0; --i) {
    if (m_numbered[i].kind == kind)
      m_numbered.removeAt(i);
  }
  for (CWindow* window : windows)
    AddNumbered(kind, window);
}

bool CWindowRegistry::RemoveNumbered(CWindow* window)
{
  for (int i = 0; i < m_numbered.size(); ++i) {
    if (m_numbered[i].window == window) {
      m_numbered.removeAt(i);
      return true;
    }
  }
  return false;
}

QList<CWindow*> CWindowRegistry::Numbered(const QMetaObject& kind) const
{
  QList<CWindow*> windows;
  for (const Entry& e : m_numbered) {
    if (e.kind == &kind && e.window)
      windows << e.window;
  }
  return windows;
}

void CWindowRegistry::SetCurrent(const QMetaObject* kind, CWindow* window)
{
  m_current.insert(kind, window);
}

CWindow* CWindowRegistry::Current(const QMetaObject& kind) const
{
  const QList<CWindow*> windows = Numbered(kind);
  CWindow* current = m_current.value(&kind);
  return current && windows.contains(current) ? current : windows.value(0, nullptr);
}
