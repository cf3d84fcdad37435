// The box that offers to stop a project-script function that keeps the
// program waiting (KScript::SetStopOffer): the function's name and a Stop
// button. It is application-modal but runs no loop of its own: the
// script's passes handle the program's events, so the windows repaint and
// stop signals arrive, while input reaches the box alone. Stop, Escape or
// closing the box stop the script. GUI thread only.
#pragma once

// Installs the box as the script host's offer; Remove takes it away again.
void InstallScriptStopBox();
void RemoveScriptStopBox();
