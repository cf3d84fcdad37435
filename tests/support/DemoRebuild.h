// The demo program (firmware demo_mps2_soft_O0_d5) built again from a copy
// of its sources, before and after edits, for tests of a rebuilt program
// opened again at its path. Every build of one copy compiles the files at
// the same paths, as the debugger tells source files apart by their paths;
// the compiler and linker options are those of the firmware build
// (firmware/CMakeLists.txt). Kept in this header because the support
// library lists its sources by name.
#pragma once

#include "tests/support/ToolRunner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

namespace tarsus::test {

// Text inserted into a copied source file before the line numbered `line`
// (from 1), else before the first line that holds `beforeText`. Text that
// ends in a line feed adds lines; text without one joins the start of that
// line, so the lines after it keep their numbers.
struct SourceEdit {
  std::string file;  // below the copy's folder, e.g. "demo/main.c"
  int line = 0;
  std::string beforeText;
  std::string text;
};

namespace demorebuild {

// The demo's units as the firmware build lists them, with its folders.
inline const QStringList& Units()
{
  static const QStringList units{"common/startup.c", "demo/main.c",      "demo/types.c",    "demo/calltree.c",
                                 "demo/codedata.S",  "demo/recursion.c", "demo/shapes.cpp"};
  return units;
}

// Copies the files of firmware/demo and firmware/common (no subfolders).
inline std::string CopySources(const QString& firmware, const QString& copy)
{
  for (const char* folder : {"demo", "common"}) {
    const QDir from(firmware + "/" + folder);
    const QStringList files = from.entryList(QDir::Files);
    if (files.isEmpty())
      return "no source files in " + from.path().toStdString();
    if (!QDir().mkpath(copy + "/" + folder))
      return "cannot make " + (copy + "/" + folder).toStdString();
    for (const QString& name : files) {
      const QString target = copy + "/" + folder + "/" + name;
      if (!QFile::copy(from.filePath(name), target))
        return "cannot copy " + from.filePath(name).toStdString() + " to " + target.toStdString();
      // The build's copies are edited; the repository's may be read-only.
      QFile(target).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
  }
  return {};
}

inline std::string ApplyEdit(const QString& copy, const SourceEdit& edit)
{
  const QString path = copy + "/" + QString::fromStdString(edit.file);
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return "cannot read " + path.toStdString();
  QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
  file.close();
  int index = -1;
  if (edit.line > 0) {
    if (edit.line > lines.size())
      return edit.file + " has no line " + std::to_string(edit.line);
    index = edit.line - 1;
  } else {
    const QString wanted = QString::fromStdString(edit.beforeText);
    for (int i = 0; i < lines.size() && index < 0 && !wanted.isEmpty(); ++i) {
      if (lines.at(i).contains(wanted))
        index = i;
    }
    if (index < 0)
      return edit.file + " has no line holding \"" + edit.beforeText + "\"";
  }
  lines[index].prepend(QString::fromStdString(edit.text));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(lines.join('\n').toUtf8()) < 0)
    return "cannot write " + path.toStdString();
  return {};
}

// The program's arguments, run in `folder`; empty when it ran and exited 0,
// else the command and its output.
struct Command {
  QString program;
  QStringList args;
};

inline std::string Failure(const Command& command, QProcess& process)
{
  std::string text = (command.program + " " + command.args.join(' ')).toStdString();
  if (process.error() == QProcess::FailedToStart)
    return text + ": could not be started";
  if (process.state() != QProcess::NotRunning)
    return text + ": did not finish";
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
    return text + ": exit " + std::to_string(process.exitCode()) + "\n" + process.readAllStandardError().toStdString() +
           process.readAllStandardOutput().toStdString();
  return {};
}

// Runs the commands side by side; the first failure's text, else empty.
inline std::string RunAll(const std::vector<Command>& commands, const QString& folder)
{
  constexpr int kWaitMs = 300000;
  std::vector<std::unique_ptr<QProcess>> processes;
  for (const Command& c : commands) {
    auto process = std::make_unique<QProcess>();
    process->setWorkingDirectory(folder);
    process->start(c.program, c.args);
    processes.push_back(std::move(process));
  }
  std::string failure;
  for (size_t i = 0; i < processes.size(); ++i) {
    processes[i]->waitForFinished(kWaitMs);
    if (failure.empty())
      failure = Failure(commands[i], *processes[i]);
  }
  return failure;
}

}  // namespace demorebuild

// Copies the demo's sources from `firmware` (the repository's firmware
// folder) into `dir` unless a copy is there already, applies the edits to
// the copy in order, and builds it into `elf`; objects go to `dir`/obj.
// Empty on success, else what failed: the cross compiler missing, an edit
// that finds no line, the compiler's or linker's messages.
inline std::string BuildDemoCopy(const std::string& firmware, const std::string& dir,
                                 const std::vector<SourceEdit>& edits, const std::string& elf)
{
  using namespace demorebuild;
  const QString gcc = QStringLiteral("arm-none-eabi-gcc");
  const QString gxx = QStringLiteral("arm-none-eabi-g++");
  if (!HaveProgram(gcc.toStdString()) || !HaveProgram(gxx.toStdString()))
    return "arm-none-eabi-gcc and arm-none-eabi-g++ must be in PATH to build the demo's sources";
  const QString copy = QFileInfo(QString::fromStdString(dir)).absoluteFilePath();
  const QString objects = copy + "/obj";
  if (!QFileInfo::exists(copy + "/demo/main.c")) {
    const std::string copied = CopySources(QString::fromStdString(firmware), copy);
    if (!copied.empty())
      return copied;
  }
  for (const SourceEdit& edit : edits) {
    const std::string failed = ApplyEdit(copy, edit);
    if (!failed.empty())
      return failed;
  }
  if (!QDir().mkpath(objects))
    return "cannot make " + objects.toStdString();

  const QStringList cpu{"-mcpu=cortex-m4", "-mthumb", "-mfloat-abi=soft"};
  const QStringList common = cpu + QStringList{"-O0",
                                               "-gdwarf-5",
                                               "-g3",
                                               "-Wall",
                                               "-fstack-usage",
                                               "-fcallgraph-info=su",
                                               "-I" + copy + "/common",
                                               "-DDEMO_LOWRAM_WORDS=0",
                                               "-DDEMO_HAVE_CXX"};
  std::vector<Command> compiles;
  QStringList objectFiles;
  for (const QString& unit : Units()) {
    const QString object = objects + "/" + QFileInfo(unit).completeBaseName() + ".o";
    QStringList args = common;
    QString program = gcc;
    if (unit.endsWith(".cpp")) {
      program = gxx;
      args << "-std=c++17" << "-fno-exceptions" << "-fno-rtti" << "-fno-threadsafe-statics" << "-fno-use-cxa-atexit";
    } else if (unit.endsWith(".S")) {
      args << "-x" << "assembler-with-cpp";
    } else {
      args << "-std=gnu11";
    }
    // Relative names, as the firmware build records them.
    args << "-c" << unit << "-o" << object;
    compiles.push_back({program, args});
    objectFiles << object;
  }
  std::string failed = RunAll(compiles, copy);
  if (!failed.empty())
    return failed;
  const QStringList link = cpu + QStringList{"-nostartfiles",
                                             "-T",
                                             copy + "/common/mk66.ld",
                                             "-L" + copy + "/common",
                                             "-Wl,-Map=" + objects + "/demo.map",
                                             "--specs=nano.specs",
                                             "--specs=nosys.specs"} +
                           objectFiles + QStringList{"-o", QString::fromStdString(elf)};
  return RunAll({{gxx, link}}, copy);
}

}  // namespace tarsus::test
