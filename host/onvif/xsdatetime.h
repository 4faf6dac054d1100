#pragma once

#include <QDateTime>

// xs:dateTime as ONVIF uses it: written in UTC with a "Z"; read with or without fractional
// seconds and with "Z", an offset or (taken as UTC) no zone at all. Invalid if not such a time.
QDateTime parseXsDateTime(const QString &text);
QString formatXsDateTime(const QDateTime &time);
