// What a run of the main window needs before the window is made: the GUI
// thread recorded, the error table prepared, and the settings store in a
// temporary folder for as long as the object lives, so that a run keeps
// nothing in the user's settings.
#pragma once

#include "core/ErrorTable.h"
#include "core/GuiThread.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

class GuiRunEnvironment {
public:
  GuiRunEnvironment()
  {
    setenv("XDG_CONFIG_HOME", QFile::encodeName(m_configHome.path()).constData(), 1);
    RecordGuiThread();
    ERR_Init();
  }
  GuiRunEnvironment(const GuiRunEnvironment&) = delete;
  GuiRunEnvironment& operator=(const GuiRunEnvironment&) = delete;

private:
  QTemporaryDir m_configHome;
};
