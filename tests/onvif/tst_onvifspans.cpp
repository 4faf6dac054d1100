#include "onvifspanbuilder.h"

#include <QtTest>

namespace {

const QDate kDay(2026, 12, 22);

qint64 at(const char *time)
{
    return QDateTime(kDay, QTime::fromString(QLatin1String(time), QStringLiteral("HH:mm:ss")), Qt::UTC)
        .toMSecsSinceEpoch();
}

// "D+ 08:00:00" data present, "D- ..." data gone, "S+ ..." data present as the start state,
// "M+"/"M-" motion, "A+"/"A-" alarm; a fourth field names the track or topic.
QVector<OnvifEvent> events(const QStringList &lines)
{
    QVector<OnvifEvent> all;
    for (const QString &line : lines) {
        const QStringList f = line.split(QLatin1Char(' '));
        OnvifEvent e;
        e.time = QDateTime::fromMSecsSinceEpoch(at(f.at(1).toLatin1().constData()), Qt::UTC);
        const QChar kind = f.at(0).at(0);
        e.kind = kind == QLatin1Char('M') ? OnvifEvent::Motion
            : kind == QLatin1Char('A')    ? OnvifEvent::Alarm
                                          : OnvifEvent::DataPresent;
        e.startState = kind == QLatin1Char('S');
        e.state = f.at(0).at(1) == QLatin1Char('+');
        e.trackToken = f.size() > 2 ? f.at(2) : QStringLiteral("video");
        e.topic = f.size() > 2 ? f.at(2) : QStringLiteral("topic");
        all.push_back(e);
    }
    return all;
}

// "type/subtype HH:mm:ss-HH:mm:ss" per span.
QStringList describe(const std::vector<OnvifSpanBuilder::Span> &spans)
{
    QStringList out;
    for (const OnvifSpanBuilder::Span &s : spans) {
        out << QStringLiteral("%1/%2 %3-%4")
                   .arg(s.recordType)
                   .arg(s.recordSubType)
                   .arg(QDateTime::fromMSecsSinceEpoch(s.startMs, Qt::UTC).toString(QStringLiteral("HH:mm:ss")),
                        QDateTime::fromMSecsSinceEpoch(s.stopMs, Qt::UTC).toString(QStringLiteral("HH:mm:ss")));
    }
    return out;
}

} // namespace

class TestOnvifSpans : public QObject
{
    Q_OBJECT

private slots:
    void spans_data();
    void spans();
    void withoutTrackEventsTheRecordingsRangeStandsIn();
    void manyEventsInLittleTime_data();
    void manyEventsInLittleTime();
};

void TestOnvifSpans::spans_data()
{
    QTest::addColumn<QStringList>("input");
    QTest::addColumn<QString>("now");
    QTest::addColumn<QStringList>("expected");

    const QString late = QStringLiteral("23:59:59");
    QTest::newRow("gaps") << QStringList{"D+ 08:00:00", "D- 09:00:00", "D+ 10:00:00", "D- 10:30:00"} << late
                          << QStringList{"2/0 08:00:00-09:00:00", "2/0 10:00:00-10:30:00"};
    QTest::newRow("unsorted input") << QStringList{"D- 10:30:00", "D+ 10:00:00", "D- 09:00:00", "D+ 08:00:00"} << late
                                    << QStringList{"2/0 08:00:00-09:00:00", "2/0 10:00:00-10:30:00"};
    QTest::newRow("running since before the day") << QStringList{"S+ 00:00:00", "D- 02:00:00"} << late
                                                   << QStringList{"2/0 00:00:00-02:00:00"};
    QTest::newRow("start state at the same instant as a change")
        << QStringList{"D- 00:00:00", "S+ 00:00:00"} << late << QStringList{};
    QTest::newRow("still recording ends at the day's end") << QStringList{"D+ 22:00:00"} << late
                                                           << QStringList{"2/0 22:00:00-23:59:59"};
    QTest::newRow("still recording ends now") << QStringList{"D+ 08:00:00"} << QStringLiteral("12:00:00")
                                              << QStringList{"2/0 08:00:00-12:00:00"};
    QTest::newRow("two tracks: data while either has")
        << QStringList{"D+ 08:00:00 video", "D+ 08:30:00 audio", "D- 09:00:00 video", "D- 09:10:00 audio"} << late
        << QStringList{"2/0 08:00:00-09:10:00"};
    QTest::newRow("motion and alarm, time order")
        << QStringList{"D+ 08:00:00", "A+ 08:20:00", "M+ 08:10:00", "M- 08:12:00", "A- 08:25:00", "D- 09:00:00"}
        << late
        << QStringList{"2/0 08:00:00-09:00:00", "1/1 08:10:00-08:12:00", "1/2 08:20:00-08:25:00"};
    QTest::newRow("a motion event without an end lasts ten seconds")
        << QStringList{"M+ 08:10:00"} << late << QStringList{"1/1 08:10:00-08:10:10"};
    QTest::newRow("two sources of motion end on their own")
        << QStringList{"M+ 08:00:00 cell", "M+ 08:01:00 area", "M- 08:02:00 cell", "M- 08:05:00 area"} << late
        << QStringList{"1/1 08:00:00-08:02:00", "1/1 08:01:00-08:05:00"};
    QTest::newRow("a repeated state changes nothing")
        << QStringList{"D+ 08:00:00", "D+ 08:30:00", "D- 09:00:00", "D- 09:30:00"} << late
        << QStringList{"2/0 08:00:00-09:00:00"};
    QTest::newRow("nothing after now") << QStringList{"D+ 13:00:00", "D- 14:00:00"} << QStringLiteral("12:00:00")
                                       << QStringList{};
}

void TestOnvifSpans::spans()
{
    QFETCH(QStringList, input);
    QFETCH(QString, now);
    QFETCH(QStringList, expected);
    const qint64 dayStart = QDateTime(kDay, QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    const qint64 dayEnd = at("23:59:59");
    const auto spans = OnvifSpanBuilder::build(events(input), dayStart, dayEnd, QDateTime(), QDateTime(),
                                               at(now.toLatin1().constData()));
    QCOMPARE(describe(spans), expected);
}

void TestOnvifSpans::withoutTrackEventsTheRecordingsRangeStandsIn()
{
    const qint64 dayStart = QDateTime(kDay, QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    const QDateTime earliest(kDay.addDays(-1), QTime(20, 0), Qt::UTC);
    const QDateTime latest(kDay, QTime(6, 30), Qt::UTC);
    const auto spans = OnvifSpanBuilder::build(events({"M+ 05:00:00", "M- 05:01:00"}), dayStart,
                                               at("23:59:59"), earliest, latest, at("23:59:59"));
    QCOMPARE(describe(spans), (QStringList{"2/0 00:00:00-06:30:00", "1/1 05:00:00-05:01:00"}));
}

void TestOnvifSpans::manyEventsInLittleTime_data()
{
    QTest::addColumn<int>("tracks");
    QTest::addColumn<QString>("expected");
    QTest::newRow("one track") << 1 << "2/0 01:00:00-12:00:00";
    QTest::newRow("a track per start") << 100000 << "2/0 01:00:00-12:01:39";
}

// 200,000 events of a day: every track starts, then every track ends, a millisecond apart.
void TestOnvifSpans::manyEventsInLittleTime()
{
    QFETCH(int, tracks);
    QFETCH(QString, expected);
    const int half = 100000;
    QVector<OnvifEvent> all;
    all.reserve(2 * half);
    for (int i = 0; i < 2 * half; ++i) {
        OnvifEvent e;
        e.kind = OnvifEvent::DataPresent;
        e.state = i < half;
        e.trackToken = QStringLiteral("track%1").arg(i % half % tracks);
        e.time = QDateTime::fromMSecsSinceEpoch(at(e.state ? "01:00:00" : "12:00:00") + i % half, Qt::UTC);
        all.push_back(e);
    }
    const qint64 dayStart = QDateTime(kDay, QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    QElapsedTimer timer;
    timer.start();
    const auto spans = OnvifSpanBuilder::build(all, dayStart, at("23:59:59"), QDateTime(), QDateTime(), at("23:59:59"));
    const qint64 elapsedMs = timer.elapsed();
    QCOMPARE(describe(spans), QStringList{expected});
    QVERIFY2(elapsedMs < 3000, qPrintable(QStringLiteral("%1 ms").arg(elapsedMs)));
}

QTEST_GUILESS_MAIN(TestOnvifSpans)
#include "tst_onvifspans.moc"
