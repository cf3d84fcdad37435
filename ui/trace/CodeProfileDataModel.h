// The code profile's data model. So far the ranges it asks the engine to
// count: every source file's and function's code, and the code of the files
// that source windows show, each window keeping one entry under its own key.
// The tree of files, functions, lines and instructions comes later. GUI
// thread only.
#pragma once

#include "core/AddrRange.h"
#include "core/Types.h"

#include <QHash>

class CCodeProfileDataModel {
public:
  // The key a source window enters its ranges under.
  static U32 GetWindowKey(const void* window);

  // Replaces the window's entry; an empty list leaves an empty entry.
  void SetSourceWindowRanges(U32 key, const QAddrRanges& ranges) { m_srcWindowRanges.insert(key, ranges); }
  QAddrRanges GetSourceWindowRanges(U32 key) const { return m_srcWindowRanges.value(key); }
  bool HasSourceWindowRanges(U32 key) const { return m_srcWindowRanges.contains(key); }

  // Every file's and function's code range and every window's ranges, each
  // of 1 to 1,000,000 bytes not starting at 0 or 0xFFFFFFFF, sorted and
  // joined across gaps of up to 512 bytes.
  void UpdateProfiledRanges();
  const QAddrRanges& GetProfiledRanges() const { return m_profiledRanges; }

private:
  QHash<U32, QAddrRanges> m_srcWindowRanges;
  QAddrRanges m_profiledRanges;
};
