// A register window. The main window keeps one or more ("Registers 1",
// "Registers 2", ...), each named after its dock, and hands their list here
// so that the commands find register window n. What exists of it so far
// besides: the lookups of registers by name that commands and scripts use,
// answered from the program's register set (core/RegisterSet.h), in which it
// lists the core's registers whenever a core plug-in comes or goes; the
// program-wide register list of probe indices; and what its refresh does to
// the target caches.
#pragma once

#include "ui/framework/ModelViewWindow.h"

#include <QList>
#include <QStringList>

class CRegistersDataModel;
class RegisterSet;

class CRegisterWindow : public CModelViewWindow {
  Q_OBJECT

public:
  // The name is the dock's object name.
  explicit CRegisterWindow(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
  ~CRegisterWindow() override;

  // Register window n of the main window's list; null out of range.
  static CRegisterWindow* GetInstance(int n);
  // The main window's list, in its order; a window leaves it when deleted.
  static void SetInstances(const QList<CRegisterWindow*>& windows);

  // A core register's name (any case) and value as the shared tool tip,
  // shown at the mouse cursor after delay ms; false for any other word.
  bool ShowRegisterTooltip(const QString& name, int delay);

  // "Registers" names the first register window too.
  bool IsMatched(QString input) const override;

  // The set it lists the core's registers in and names registers from;
  // the main window hands it the program's. Null: no names.
  void SetRegisterSet(RegisterSet* registers);
  // The core's registers by number, named after the probe registers the
  // core plug-in maps them to; none without a plug-in.
  void UpdateRegisterNameList();
  // The names of core register number reg (the value layer takes the
  // first); empty when it has none. The second argument asks for
  // alternative names too, which the list does not hold.
  QStringList GetRegNames(int reg, bool withAlternatives) const;
  // The probe register index of a register name or alternate name, without
  // regard to case; -1 when unknown. From the program's register set.
  static int GetKestrelRegIdx(const QString& name);
  // The names of the register with that probe index, its name first; empty
  // when unknown.
  static QStringList GetKestrelRegNames(int index);
  // Whether the registers hold a system register of exactly that name,
  // accessed by name rather than by index.
  static bool GetCPReg(const QString& name);

  CRegistersDataModel* GetRegistersModel() const { return m_model; }

  // Answers of the target's reads go to the model.
  void OnDeviceReadRegsDone(U32 count, U32* indices, U64* values, U8* states) override;
  void OnDeviceReadRegDone(U32 index, U64 value) override;
  void OnDeviceReadRegFailed(U32 index) override;
  void OnDeviceReadCPRegDone(const char* name, U64 value) override;
  void OnDeviceReadCPRegFailed(const char* name) override;
  void OnDeviceReadMemDone(U32 address, U32 size, const char* zone, U8* data, U8* states) override;

  // Whether the window shows the target's registers now rather than those
  // of an older call frame: the call stack's selected frame is the top one.
  bool IsCurrentFrameSelected() const;

  // The register of exactly that name becomes the window's current item;
  // false when the window lists no such register.
  bool SetCurrentRegister(const QString& name);
  QString GetCurrentRegister() const { return m_currentRegister; }
  // The value of the register with that probe index as the target holds it
  // now; false when it cannot be read (not connected, running, unknown).
  static bool ReadRegValue(int index, U64* value);

  // Fills the program-wide register list with the probe register index of
  // every core register, in order; the number of entries written.
  static int FillRegisterList();
  // The cached memory of the zone with the empty name and every cached
  // register count as not read again.
  static void RefreshCaches();

protected slots:
  void OnPluginLoaded(QString name, PLUGIN_TYPES type) override;
  void OnPluginUnloaded(QString name, PLUGIN_TYPES type) override;
  void OnPluginReconfigured(QString name, PLUGIN_TYPES type) override;

private:
  RegisterSet* m_registers = nullptr;
  CRegistersDataModel* m_model = nullptr;
  QString m_currentRegister;
};
