// A sample list as the graph windows keep one: rows sampled at a fixed rate
// (100,000 per second unless given), columns time, value and note, texts
// made on request. It answers the sample table's time look-up (column and
// role ITEM_ROLE_TIME_LOOKUP: the row of the sample at a time in
// microseconds, the last sample for later times) and export texts
// (ITEM_ROLE_EXPORT_TEXT: the time in seconds with six decimals and the time
// column's header; none elsewhere, so the display text is written).
#pragma once

#include "ui/framework/TableModel.h"

#include <QAbstractTableModel>
#include <QSize>
#include <QString>
#include <QVector>

class SampleTableModel : public QAbstractTableModel {
public:
  explicit SampleTableModel(int rows, qint64 rate = 100000, QObject* parent = nullptr)
      : QAbstractTableModel(parent), m_Rows(rows), m_Rate(rate)
  {
  }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : m_Rows; }
  int columnCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : 3; }

  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override
  {
    if (column == ITEM_ROLE_TIME_LOOKUP && !parent.isValid() && row >= 0)
      return createIndex(0, 0, quintptr(row));
    return QAbstractTableModel::index(row, column, parent);
  }

  QVariant data(const QModelIndex& index, int role) const override
  {
    if (!index.isValid())
      return QVariant();
    if (role == ITEM_ROLE_TIME_LOOKUP) {
      const qint64 us = qint64(index.internalId());
      lookups.append(us);
      return qMin<quint64>(quint64(us) * quint64(m_Rate) / 1000000u, quint64(m_Rows > 0 ? m_Rows - 1 : 0));
    }
    if (index.row() >= m_Rows)
      return QVariant();
    const qint64 us = qint64(index.row()) * 1000000 / m_Rate;
    if (role == ITEM_ROLE_EXPORT_TEXT)
      return index.column() == 0 ? QString::number(double(us) / 1e6, 'f', 6) : QString();
    if (role != Qt::DisplayRole)
      return QVariant();
    switch (index.column()) {
    case 0:
      return QString::number(double(us) / 1000.0, 'f', 2) + " ms";
    case 1:
      return QString::number((index.row() * 37) % 101 - 50);
    default: {
      static const char* const kNotes[] = {"", "low, high", " padded ", "ok"};
      return QString::fromLatin1(kNotes[index.row() % 4]);
    }
    }
  }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override
  {
    if (orientation != Qt::Horizontal || section < 0 || section >= 3)
      return QAbstractTableModel::headerData(section, orientation, role);
    static const char* const kTitles[] = {"Time", " Value ", "Note"};
    switch (role) {
    case Qt::DisplayRole:
      return QString::fromLatin1(kTitles[section]);
    case ITEM_ROLE_EXPORT_TEXT:
      return section == 0 ? QStringLiteral(" Time [s] ") : QString();
    case Qt::TextAlignmentRole:
      return section == 1 ? int(Qt::AlignRight | Qt::AlignVCenter) : int(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::SizeHintRole:
      return QSize(section == 2 ? 120 : 90, 20);
    default:
      return QVariant();
    }
  }

  // New samples at the end, as a running acquisition adds them.
  void Append(int rows)
  {
    beginInsertRows(QModelIndex(), m_Rows, m_Rows + rows - 1);
    m_Rows += rows;
    endInsertRows();
  }

  // The times in microseconds the look-up was asked for, in order.
  mutable QVector<qint64> lookups;

private:
  int m_Rows;
  qint64 m_Rate;
};
