#pragma once

#include <QCalendarWidget>

class QDateTime;

// The client's day chooser. Today stays marked with a frame whatever day is selected.
class Calendar : public QCalendarWidget
{
    Q_OBJECT

public:
    // flag shows ISO week numbers in front of each row.
    Calendar(bool flag, QWidget *parent);

    // Sets dt to 00:00 local time of the selected day; false, leaving dt alone, without one.
    bool GetCurSelDateTime(QDateTime &dt) const;

protected:
    // Qt 6 hands the cell's day over by value.
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    using CellDate = QDate;
#else
    using CellDate = const QDate &;
#endif
    void paintCell(QPainter *painter, const QRect &rect, CellDate date) const override;
};
