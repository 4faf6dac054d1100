#include "recordsource.h"
#include "wndplayback.h"

#include <QDateTime>
#include <QTest>

#include <memory>

namespace {

const qint64 kEight = QDateTime(QDate(2026, 12, 22), QTime(8, 0)).toMSecsSinceEpoch();

// Recordings without video: the window's clock alone moves.
class NoVideo : public RecordSource
{
public:
    std::vector<VxRecordElementParam> recordings(const __tagVxChannelParam &, const QDateTime &,
                                                 __enumVxRecordMode) override
    {
        return {};
    }
};

} // namespace

class TestWndPlayback : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void commandsMoveTheClock_data();
    void commandsMoveTheClock();
    void followsTheSearchedDay_data();
    void followsTheSearchedDay();
    void recordTellsTheState();

private:
    std::unique_ptr<WndPlayback> makeWnd(qint64 startMs = kEight);

    qint64 m_now = 0;
};

void TestWndPlayback::init()
{
    m_now = 5000;
}

std::unique_ptr<WndPlayback> TestWndPlayback::makeWnd(qint64 startMs)
{
    auto source = std::make_shared<NoVideo>();
    auto wnd = std::make_unique<WndPlayback>(
        7, [this] { return m_now; }, [source] { return source; }, [startMs] { return startMs; });
    wnd->open("nvr1/ch01", QString());
    return wnd;
}

void TestWndPlayback::commandsMoveTheClock_data()
{
    // Each row: commands as "play", "pause", "step", "stop", "speed N" or "wait MS", and
    // where the window then is, after 08:00 and in which state.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<qint64>("afterMs");
    QTest::addColumn<bool>("open");
    QTest::addColumn<bool>("paused");
    QTest::newRow("opened: stopped at the start") << QStringList{"wait 5000"} << qint64(0) << false << false;
    QTest::newRow("play") << QStringList{"play", "wait 2500"} << qint64(2500) << true << false;
    QTest::newRow("play at 4x") << QStringList{"speed 5", "play", "wait 1000"} << qint64(4000) << true << false;
    QTest::newRow("1/8x") << QStringList{"play", "speed 0", "wait 8000"} << qint64(1000) << true << false;
    QTest::newRow("pause holds the time") << QStringList{"play", "wait 1000", "pause", "wait 9000"}
                                          << qint64(1000) << true << true;
    QTest::newRow("steps of a frame") << QStringList{"play", "pause", "step", "step", "wait 3000"}
                                      << qint64(80) << true << true;
    QTest::newRow("play on after a pause") << QStringList{"play", "wait 1000", "pause", "wait 500", "play", "wait 1000"}
                                           << qint64(2000) << true << false;
    QTest::newRow("stop keeps the time") << QStringList{"play", "wait 3000", "stop", "wait 3000"}
                                         << qint64(3000) << false << false;
    QTest::newRow("pause while stopped does nothing") << QStringList{"pause", "step", "wait 1000"}
                                                      << qint64(0) << false << false;
}

void TestWndPlayback::commandsMoveTheClock()
{
    QFETCH(QStringList, steps);
    QFETCH(qint64, afterMs);
    QFETCH(bool, open);
    QFETCH(bool, paused);
    const std::unique_ptr<WndPlayback> wnd = makeWnd();
    for (const QString &step : steps) {
        const QStringList words = step.split(QLatin1Char(' '));
        const QString &verb = words.at(0);
        if (verb == QLatin1String("wait"))
            m_now += words.at(1).toLongLong();
        else if (verb == QLatin1String("speed"))
            wnd->changeSpeed(words.at(1).toInt(), WndPlayback::Anchor(), false);
        else if (verb == QLatin1String("play"))
            wnd->playCommand(ZEL::PlayForward, WndPlayback::Anchor(), false);
        else if (verb == QLatin1String("pause"))
            wnd->playCommand(ZEL::PlayPause, WndPlayback::Anchor(), false);
        else if (verb == QLatin1String("step"))
            wnd->playCommand(ZEL::PlayNextFrame, WndPlayback::Anchor(), false);
        else if (verb == QLatin1String("stop"))
            wnd->playCommand(ZEL::PlayStop, WndPlayback::Anchor(), false);
        else
            QFAIL(qPrintable(step));
    }
    QCOMPARE(wnd->positionMs() - kEight, afterMs);
    QCOMPARE(wnd->isOpen(), open);
    QCOMPARE(wnd->isPaused(), paused);
    // Without video the clock is painted by the timer while it runs.
    QCOMPARE(wnd->needsClockRepaint(), open && !paused);
}

void TestWndPlayback::followsTheSearchedDay_data()
{
    QTest::addColumn<qint64>("playFromMs");
    QTest::addColumn<bool>("stays");
    QTest::newRow("inside the day") << kEight << true;
    QTest::newRow("the day's last millisecond") << kEight + 16 * 3600000LL - 1 << true;
    QTest::newRow("the next day") << kEight + 16 * 3600000LL << false;
    QTest::newRow("the day before") << kEight - 8 * 3600000LL - 1 << false;
}

// A search of another day stops a window playing outside it at the day's start.
void TestWndPlayback::followsTheSearchedDay()
{
    QFETCH(qint64, playFromMs);
    QFETCH(bool, stays);
    const qint64 first = kEight - 8 * 3600000LL;
    const qint64 last = first + 24 * 3600000LL - 1;
    const std::unique_ptr<WndPlayback> wnd = makeWnd();
    wnd->playFrom(playFromMs, WndPlayback::Anchor{-1, playFromMs});
    wnd->followDay(first, last);
    QCOMPARE(wnd->isOpen(), stays);
    QCOMPARE(wnd->positionMs(), stays ? playFromMs : first);
}

void TestWndPlayback::recordTellsTheState()
{
    const std::unique_ptr<WndPlayback> wnd = makeWnd();
    const VideoWndInfo *info = wnd->info();
    QCOMPARE(info->wndId, 7);
    QCOMPARE(QByteArray(info->channelKey), QByteArray("nvr1/ch01"));
    QVERIFY(!info->playing);
    QCOMPARE(qint64(info->playTime), kEight / 1000);
    wnd->changeSpeed(ZEL::PlaySpeed2, WndPlayback::Anchor(), false);
    wnd->playCommand(ZEL::PlayForward, WndPlayback::Anchor(), false);
    m_now += 1500;
    info = wnd->info();
    QVERIFY(info->playing);
    QCOMPARE(qint64(info->playTime), kEight / 1000 + 3);
    QCOMPARE(info->playSpeed, qint32(ZEL::PlaySpeed2));

    // A window opened anew forgets the playback, its speed included.
    wnd->open("nvr1/ch02", QStringLiteral("Lobby"));
    info = wnd->info();
    QCOMPARE(QByteArray(info->channelKey), QByteArray("nvr1/ch02"));
    QCOMPARE(wnd->title(), QStringLiteral("Lobby"));
    QVERIFY(!info->playing);
    QCOMPARE(info->playSpeed, qint32(ZEL::PlaySpeed1));
}

QTEST_MAIN(TestWndPlayback)
#include "tst_wndplayback.moc"
