#include "findbutton.h"
#include "localzone.h"
#include "playcontrollerstate.h"
#include "sourcerecordmgr.h"
#include "timelinetest.h"

#include "playcontroller.h"

#include <QMetaMethod>
#include <QMetaProperty>
#include <QPushButton>
#include <QResizeEvent>
#include <QSignalSpy>
#include <QTimer>

using namespace tltest;

namespace {

QPushButton *button(NvrTimeline &timeline, const QString &toolTip)
{
    return buttonWithToolTip(&timeline, toolTip);
}

bool shown(NvrTimeline &timeline, const QString &toolTip)
{
    return button(timeline, toolTip)->isVisibleTo(&timeline);
}

void zoomTo(NvrTimeline &timeline, int level)
{
    while (timeline.zoomLevel() < level)
        button(timeline, QStringLiteral("Zoom In"))->click();
    while (timeline.zoomLevel() > level)
        button(timeline, QStringLiteral("Zoom Out"))->click();
}

class PaintCounter : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// The x of the first tick in the scale row (a column of the tick colour just above the
// base line, where no label reaches); -1 for none.
int firstTickX(const QImage &image)
{
    for (int x = 90; x < image.width(); ++x) {
        if (image.pixelColor(x, 30) == kTick)
            return x;
    }
    return -1;
}

} // namespace

class TestNvrTimeline : public QObject
{
    Q_OBJECT

private slots:
    void metaObjectOrder();
    void colourPropertiesFromStyleSheet();
    void interfaceCast();
    void construction();
    void buttonGeometry();
    void scaleAt1120_data();
    void scaleAt1120();
    void zoomLimits();
    void zoomKeepsLeftTime();
    void scrollClampsAndAlignButtons();
    void rowButtons_data();
    void rowButtons();
    void selection_data();
    void selection();
    void setWndCountKeepsSelection();
    void recordDataMovesToDay();
    void lifecycle();
    void resizeRecomputesRange_data();
    void resizeRecomputesRange();
    void veryWideScaleStaysPositive();
    void scrollRangeCoversTheDay_data();
    void scrollRangeCoversTheDay();
    void scaleRowFollowsTheView_data();
    void scaleRowFollowsTheView();
};

void TestNvrTimeline::metaObjectOrder()
{
    const QMetaObject *mo = &NvrTimeline::staticMetaObject;
    const QStringList expected = {
        "selectedWndIndexChanged(int)",
        "setSelectedWndIndex(int)",
        "onZoomInBtnClicked()",
        "onZoomOutBtnClicked()",
        "onMoveLeftBtnClicked()",
        "onMoveRightBtnClicked()",
        "onRowUpBtnClicked()",
        "onRowDownBtnClicked()",
        "onTimerPlay()",
        "onRecordDataChangeded(const QDateTime*,const QDateTime*)",
        "onRecordDataChangeded(const QDateTime*)",
        "onRecordDataChangeded()",
        "onTimerInertia()",
    };
    QStringList actual;
    for (int i = mo->methodOffset(); i < mo->methodCount(); ++i)
        actual << QString::fromLatin1(mo->method(i).methodSignature());
    QCOMPARE(actual, expected);

    QCOMPARE(mo->method(mo->methodOffset()).methodType(), QMetaMethod::Signal);
    QCOMPARE(mo->method(mo->methodOffset() + 1).access(), QMetaMethod::Public);
    for (int i = mo->methodOffset() + 2; i < mo->methodCount(); ++i) {
        QCOMPARE(mo->method(i).methodType(), QMetaMethod::Slot);
        QCOMPARE(mo->method(i).access(), QMetaMethod::Protected);
    }

    const QStringList properties = {"bkColor", "tickMaskColor", "headerBkColor",
                                    "headerTextColor", "pointedTimeColor", "dataGrooveBkColor"};
    QCOMPARE(mo->propertyCount() - mo->propertyOffset(), properties.size());
    for (int i = 0; i < properties.size(); ++i) {
        const QMetaProperty p = mo->property(mo->propertyOffset() + i);
        QCOMPARE(QString::fromLatin1(p.name()), properties.at(i));
        QCOMPARE(QString::fromLatin1(p.typeName()), QStringLiteral("QColor"));
        QVERIFY(p.isReadable() && p.isWritable() && p.isDesignable() && p.isScriptable()
                && p.isStored());
        QVERIFY(!p.hasNotifySignal());
        QVERIFY(!p.isResettable());
    }
}

void TestNvrTimeline::colourPropertiesFromStyleSheet()
{
    NvrTimeline timeline;
    QVERIFY(!timeline.bkColor().isValid());
    QVERIFY(!timeline.tickMaskColor().isValid());
    QVERIFY(!timeline.dataGrooveBkColor().isValid());

    showTimeline(timeline);
    QCOMPARE(timeline.bkColor(), kBk);
    QCOMPARE(timeline.tickMaskColor(), kTick);
    QCOMPARE(timeline.headerBkColor(), kHeaderBk);
    QCOMPARE(timeline.headerTextColor(), kHeaderText);
    QCOMPARE(timeline.pointedTimeColor(), kPointed);
    QCOMPARE(timeline.dataGrooveBkColor(), kGroove);
}

void TestNvrTimeline::interfaceCast()
{
    NvrTimeline timeline;
    QObject *object = &timeline;
    QCOMPARE(object->qt_metacast("IClientUiElement"),
             static_cast<void *>(static_cast<IClientUiElement *>(&timeline)));
    QCOMPARE(object->qt_metacast("NvrTimeline"), static_cast<void *>(&timeline));
    QVERIFY(qobject_cast<QWidget *>(object));
    QCOMPARE(qobject_cast<IClientUiElement *>(object), static_cast<IClientUiElement *>(&timeline));
}

void TestNvrTimeline::construction()
{
    NvrTimeline timeline;
    QCOMPARE(timeline.height(), 132);
    QCOMPARE(timeline.minimumHeight(), 132);
    QCOMPARE(timeline.maximumHeight(), 132);
    QVERIFY(timeline.hasMouseTracking());
    QCOMPARE(timeline.zoomLevel(), 0);
    QCOMPARE(timeline.wndCount(), 4);
    QCOMPARE(timeline.selectedWndIndex(), -1);
    QCOMPARE(timeline.firstWndIndex(), 0);
    QCOMPARE(timeline.scrollOffset(), 0);
    QCOMPARE(timeline.timeAt(90), QDate::currentDate().startOfDay());
    QCOMPARE(timeline.visibleStartTime(),
             unsigned(QDate::currentDate().startOfDay().toSecsSinceEpoch()));

    const auto timers = timeline.findChildren<QTimer *>();
    QCOMPARE(timers.size(), 2);
    for (QTimer *timer : timers)
        QVERIFY(!timer->isActive());

    const QStringList tips = {"Zoom In", "Zoom Out", "Left Align", "Right Align", "Row Move Up",
                              "Row Move Down"};
    const auto buttons = timeline.findChildren<QPushButton *>();
    QCOMPARE(buttons.size(), 6);
    for (int i = 0; i < buttons.size(); ++i) {
        QCOMPARE(buttons.at(i)->toolTip(), tips.at(i));
        QCOMPARE(buttons.at(i)->property("buttonType").toString(), QStringLiteral("typeToolBtn"));
        QCOMPARE(buttons.at(i)->isVisibleTo(&timeline), i < 2);
    }
}

void TestNvrTimeline::buttonGeometry()
{
    NvrTimeline timeline;
    showTimeline(timeline);
    QCOMPARE(button(timeline, "Zoom In")->geometry(), QRect(25, 12, 20, 20));
    QCOMPARE(button(timeline, "Zoom Out")->geometry(), QRect(45, 12, 20, 20));
    QCOMPARE(button(timeline, "Left Align")->geometry(), QRect(1090, 19, 15, 15));
    QCOMPARE(button(timeline, "Right Align")->geometry(), QRect(1107, 19, 15, 15));
    QCOMPARE(button(timeline, "Row Move Up")->geometry(), QRect(1105, 67, 15, 15));
    QCOMPARE(button(timeline, "Row Move Down")->geometry(), QRect(1105, 84, 15, 15));

    timeline.resize(800, 132);
    QCOMPARE(button(timeline, "Right Align")->geometry(), QRect(787, 19, 15, 15));
    QCOMPARE(button(timeline, "Row Move Down")->geometry(), QRect(785, 84, 15, 15));
}

void TestNvrTimeline::scaleAt1120_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("msPerPixel");
    QTest::addColumn<int>("dayPixels");
    QTest::newRow("24 h") << 0 << 86746 << 996;
    QTest::newRow("12 h") << 1 << 43373 << 1992;
    QTest::newRow("6 h") << 2 << 21686 << 3984;
    QTest::newRow("3 h") << 3 << 10843 << 7968;
    QTest::newRow("2 h") << 4 << 7228 << 11953;
    QTest::newRow("1 h") << 5 << 3614 << 23907;
}

void TestNvrTimeline::scaleAt1120()
{
    QFETCH(int, level);
    QFETCH(int, msPerPixel);
    QFETCH(int, dayPixels);
    NvrTimeline timeline;
    showTimeline(timeline);
    zoomTo(timeline, level);
    QCOMPARE(timeline.zoomLevel(), level);
    QCOMPARE(timeline.msPerPixel(), msPerPixel);
    // The whole day fits at level 0; otherwise 24:00 can be brought to the right end.
    QCOMPARE(timeline.maxScrollOffset(), level == 0 ? 0 : dayPixels - 1000);
    QCOMPARE(timeline.scrollOffset(), 0);
    QVERIFY(!shown(timeline, "Left Align"));
    QCOMPARE(shown(timeline, "Right Align"), level != 0);
}

void TestNvrTimeline::zoomLimits()
{
    NvrTimeline timeline;
    showTimeline(timeline);
    button(timeline, "Zoom Out")->click();
    QCOMPARE(timeline.zoomLevel(), 0);
    QCOMPARE(timeline.msPerPixel(), 86746);
    zoomTo(timeline, 5);
    button(timeline, "Zoom In")->click();
    QCOMPARE(timeline.zoomLevel(), 5);
    QCOMPARE(timeline.msPerPixel(), 3614);
    QVERIFY(shown(timeline, "Zoom In"));
    QVERIFY(shown(timeline, "Zoom Out"));
}

void TestNvrTimeline::zoomKeepsLeftTime()
{
    NvrTimeline timeline;
    showTimeline(timeline);
    const QDateTime dayStart = timeline.timeAt(90);

    button(timeline, "Zoom In")->click();
    QCOMPARE(timeline.timeAt(90), dayStart);

    button(timeline, "Right Align")->click();
    QCOMPARE(timeline.scrollOffset(), 992);
    const QDateTime left = dayStart.addMSecs(992LL * 43373);
    QCOMPARE(timeline.timeAt(90), left);

    // The offset follows the kept time on the finer scale, rounded down.
    button(timeline, "Zoom In")->click();
    QCOMPARE(timeline.scrollOffset(), int(992LL * 43373 / 21686));
    QCOMPARE(timeline.maxScrollOffset(), 2984);
    QVERIFY(timeline.timeAt(90) <= left);
    QVERIFY(timeline.timeAt(91) > left);

    // Level 0 always shows the day from 00:00.
    zoomTo(timeline, 0);
    QCOMPARE(timeline.scrollOffset(), 0);
    QCOMPARE(timeline.timeAt(90), dayStart);
    QVERIFY(!shown(timeline, "Left Align"));
}

void TestNvrTimeline::scrollClampsAndAlignButtons()
{
    NvrTimeline timeline;
    showTimeline(timeline);
    zoomTo(timeline, 1);
    const QDateTime dayStart = timeline.timeAt(90);

    dragBy(timeline, -300); // towards earlier times, past 00:00
    QCOMPARE(timeline.scrollOffset(), 0);
    QVERIFY(!shown(timeline, "Left Align"));
    QVERIFY(shown(timeline, "Right Align"));

    dragBy(timeline, 250);
    QCOMPARE(timeline.scrollOffset(), 250);
    QCOMPARE(timeline.timeAt(90), dayStart.addMSecs(250LL * 43373));
    QVERIFY(shown(timeline, "Left Align"));
    QVERIFY(shown(timeline, "Right Align"));

    dragBy(timeline, 5000);
    QCOMPARE(timeline.scrollOffset(), 992);
    QVERIFY(shown(timeline, "Left Align"));
    QVERIFY(!shown(timeline, "Right Align"));
    // 24:00 lies within the last step of the data area's right end.
    QVERIFY(timeline.timeAt(1090) <= dayStart.addDays(1));
    QVERIFY(timeline.timeAt(1090 + 1) > dayStart.addDays(1).addMSecs(-43373));

    button(timeline, "Left Align")->click();
    QCOMPARE(timeline.scrollOffset(), 0);
    QCOMPARE(timeline.timeAt(90), dayStart);
    QVERIFY(!shown(timeline, "Left Align"));
    QVERIFY(shown(timeline, "Right Align"));

    button(timeline, "Right Align")->click();
    QCOMPARE(timeline.scrollOffset(), 992);
}

void TestNvrTimeline::rowButtons_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("downClicks");
    QTest::addColumn<int>("upClicks");
    QTest::addColumn<int>("first");
    QTest::addColumn<bool>("upShown");
    QTest::addColumn<bool>("downShown");
    QTest::newRow("1 window") << 1 << 3 << 0 << 0 << false << false;
    QTest::newRow("4 windows") << 4 << 3 << 0 << 0 << false << false;
    QTest::newRow("16, fresh") << 16 << 0 << 0 << 0 << false << true;
    QTest::newRow("16, one down") << 16 << 1 << 0 << 1 << true << true;
    QTest::newRow("16, stops at 12") << 16 << 20 << 0 << 12 << true << false;
    QTest::newRow("16, down and up") << 16 << 5 << 2 << 3 << true << true;
    QTest::newRow("16, up stops at 0") << 16 << 2 << 5 << 0 << false << true;
}

void TestNvrTimeline::rowButtons()
{
    QFETCH(int, count);
    QFETCH(int, downClicks);
    QFETCH(int, upClicks);
    QFETCH(int, first);
    QFETCH(bool, upShown);
    QFETCH(bool, downShown);
    NvrTimeline timeline;
    showTimeline(timeline);
    timeline.setWndCount(count);
    // Clicking through QMetaObject works on hidden buttons as well.
    for (int i = 0; i < downClicks; ++i)
        QMetaObject::invokeMethod(&timeline, "onRowDownBtnClicked");
    for (int i = 0; i < upClicks; ++i)
        QMetaObject::invokeMethod(&timeline, "onRowUpBtnClicked");
    QCOMPARE(timeline.firstWndIndex(), first);
    QCOMPARE(shown(timeline, "Row Move Up"), upShown);
    QCOMPARE(shown(timeline, "Row Move Down"), downShown);

    timeline.setWndCount(count);
    QCOMPARE(timeline.firstWndIndex(), 0);
}

void TestNvrTimeline::selection_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("first");
    QTest::newRow("16: 13") << 16 << 13 << 13 << 12;
    QTest::newRow("16: 2") << 16 << 2 << 2 << 2;
    QTest::newRow("16: 15") << 16 << 15 << 15 << 12;
    QTest::newRow("4: 13") << 4 << 13 << 13 << 0;
    QTest::newRow("4: 2") << 4 << 2 << 2 << 0;
    QTest::newRow("1: 3") << 1 << 3 << 3 << 0;
    QTest::newRow("16: 16 ignored") << 16 << 16 << -1 << 0;
    QTest::newRow("16: -1 ignored") << 16 << -1 << -1 << 0;
}

void TestNvrTimeline::selection()
{
    QFETCH(int, count);
    QFETCH(int, index);
    QFETCH(int, selected);
    QFETCH(int, first);
    NvrTimeline timeline;
    showTimeline(timeline);
    timeline.setWndCount(count);
    QSignalSpy spy(&timeline, SIGNAL(selectedWndIndexChanged(int)));
    timeline.setSelectedWndIndex(index);
    QCOMPARE(timeline.selectedWndIndex(), selected);
    QCOMPARE(timeline.firstWndIndex(), first);
    QCOMPARE(shown(timeline, "Row Move Up"), first > 0);
    QCOMPARE(shown(timeline, "Row Move Down"), first + 4 < count);
    QCOMPARE(spy.count(), 0);
}

void TestNvrTimeline::setWndCountKeepsSelection()
{
    NvrTimeline timeline;
    timeline.setWndCount(16);
    timeline.setSelectedWndIndex(9);
    QCOMPARE(timeline.firstWndIndex(), 9);
    timeline.setWndCount(4);
    QCOMPARE(timeline.selectedWndIndex(), 9);
    QCOMPARE(timeline.firstWndIndex(), 0);

    // The same index again is ignored, so the rows stay where setWndCount put them.
    timeline.setWndCount(16);
    timeline.setSelectedWndIndex(9);
    QCOMPARE(timeline.firstWndIndex(), 0);
}

void TestNvrTimeline::recordDataMovesToDay()
{
    PlayView view;
    NvrTimeline timeline;
    showTimeline(timeline);
    timeline.init(ZEL::TabPlayback, ZEL::StateShown, &view);
    zoomTo(timeline, 2);
    dragBy(timeline, 400);
    QVERIFY(shown(timeline, "Left Align"));

    SourceRecordMgr *mgr = SourceRecordMgr::of(&view);
    const QDateTime st = day(2026, 3, 4).addSecs(3600 * 7);
    const QDateTime et = st.addDays(1);
    emit mgr->recordDataChangeded(&st, &et);
    QCOMPARE(timeline.timeAt(90), day(2026, 3, 4));
    QCOMPARE(timeline.visibleStartTime(), unsigned(day(2026, 3, 4).toSecsSinceEpoch()));
    QCOMPARE(timeline.zoomLevel(), 2);
    QCOMPARE(timeline.scrollOffset(), 0);
    QVERIFY(!shown(timeline, "Left Align"));
    QVERIFY(shown(timeline, "Right Align"));
    QCOMPARE(PlayControllerState::of(&view)->playTime(), st);

    // Without a start time the view stays where it is.
    dragBy(timeline, 100);
    emit mgr->recordDataChangeded(nullptr, nullptr);
    QCOMPARE(timeline.scrollOffset(), 100);
    QCOMPARE(timeline.timeAt(90), day(2026, 3, 4).addMSecs(100LL * 21686));
    QCOMPARE(PlayControllerState::of(&view)->playTime(), st);
}

void TestNvrTimeline::lifecycle()
{
    PlayView view;
    NvrTimeline timeline;
    showTimeline(timeline);
    QTimer *playTimer = nullptr;
    timeline.init(ZEL::TabPlayback, ZEL::StateShown, &view);
    QCOMPARE(timeline.tab(), qint32(ZEL::TabPlayback));
    QCOMPARE(timeline.state(), qint32(ZEL::StateShown));
    for (QTimer *timer : timeline.findChildren<QTimer *>()) {
        if (timer->isActive())
            playTimer = timer;
    }
    QVERIFY(playTimer);
    QCOMPARE(playTimer->interval(), 1000);

    // The play timer repaints on its own: past one pending update, every paint is its own.
    QVERIFY(QTest::qWaitForWindowExposed(&timeline));
    PaintCounter counter;
    timeline.installEventFilter(&counter);
    QTRY_VERIFY_WITH_TIMEOUT(counter.paints >= 2, 3500);

    timeline.unInit(nullptr);
    QVERIFY(!playTimer->isActive());
    const QDateTime before = timeline.timeAt(90);
    const QDateTime st = day(2025, 1, 2);
    emit SourceRecordMgr::of(&view)->recordDataChangeded(&st, nullptr);
    QCOMPARE(timeline.timeAt(90), before);
}

void TestNvrTimeline::resizeRecomputesRange_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("msPerPixel");
    QTest::addColumn<int>("scroll");
    QTest::addColumn<int>("maxScroll");
    // Level 1, scrolled to the end of the day at 1120 pixels (left end 992 x 43373 ms).
    QTest::newRow("wider") << 1600 << 29268 << 1470 << 1472;
    QTest::newRow("narrower") << 900 << 55384 << 776 << 780;
    QTest::newRow("same") << 1120 << 43373 << 992 << 992;
}

void TestNvrTimeline::resizeRecomputesRange()
{
    QFETCH(int, width);
    QFETCH(int, msPerPixel);
    QFETCH(int, scroll);
    QFETCH(int, maxScroll);
    NvrTimeline timeline;
    showTimeline(timeline);
    zoomTo(timeline, 1);
    button(timeline, "Right Align")->click();
    const QDateTime left = timeline.timeAt(90);

    timeline.resize(width, 132);
    QCOMPARE(timeline.msPerPixel(), msPerPixel);
    QCOMPARE(timeline.scrollOffset(), scroll);
    QCOMPARE(timeline.maxScrollOffset(), maxScroll);
    QCOMPARE(shown(timeline, "Left Align"), scroll > 0);
    QCOMPARE(shown(timeline, "Right Align"), scroll < maxScroll);
    QVERIFY(timeline.timeAt(90) <= left);
    QVERIFY(timeline.timeAt(91) > left);
    QCOMPARE(button(timeline, "Left Align")->geometry(), QRect(width - 30, 19, 15, 15));
}

void TestNvrTimeline::veryWideScaleStaysPositive()
{
    // Wider than 3.6 million pixels a five-minute step has less than a millisecond per pixel.
    NvrTimeline timeline;
    timeline.resize(3700000, 132);
    QResizeEvent event(timeline.size(), QSize(640, 132));
    QApplication::sendEvent(&timeline, &event);
    QCOMPARE(timeline.msPerPixel(), 23);
    for (int i = 0; i < 5; ++i)
        QMetaObject::invokeMethod(&timeline, "onZoomInBtnClicked");
    QCOMPARE(timeline.msPerPixel(), 1);
    QCOMPARE(timeline.maxScrollOffset(), 86400000 - (3700000 - 120));
    QCOMPARE(timeline.timeAt(1090), timeline.timeAt(90).addMSecs(1000));
}

void TestNvrTimeline::scrollRangeCoversTheDay_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("maxScroll");
    const struct {
        const char *zone;
        QDate date;
        const char *what;
        int maxScroll[6];
    } days[] = {
        {"UTC", QDate(2026, 6, 15), "24 h", {0, 992, 2984, 6968, 10953, 22907}},
        {"Europe/Berlin", QDate(2026, 6, 15), "24 h", {0, 992, 2984, 6968, 10953, 22907}},
        // 02:00 to 03:00 comes twice: the whole day does not fit even at level 0.
        {"Europe/Berlin", QDate(2026, 10, 25), "25 h", {37, 1075, 3150, 7300, 11451, 23903}},
        {"Europe/Berlin", QDate(2026, 3, 29), "23 h", {0, 909, 2818, 6636, 10455, 21910}},
        // Midnight is skipped: the day runs from 01:00 and has 23 hours.
        {"America/Santiago", QDate(2026, 9, 6), "23 h from 01:00", {0, 909, 2818, 6636, 10455, 21910}},
    };
    for (const auto &d : days) {
        for (int level = 0; level < 6; ++level) {
            QTest::addRow("%s %s, %s, level %d", d.zone, qPrintable(d.date.toString(Qt::ISODate)),
                          d.what, level)
                << QByteArray(d.zone) << d.date << level << d.maxScroll[level];
        }
    }
}

// "Right Align" brings the day's last instant to the right end, however long the day is.
void TestNvrTimeline::scrollRangeCoversTheDay()
{
    QFETCH(QByteArray, zone);
    QFETCH(QDate, date);
    QFETCH(int, level);
    QFETCH(int, maxScroll);
    const LocalZone local(zone.constData());
    const QDateTime dayStart = date.startOfDay();
    const QDateTime dayEnd = date.addDays(1).startOfDay();

    PlayView view;
    NvrTimeline timeline;
    showTimeline(timeline);
    timeline.init(ZEL::TabPlayback, ZEL::StateShown, &view);
    zoomTo(timeline, level);
    // Another day first: the range must follow the day, not stay from the one before.
    const QDateTime other = QDate(2026, date == QDate(2026, 10, 25) ? 6 : 10, 25).startOfDay();
    emit SourceRecordMgr::of(&view)->recordDataChangeded(&other, nullptr);
    emit SourceRecordMgr::of(&view)->recordDataChangeded(&dayStart, nullptr);

    QCOMPARE(timeline.timeAt(90), dayStart);
    QCOMPARE(timeline.maxScrollOffset(), maxScroll);
    QCOMPARE(timeline.scrollOffset(), 0);
    QCOMPARE(shown(timeline, "Right Align"), maxScroll > 0);
    button(timeline, "Right Align")->click();
    QCOMPARE(timeline.scrollOffset(), maxScroll);
    const int ms = timeline.msPerPixel();
    QVERIFY2(timeline.timeAt(1090) > dayEnd.addMSecs(-ms),
             qPrintable(timeline.timeAt(1090).toString(Qt::ISODateWithMs)));
    if (maxScroll > 0)
        QVERIFY(timeline.timeAt(1090) <= dayEnd);
    timeline.unInit(nullptr);
}

void TestNvrTimeline::scaleRowFollowsTheView_data()
{
    // Steps: z+ / z- zoom, d<pixels> drag the scale, w<width> resize, r / l right or left
    // align, n a new day.
    QTest::addColumn<QStringList>("steps");
    QTest::newRow("zoom, drag") << QStringList{"z+", "z+", "d700"};
    QTest::newRow("drag, zoom in and out") << QStringList{"z+", "d1500", "z+", "z+", "z-"};
    QTest::newRow("drag, resize") << QStringList{"z+", "z+", "d900", "w1500", "d-200", "w900"};
    QTest::newRow("right align, zoom") << QStringList{"z+", "r", "z+", "d-300"};
    QTest::newRow("drag, left align") << QStringList{"z+", "z+", "z+", "d2000", "l", "d50"};
    QTest::newRow("drag, new day") << QStringList{"z+", "z+", "d1000", "n", "d333"};
}

void TestNvrTimeline::scaleRowFollowsTheView()
{
    QFETCH(QStringList, steps);
    NvrTimeline timeline;
    showTimeline(timeline);
    const QDateTime nextDay = day(2026, 6, 16);
    for (const QString &step : steps) {
        if (step == "z+" || step == "z-")
            zoomTo(timeline, timeline.zoomLevel() + (step == "z+" ? 1 : -1));
        else if (step.startsWith('d'))
            dragBy(timeline, step.mid(1).toInt());
        else if (step.startsWith('w'))
            timeline.resize(step.mid(1).toInt(), 132);
        else if (step == "r")
            button(timeline, "Right Align")->click();
        else if (step == "l")
            button(timeline, "Left Align")->click();
        else if (step == "n")
            QMetaObject::invokeMethod(&timeline, "onRecordDataChangeded",
                                      Q_ARG(const QDateTime *, &nextDay),
                                      Q_ARG(const QDateTime *, nullptr));

        // The scale row's ticks and the times under the pointer describe the same view:
        // the first tick shows the first whole step at or after the left end, to within the
        // pixel that the offset rounds off and the pixel that the tick rounds off.
        const int x = firstTickX(render(timeline));
        QVERIFY2(x >= 90, qPrintable(step));
        const qint64 stepMs = NvrTimeline::zoomStepTable[timeline.zoomLevel()];
        const qint64 left = timeline.timeAt(90).toMSecsSinceEpoch();
        const qint64 midnight = timeline.timeAt(90).date().startOfDay().toMSecsSinceEpoch();
        const qint64 firstStep = midnight + (left - midnight + stepMs - 1) / stepMs * stepMs;
        const qint64 atTick = timeline.timeAt(x).toMSecsSinceEpoch();
        QVERIFY2(qAbs(atTick - firstStep) < 2 * timeline.msPerPixel(),
                 qPrintable(QStringLiteral("after %1: tick at x %2 shows %3, the step is %4")
                                .arg(step)
                                .arg(x)
                                .arg(timeline.timeAt(x).toString("HH:mm:ss.zzz"))
                                .arg(QDateTime::fromMSecsSinceEpoch(firstStep).toString("HH:mm:ss.zzz"))));
    }
}

TIMELINE_TEST_MAIN(TestNvrTimeline)
#include "tst_nvrtimeline.moc"
