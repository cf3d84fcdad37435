// The common base of the windows that list symbol values (local, global and
// watched data): a model-view window with a tree over a CSymbolsDataModel.
// It owns the list of roots and its slots (add, insert, remove, look up),
// the remove action, the display format per item, dragging expressions out
// and dropping them in, whether arriving values are taken, and the answers
// of the device data manager, which it hands to the model. The derived
// windows decide what is listed.
#pragma once

#include "ui/data/CodeBreakpointActions.h"
#include "ui/data/SymbolsDataModel.h"
#include "ui/framework/ModelViewWindow.h"

#include <QStringList>

#include <functional>

class QAction;

// Makes the model of a window that brings its own (the watch window).
typedef std::function<CSymbolsDataModel*(CModelViewWindow* owner)> SymbolsModelFactory;

class CSymbolsWindow : public CModelViewWindow {
  Q_OBJECT

public:
  // The most bytes a value's text is read from.
  static constexpr U32 kMaxTextBytes = 32;

public:
  CSymbolsWindow(QWidget* parent, const QString& name, const SymbolsModelFactory& factory = nullptr);
  ~CSymbolsWindow() override;

  CSymbolsDataModel* GetSymbolsModel() const { return m_SymbolsModel; }

public slots:
  virtual void AddSymbol(CSymbol symbol);
  // The variable the expression names, else a placeholder of that name;
  // always true.
  virtual bool AddSymbol(QString name);
  virtual void AddSymbols(QSymbolList symbols);
  virtual void AddSymbols(QStringList names);
  virtual bool InsertSymbol(CSymbol symbol, int index);
  virtual void RemoveSymbol(QModelIndex index, bool keepItemAttribs);
  void RemoveSymbol(QModelIndex index);
  // The first root of that name; none: nothing.
  virtual void RemoveSymbol(QString name, bool keepItemAttribs);
  virtual CSymbol* GetSymbol(QModelIndex index) const;
  virtual CSymbol* GetSymbol(U64 id) const;
  virtual bool HasLocalSymbols() const;
  virtual bool IsAcceptingUpdates() const;

  const QSymbolList& GetSymbols() const;
  QStringList GetSymbolNames() const;
  QModelIndex GetIndexOf(QString name, Qt::CaseSensitivity cs) const;
  void OnActionRemoveTriggered();

public:
  // ---- Overrides of the window base ----
  void SetPreference(int id, I64 value) override;
  void SetSrcLanguage(SRC_LANGUAGES language) override;
  bool IsEmpty() const override;
  void UpdateActions() override;
  bool IsFlat() const override;
  void AddItem(QString text) override;
  void RemoveItem(QString text) override;
  void Invalidate() override;
  int GetItemIconChar(const QModelIndex& modelIndex) const override;
  U8 GetItemDisplayFormat(const QModelIndex& modelIndex) const override;
  QDrag* CreateDrag(const QModelIndex& index) override;
  void OnUpdateTimerTimeout() override;
  void OnItemClicked(const QModelIndex& modelIndex) override;
  void OnItemDoubleClicked(const QModelIndex& modelIndex) override;

  // ---- Device events ----
  void OnDeviceReadLocDone(const ELF_SYM_LOC& location, U32 size, const char* zone, U8* data) override;
  void OnDeviceReadMemDone(U32 address, U32 size, const char* zone, U8* data, U8* states) override;
  void OnDeviceConnectDone(CONNECT_MODES mode) override;
  void OnDeviceDisconnectDone() override;
  void OnDeviceSetWPsDone(U32 count, WP* watchpoints) override;
  void OnDeviceClearWPsDone(U32 count, WP* watchpoints) override;
  void OnDeviceClearAllWPsDone() override;

  // The rows an answer may be for: those due now, then the pointer rows
  // above the first of them.
  QList<QModelIndex> GetAnswerCandidates() const;
  // Rows that kept their shown value for an answer are read again by the
  // next update.
  void ReadAgainLater();

protected slots:
  void OnDragEnter(QDragEnterEvent* event) override;
  void OnDragDrop(QDropEvent* event) override;
  void OnDisplayFormatChanged(int format) override;
  void OnFocusChanged(bool hasFocus) override;

protected:
  void InitConnections() override;

  // ---- The context menus of the derived windows ----
  // With a current row: its data breakpoint, watch and graph actions, then
  // the given view commands.
  void AddSymbolActions(QMenu* menu, const QList<int>& viewCommands);
  // The current row's data breakpoint entries (F9, F8): Clear where the
  // breakpoint window has one on it, else Set; then Edit. None without a row.
  QList<QAction*> GetDataBreakpointActions();
  // "Display As" for a current row, then "Display All As".
  void AddFormatMenus(const QPoint& pos, QMenu* menu);
  // Shows a menu that is not empty at the view position, then deletes it.
  void ShowSymbolsMenu(const QPoint& pos, QMenu* menu);
  // The variable an expression names, else a placeholder of that name.
  CSymbol MakeRootSymbol(const QString& name, int row) const;

  QAction* actionSymRemove = nullptr;
  QAction* actionSymAutoMode = nullptr;
  bool m_HasLocalSymbols = false;

private:
  CSymbolsDataModel* m_SymbolsModel = nullptr;
  // Hidden while this window has the focus.
  CCodeBreakpointActions m_CodeBreakpointActions;
};
