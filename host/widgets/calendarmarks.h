#pragma once

#include <QDate>
#include <QObject>

#include <functional>

// The days the calendars mark as holding recordings, as the application says; none by
// default, so that a client without it shows the calendar unchanged.
class CalendarMarks : public QObject
{
    Q_OBJECT

public:
    static CalendarMarks *instance();

    // A null function marks no day. Asked at every paint of a day: it must answer quickly.
    void setMarked(std::function<bool(const QDate &)> marked);
    bool isMarked(const QDate &day) const;

public slots:
    // What the function answers has changed: calendars paint their days again.
    void refresh();

signals:
    void changed();

private:
    CalendarMarks() = default;

    std::function<bool(const QDate &)> m_marked;
};
