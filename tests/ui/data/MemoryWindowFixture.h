// The memory window tests' session: a window of its own sized in
// characters and lines, and the memory reads the device thread is asked for.
#pragma once

#include "tests/ui/mainwindow/MainWindowSessionFixture.h"

#include "core/SettingsStore.h"
#include "device/DeviceDataManager.h"
#include "device/DeviceJob.h"
#include "ui/data/MemoryWindow.h"
#include "ui/framework/TextEdit.h"

#include <memory>
#include <mutex>
#include <vector>

namespace memory_window_test {

struct ReadJob {
  U64 address;
  U64 size;
};

class MemoryWindowTest : public TypedConsoleSession {
protected:
  void TearDown() override
  {
    m_Window.reset();
    TypedConsoleSession::TearDown();
  }

  // A window of its own, shown, whose canvas is that many characters wide
  // and lines high.
  CMemoryWindow* MakeWindow(int columns, int lines)
  {
    // What an earlier case's window left in the settings is not this one's.
    const QStringList groups{QStringLiteral("AppData"), QStringLiteral("MemoryWindow")};
    SetSetting(groups, QStringLiteral("Bytes Per Item"), 1u);
    SetSetting(groups, QStringLiteral("Show Toolbar"), true);
    SetSetting(groups, QStringLiteral("Address Box Items"), QStringList());
    m_Window = std::make_unique<CMemoryWindow>();
    CTextEdit* canvas = m_Window->GetCanvas();
    const int frame = canvas->frameWidth();
    canvas->setFixedSize(columns * m_Window->GetCharWidth() + 2 * frame,
                         (lines - 1) * m_Window->GetLineHeight() + 2 * frame);
    // Shown even before a target connects: the geometry needs no target.
    m_Window->SetContentVisible(true);
    m_Window->show();
    for (int i = 0; i < 20; ++i)
      QApplication::processEvents();
    // The show reads the view again after a pause: a case's reads start after
    // that.
    WaitUntil([this] { return !m_Window->IsUpdatePending(); });
    return m_Window.get();
  }

  // Halted at main, a window of 8 lines of 16 bytes showing the address,
  // the caches emptied and the reads recorded from then on.
  CMemoryWindow* HaltedWindowRecordingReads(U32 address)
  {
    StartHalted();
    CMemoryWindow* window = MakeWindow(80, 8);
    window->ShowAddress(address, true, false);
    WaitForView(window);
    CDeviceDataManager::EmptyCaches(true);
    RecordReads();
    return window;
  }

  // Reads the device thread is asked for from now on.
  void RecordReads()
  {
    {
      std::lock_guard<std::mutex> guard(m_ReadsLock);
      m_Reads.clear();
    }
    AnswerJobs([this](DEVICE_JOB* job, I64*) {
      if (job->Type == JT_READ_MEM) {
        std::lock_guard<std::mutex> guard(m_ReadsLock);
        m_Reads.push_back({job->Arg0, job->Arg1});
      }
      return false;
    });
  }
  size_t CountReads()
  {
    std::lock_guard<std::mutex> guard(m_ReadsLock);
    return m_Reads.size();
  }
  std::vector<ReadJob> TakeReads()
  {
    std::lock_guard<std::mutex> guard(m_ReadsLock);
    std::vector<ReadJob> reads;
    reads.swap(m_Reads);
    return reads;
  }

  void WaitForView(CMemoryWindow* window)
  {
    WaitUntil([window] { return !window->IsReadPending() && !CDevice::Instance()->IsJobScheduled(JT_ANY); });
    Settle();
  }

  static QString Shown(const CMemoryWindow* window, U32 line)
  {
    const CMemBlock& view = window->GetViewBlock();
    const U32 b = window->GetBytesPerLine();
    return window->FormatLine(U64(view.address) + U64(line) * b, b,
                              reinterpret_cast<const U8*>(view.data.constData()) + line * b,
                              reinterpret_cast<const U8*>(view.state.constData()) + line * b, nullptr);
  }

  std::unique_ptr<CMemoryWindow> m_Window;
  std::mutex m_ReadsLock;
  std::vector<ReadJob> m_Reads;
};

}  // namespace memory_window_test
