#include "tickclock.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTest>

// The tick clock against plain stepping in local time, in a zone with summer time, on the
// days the clocks change and on ordinary days.
class TestTickClock : public QObject
{
    Q_OBJECT

private slots:
    void sameWallClockAsLocalSteps_data();
    void sameWallClockAsLocalSteps();
};

void TestTickClock::sameWallClockAsLocalSteps_data()
{
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<int>("step");
    const int steps[] = {7200000, 3600000, 1800000, 900000, 600000, 300000};
    const QDateTime starts[] = {
        QDate(2026, 3, 29).startOfDay(),                   // 02:00 is skipped
        QDate(2026, 10, 25).startOfDay(),                  // 02:00 to 03:00 comes twice
        QDateTime(QDate(2026, 3, 28), QTime(23, 30)),      // the change the day after
        QDateTime(QDate(2026, 10, 25), QTime(1, 55)),      // just before falling back
        QDate(2026, 6, 15).startOfDay(),                   // summer
        QDate(2026, 1, 15).startOfDay(),                   // winter
    };
    for (const QDateTime &start : starts) {
        for (int step : steps) {
            QTest::addRow("%s step %d", qPrintable(start.toString(Qt::ISODate)), step)
                << start << step;
        }
    }
}

void TestTickClock::sameWallClockAsLocalSteps()
{
    QFETCH(QDateTime, start);
    QFETCH(int, step);
    QCOMPARE(start.timeSpec(), Qt::LocalTime);
    QDateTime local = start.addMSecs(-1);
    TickClock clock(local);
    // The scale row's stepping: to the next whole step of the wall clock, two days long.
    for (int tick = 0; tick < 2 * 86400000 / step + 4; ++tick) {
        QCOMPARE(clock.now().toMSecsSinceEpoch(), local.toMSecsSinceEpoch());
        QCOMPARE(clock.now().time(), local.time());
        QCOMPARE(clock.now().toString(QStringLiteral("HH:mm")),
                 local.toString(QStringLiteral("HH:mm")));
        const int ms = local.time().msecsSinceStartOfDay();
        const int dms = step - ms % step;
        local = local.addMSecs(dms);
        clock.advance(dms);
    }
}

int main(int argc, char *argv[])
{
    qputenv("TZ", "Europe/Berlin");
    QCoreApplication app(argc, argv);
    TestTickClock test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tickclock.moc"
