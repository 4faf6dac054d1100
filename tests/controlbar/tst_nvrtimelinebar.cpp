#include "findbutton.h"
#include "myslider.h"
#include "novideo.h"
#include "nvrtimeline.h"
#include "nvrtimelinebar.h"
#include "playcontroller.h"
#include "playcontrollerstate.h"
#include "playgrid.h"
#include "playview.h"
#include "recordmgr.h"
#include "recordsource.h"
#include "skinmgr.h"
#include "skinstore.h"
#include "sourcerecordmgr.h"
#include "videowndrecord.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMetaMethod>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <utility>
#include <vector>

namespace {

const QByteArray kChannelKey("nvr1/ch01");

// What the play view was told, as it received it.
struct Received
{
    int code = 0;
    bool hasParam = false;
    qint32 value = 0;  // codes 16 and 17
    QDateTime time;    // code 18
};

// The real play view, noting every notification before carrying it out.
class RecordingPlayView : public PlayView
{
public:
    void setNotify(const ZEL::_NOTIFY_PARAM *notify) override
    {
        Received r;
        r.code = notify->code;
        r.hasParam = notify->param != nullptr;
        if (r.hasParam && (r.code == ZEL::NotifyPlayCommand || r.code == ZEL::NotifyPlaySpeed))
            r.value = *static_cast<const qint32 *>(notify->param);
        if (r.hasParam && r.code == ZEL::NotifyPlayFromTime)
            r.time = *static_cast<const QDateTime *>(notify->param);
        received.push_back(r);
        PlayView::setNotify(notify);
    }

    std::vector<int> codes() const
    {
        std::vector<int> result;
        for (const Received &r : received)
            result.push_back(r.code);
        return result;
    }

    const VideoWndInfo *selectedInfo()
    {
        return static_cast<const VideoWndInfo *>(getVideoWndInfo(getSelectedWndIndex()));
    }

    std::vector<Received> received;
};

// Hands every channel the same recordings, whatever day is asked for.
class FixedSource : public RecordSource
{
public:
    explicit FixedSource(std::vector<VxRecordElementParam> records)
        : m_records(std::move(records))
    {
    }
    std::vector<VxRecordElementParam> recordings(const __tagVxChannelParam &, const QDateTime &,
                                                 __enumVxRecordMode) override
    {
        return m_records;
    }

private:
    std::vector<VxRecordElementParam> m_records;
};

QDateTime today(int hour, int minute = 0)
{
    return QDate::currentDate().startOfDay().addSecs(hour * 3600 + minute * 60);
}

QPushButton *timelineButton(NvrTimeline *timeline, const QString &toolTip)
{
    return buttonWithToolTip(timeline, toolTip);
}

} // namespace

class TestNvrTimelineBar : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void composition();
    void buttons_data();
    void buttons();
    void metaObject();
    void skinPictures_data();
    void skinPictures();

    void speedPositions_data();
    void speedPositions();
    void speedWithoutPlayView();
    void playCommands_data();
    void playCommands();
    void playCommandsWithoutPlayView();
    void syncControl();
    void updatePlayControls_data();
    void updatePlayControls();

    void recordJumps_data();
    void recordJumps();
    void recordJumpWithoutRecordings();
    void recordJumpsWithoutPlayView();

    void layouts_data();
    void layouts();

    void eventTime_data();
    void eventTime();
    void eventTimeWithoutPlayView();

private:
    QPushButton *button(const QString &toolTip) const;
    MySlider *slider() const;
    QLabel *speedLabel() const;
    QCheckBox *syncCheckBox() const;
    std::vector<QPushButton *> playButtons() const;
    void initBar();
    void searchToday(bool recordOverMidnight);
    void clickSliderAt(int value);

    NvrTimelineBar *bar = nullptr;
    RecordingPlayView *view = nullptr;
    qint64 clockMs = 0;
};

void TestNvrTimelineBar::initTestCase()
{
    // The default skin has no pictures yet; a bar must build with null icons.
    SkinStore::instance()->setSkinRoot(QString());
}

void TestNvrTimelineBar::init()
{
    view = new RecordingPlayView;
    clockMs = 0;
    PlayGrid::of(view)->setClock([this] { return clockMs; });
    useRecordingsWithoutVideo(view);
    bar = new NvrTimelineBar(nullptr);
    bar->resize(1120, 160);
    bar->show();
    QVERIFY(QTest::qWaitForWindowExposed(bar));
}

void TestNvrTimelineBar::cleanup()
{
    delete bar;
    bar = nullptr;
    delete view;
    view = nullptr;
}

QPushButton *TestNvrTimelineBar::button(const QString &toolTip) const
{
    return buttonWithToolTip(bar, toolTip, Qt::FindDirectChildrenOnly);
}

MySlider *TestNvrTimelineBar::slider() const
{
    return bar->findChild<MySlider *>(QString(), Qt::FindDirectChildrenOnly);
}

QLabel *TestNvrTimelineBar::speedLabel() const
{
    return bar->findChild<QLabel *>(QString(), Qt::FindDirectChildrenOnly);
}

QCheckBox *TestNvrTimelineBar::syncCheckBox() const
{
    return bar->findChild<QCheckBox *>(QString(), Qt::FindDirectChildrenOnly);
}

std::vector<QPushButton *> TestNvrTimelineBar::playButtons() const
{
    std::vector<QPushButton *> result;
    for (const char *tip : {"Forward", "Pause", "Stop", "Next frame", "First record",
                            "Pre record", "Next record", "Last record"})
        result.push_back(button(QString::fromLatin1(tip)));
    return result;
}

void TestNvrTimelineBar::initBar()
{
    PlayGrid::of(view)->openChannel(0, kChannelKey);
    bar->init(ZEL::TabPlayback, ZEL::StateShown, view);
}

// Recordings of today for the channel in window 0, optionally with one that began
// yesterday evening and runs over midnight.
void TestNvrTimelineBar::searchToday(bool recordOverMidnight)
{
    std::vector<VxRecordElementParam> records;
    if (recordOverMidnight)
        records.emplace_back(QStringLiteral("night"), today(0).addSecs(-1800), today(0, 30), 2, 0);
    records.emplace_back(QStringLiteral("r1"), today(2), today(3), 2, 0);
    records.emplace_back(QStringLiteral("r2"), today(5), today(6), 1, 1);
    records.emplace_back(QStringLiteral("r3"), today(8), today(9), 2, 0);

    SourceRecordMgr *mgr = SourceRecordMgr::of(view);
    mgr->setRecordSource(std::make_shared<FixedSource>(records));
    __tagVxChannelParam channel{kChannelKey, QStringLiteral("Camera 1"), QStringLiteral("NVR 1"),
                                1};
    std::vector<__tagVxChannelParam *> channels{&channel};
    mgr->setChannelPtrVector(&channels);
    const QDateTime day = today(0);
    QVERIFY(mgr->searchNvrRecord(&day, VxRecordAll));
    QVERIFY(mgr->waitForSearch());
}

void TestNvrTimelineBar::clickSliderAt(int value)
{
    MySlider *s = slider();
    // Step there by key from a neighbour, as an operator would.
    s->setValue(value == 0 ? 1 : value - 1);
    QTest::keyClick(s, value == 0 ? Qt::Key_Left : Qt::Key_Right);
    QCOMPARE(s->value(), value);
}

void TestNvrTimelineBar::composition()
{
    QCOMPARE(bar->objectName(), QStringLiteral("nvrTimelineBar"));
    QCOMPARE(bar->minimumHeight(), 160);
    QCOMPARE(bar->maximumHeight(), 160);
    QVERIFY(bar->timeline());
    QCOMPARE(bar->timeline()->objectName(), QStringLiteral("nvrTimeline"));
    QCOMPARE(bar->timeline()->parentWidget(), bar);

    auto *barLayout = qobject_cast<QVBoxLayout *>(bar->layout());
    QVERIFY(barLayout);
    QCOMPARE(barLayout->contentsMargins(), QMargins(0, 0, 0, 0));
    QCOMPARE(barLayout->spacing(), 0);
    QCOMPARE(barLayout->count(), 3);
    auto *row = qobject_cast<QHBoxLayout *>(barLayout->itemAt(0)->layout());
    QVERIFY(row);
    QVERIFY(barLayout->itemAt(1)->spacerItem());
    QCOMPARE(barLayout->itemAt(2)->widget(), static_cast<QWidget *>(bar->timeline()));
    for (int i = 0; i < barLayout->count(); ++i)
        QCOMPARE(barLayout->stretch(i), 0);
    QCOMPARE(barLayout->itemAt(2)->alignment(), Qt::Alignment());

    QCOMPARE(row->contentsMargins(), QMargins(5, 0, 5, 0));
    QCOMPARE(row->spacing(), 2);
    // nullptr marks a stretch.
    const std::vector<QWidget *> expected{
        syncCheckBox(), nullptr, speedLabel(), slider(), nullptr,
        button("Forward"), button("Pause"), button("Stop"), button("Next frame"),
        button("First record"), button("Pre record"), button("Next record"), button("Last record"),
        nullptr, button("View 1x1"), button("View 2x2"), button("View 4x4")};
    QCOMPARE(row->count(), int(expected.size()));
    for (int i = 0; i < row->count(); ++i) {
        QLayoutItem *item = row->itemAt(i);
        if (expected[size_t(i)]) {
            QCOMPARE(item->widget(), expected[size_t(i)]);
            QCOMPARE(item->alignment(), Qt::Alignment());
        } else {
            QVERIFY2(item->spacerItem(), qPrintable(QString::number(i)));
        }
        QCOMPARE(row->stretch(i), 0);
    }

    QCheckBox *sync = syncCheckBox();
    QCOMPARE(sync->text(), QStringLiteral("Sync Control"));
    QVERIFY(!sync->isChecked());

    MySlider *s = slider();
    QCOMPARE(s->orientation(), Qt::Horizontal);
    QCOMPARE(s->minimum(), 0);
    QCOMPARE(s->maximum(), 6);
    QCOMPARE(s->value(), 3);
    QCOMPARE(s->singleStep(), 1);
    QCOMPARE(s->minimumWidth(), 140);
    QCOMPARE(s->maximumWidth(), 140);

    QLabel *label = speedLabel();
    QCOMPARE(label->text(), QStringLiteral("1x"));
    QCOMPARE(label->minimumWidth(), 30);
    QCOMPARE(label->maximumWidth(), 30);

    // The check box stays left, the layout buttons right.
    QVERIFY(sync->geometry().left() <= 10);
    QVERIFY(button("View 4x4")->geometry().right() >= bar->width() - 10);
    QVERIFY(label->geometry().right() < button("Forward")->geometry().left());
}

void TestNvrTimelineBar::buttons_data()
{
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<QSize>("iconSize");

    const QSize play(24, 24), layout(14, 14);
    for (const char *tip : {"Forward", "Pause", "Stop", "Next frame", "First record",
                            "Pre record", "Next record", "Last record"})
        QTest::newRow(tip) << QString::fromLatin1(tip) << play;
    for (const char *tip : {"View 1x1", "View 2x2", "View 4x4"})
        QTest::newRow(tip) << QString::fromLatin1(tip) << layout;
}

void TestNvrTimelineBar::buttons()
{
    QFETCH(QString, toolTip);
    QFETCH(QSize, iconSize);

    QPushButton *b = button(toolTip);
    QVERIFY(b);
    QVERIFY(b->text().isEmpty());
    QCOMPARE(b->property("buttonType").toString(), QStringLiteral("typeToolBtn"));
    QCOMPARE(b->iconSize(), iconSize);
    QCOMPARE(b->minimumSize(), QSize(27, 27));
    QCOMPARE(b->maximumSize(), QSize(27, 27));
    QVERIFY(b->isEnabled());
}

void TestNvrTimelineBar::metaObject()
{
    const QMetaObject *meta = bar->metaObject();
    QCOMPARE(meta->className(), "NvrTimelineBar");
    QCOMPARE(bar->qt_metacast("NvrTimelineBar"), static_cast<void *>(bar));
    QCOMPARE(bar->qt_metacast("IClientUiElement"),
             static_cast<void *>(static_cast<IClientUiElement *>(bar)));
    QCOMPARE(bar->qt_metacast("QFrame"), static_cast<void *>(bar));

    const QList<QByteArray> expected{
        "layoutBtnClicked(int)",      "onSyncControlCheckBoxClicked()", "onPlaySpeedChanged(int)",
        "onForwardPlayBtnClicked()",  "onPauseBtnClicked()",            "onStopBtnClicked()",
        "onNextImageBtnClicked()",    "onFirstRecordBtnClicked()",      "onPreRecordBtnClicked()",
        "onNextRecordBtnClicked()",   "onLastRecordBtnClicked()",       "onLayout1X1BtnClicked()",
        "onLayout2X2BtnClicked()",    "onLayout4X4BtnClicked()"};
    QCOMPARE(meta->methodCount() - meta->methodOffset(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        const QMetaMethod method = meta->method(meta->methodOffset() + i);
        QCOMPARE(method.methodSignature(), expected.at(i));
        QCOMPARE(method.methodType(), i == 0 ? QMetaMethod::Signal : QMetaMethod::Slot);
        if (i > 0)
            QCOMPARE(method.access(), QMetaMethod::Protected);
    }
}

void TestNvrTimelineBar::skinPictures_data()
{
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("index"); // -1: the whole picture

    QTest::newRow("Forward") << "Forward" << "play-right.png" << 0;
    QTest::newRow("Pause") << "Pause" << "pause.png" << -1;
    QTest::newRow("Stop") << "Stop" << "stop.png" << -1;
    QTest::newRow("Next frame") << "Next frame" << "play-right.png" << 1;
    QTest::newRow("First record") << "First record" << "pre-image.png" << 0;
    QTest::newRow("Pre record") << "Pre record" << "pre-image.png" << 1;
    QTest::newRow("Next record") << "Next record" << "next-image.png" << 0;
    QTest::newRow("Last record") << "Last record" << "next-image.png" << 1;
    QTest::newRow("View 1x1") << "View 1x1" << "camView_1.png" << -1;
    QTest::newRow("View 2x2") << "View 2x2" << "camView_2x2.png" << -1;
    QTest::newRow("View 4x4") << "View 4x4" << "camView_4x4.png" << -1;
}

void TestNvrTimelineBar::skinPictures()
{
    QFETCH(QString, toolTip);
    QFETCH(QString, file);
    QFETCH(int, index);

    // Every file is a strip of two 24 x 24 tiles in colours of its own.
    const QStringList files{"play-right.png", "pause.png",      "stop.png",
                            "pre-image.png",  "next-image.png", "camView_1.png",
                            "camView_2x2.png", "camView_4x4.png"};
    auto tileColour = [&files](const QString &name, int tile) {
        return QColor::fromHsv(files.indexOf(name) * 40, 255, tile == 0 ? 255 : 120).rgb();
    };
    QTemporaryDir skin;
    QVERIFY(skin.isValid());
    QVERIFY(QDir(skin.path()).mkpath(QStringLiteral("NvrPlayPage")));
    for (const QString &name : files) {
        QImage strip(48, 24, QImage::Format_RGB32);
        QPainter painter(&strip);
        painter.fillRect(0, 0, 24, 24, tileColour(name, 0));
        painter.fillRect(24, 0, 24, 24, tileColour(name, 1));
        painter.end();
        QVERIFY(strip.save(skin.path() + QStringLiteral("/NvrPlayPage/") + name));
    }
    SkinStore::instance()->setSkinRoot(skin.path());
    NvrTimelineBar skinned(nullptr);
    SkinStore::instance()->setSkinRoot(QString());

    QPushButton *b = buttonWithToolTip(&skinned, toolTip, Qt::FindDirectChildrenOnly);
    QVERIFY(b);
    QVERIFY(!b->icon().isNull());
    const QImage shown = b->icon().pixmap(QSize(48, 24)).toImage();
    const int y = shown.height() / 2;
    const QRgb left = shown.pixel(1, y);
    const QRgb right = shown.pixel(shown.width() - 2, y);
    if (index < 0) {
        QCOMPARE(left, tileColour(file, 0));
        QCOMPARE(right, tileColour(file, 1));
    } else {
        QCOMPARE(left, tileColour(file, index));
        QCOMPARE(right, tileColour(file, index));
    }
}

void TestNvrTimelineBar::speedPositions_data()
{
    QTest::addColumn<int>("speed");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("onSlider");

    QTest::newRow("0") << 0 << "1/8x" << true;
    QTest::newRow("1") << 1 << "1/4x" << true;
    QTest::newRow("2") << 2 << "1/2x" << true;
    QTest::newRow("3") << 3 << "1x" << true;
    QTest::newRow("4") << 4 << "2x" << true;
    QTest::newRow("5") << 5 << "4x" << true;
    QTest::newRow("6") << 6 << "8x" << true;
    // Known to the label but out of the slider's reach.
    QTest::newRow("7") << 7 << "16x" << false;
}

void TestNvrTimelineBar::speedPositions()
{
    QFETCH(int, speed);
    QFETCH(QString, label);
    QFETCH(bool, onSlider);

    initBar();
    view->received.clear();
    if (onSlider)
        clickSliderAt(speed);
    else
        QVERIFY(QMetaObject::invokeMethod(bar, "onPlaySpeedChanged", Q_ARG(int, speed)));

    QCOMPARE(speedLabel()->text(), label);
    QCOMPARE(int(PlayControllerState::of(view)->playSpeed()), speed);
    QCOMPARE(view->received.size(), size_t(1));
    QCOMPARE(view->received[0].code, 17);
    QVERIFY(view->received[0].hasParam);
    QCOMPARE(view->received[0].value, speed);
    QCOMPARE(view->selectedInfo()->playSpeed, speed);
}

void TestNvrTimelineBar::speedWithoutPlayView()
{
    clickSliderAt(0);
    QCOMPARE(speedLabel()->text(), QStringLiteral("1/8x"));

    initBar();
    bar->unInit(nullptr);
    view->received.clear();
    clickSliderAt(6);
    QCOMPARE(speedLabel()->text(), QStringLiteral("8x"));
    QVERIFY(view->received.empty());
    QCOMPARE(PlayControllerState::of(view)->playSpeed(), ZEL::PlaySpeed1);

    for (int outside : {-1, 8, 100}) {
        QVERIFY(QMetaObject::invokeMethod(bar, "onPlaySpeedChanged", Q_ARG(int, outside)));
        QCOMPARE(speedLabel()->text(), QString());
    }
}

void TestNvrTimelineBar::playCommands_data()
{
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<QList<int>>("commands");
    QTest::addColumn<bool>("playingAfter");

    QTest::newRow("Forward") << "Forward" << QList<int>{4} << true;
    QTest::newRow("Pause") << "Pause" << QList<int>{2} << true;
    QTest::newRow("Stop") << "Stop" << QList<int>{1} << false;
    QTest::newRow("Next frame") << "Next frame" << QList<int>{2, 7} << true;
}

void TestNvrTimelineBar::playCommands()
{
    QFETCH(QString, toolTip);
    QFETCH(QList<int>, commands);
    QFETCH(bool, playingAfter);

    initBar();
    // A window that plays from 10:00; the clock stands still unless moved here.
    QDateTime start = today(10);
    ZEL::_NOTIFY_PARAM seek{ZEL::NotifyPlayFromTime, &start};
    view->setNotify(&seek);
    view->received.clear();

    QTest::mouseClick(button(toolTip), Qt::LeftButton);
    QCOMPARE(int(view->received.size()), commands.size());
    for (int i = 0; i < commands.size(); ++i) {
        QCOMPARE(view->received[size_t(i)].code, 16);
        QVERIFY(view->received[size_t(i)].hasParam);
        QCOMPARE(view->received[size_t(i)].value, commands.at(i));
    }

    QCOMPARE(view->selectedInfo()->playing, playingAfter);
    // Forward keeps running with the clock; pause and the frame step hold the picture.
    clockMs += 5000;
    const quint32 at10 = quint32(start.toSecsSinceEpoch());
    if (toolTip == QLatin1String("Forward"))
        QCOMPARE(view->selectedInfo()->playTime, at10 + 5);
    else if (playingAfter)
        QCOMPARE(view->selectedInfo()->playTime, at10);
}

void TestNvrTimelineBar::playCommandsWithoutPlayView()
{
    initBar();
    bar->unInit(nullptr);
    view->received.clear();
    for (QPushButton *b : playButtons())
        QTest::mouseClick(b, Qt::LeftButton);
    QVERIFY(view->received.empty());
}

void TestNvrTimelineBar::syncControl()
{
    PlayGrid::of(view)->openChannel(1, "nvr1/ch02");
    initBar();
    QVERIFY(!view->syncControl);

    QTest::mouseClick(syncCheckBox(), Qt::LeftButton);
    QVERIFY(syncCheckBox()->isChecked());
    QVERIFY(view->syncControl);
    // Now a play command reaches every window with a channel, not just the selected one.
    QTest::mouseClick(button("Forward"), Qt::LeftButton);
    QVERIFY(static_cast<const VideoWndInfo *>(view->getVideoWndInfo(0))->playing);
    QVERIFY(static_cast<const VideoWndInfo *>(view->getVideoWndInfo(1))->playing);

    QTest::mouseClick(syncCheckBox(), Qt::LeftButton);
    QVERIFY(!view->syncControl);
    QTest::mouseClick(button("Stop"), Qt::LeftButton);
    QVERIFY(!static_cast<const VideoWndInfo *>(view->getVideoWndInfo(0))->playing);
    QVERIFY(static_cast<const VideoWndInfo *>(view->getVideoWndInfo(1))->playing);
}

void TestNvrTimelineBar::updatePlayControls_data()
{
    QTest::addColumn<bool>("sync");
    QTest::addColumn<bool>("withPlayView");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("slider");
    QTest::addColumn<QString>("label");

    // The slider starts at 2 ("1/2x"); the selected window plays at 5 ("4x").
    QTest::newRow("own control, window") << false << true << true << 5 << "4x";
    QTest::newRow("own control, no play view") << false << false << false << 2 << "1/2x";
    QTest::newRow("sync, window") << true << true << true << 2 << "1/2x";
    QTest::newRow("sync, no play view") << true << false << true << 2 << "1/2x";
}

void TestNvrTimelineBar::updatePlayControls()
{
    QFETCH(bool, sync);
    QFETCH(bool, withPlayView);
    QFETCH(bool, enabled);
    QFETCH(int, slider);
    QFETCH(QString, label);

    // The slider is moved while no play view listens, so the window keeps its own speed.
    if (sync)
        QTest::mouseClick(syncCheckBox(), Qt::LeftButton);
    clickSliderAt(2);
    QCOMPARE(speedLabel()->text(), QStringLiteral("1/2x"));
    PlayGrid::of(view)->openChannel(0, kChannelKey);
    qint32 fast = ZEL::PlaySpeed4;
    ZEL::_NOTIFY_PARAM speed{ZEL::NotifyPlaySpeed, &fast};
    view->setNotify(&speed);
    view->received.clear();

    // init brings the controls in line, as does every later call.
    if (withPlayView)
        bar->init(ZEL::TabPlayback, ZEL::StateShown, view);
    else
        bar->updatePlayControls();

    for (QPushButton *b : playButtons())
        QCOMPARE(b->isEnabled(), enabled);
    for (const char *tip : {"View 1x1", "View 2x2", "View 4x4"})
        QVERIFY(button(tip)->isEnabled());
    QVERIFY(syncCheckBox()->isEnabled());
    QVERIFY(this->slider()->isEnabled());
    QCOMPARE(this->slider()->value(), slider);
    QCOMPARE(speedLabel()->text(), label);
    // Taking the window's speed over sends nothing back.
    for (const Received &r : view->received)
        QVERIFY(r.code != ZEL::NotifyPlaySpeed);

    // Back to own control without a play view: the play buttons go off.
    if (sync) {
        bar->unInit(nullptr);
        QTest::mouseClick(syncCheckBox(), Qt::LeftButton);
        for (QPushButton *b : playButtons())
            QVERIFY(!b->isEnabled());
    }
}

void TestNvrTimelineBar::recordJumps_data()
{
    QTest::addColumn<bool>("overMidnight");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<QDateTime>("from");
    QTest::addColumn<QDateTime>("target");

    const QDateTime yesterdayEvening = today(0).addSecs(-1800);
    QTest::newRow("first, begun yesterday: left end")
        << true << "First record" << today(4) << today(0);
    QTest::newRow("first, today") << false << "First record" << today(4) << today(2);
    QTest::newRow("previous") << false << "Pre record" << today(4) << today(2);
    QTest::newRow("previous, begun yesterday: unchanged")
        << true << "Pre record" << today(1) << yesterdayEvening;
    QTest::newRow("next") << false << "Next record" << today(4) << today(5);
    QTest::newRow("next from the last start") << false << "Next record" << today(8) << QDateTime();
    QTest::newRow("last") << true << "Last record" << today(4) << today(8);
}

void TestNvrTimelineBar::recordJumps()
{
    QFETCH(bool, overMidnight);
    QFETCH(QString, toolTip);
    QFETCH(QDateTime, from);
    QFETCH(QDateTime, target);

    initBar();
    searchToday(overMidnight);
    QCOMPARE(QDateTime::fromSecsSinceEpoch(bar->timeline()->visibleStartTime()), today(0));
    ZEL::_NOTIFY_PARAM seek{ZEL::NotifyPlayFromTime, &from};
    view->setNotify(&seek);
    view->received.clear();

    QTest::mouseClick(button(toolTip), Qt::LeftButton);
    QCOMPARE(view->received.size(), size_t(1));
    QCOMPARE(view->received[0].code, 18);
    QVERIFY(view->received[0].hasParam);
    QCOMPARE(view->received[0].time, target);
    // The play view plays from there; an invalid time leaves the window where it was.
    const QDateTime expectedPosition = target.isValid() ? target : from;
    QCOMPARE(view->selectedInfo()->playTime, quint32(expectedPosition.toSecsSinceEpoch()));
}

void TestNvrTimelineBar::recordJumpWithoutRecordings()
{
    // The selected window shows no channel: there is a window record but nothing to find.
    PlayGrid::of(view)->openChannel(1, kChannelKey);
    bar->init(ZEL::TabPlayback, ZEL::StateShown, view);
    searchToday(false);
    view->received.clear();

    QTest::mouseClick(button("Next record"), Qt::LeftButton);
    QCOMPARE(view->received.size(), size_t(1));
    QCOMPARE(view->received[0].code, 18);
    QVERIFY(!view->received[0].time.isValid());
    QVERIFY(!view->selectedInfo()->playing);
}

void TestNvrTimelineBar::recordJumpsWithoutPlayView()
{
    for (const char *tip : {"First record", "Pre record", "Next record", "Last record"})
        QTest::mouseClick(button(tip), Qt::LeftButton);

    initBar();
    searchToday(true);
    bar->unInit(nullptr);
    view->received.clear();
    for (const char *tip : {"First record", "Pre record", "Next record", "Last record"})
        QTest::mouseClick(button(tip), Qt::LeftButton);
    QVERIFY(view->received.empty());
    QVERIFY(!view->selectedInfo()->playing);
}

void TestNvrTimelineBar::layouts_data()
{
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<int>("layoutType");
    QTest::addColumn<int>("wndCount");

    QTest::newRow("View 1x1") << "View 1x1" << 0 << 1;
    QTest::newRow("View 2x2") << "View 2x2" << 1 << 4;
    QTest::newRow("View 4x4") << "View 4x4" << 8 << 16;
}

void TestNvrTimelineBar::layouts()
{
    QFETCH(QString, toolTip);
    QFETCH(int, layoutType);
    QFETCH(int, wndCount);

    initBar();
    NvrTimeline *timeline = bar->timeline();
    QPushButton *rowDown = timelineButton(timeline, QStringLiteral("Row Move Down"));
    QPushButton *rowUp = timelineButton(timeline, QStringLiteral("Row Move Up"));
    QVERIFY(rowDown && rowUp);

    // The page passes the choice on to the play view.
    connect(bar, &NvrTimelineBar::layoutBtnClicked, view, [this](int type) {
        view->setLayoutType(__enumVxViewLayoutType(type), VxViewLayoutPropertyDefault);
    });
    // Start from the largest layout with the rows moved down.
    QTest::mouseClick(button("View 4x4"), Qt::LeftButton);
    QTest::mouseClick(rowDown, Qt::LeftButton);
    QVERIFY(rowUp->isVisibleTo(timeline));

    QSignalSpy spy(bar, SIGNAL(layoutBtnClicked(int)));
    int countAtSignal = -1;
    connect(bar, &NvrTimelineBar::layoutBtnClicked, this,
            [&countAtSignal, timeline] { countAtSignal = timeline->wndCount(); });
    QTest::mouseClick(button(toolTip), Qt::LeftButton);

    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), layoutType);
    QCOMPARE(int(PlayGrid::of(view)->layoutType()), layoutType);
    QCOMPARE(PlayGrid::of(view)->wndCount(), wndCount);

    QCOMPARE(countAtSignal, 16); // the signal goes out before the timeline changes
    QCOMPARE(timeline->wndCount(), wndCount);
    // The rows can reach every window below the first four, and start from the first again.
    QCOMPARE(rowDown->isVisibleTo(timeline), wndCount > 4);
    QVERIFY(!rowUp->isVisibleTo(timeline));
}

void TestNvrTimelineBar::eventTime_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("withRecord");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("withTime");
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<bool>("seeks");

    const QDateTime t = today(10, 15);
    QTest::newRow("kind 12, today") << 6 << true << 12 << true << t << true;
    QTest::newRow("kind 12, day start") << 6 << true << 12 << true << today(0) << true;
    QTest::newRow("kind 12, yesterday") << 6 << true << 12 << true << t.addDays(-1) << false;
    QTest::newRow("kind 12, tomorrow") << 6 << true << 12 << true << t.addDays(1) << false;
    QTest::newRow("kind 12, invalid time") << 6 << true << 12 << true << QDateTime() << false;
    QTest::newRow("kind 11") << 6 << true << 11 << true << t << false;
    QTest::newRow("kind 0") << 6 << true << 0 << true << t << false;
    QTest::newRow("kind 12, null time") << 6 << true << 12 << false << t << false;
    QTest::newRow("null record") << 6 << false << 12 << true << t << false;
    QTest::newRow("code 4") << 4 << true << 12 << true << t << false;
    QTest::newRow("code 20") << 20 << true << 12 << true << t << false;
}

void TestNvrTimelineBar::eventTime()
{
    QFETCH(int, code);
    QFETCH(bool, withRecord);
    QFETCH(int, kind);
    QFETCH(bool, withTime);
    QFETCH(QDateTime, time);
    QFETCH(bool, seeks);

    initBar();
    QCOMPARE(QDateTime::fromSecsSinceEpoch(bar->timeline()->visibleStartTime()), today(0));
    view->received.clear();

    __tagVxEventInfo event;
    event.kind = kind;
    event.channelNo = 1;
    event.time = withTime ? &time : nullptr;
    ZEL::_NOTIFY_PARAM notify{code, withRecord ? &event : nullptr};
    bar->setNotify(&notify);
    bar->setNotify(nullptr);

    if (seeks) {
        QCOMPARE(view->received.size(), size_t(1));
        QCOMPARE(view->received[0].code, 18);
        QCOMPARE(view->received[0].time, time);
        QVERIFY(view->selectedInfo()->playing);
        QCOMPARE(view->selectedInfo()->playTime, quint32(time.toSecsSinceEpoch()));
    } else {
        QVERIFY(view->received.empty());
        QVERIFY(!view->selectedInfo()->playing);
    }
}

void TestNvrTimelineBar::eventTimeWithoutPlayView()
{
    QDateTime time = today(10);
    __tagVxEventInfo event;
    event.kind = 12;
    event.time = &time;
    ZEL::_NOTIFY_PARAM notify{ZEL::NotifyEvent, &event};
    bar->setNotify(&notify);

    initBar();
    bar->unInit(nullptr);
    view->received.clear();
    bar->setNotify(&notify);
    QVERIFY(view->received.empty());
    QVERIFY(!view->selectedInfo()->playing);
}

QTEST_MAIN(TestNvrTimelineBar)
#include "tst_nvrtimelinebar.moc"
