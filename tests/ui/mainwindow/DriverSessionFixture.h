// A main window per case on the simulated "MPS2-AN386", driven through the
// console as a user types (the console test driver), with the core plug-in
// of the build and the jobs the device thread runs recorded.
#pragma once

#include "commands/Project.h"
#include "commands/ScriptGuards.h"
#include "commands/ScriptHost.h"
#include "commands/ScriptTemplates.h"
#include "device/Device.h"
#include "device/DeviceJob.h"
#include "device/DeviceJobLayouts.h"
#include "symbols/store/ElfApi.h"
#include "tests/support/ConsoleDrain.h"
#include "tests/support/Firmware.h"
#include "tests/support/GuiRunEnvironment.h"
#include "tests/support/ModalAnswer.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/testdriver/ConsoleTestDriver.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <mutex>
#include <vector>

class DriverSession : public testing::Test {
protected:
  static void SetUpTestSuite() { s_environment = new GuiRunEnvironment; }
  static void TearDownTestSuite()
  {
    delete s_environment;
  }
  void SetUp() override
  {
    m_window = CMainWindow::Instance();
    const QString plugin = TARSUS_CORE_PLUGIN_PATH;
    // The plug-in lives beside the program, not beside this test.
    ScriptGuards::SetConfirmationQuestion([plugin](const QString& path, const QString&) {
      return QFileInfo(path).canonicalFilePath() == QFileInfo(plugin).canonicalFilePath();
    });
    CDevice::Instance()->SetJobRunHook([this](DEVICE_JOB* job, I64*) {
      JobSeen seen{job->Type, 0, 0};
      if (job->Type == JT_RESET) {
        seen.a = UnpackJob<JT_RESET>(job).mode;
      } else if (job->Type == JT_READ_MEM) {
        const auto f = UnpackJob<JT_READ_MEM>(job);
        seen.a = f.size;
        seen.b = f.chunkSize;
      }
      std::lock_guard<std::mutex> guard(m_jobsLock);
      m_jobs.push_back(seen);
      return false;
    });
  }
  void TearDown() override
  {
    CDevice::Instance()->SetJobRunHook(nullptr);
    // The driver settles first: what the case left in the background is told to this case.
    Run(CDevice::Instance()->Connected.load() ? QStringList{"Debug.Stop"} : QStringList());
    m_window->CloseWithoutQuestions();
    delete m_window;
    // The next case starts without this case's program and its reports.
    ElfApi::Close();
    CProject::Instance()->ClearWarnings();
  }

  static std::string Firmware(const char* name, const char* ext = "elf")
  {
    return tarsus::test::FirmwareDir() + "/" + name + "." + ext;
  }
  static QString Elf() { return QString::fromStdString(Firmware("demo_mps2_soft_O0_d5")); }

  // A file of the case's own folder; one written there with the bytes.
  QString Path(const QString& name) const { return QDir(m_dir.path()).filePath(name); }
  QString Write(const QString& name, const QByteArray& bytes) const
  {
    QFile file(Path(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return Path(name);
  }

  // The window shown, whatever its first show opens dismissed.
  void ShowWindow()
  {
    ModalAnswer<QDialog> dismiss([](QDialog* dialog) { dialog->reject(); });
    m_window->show();
    for (int round = 0; round < 30000 && !m_window->IsFirstShowDone(); ++round)
      QApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(m_window->IsFirstShowDone());
  }

  // A project script of the case's folder, loaded without running it.
  void LoadScript(const QString& name, const QByteArray& script)
  {
    const QString path = Write(name, script);
    ASSERT_EQ(KScript::Load(path), 0) << KScript::GetLastError().toStdString();
  }

  // The lines entered through the driver; its output lines.
  QStringList Run(const QStringList& lines)
  {
    QStringList out;
    m_driverResult = RunConsoleTestLines(lines, [&out](const QString& text) { out << text; });
    return out;
  }

  // A project whose OnProjectLoad selects the simulated device and opens
  // the program, with further functions of the script.
  void LoadProject(const QString& program, const QString& functions = QString())
  {
    const QString path = QDir(m_dir.path()).filePath("session.tdebug");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("void OnProjectLoad (void) {\n"
                              "  Project.SetCorePlugin (\"%1\");\n"
                              "  Project.SetDevice (\"MPS2-AN386\");\n"
                              "  Project.SetHostIF (\"USB\", \"\");\n"
                              "  Project.SetTargetIF (\"SWD\");\n"
                              "  Project.SetTIFSpeed (\"4 MHz\");\n"
                              "  File.Open (\"%2\");\n"
                              "}\n%3")
                 .arg(TARSUS_CORE_PLUGIN_PATH, program, functions)
                 .toUtf8());
    file.close();
    ASSERT_EQ(KScript::Load(path), 0) << KScript::GetLastError().toStdString();
    ASSERT_EQ(m_window->ExecuteScriptCallback(SCRIPT_EVENT_ON_PROJECT_LOAD), 0) << KScript::GetLastError().toStdString();
  }

  // A job as the device thread took it: its type and, for a reset its mode,
  // for a memory read its size and transfer size.
  struct JobSeen {
    U32 type;
    U64 a;
    U64 b;
  };
  std::vector<JobSeen> TakeJobs()
  {
    std::lock_guard<std::mutex> guard(m_jobsLock);
    std::vector<JobSeen> jobs;
    jobs.swap(m_jobs);
    return jobs;
  }
  static std::vector<JobSeen> JobsOf(const std::vector<JobSeen>& jobs, U32 type)
  {
    std::vector<JobSeen> out;
    for (const JobSeen& j : jobs) {
      if (j.type == type)
        out.push_back(j);
    }
    return out;
  }

  static inline GuiRunEnvironment* s_environment = nullptr;
  CMainWindow* m_window = nullptr;
  QTemporaryDir m_dir;
  int m_driverResult = 0;
  std::mutex m_jobsLock;
  std::vector<JobSeen> m_jobs;
};
