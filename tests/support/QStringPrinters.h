// Qt texts as readable text in GoogleTest failures, instead of their bytes.
#pragma once

#include <QString>
#include <QStringList>

#include <ostream>

inline void PrintTo(const QString &text, std::ostream *os) {
  *os << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList &texts, std::ostream *os) {
  *os << '{' << texts.join(", ").toStdString() << '}';
}
