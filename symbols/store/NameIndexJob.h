// The debug symbols' name index of a large program, built off the GUI thread
// after its load, so that an open's reactions that look a name up do not
// build it on the GUI thread: they wait for it through WhenNameIndexReady.
// A small program's index is built at once, on the calling thread.
#pragma once

#include <QObject>

#include <functional>

namespace ElfApi {

// Runs `reaction` once the open program's debug name index is there: at once
// when it is built, the program small or no event loop's thread is at hand;
// else on the caller's thread after the background build, unless `context` is
// gone or another program was loaded by then.
void WhenNameIndexReady(QObject* context, std::function<void()> reaction);

// Debug symbols from which the index is built in the background.
extern int g_BackgroundNameIndexSyms;

}  // namespace ElfApi
