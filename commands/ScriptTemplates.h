// The fifteen event functions of a project script, by id, and the text of a
// new project written from them: OnProjectLoad with its two sections of
// command lines ("Dialog-generated settings", "User settings"), the other
// fourteen commented out as examples. GUI thread only.
#pragma once

#include "core/Types.h"

#include <QString>
#include <QStringList>

enum SCRIPT_EVENT_IDS : U32 {
  SCRIPT_EVENT_ON_PROJECT_LOAD = 1,
  SCRIPT_EVENT_TARGET_RESET,
  SCRIPT_EVENT_BEFORE_TARGET_RESET,
  SCRIPT_EVENT_AFTER_TARGET_RESET,
  SCRIPT_EVENT_DEBUG_START,
  SCRIPT_EVENT_TARGET_CONNECT,
  SCRIPT_EVENT_BEFORE_TARGET_CONNECT,
  SCRIPT_EVENT_AFTER_TARGET_CONNECT,
  SCRIPT_EVENT_TARGET_DOWNLOAD,
  SCRIPT_EVENT_BEFORE_TARGET_DOWNLOAD,
  SCRIPT_EVENT_AFTER_TARGET_DOWNLOAD,
  SCRIPT_EVENT_BEFORE_TARGET_DISCONNECT,
  SCRIPT_EVENT_AFTER_TARGET_DISCONNECT,
  SCRIPT_EVENT_AFTER_TARGET_HALT,
  SCRIPT_EVENT_BEFORE_TARGET_RESUME,
  SCRIPT_EVENT_COUNT = 15,
};

struct ScriptEventTemplate {
  U32 id;
  QString prototype;  // "void OnProjectLoad (void);"
  QString comment;    // the boxed header comment
  QString body;       // the default text of the function
};

// The record of that id; null for ids outside 1-15.
const ScriptEventTemplate* FindEventTemplate(U32 id);
// The function name of the prototype; empty for an unknown id.
QString GetScriptCallbackName(U32 id);

namespace KScript {
QString GetEventTemplateBody(U32 id);
// The first line naming File.Open (with case), or -1.
int FindUserSettingsLine(const QStringList& lines);
QString BuildOnProjectLoad(const QStringList& lines);
QString BuildEventFunctionText(U32 id, const QStringList& lines);
// A new project file's text.
QString CreateProjectScript(const QStringList& lines);
// CreateProjectScript with the bodies the loaded core plug-in gives.
QString BuildProjectText(const QStringList& lines);
QString GetDialogSettingsMarker();
QString GetUserSettingsMarker();
}  // namespace KScript
