#include "datetext.h"
#include "novideo.h"
#include "playcontroller.h"
#include "playgrid.h"
#include "playview.h"
#include "playviewnotify.h"
#include "sourcerecordmgr.h"
#include "vxchannelparam.h"

#include <QImage>
#include <QPainter>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>

using namespace PlayViewNotify;

class TestPlayView : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void layouts_data();
    void layouts();
    void playbackFollowsTheClock();
    void syncControlReachesEveryOpenWindow();
    void invalidPlayFromTimeChangesNothing();
    void selectedChannelOpensInSelectedWindow();
    void selection();
    void doubleClickZoomsIntoAWindow();
    void datesFollowTheLanguage_data();
    void datesFollowTheLanguage();
    void windowClockFollowsTheLanguage();
    void noRecordingFollowsTheMap_data();
    void noRecordingFollowsTheMap();
    void openedWindowJoinsWindowsInStep_data();
    void openedWindowJoinsWindowsInStep();

private:
    qint64 m_now = 0;
    std::unique_ptr<PlayView> m_view;
};

void TestPlayView::init()
{
    m_now = 1000;
    m_view.reset(new PlayView);
    PlayGrid::of(m_view.get())->setClock([this] { return m_now; });
    useRecordingsWithoutVideo(m_view.get());
}

void TestPlayView::layouts_data()
{
    QTest::addColumn<int>("layout");
    QTest::addColumn<int>("windows");
    QTest::newRow("1x1") << int(VxViewLayout1x1) << 1;
    QTest::newRow("2x2") << int(VxViewLayout2x2) << 4;
    QTest::newRow("4x4") << int(VxViewLayout4x4) << 16;
}

void TestPlayView::layouts()
{
    QFETCH(int, layout);
    QFETCH(int, windows);
    m_view->setLayoutType(static_cast<__enumVxViewLayoutType>(layout), VxViewLayoutPropertyDefault);
    QCOMPARE(PlayGrid::of(m_view.get())->wndCount(), windows);
    QVERIFY(info(*m_view, windows - 1));
    QVERIFY(!info(*m_view, windows));
    QVERIFY(!info(*m_view, -1));
    QVERIFY(!info(*m_view, windows - 1)->channelKey);
    // Unknown layouts leave the grid as it is.
    m_view->setLayoutType(static_cast<__enumVxViewLayoutType>(2), VxViewLayoutPropertyDefault);
    QCOMPARE(PlayGrid::of(m_view.get())->wndCount(), windows);
}

void TestPlayView::playbackFollowsTheClock()
{
    QVERIFY(PlayGrid::of(m_view.get())->openChannel(0, "nvr1/ch01", QStringLiteral("Gate")));
    QVERIFY(!PlayGrid::of(m_view.get())->openChannel(16, "nvr1/ch01"));
    QVERIFY(!PlayGrid::of(m_view.get())->openChannel(1, QByteArray()));
    QCOMPARE(QByteArray(info(*m_view, 0)->channelKey), QByteArray("nvr1/ch01"));
    QVERIFY(!info(*m_view, 0)->playing);

    QDateTime from(QDate(2026, 12, 22), QTime(8, 0));
    notify(*m_view, ZEL::NotifyPlayFromTime, &from);
    QVERIFY(info(*m_view, 0)->playing);
    QCOMPARE(qint64(info(*m_view, 0)->playTime), from.toSecsSinceEpoch());

    m_now += 10000;
    QCOMPARE(qint64(info(*m_view, 0)->playTime), from.toSecsSinceEpoch() + 10);

    qint32 speed = ZEL::PlaySpeed4;
    notify(*m_view, ZEL::NotifyPlaySpeed, &speed);
    QCOMPARE(info(*m_view, 0)->playSpeed, qint32(ZEL::PlaySpeed4));
    m_now += 10000;
    QCOMPARE(qint64(info(*m_view, 0)->playTime), from.toSecsSinceEpoch() + 50);

    command(*m_view, ZEL::PlayPause);
    m_now += 10000;
    QCOMPARE(qint64(info(*m_view, 0)->playTime), from.toSecsSinceEpoch() + 50);
    QVERIFY(info(*m_view, 0)->playing);

    for (int i = 0; i < 25; ++i)
        command(*m_view, ZEL::PlayNextFrame); // 25 frames of 40 ms
    QCOMPARE(qint64(info(*m_view, 0)->playTime), from.toSecsSinceEpoch() + 51);

    command(*m_view, ZEL::PlayForward);
    m_now += 1000;
    QCOMPARE(qint64(info(*m_view, 0)->playTime), from.toSecsSinceEpoch() + 55);

    command(*m_view, ZEL::PlayStop);
    QVERIFY(!info(*m_view, 0)->playing);
}

void TestPlayView::syncControlReachesEveryOpenWindow()
{
    QVERIFY(PlayGrid::of(m_view.get())->openChannel(0, "nvr1/ch01"));
    QVERIFY(PlayGrid::of(m_view.get())->openChannel(2, "nvr1/ch03"));
    QDateTime from(QDate(2026, 12, 22), QTime(9, 0));

    notify(*m_view, ZEL::NotifyPlayFromTime, &from);
    QVERIFY(info(*m_view, 0)->playing);
    QVERIFY(!info(*m_view, 2)->playing);

    m_view->syncControl = true;
    notify(*m_view, ZEL::NotifyPlayFromTime, &from);
    QVERIFY(info(*m_view, 2)->playing);
    QVERIFY(!info(*m_view, 1)->playing); // no channel, nothing to play
    command(*m_view, ZEL::PlayStop);
    QVERIFY(!info(*m_view, 0)->playing);
    QVERIFY(!info(*m_view, 2)->playing);
}

void TestPlayView::invalidPlayFromTimeChangesNothing()
{
    QVERIFY(PlayGrid::of(m_view.get())->openChannel(0, "nvr1/ch01"));
    QDateTime invalid;
    notify(*m_view, ZEL::NotifyPlayFromTime, &invalid);
    notify(*m_view, ZEL::NotifyPlayFromTime, nullptr);
    notify(*m_view, ZEL::NotifyPlayCommand, nullptr);
    notify(*m_view, ZEL::NotifyPlaySpeed, nullptr);
    notify(*m_view, ZEL::NotifySelectedChannel, nullptr);
    m_view->setNotify(nullptr);
    QVERIFY(!info(*m_view, 0)->playing);
    QCOMPARE(info(*m_view, 0)->playSpeed, qint32(ZEL::PlaySpeed1));
}

void TestPlayView::selectedChannelOpensInSelectedWindow()
{
    QSignalSpy spy(PlayGrid::of(m_view.get()), SIGNAL(notified(int)));
    m_view->setSelectedWndIndex(3);
    __tagVxChannelParam channel{"nvr2/ch07", QStringLiteral("Dock"), QStringLiteral("NVR 2"), 7};
    notify(*m_view, ZEL::NotifySelectedChannel, &channel);
    QCOMPARE(QByteArray(info(*m_view, 3)->channelKey), QByteArray("nvr2/ch07"));
    QVERIFY(!info(*m_view, 0)->channelKey);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), int(ZEL::NotifySelectedChannel));
}

void TestPlayView::selection()
{
    m_view->resize(400, 300);
    QSignalSpy spy(m_view.get(), SIGNAL(selectedWndIndexChanged(int)));

    m_view->setSelectedWndIndex(2);
    QCOMPARE(m_view->getSelectedWndIndex(), 2);
    m_view->setSelectedWndIndex(4); // outside the 2 x 2 layout
    QCOMPARE(m_view->getSelectedWndIndex(), 2);
    QCOMPARE(spy.count(), 0);

    // Lower right window of the 2 x 2 grid.
    QTest::mouseClick(m_view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 250));
    QCOMPARE(m_view->getSelectedWndIndex(), 3);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), 3);

    // The one-window layout shows the selected window, and only that one answers.
    m_view->setLayoutType(VxViewLayout1x1, VxViewLayoutPropertyDefault);
    QCOMPARE(m_view->getSelectedWndIndex(), 3);
    QVERIFY(info(*m_view, 3));
    QVERIFY(!info(*m_view, 0));
    QCOMPARE(spy.count(), 1);
    QTest::mouseClick(m_view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(30, 30));
    QCOMPARE(m_view->getSelectedWndIndex(), 3);
    QCOMPARE(spy.count(), 2);

    // Back in 2 x 2 with window 3, then to a window that 2 x 2 does not have.
    m_view->setLayoutType(VxViewLayout2x2, VxViewLayoutPropertyDefault);
    QCOMPARE(m_view->getSelectedWndIndex(), 3);
    m_view->setLayoutType(VxViewLayout4x4, VxViewLayoutPropertyDefault);
    m_view->setSelectedWndIndex(9);
    m_view->setLayoutType(VxViewLayout2x2, VxViewLayoutPropertyDefault);
    QCOMPARE(m_view->getSelectedWndIndex(), 0);
    QCOMPARE(spy.count(), 3);
    QCOMPARE(spy.at(2).at(0).toInt(), 0);
}

void TestPlayView::doubleClickZoomsIntoAWindow()
{
    m_view->resize(400, 300);
    m_view->setLayoutType(VxViewLayout4x4, VxViewLayoutPropertyDefault);
    QSignalSpy spy(m_view.get(), SIGNAL(selectedWndIndexChanged(int)));
    // Third window of the second row.
    QTest::mouseDClick(m_view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(250, 100));
    QCOMPARE(PlayGrid::of(m_view.get())->layoutType(), VxViewLayout1x1);
    QCOMPARE(m_view->getSelectedWndIndex(), 6);
    QCOMPARE(spy.count(), 1);
    QTest::mouseDClick(m_view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 150));
    QCOMPARE(PlayGrid::of(m_view.get())->layoutType(), VxViewLayout4x4);
    QCOMPARE(m_view->getSelectedWndIndex(), 6);
}

void TestPlayView::datesFollowTheLanguage_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("dateTime");
    QTest::newRow("no language chosen") << "C" << "2026-12-22" << "2026-12-22 08:15:07";
    QTest::newRow("German") << "de" << "22.12.2026" << "22.12.2026 08:15:07";
    QTest::newRow("German, Austria") << "de_AT" << "22.12.2026" << "22.12.2026 08:15:07";
    QTest::newRow("English, United States") << "en_US" << "12/22/2026" << "12/22/2026 08:15:07";
}

void TestPlayView::datesFollowTheLanguage()
{
    QFETCH(QString, locale);
    QFETCH(QString, date);
    QFETCH(QString, dateTime);
    const QDateTime time(QDate(2026, 12, 22), QTime(8, 15, 7));
    QCOMPARE(ZEL::dateText(time.date(), QLocale(locale)), date);
    QCOMPARE(ZEL::dateTimeText(time, QLocale(locale)), dateTime);
    // The application's language is the default one.
    const QLocale before;
    QLocale::setDefault(QLocale(locale));
    QCOMPARE(ZEL::dateTimeText(time), dateTime);
    QLocale::setDefault(before);
}

// The clock over a window's picture is written as the chosen language writes dates.
void TestPlayView::windowClockFollowsTheLanguage()
{
    QVERIFY(PlayGrid::of(m_view.get())->openChannel(0, "nvr1/ch01", QStringLiteral("Gate")));
    QDateTime from(QDate(2026, 12, 22), QTime(8, 15, 7));
    notify(*m_view, ZEL::NotifyPlayFromTime, &from);
    command(*m_view, ZEL::PlayPause);
    m_view->resize(640, 480);
    const QLocale before;
    QLocale::setDefault(QLocale::c());
    const QImage iso = m_view->grab().toImage();
    QLocale::setDefault(QLocale(QStringLiteral("de")));
    const QImage german = m_view->grab().toImage();
    QLocale::setDefault(before);
    // The clock is the one text of the window that a language changes.
    int differing = 0;
    for (int y = 0; y < iso.height(); ++y) {
        for (int x = 0; x < iso.width(); ++x)
            differing += iso.pixel(x, y) != german.pixel(x, y);
    }
    QVERIFY(differing > 20);
}

namespace {

using Spans = QVector<QPair<int, int>>;

// Recordings of nvr1/ch01 as offsets in seconds from 08:00 of 2026-12-22.
std::vector<VxRecordElementParam> recordingsAt(const Spans &spans)
{
    const quint32 base = quint32(QDateTime(QDate(2026, 12, 22), QTime(8, 0)).toSecsSinceEpoch());
    std::vector<VxRecordElementParam> records;
    for (const auto &span : spans) {
        VxRecordElementParam record;
        record.recordType = 2;
        record.startSecs = base + quint32(span.first);
        record.stopSecs = base + quint32(span.second);
        records.push_back(record);
    }
    return records;
}

void setRecordings(PlayView &view, const Spans &spans)
{
    SourceRecordMgr *mgr = SourceRecordMgr::of(&view);
    mgr->lockRecordMap();
    mgr->recordMap[QStringLiteral("nvr1/ch01")] = recordingsAt(spans);
    mgr->unlockRecordMap();
}

// Window 0 open on nvr1/ch01 at 08:00, in the one-window layout.
void openAtEight(PlayView &view)
{
    view.resize(400, 300);
    view.setLayoutType(VxViewLayout1x1, VxViewLayoutPropertyDefault);
    PlayGrid::of(&view)->openChannel(0, "nvr1/ch01", QStringLiteral("Gate"));
    QDateTime from(QDate(2026, 12, 22), QTime(8, 0));
    notify(view, ZEL::NotifyPlayFromTime, &from);
}

QImage picture(PlayView &view)
{
    QImage image(view.size(), QImage::Format_ARGB32);
    view.render(&image);
    return image;
}

} // namespace

void TestPlayView::noRecordingFollowsTheMap_data()
{
    QTest::addColumn<Spans>("before");
    QTest::addColumn<Spans>("after");
    QTest::addColumn<bool>("bySearchSignal");
    QTest::newRow("a recording comes, told by notification") << Spans{{600, 700}} << Spans{{-10, 60}} << false;
    QTest::newRow("a recording comes, told by the search") << Spans{} << Spans{{0, 1}} << true;
    QTest::newRow("the recording goes") << Spans{{-60, 60}} << Spans{{1, 60}} << false;
    QTest::newRow("overlapping ones, reordered") << Spans{{-60, 10}, {5, 90}} << Spans{{5, 90}, {-60, 10}} << true;
    QTest::newRow("merged spans split") << Spans{{-60, 0}, {0, 60}} << Spans{{-60, 0}, {1, 60}} << false;
}

// Whether a window's time lies in a recording follows every announced change of the map:
// the window then looks as a view that had the new map from the start.
void TestPlayView::noRecordingFollowsTheMap()
{
    QFETCH(Spans, before);
    QFETCH(Spans, after);
    QFETCH(bool, bySearchSignal);
    m_view->init(ZEL::TabPlayback, ZEL::StateShown, m_view.get());
    setRecordings(*m_view, before);
    openAtEight(*m_view);
    const QImage old = picture(*m_view);

    setRecordings(*m_view, after);
    if (bySearchSignal) {
        const QDateTime st = QDate(2026, 12, 22).startOfDay();
        emit SourceRecordMgr::of(m_view.get())->recordDataChangeded(&st, &st);
    } else {
        notify(*m_view, ZEL::NotifyRecordsChanged, nullptr);
    }
    const QImage now = picture(*m_view);

    PlayView fresh;
    PlayGrid::of(&fresh)->setClock([this] { return m_now; });
    useRecordingsWithoutVideo(&fresh);
    setRecordings(fresh, after);
    openAtEight(fresh);
    QCOMPARE(now, picture(fresh));

    PlayView stale;
    PlayGrid::of(&stale)->setClock([this] { return m_now; });
    useRecordingsWithoutVideo(&stale);
    setRecordings(stale, before);
    openAtEight(stale);
    const bool answerChanged = QTest::currentDataTag() != QByteArray("overlapping ones, reordered");
    QCOMPARE(now != old, answerChanged);
    QCOMPARE(old, picture(stale));
}

void TestPlayView::openedWindowJoinsWindowsInStep_data()
{
    QTest::addColumn<bool>("inStep");
    QTest::addColumn<int>("selected"); // the window selected when the speed changes
    QTest::newRow("in step") << true << 2;
    QTest::newRow("in step, an empty window selected") << true << 3;
    QTest::newRow("alone") << false << 2;
}

// A camera opened while the others play in step joins them at their time and speed; a speed
// change with an empty window selected moves no window's time.
void TestPlayView::openedWindowJoinsWindowsInStep()
{
    QFETCH(bool, inStep);
    QFETCH(int, selected);
    PlayGrid *grid = PlayGrid::of(m_view.get());
    QVERIFY(grid->openChannel(0, "nvr1/ch01"));
    QVERIFY(grid->openChannel(1, "nvr1/ch02"));
    m_view->syncControl = inStep;
    QDateTime from(QDate(2026, 12, 22), QTime(8, 0));
    notify(*m_view, ZEL::NotifyPlayFromTime, &from);
    qint32 speed = ZEL::PlaySpeed8;
    notify(*m_view, ZEL::NotifyPlaySpeed, &speed);
    m_now += 10000;

    QVERIFY(grid->openChannel(2, "nvr1/ch03"));
    const VideoWndInfo joined = *info(*m_view, 2);
    QCOMPARE(joined.playing, inStep);
    if (inStep) {
        QCOMPARE(joined.playSpeed, qint32(ZEL::PlaySpeed8));
        QCOMPARE(grid->wndPlayTimeMs(2), grid->wndPlayTimeMs(0));
        m_now += 1000;
        QCOMPARE(grid->wndPlayTimeMs(2), grid->wndPlayTimeMs(0));
    }

    m_view->setSelectedWndIndex(selected);
    const qint64 before = grid->wndPlayTimeMs(0);
    speed = ZEL::PlaySpeed2;
    notify(*m_view, ZEL::NotifyPlaySpeed, &speed);
    QCOMPARE(grid->wndPlayTimeMs(0), before);
    QCOMPARE(info(*m_view, 0)->playSpeed, qint32(inStep ? ZEL::PlaySpeed2 : ZEL::PlaySpeed8));
    if (inStep)
        QCOMPARE(grid->wndPlayTimeMs(2), before);
}

QTEST_MAIN(TestPlayView)
#include "tst_playview.moc"
