// The identity of the GUI thread, recorded once by main. Formatters, the
// error-report printer and the device engine compare the current thread with it.
#pragma once

void RecordGuiThread();
bool IsGuiThread();
