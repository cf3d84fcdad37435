// Whether a file can become the program, asked before the open program is
// closed for it: a file read as ELF (by its extension, or one without an
// extension) must open as one.
#pragma once

#include <QString>

// Empty when the file can be opened as the program, else the reason as the
// numbered ELF error message ("ELF error (1031): unexpected file size.").
// Files of the other program kinds (binary, HEX, S-record) are not checked.
QString ProgramFileProblem(const QString& path);
