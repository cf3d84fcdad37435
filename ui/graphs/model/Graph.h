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

#include <vector>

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
  // False, storing nothing, for a time not after the newest one, a time past
  // INT64_MAX (searches order times as I64), on the shared empty record, or
  // when the arrays cannot grow (both keep equal lengths).
  bool AddSample(U64 time, double value);

  I64 GetCount() const { return m_times.Count; }
  // 0 outside the samples. Inline: a paint reads them per sample.
  U64 GetTime(I64 index) const { return ItemAt<U64>(m_times, index); }
  double GetValue(I64 index) const { return ItemAt<double>(m_values, index); }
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
  // The same over the samples i0 ... i1 (indices as FindIndex gives them).
  void GetMinMaxOfIndices(I64 i0, I64 i1, I64* minIndex, I64* maxIndex) const;
  // FindIndex for a time at or after the one of sample start: a search
  // outward from there.
  I64 FindIndexFrom(I64 start, U64 time) const;
  // A paint's walk along its columns: from sample i0 forward through the
  // samples at or before time, reading whole spans from their summaries.
  // Answers the newest of them (FindIndex of time) and sets the places
  // GetMinMaxOfIndices gives for i0 ... that sample.
  I64 ScanTo(I64 i0, U64 time, I64* minIndex, I64* maxIndex) const;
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
  // Smallest and largest value of a whole run of kSummarySpan samples, with
  // their first places; spans never straddle an array block.
  struct Summary {
    double minValue = 0;
    double maxValue = 0;
    I64 minIndex = -1;  // -1: every value is NaN
    I64 maxIndex = -1;

    void Start(double v, I64 index)
    {
      minValue = maxValue = v;
      minIndex = maxIndex = index;
    }
    // As a scan goes on: a smaller value becomes the minimum, else a larger
    // one the maximum, so first places win.
    void Take(double v, I64 index)
    {
      if (v < minValue) {
        minValue = v;
        minIndex = index;
      } else if (v > maxValue) {
        maxValue = v;
        maxIndex = index;
      }
    }
    void Take(const Summary& span)
    {
      if (span.minIndex >= 0 && span.minValue < minValue) {
        minValue = span.minValue;
        minIndex = span.minIndex;
      }
      if (span.maxIndex >= 0 && span.maxValue > maxValue) {
        maxValue = span.maxValue;
        maxIndex = span.maxIndex;
      }
    }
  };
  static constexpr I64 kSummarySpan = 125;

  template <class T>
  static T ItemAt(const CHUNK_ARRAY& array, I64 index)
  {
    constexpr I64 perBlock = kChunkBlockBytes / I64(sizeof(T));
    if (index < 0 || index >= array.Count)
      return T();
    return reinterpret_cast<const T*>(array.Blocks[index / perBlock])[index % perBlock];
  }

  void Release();
  // Appends to both arrays, or to neither when one cannot grow.
  bool Append(U64 time, double value);
  // Only the newest sample ever changes: a span's summary is made once it is
  // whole and dropped when its last sample goes.
  void UpdateSummaries();

  CHUNK_ARRAY m_times;
  CHUNK_ARRAY m_values;
  std::vector<Summary> m_summaries;
};
