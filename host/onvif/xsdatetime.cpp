#include "xsdatetime.h"

#include <QRegularExpression>
#include <QTimeZone>

QDateTime parseXsDateTime(const QString &text)
{
    static const QRegularExpression re(QStringLiteral(
        "^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})(?:\\.(\\d+))?(Z|[+-]\\d{2}:\\d{2})?$"));
    const QRegularExpressionMatch m = re.match(text.trimmed());
    if (!m.hasMatch())
        return QDateTime();
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(),
                     (m.captured(7) + QStringLiteral("00")).left(3).toInt());
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    QDateTime result(date, time, QTimeZone::utc());
    const QString zone = m.captured(8);
    if (zone.size() == 6) {
        const int sign = zone.at(0) == QLatin1Char('-') ? -1 : 1;
        const int hours = zone.mid(1, 2).toInt();
        const int minutes = zone.mid(4, 2).toInt();
        if (hours > 14 || minutes > 59)
            return QDateTime();
        result = result.addSecs(-sign * (hours * 3600 + minutes * 60));
    }
    return result;
}

QString formatXsDateTime(const QDateTime &time)
{
    const QDateTime utc = time.toUTC();
    if (utc.time().msec() == 0)
        return utc.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
    return utc.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
}
