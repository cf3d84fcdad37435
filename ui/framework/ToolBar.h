// The main window's tool bars: each writes and reads its own "OpenToolbar"
// line of the project's user file, and a close goes through the command
// layer (Toolbar.Close), so that the title bar, menus, the console and
// scripts close a tool bar the same way. GUI thread only.
#pragma once

#include "core/Types.h"

#include <QList>
#include <QString>
#include <QToolBar>

class CToolBar : public QToolBar {
  Q_OBJECT

public:
  // The items of a tool-bar line, in the order they are written.
  enum TOOLBAR_SETTINGS {
    TOOLBAR_SETTING_NAME = 0,      // "OpenToolbar": the quoted title
    TOOLBAR_SETTING_FLOATING = 1,  // "Floating": stored as a dock area, 22 floating or 4 top
    TOOLBAR_SETTING_X = 2,         // floating: pixels; docked: column index in its row
    TOOLBAR_SETTING_Y = 3,         // floating: pixels; docked: row index
    TOOLBAR_SETTING_COUNT = 4
  };

  explicit CToolBar(QWidget* parent = nullptr);
  CToolBar(const QString& title, QWidget* parent = nullptr);

  // The name of a setting id, empty for any other id.
  static QString GetSettingName(int id);
  // Id 0 the quoted title (value unused), id 1 "1" for 22 else "0", ids 2
  // and 3 the value in decimal; empty for any other id.
  QString GetValueText(int id, int value) const;
  // This tool bar's line: OpenToolbar="Debug", Floating=0, x=1, y=0.
  void WriteSettings(QString& line) const;
  // True when the line is this tool bar's; then its four values are stored.
  // Everything after "//" (or, without one, after "#") is a comment.
  bool ReadSettings(const QString& line);
  // What the last line read stored (0 for an id outside 0 to 3).
  U32 GetStoredValue(int id) const;
  // Forgets what the last line read stored, as before any line.
  void ClearStoredValues();
  // One item "name=value": the first id whose name begins it and the value
  // stored for it; false when no name begins it.
  static bool ParseItem(const QString& item, int& id, U32& value);

  // Every CToolBar of the main window; the positions count only visible ones.
  static QList<CToolBar*> GetToolBars();
  static QList<int> GetRowPositions();
  static int GetRowIndex(int y);
  // y -1: the tool bars of every row.
  static QList<int> GetColumnPositions(int y);
  static int GetColumnIndex(int x, int y);

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  U32 m_Settings[TOOLBAR_SETTING_COUNT] = {};
};
