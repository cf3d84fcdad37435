// The command-line options, read once at start into one process-wide record.
#pragma once

#include <QString>
#include <QStringList>

struct CmdLineOptions {
  QString device;
  QString hostInterface;       // "USB" or "IP"
  QString hostInterfaceValue;  // USB serial number or IP host
  QString targetInterface;
  QString speed;
  QString programFile;
  QString projectFile;
  QString logFile;
  QString logInterval;
  QString kestrelScriptFile;
  QString jtagConfig;
  QString timestampLogFile;
  bool debug = false;
};

// The option word that presets the evaluation board's device, interface and speed.
extern const char* const kEvalBoardOption;

// The process-wide record; filled by InitCommandLine before any other thread
// starts and read without a lock afterwards.
extern CmdLineOptions g_CmdLineOptions;

CmdLineOptions* ParseCommandLine(CmdLineOptions* out);
CmdLineOptions* ParseCommandLine(CmdLineOptions* out, const QStringList& arguments);
int InitCommandLine();
