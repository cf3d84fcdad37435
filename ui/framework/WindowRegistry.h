// The windows a main window has one of each (source, disassembly, console,
// ...), found by their kind. A main window owns a registry for the windows
// made in it; a window joins the registry of the main window it is made in
// when its Instance() constructs it and leaves it when it is destroyed, so
// that Instance() reads the registry instead of a variable of its own.
//
// A window made outside every main window (a test's window on its own, or one
// asked for while no main window exists) joins the engine's registry, which
// deletes such windows, when they have no parent, with the engine. A main
// window's registry that ends hands the windows still alive to the engine's,
// where their parents end them. GUI thread only; an engine must exist.
//
// Windows a main window keeps several of (memory 1, 2, ...) are listed by
// kind in its registry too, in their order, with the kind's current one:
// the one made current while it stays listed, else the first. A numbered
// window leaves its list when removed or destroyed; the lists stay with
// their main window.
#pragma once

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QPointer>

class CWindow;
class QWidget;

class CWindowRegistry {
public:
  // The registry of the windows made in home (a main window, which outlives
  // it); null home for the engine's registry.
  explicit CWindowRegistry(QWidget* home);
  ~CWindowRegistry();
  CWindowRegistry(const CWindowRegistry&) = delete;
  CWindowRegistry& operator=(const CWindowRegistry&) = delete;

  QWidget* Home() const { return m_home; }
  // The window of the kind, or null.
  CWindow* Find(const QMetaObject& kind) const;
  template <class T>
  T* Find() const
  {
    return static_cast<T*>(Find(T::staticMetaObject));
  }
  // The live windows, in the order they joined.
  QList<CWindow*> Windows() const;

  // The registry of the main window the widget lies in; for none (or a null
  // widget) the newest main window's registry, else the engine's.
  static CWindowRegistry& For(const QWidget* widget);
  // A window's destructor: it leaves its registry.
  static void Leave(CWindow* window);

  // A window's Instance(parent): the window of the kind in For(parent), else
  // the one make(parent) constructs, which joins that registry; with the
  // registry's main window as parent when none is given, so that no caller
  // makes a window nobody owns. A window constructed otherwise (a test's) is
  // not the registry's.
  template <class T, class Make>
  static T* Instance(QWidget* parent, Make make)
  {
    CWindowRegistry& registry = For(parent);
    if (T* window = registry.Find<T>())
      return window;
    T* window = make(parent ? parent : registry.Home());
    registry.Add(&T::staticMetaObject, window);
    return window;
  }
  // A window's Exists(): whether For(null) has a window of the kind; false
  // once the engine has ended.
  template <class T>
  static bool Exists()
  {
    const CWindowRegistry* registry = Newest();
    return registry && registry->Find<T>() != nullptr;
  }
  // For(null), or null when no engine exists.
  static CWindowRegistry* Newest();

  // The window becomes the registry's of the kind, unless the kind has one.
  void Add(const QMetaObject* kind, CWindow* window);

  // ---- Numbered windows ----
  // The window joins the end of its kind's list, once.
  void AddNumbered(const QMetaObject* kind, CWindow* window);
  // The kind's list becomes the windows given, in their order.
  void SetNumbered(const QMetaObject* kind, const QList<CWindow*>& windows);
  // The window leaves its kind's list; false when it was not listed.
  bool RemoveNumbered(CWindow* window);
  // The kind's live windows in their order.
  QList<CWindow*> Numbered(const QMetaObject& kind) const;
  void SetCurrent(const QMetaObject* kind, CWindow* window);
  // Null when the kind has no window listed.
  CWindow* Current(const QMetaObject& kind) const;
  template <class T>
  QList<T*> Numbered() const
  {
    QList<T*> windows;
    for (CWindow* window : Numbered(T::staticMetaObject))
      windows << static_cast<T*>(window);
    return windows;
  }
  // Window n of the kind, or null.
  template <class T>
  T* Numbered(int n) const
  {
    return static_cast<T*>(Numbered(T::staticMetaObject).value(n, nullptr));
  }
  template <class T>
  T* Current() const
  {
    return static_cast<T*>(Current(T::staticMetaObject));
  }
  // The same in For(null), for a kind's statics: null while no engine
  // exists, and nothing is set.
  template <class T>
  static T* NewestNumbered(int n)
  {
    const CWindowRegistry* registry = Newest();
    return registry ? registry->Numbered<T>(n) : nullptr;
  }
  template <class T>
  static void SetNewestNumbered(const QList<T*>& windows)
  {
    if (CWindowRegistry* registry = Newest())
      registry->SetNumbered(&T::staticMetaObject, QList<CWindow*>(windows.begin(), windows.end()));
  }
  template <class T>
  static T* NewestCurrent()
  {
    const CWindowRegistry* registry = Newest();
    return registry ? registry->Current<T>() : nullptr;
  }
  template <class T>
  static void SetNewestCurrent(T* window)
  {
    if (CWindowRegistry* registry = Newest())
      registry->SetCurrent(&T::staticMetaObject, window);
  }

private:
  struct Entry {
    const QMetaObject* kind;
    QPointer<CWindow> window;
  };
  bool Remove(CWindow* window);

  QWidget* m_home;
  QList<Entry> m_entries;
  QList<Entry> m_numbered;
  QHash<const QMetaObject*, QPointer<CWindow>> m_current;
};
