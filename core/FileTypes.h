// What a file is, by its name's extension (and for an ELF program without
// extension by its first bytes), the file dialogs' filters and type names.
#pragma once

#include <QString>

bool MatchesFileFilter(const QString& fileName, const QString& patterns);

bool IsSvdFile(const QString& path);
bool IsElfFile(const QString& path);
bool IsHexFile(const QString& path);
bool IsProgramFile(const QString& path);
bool IsSourceFile(const QString& path);
bool IsProjectFile(const QString& path);
bool IsDocumentFile(const QString& path);
bool IsLibraryFile(const QString& path);
bool IsBinFile(const QString& path);

// The program and data files the debugger reads, as "*.bin *.mot ... *.axf":
// the one list of their extensions.
QString GetProgramFilePatterns();
// "Data Files (" the patterns ")", for the dialogs that ask for a program.
QString GetProgramFileFilter();
QString GetOpenFileFilter();
QString GetLoadFileFilter();
QString GetProjectFileFilter();

QString GetFileTypeName(const QString& extension);

enum SRC_LANGUAGES { SRC_LANG_UNKNOWN = 0, SRC_LANG_C = 1, SRC_LANG_CPP = 2, SRC_LANG_ASM_S = 3, SRC_LANG_ASM = 4 };
int GetSourceLanguage(const QString& extension);

// Suffix of plug-in libraries on this platform.
QString GetDllSuffix();
