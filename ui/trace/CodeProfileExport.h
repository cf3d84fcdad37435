// The code profile's two file forms, written from a built item tree: the
// text report (a code coverage table and a code profile table) and the CSV
// file with one row per function, source line or instruction. Always the
// filtered statistics block, as the window shows them. The export dialog and
// the Profile.Export and Profile.ExportCSV commands call these; they need no
// dialog. GUI thread only.
#pragma once

#include "core/Types.h"
#include "ui/trace/CodeProfileItem.h"

#include <QDate>
#include <QString>

#include <functional>
#include <vector>

// The CSV variants; -1 asks for the dialog's choice.
enum CP_EXPORT_VARIANTS : int { CSV_FUNCS = 0, CSV_LINES = 1, CSV_INSTS = 2 };

// The export scope: 0 whole application, 1 selected functions, 2 selected modules.
enum CP_EXPORT_SCOPES : int { CP_SCOPE_APPLICATION = 0, CP_SCOPE_FUNCTIONS = 1, CP_SCOPE_MODULES = 2 };

// Which items count: the scope and the check state of an item (0, 1, 2);
// without a check-state reader every item counts.
struct CodeProfileExportScope {
  int scope = CP_SCOPE_APPLICATION;
  std::function<int(const CodeProfileItem&)> checkState;

  bool IsItemExported(const CodeProfileItem& item) const;
};

struct CodeProfileReportHeader {
  QString projectPath;
  QString applicationPath;
  QDate date;
};

// The whole report as text ("\n" line ends), from the root of a complete
// sorted tree. Numbers carry digit blocks of three separated by one blank;
// the date is written with the C locale's month names.
QString FormatCodeProfileReport(const CodeProfileItem& root, const CodeProfileExportScope& scope,
                                const CodeProfileReportHeader& header);

// The items of a variant that count, depth first, ordered and unduplicated
// as the variant wants: functions by lower-case match text, equal texts all
// kept, the one met last first; lines by lower-case file name, full path and
// line, instructions by address, of equal keys the one met last. The
// pointers point into root's tree.
std::vector<const CodeProfileItem*> CollectCodeProfileCsvItems(const CodeProfileItem& root, int variant,
                                                                const CodeProfileExportScope& scope);
// The header line and one line per item ("\n" line ends); instructions are
// disassembled into the shared text cache first where they are not, source
// files opened in the source window where they are not. Empty for a variant
// other than 0, 1, 2.
QString FormatCodeProfileCsv(const std::vector<const CodeProfileItem*>& items, int variant);

// Writes text to the file as Latin-1, truncating, with the platform's line
// ends: 0, or -1 with "path: reason" in error.
int WriteCodeProfileFile(const QString& path, const QString& text, QString* error);
