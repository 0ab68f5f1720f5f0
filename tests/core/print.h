// Failed expectations print numbers, texts, dates and times readably, not as bytes.
#pragma once

#include <ostream>

#include <QDate>
#include <QString>
#include <QTime>

#include "frame/decimal.h"

namespace qv {
inline void PrintTo(Decimal d, std::ostream* os) { *os << d.machine_text(Decimal::kDecimals); }
}  // namespace qv

// Qt's types live in the global namespace, where argument-dependent lookup finds these.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(QDate d, std::ostream* os) { *os << (d.isNull() ? "(empty date)" : d.toString(Qt::ISODate).toStdString()); }
inline void PrintTo(QTime t, std::ostream* os) { *os << t.toString(Qt::ISODate).toStdString(); }
