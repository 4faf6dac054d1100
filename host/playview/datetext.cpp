#include "datetext.h"

#include <QDateTime>

QString ZEL::dateFormat(const QLocale &locale)
{
    if (locale.language() == QLocale::C)
        return QStringLiteral("yyyy-MM-dd");
    QString format = locale.dateFormat(QLocale::ShortFormat);
    // Short formats often have two-digit years; a recording's year must be read at a glance.
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return format;
}

QString ZEL::dateText(const QDate &date, const QLocale &locale)
{
    return locale.toString(date, dateFormat(locale));
}

QString ZEL::dateTimeText(const QDateTime &time, const QLocale &locale)
{
    return locale.toString(time, dateFormat(locale) + QStringLiteral(" HH:mm:ss"));
}
