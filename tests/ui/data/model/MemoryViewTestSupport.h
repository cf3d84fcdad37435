// A memory view on a canvas of 80 characters and 8 lines (16 bytes a line)
// whose reads are recorded, and whose answers the test gives.
#pragma once

#include "ui/data/model/MemoryView.h"

#include <QByteArray>

#include <vector>

namespace memory_view_test {

struct Read {
  U32 address;
  U32 size;
  bool operator==(const Read& other) const { return address == other.address && size == other.size; }
};

class TestView {
public:
  explicit TestView(int columns = 80, int lines = 8)
  {
    CMemoryView::Hooks hooks;
    hooks.read = [this](const MemoryReadRequest& request) {
      if (!readsAllowed)
        return false;
      reads.push_back({request.address, request.size});
      return true;
    };
    hooks.isReadOutstanding = [this] { return readsOutstanding; };
    view.SetHooks(hooks);
    view.SetCanvas(columns, lines);
  }

  // Bytes first, first + 1, ... (wrapping), all read.
  static QByteArray Bytes(U32 size, U8 first)
  {
    QByteArray bytes(static_cast<int>(size), '\0');
    for (U32 i = 0; i < size; ++i)
      bytes[int(i)] = static_cast<char>(U8(first + i));
    return bytes;
  }

  // The answer to a read: bytes counting up from first.
  bool Answer(U32 address, U32 size, U8 first, const QString& zone = QString())
  {
    const QByteArray data = Bytes(size, first);
    const QByteArray states(static_cast<int>(size), '\0');
    return view.ApplyRead(address, size, zone, reinterpret_cast<const U8*>(data.constData()),
                          reinterpret_cast<const U8*>(states.constData()), false);
  }

  // Shown at the address and answered with bytes counting up from first.
  void ShowRead(U32 address, U8 first)
  {
    view.ShowAddress(address, true, false);
    Answer(view.GetViewBlock().address, view.GetViewBlock().size, first);
    reads.clear();
  }

  std::vector<Read> TakeReads()
  {
    std::vector<Read> taken;
    taken.swap(reads);
    return taken;
  }

  CMemoryView view;
  std::vector<Read> reads;
  bool readsAllowed = true;
  // False once the device dropped the reads it was asked for.
  bool readsOutstanding = true;
};

}  // namespace memory_view_test
