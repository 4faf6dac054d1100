#pragma once

#include <QCalendarWidget>

class QDateTime;

// The client's day chooser.
class Calendar : public QCalendarWidget
{
    Q_OBJECT

public:
    // flag shows ISO week numbers in front of each row.
    Calendar(bool flag, QWidget *parent);

    // Sets dt to 00:00 local time of the selected day; false, leaving dt alone, without one.
    bool GetCurSelDateTime(QDateTime &dt) const;
};
