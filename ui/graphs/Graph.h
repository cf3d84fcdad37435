// One graph of the plot widget: time-stamped samples (times in µs, strictly
// increasing; values double) in two chunked arrays, and statistics kept
// current at every append. A run of equal values keeps two samples: its first
// and an end sample whose time moves forward, so a step display knows how
// long the value held.
#pragma once

#include "core/ChunkArray.h"
#include "core/Types.h"

#include <QColor>
#include <QRect>
#include <QString>
#include <QStringList>

class CGraph {
public:
  static constexpr double kMaxChange = 3.4028234663852886e38;
  // Values closer than this count as equal.
  static constexpr double kEqualEpsilon = 1.0000000036274937e-15;
  // Spans of more samples are judged by their first ones.
  static constexpr I64 kMinMaxScanLimit = 1000000;

  CGraph();
  ~CGraph();
  // A graph owns its arrays: moved, never copied, so no block is freed twice.
  CGraph(CGraph&& other) noexcept;
  CGraph& operator=(CGraph&& other) noexcept;
  CGraph(const CGraph&) = delete;
  CGraph& operator=(const CGraph&) = delete;

  // Statistics to their empty values and both arrays released.
  void Clear();
  // False, storing nothing, for a time not after the newest one, or when the
  // arrays cannot grow (both keep equal lengths).
  bool AddSample(U64 time, double value);

  I64 GetCount() const { return m_times.Count; }
  U64 GetTime(I64 index) const;
  double GetValue(I64 index) const;
  // Index of the newest sample at or before time; -1 without one.
  I64 FindIndex(U64 time) const;
  // Value of the newest sample at or before time; 0.0 without one.
  double GetValueAt(U64 time) const;
  U64 GetNewestTime() const { return GetTime(GetCount() - 1); }
  double GetNewestValue() const { return GetValue(GetCount() - 1); }
  // Indices of the smallest and the largest value from the sample at or
  // before t0 through the one at or before t1 (first occurrences); (0, 0)
  // without samples, (-1, -1) when t0 or t1 lies before the first sample,
  // (i1, i1) when t1 lies before t0.
  void GetMinMaxIndex(U64 t0, U64 t1, I64* minIndex, I64* maxIndex) const;
  // Of the span's smallest and largest value the one of larger magnitude
  // (the largest on a tie); 0.0 when the span has no valid indices.
  double GetExtremeValue(U64 t0, U64 t1) const;
  // Time and value of the second-newest sample; 0 with fewer than two.
  U64 GetPrevTime() const;
  double GetPrevValue() const;

  double minValue = 0;
  double maxValue = 0;
  double minChange = kMaxChange;
  double maxChange = -kMaxChange;
  U64 minTime = 0;
  U64 maxTime = 0;
  double average = 0;  // time-weighted
  bool inUse = true;   // false only in the widget's shared empty record
  U64 changeCount = 0;
  QColor color = Qt::transparent;  // transparent: automatic
  QRect labelRect;                 // hover value label
  QStringList labelTexts;
  QString name;
  QString unit;
  bool visible = true;
  bool labelShown = true;
  int valueType = 0;  // QMetaType id: 6 double and 135 float are floating point

private:
  void Release();

  CHUNK_ARRAY m_times;
  CHUNK_ARRAY m_values;
};
