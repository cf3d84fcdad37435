// The global data window: every global variable of the loaded program once,
// listed when a program file opens and re-read at every halt. It also tells
// the local data window's auto mode which globals a function mentions.
#pragma once

#include "symbols/store/StoreTables.h"
#include "ui/data/SymbolsWindow.h"

#include <QVector>

class CGlobalsWindow : public CSymbolsWindow {
  Q_OBJECT

public:
  // The window of the main window's registry (ui/framework/WindowRegistry.h),
  // made with that parent, else in the main window, when it has none.
  static CGlobalsWindow* Instance(QWidget* parent = nullptr);
  static bool Exists();
  ~CGlobalsWindow() override;

  // What Init knows of a global before listing it.
  struct GlobalEntry {
    I64 address;  // 0 or negative: none
    bool constant;
    QString name;
  };
  // The positions of the entries listed: a variable once per address (the
  // first in order), a constant once per name.
  static QList<int> SelectGlobals(const QVector<GlobalEntry>& entries);

  // The globals of the function's own source file whose names its text
  // uses as whole words, in the store's order.
  static ELF_SYM_LIST FindGlobalsUsedBy(ELF_SYM_HANDLE function, const ELF_SYM_LIST& globals,
                                        const QString& text);

public slots:
  void Init() override;
  bool IsAcceptingUpdates() const override;
  ELF_SYM_LIST GetGlobalVars(ELF_SYM_HANDLE function);
  QString GetEmptyWindowText(DEBUG_STATES state) const override;
  void OnContextMenuRequested(QPoint pos) override;

private:
  explicit CGlobalsWindow(QWidget* parent);
};
