#pragma once

#include <QLocale>
#include <QString>

class QDate;
class QDateTime;

// Dates as the operator's language writes them (German "22.12.2026"), always with the full
// year; the C locale, where no language was chosen, writes ISO 8601 ("2026-12-22").
namespace ZEL {

QString dateFormat(const QLocale &locale = QLocale());
QString dateText(const QDate &date, const QLocale &locale = QLocale());
// The date followed by the time of day to the second.
QString dateTimeText(const QDateTime &time, const QLocale &locale = QLocale());

} // namespace ZEL
