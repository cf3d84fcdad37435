// The rows a column fit measures, in display order: every row of a content
// of up to kMeasuredRows rows; of a larger one the rows the viewport shows
// and an even spread of about kMeasuredRows over the rest, so that fitting
// a million rows reads a few thousand texts rather than every one.
#pragma once

class CColumnFitSample {
public:
  static constexpr int kMeasuredRows = 4000;

  // rows: the rows of the content; first and shown: the viewport's first
  // row and how many it shows.
  CColumnFitSample(int rows, int first, int shown);

  int GetStride() const { return m_Stride; }
  // The measured row after row.
  int Next(int row) const;

private:
  int m_Stride;
  int m_First;
  int m_Shown;
};
