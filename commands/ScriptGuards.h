// What a project script may name: a project is a script that runs when it is
// opened, so a script may write host files only inside the project directory
// (or to a path the user has confirmed once), load plug-ins only from the
// plug-ins directory (or from a confirmed path), and hand the probe only
// texts without control characters. A refusal adds a project warning naming
// it. Typed console lines do not come this way and are not restricted.
#pragma once

#include <QString>

#include <functional>

namespace ScriptGuards {

// A host file the script asks the program to write. Relative paths are
// taken from the project directory; links are followed. Never a special file.
bool MayWriteFile(const QString& path, const QString& command);
// A plug-in file the script asks the program to load.
bool MayLoadPlugin(const QString& path, const QString& command);
// A text handed to the probe: no control characters.
bool IsProbeText(const QString& text, const QString& command);
// A probe script: an existing regular file.
bool IsProbeScript(const QString& path, const QString& command);

// Asks the user to confirm a path outside the allowed directory; true keeps
// it in the settings. Without a question installed nothing is confirmed.
using Question = std::function<bool(const QString& path, const QString& command)>;
// A confirmed path is kept in the settings (core/ConfirmedPaths).
void SetConfirmationQuestion(Question question);

}  // namespace ScriptGuards
