/*
 * Gathers the script constants into one list and registers them with an interpreter context.
 * GetScriptConstants takes values from the enum table, while system variables, colours and fonts
 * get their table index as value. AddScriptConstants then offers a list entry by entry.
 */
#include "commands/ScriptConstants.h"

#include "commands/SysVars.h"
#include "commands/script/ScriptInterpreter.h"
#include "core/EnumTable.h"
#include "core/PrefValues.h"
#include "core/ui/Colors.h"
#include "core/ui/Fonts.h"

const std::vector<ScriptConstant>& GetScriptConstants()
{
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const std::vector<ScriptConstant> constants = [] {
    std::vector<ScriptConstant> list;
    BuildEnumIndex();
    const EnumRecord* rows = GetEnumTable();
    for (int i = 0; i < GetEnumCount(); ++i) {
      const U32 value = static_cast<U32>(rows[i].value);
      list.push_back({rows[i].name, value});
      if (const char* older = GetEnumAlias(rows[i].name)) {
        // Only a current name has an older one to add.
        if (FindEnum(older) == &rows[i])
          list.push_back({older, value});
      }
    }
    for (int i = 0; i < SYSVAR_COUNT; ++i)
      list.push_back({GetSysVar(i)->name, static_cast<U32>(i)});
    const ColorPrefRecord* colors = GetDefaultColorPrefs();
    for (int i = 0; i < COLOR_PREF_COUNT; ++i)
      list.push_back({colors[i].name, static_cast<U32>(i)});
    const FontPrefRecord* fonts = GetFontPrefs();
    for (int i = 0; i < FONT_SLOT_COUNT; ++i)
      list.push_back({fonts[i].name, static_cast<U32>(i)});
    return list;
  }();
  return constants;
}

int AddScriptConstants(SCRIPT_CONTEXT* ctx, const std::vector<ScriptConstant>& constants)
{
  int added = 0;
  for (const ScriptConstant& c : constants) {
    // A refused constant does not stop the loop; later ones are still tried.
    if (Script_AddConstant(ctx, c.name, c.value) == 0)
      ++added;
  }
  return added;
}
