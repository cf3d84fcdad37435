// Every message of the program ends in OutputMsg, which sends it to the
// console window, standard output (with the "debug" option) and the program
// log (with the "logfile" option). Any thread may output a message.
#pragma once

#include "core/ElfReport.h"
#include "core/MsgFlags.h"

#include <QRgb>
#include <QString>
#include <QtGlobal>

class QColor;
class QMessageLogContext;

int OutputMsg(const char* text, MSG_FLAGS flags);

// Writes out the log lines still collected in the log buffer.
void FlushLogBuffer();

void QtMsgHandler(QtMsgType type, const QMessageLogContext& context, const QString& msg);
void ShowErrorRecordMsg(const ELF_REPORT* report);
int LogMsg(const char* text, MSG_FLAGS flags);

int LogInfoToFile(QString text);
int LogInfo(QString text);
int LogWarning(QString text);
int LogError(QString text);

// The configured program log and time-stamp record paths, or null.
const char* GetLogFilePath();
const char* GetTimestampLogPath();

// The console window's posting operations. The console installs them when it
// is constructed; until then message output skips the console.
struct ConsoleOutput {
  void (*postText)(const QString& text, const QColor& colour, quint8 flag);
  void (*print)(const QString& text, const QColor& colour, quint8 flag);
  QRgb (*errorColor)();  // the current error text colour
};
void SetConsoleOutput(const ConsoleOutput* console);
bool IsConsolePresent();

// Which program file the ELF engine has open now; a new one prints its error
// reports afresh. The program wires it to the engine at start.
using CurrentElfFileSource = const void* (*)();
void SetCurrentElfFileSource(CurrentElfFileSource source);
