// The disassembly window, one instance. What exists of it so far: its name
// and empty-window text, the address the view has been asked to show, which
// the core support module treats as an item boundary when it cuts the items
// it disassembles, and its steps.
#pragma once

#include "core/Types.h"
#include "ui/framework/Window.h"

#include <QString>

class CDisassemblyWindow : public CWindow {
  Q_OBJECT

public:
  // Creates the window with that parent on the first call.
  static CDisassemblyWindow* Instance(QWidget* parent = nullptr);
  static bool Exists();
  ~CDisassemblyWindow() override;

  QString GetEmptyWindowText(DEBUG_STATES state) const override;

  static void SetShownAddress(U64 address);
  // All ones while no address was asked for.
  static U64 GetShownAddress();

  // One instruction.
  static U32 StepInstAsync();
  // One instruction, over a call at the program counter: a call runs to the
  // instruction after it.
  static U32 StepOverInstAsync();

  // Writes the disassembly of the whole program image, a label line before
  // each symbol; false, with the error logged, when the file cannot be written.
  static bool ExportDataFile(const QString& path);
  // Asks for a file and exports to it: the chosen path, empty when cancelled.
  static QString OnActionExportTriggered(QWidget* parent);

private:
  explicit CDisassemblyWindow(QWidget* parent);
};
