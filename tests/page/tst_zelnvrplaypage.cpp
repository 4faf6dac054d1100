#include "findbutton.h"
#include "nvrleftbar.h"
#include "nvrtimeline.h"
#include "nvrtimelinebar.h"
#include "playcontroller.h"
#include "playgrid.h"
#include "playview.h"
#include "recordmgr.h"
#include "sourcerecordmgr.h"
#include "videowndrecord.h"
#include "vxchannelparam.h"
#include "zelnvrplaypage.h"

#include <QCheckBox>
#include <QLayout>
#include <QMenu>
#include <QMetaMethod>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>

namespace {

// A record source that answers at once with one recording per channel.
class OneRecordSource : public RecordSource
{
public:
    std::vector<VxRecordElementParam> recordings(const __tagVxChannelParam &channel,
                                                 const QDateTime &dayStart,
                                                 __enumVxRecordMode) override
    {
        return {VxRecordElementParam(QString::fromUtf8(channel.key), dayStart.addSecs(600),
                                     dayStart.addSecs(1200), 2, 0)};
    }
};

void send(ZelNvrPlayPage &page, int code, void *param)
{
    ZEL::_NOTIFY_PARAM record;
    record.code = code;
    record.param = param;
    page.setNotify(&record);
}

} // namespace

class TestZelNvrPlayPage : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void composition();
    void metaObject();
    void pageDataAndMenu();
    void initStartsFourWindows();
    void channelListSearchesOnlyWhileActive_data();
    void channelListSearchesOnlyWhileActive();
    void selectedChannelRouting_data();
    void selectedChannelRouting();
    void everyNotificationReachesThePlayView();
    void nullParametersAreHarmless();
    void searchResultTellsThePlayView();
    void layoutButtons_data();
    void layoutButtons();
    void timelineFollowsTheGridsOwnLayout();
    void recordDataSlotForms_data();
    void recordDataSlotForms();
    void unInitDisconnects();
    void syncControlAgreesAfterReinit();
    void selectionIsLinked();
    void iconButtonsHaveAccessibleNames();

private:
    PlayView *playView() const { return m_page->playView(); }
    NvrTimelineBar *timelineBar() const { return m_page->timelineBar(); }
    NvrLeftBar *leftBar() const { return m_page->findChild<NvrLeftBar *>(); }
    SourceRecordMgr *recordMgr() const { return SourceRecordMgr::of(playView()); }

    std::unique_ptr<ZelNvrPlayPage> m_page;
    std::vector<__tagVxChannelParam> m_channels;
    std::vector<__tagVxChannelParam *> m_channelPointers;
};

void TestZelNvrPlayPage::init()
{
    m_page.reset(new ZelNvrPlayPage);
    recordMgr()->setRecordSource(std::make_shared<OneRecordSource>());
    m_channels = {{"nvr1/ch01", QStringLiteral("Gate"), QStringLiteral("NVR 1"), 1},
                  {"nvr1/ch02", QStringLiteral("Yard"), QStringLiteral("NVR 1"), 2}};
    m_channelPointers = {&m_channels[0], &m_channels[1]};
}

void TestZelNvrPlayPage::cleanup()
{
    if (m_page)
        recordMgr()->waitForSearch();
    m_page.reset();
}

void TestZelNvrPlayPage::composition()
{
    auto *splitter = m_page->findChild<QSplitter *>();
    QVERIFY(splitter);
    QCOMPARE(splitter->parentWidget(), m_page.get());
    QCOMPARE(splitter->orientation(), Qt::Horizontal);
    QCOMPARE(splitter->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(splitter->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(splitter->count(), 2);
    QCOMPARE(splitter->widget(0), static_cast<QWidget *>(leftBar()));

    QWidget *right = splitter->widget(1);
    QLayout *rightLayout = right->layout();
    QVERIFY(rightLayout);
    QCOMPARE(rightLayout->count(), 2);
    QCOMPARE(rightLayout->itemAt(0)->widget(), static_cast<QWidget *>(playView()));
    QCOMPARE(rightLayout->itemAt(1)->widget(), static_cast<QWidget *>(timelineBar()));
    QCOMPARE(rightLayout->spacing(), 0);
    QCOMPARE(rightLayout->contentsMargins(), QMargins());

    QLayout *pageLayout = m_page->layout();
    QCOMPARE(pageLayout->count(), 1);
    QCOMPARE(pageLayout->itemAt(0)->widget(), static_cast<QWidget *>(splitter));
    QCOMPARE(pageLayout->contentsMargins(), QMargins());
    QCOMPARE(timelineBar()->timeline()->parentWidget(), static_cast<QWidget *>(timelineBar()));

    // Nothing is initialised yet: a channel list starts no search.
    send(*m_page, ZEL::NotifyChannelList, &m_channelPointers);
    QVERIFY(!recordMgr()->isSearching());
}

void TestZelNvrPlayPage::metaObject()
{
    const QMetaObject *meta = m_page->metaObject();
    QCOMPARE(meta->className(), "ZelNvrPlayPage");
    QVERIFY(m_page->inherits("PageWidget"));
    QVERIFY(m_page->qt_metacast("ZelNvrPlayPage"));
    QVERIFY(m_page->qt_metacast("IClientUiElement"));
    QCOMPARE(meta->propertyCount(), meta->propertyOffset());

    QStringList methods;
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        QCOMPARE(method.methodType(), QMetaMethod::Slot);
        QCOMPARE(method.access(), QMetaMethod::Protected);
        methods << QString::fromLatin1(method.methodSignature());
    }
    QCOMPARE(methods, QStringList({QStringLiteral("onNvrTimelineBarLayoutBtnClicked(int)"),
                                   QStringLiteral("onRecordDataChangeded(const QDateTime*,const QDateTime*)"),
                                   QStringLiteral("onRecordDataChangeded(const QDateTime*)"),
                                   QStringLiteral("onRecordDataChangeded()"),
                                   QStringLiteral("onNvrLeftBarRefleshRecordBtnClicked()"),
                                   QStringLiteral("onNvrLeftBarShowRecordBtnClicked()")}));
}

void TestZelNvrPlayPage::pageDataAndMenu()
{
    const ZEL::_PageData data = m_page->pageData();
    QCOMPARE(data.type, 5);
    QCOMPARE(data.title, QStringLiteral("Modality Video"));
    QCOMPARE(data.order, 0);
    QVERIFY(!data.closable);
    QCOMPARE(m_page->menu(), playView()->menu());
    QVERIFY(m_page->menu());
}

void TestZelNvrPlayPage::initStartsFourWindows()
{
    playView()->setLayoutType(VxViewLayout4x4, VxViewLayoutPropertyDefault);
    playView()->syncControl = true;
    timelineBar()->timeline()->setWndCount(16);
    int context = 0;
    m_page->init(ZEL::TabPlayback, ZEL::StateShown, &context);

    QCOMPARE(int(PlayGrid::of(playView())->layoutType()), int(VxViewLayout2x2));
    QCOMPARE(timelineBar()->timeline()->wndCount(), 4);
    QVERIFY(!playView()->syncControl);
    QCOMPARE(zelPlayController(playView())->playMode, qint32(PlayController::RemotePlayback));
    QCOMPARE(m_page->tab(), qint32(ZEL::TabPlayback));
    QCOMPARE(m_page->state(), qint32(ZEL::StateShown));
    // Every child was given the page's play view, whatever the host passed.
    QCOMPARE(timelineBar()->tab(), qint32(ZEL::TabPlayback));
    QCOMPARE(leftBar()->state(), qint32(ZEL::StateShown));
    QCOMPARE(playView()->tab(), qint32(ZEL::TabPlayback));
}

void TestZelNvrPlayPage::channelListSearchesOnlyWhileActive_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<bool>("searches");
    QTest::newRow("playback tab") << int(ZEL::TabPlayback) << true;
    QTest::newRow("live tab") << int(ZEL::TabLive) << false;
}

void TestZelNvrPlayPage::channelListSearchesOnlyWhileActive()
{
    QFETCH(int, tab);
    QFETCH(bool, searches);
    m_page->init(static_cast<ZEL::TabType>(tab), ZEL::StateShown, nullptr);
    QSignalSpy spy(recordMgr(), SIGNAL(recordDataChangeded(const QDateTime *, const QDateTime *)));

    send(*m_page, ZEL::NotifyChannelList, &m_channelPointers);
    QCOMPARE(recordMgr()->channels().size(), size_t(2));
    QCOMPARE(recordMgr()->isSearching(), searches);
    QVERIFY(recordMgr()->waitForSearch());
    QCOMPARE(spy.count(), searches ? 1 : 0);

    // The Search button always starts one, for the day chosen in the left bar.
    QPushButton *search = nullptr;
    for (QPushButton *button : leftBar()->findChildren<QPushButton *>()) {
        if (button->text() == QLatin1String("Search"))
            search = button;
    }
    QVERIFY(search);
    search->click();
    QVERIFY(recordMgr()->isSearching());
    QVERIFY(recordMgr()->waitForSearch());
    QCOMPARE(spy.count(), searches ? 2 : 1);
    QCOMPARE(*spy.last().at(0).value<const QDateTime *>(), leftBar()->selectedDate());
    recordMgr()->lockRecordMap();
    QCOMPARE(recordMgr()->recordMap.size(), size_t(2));
    recordMgr()->unlockRecordMap();
}

void TestZelNvrPlayPage::selectedChannelRouting_data()
{
    QTest::addColumn<int>("tab");
    QTest::newRow("active") << int(ZEL::TabPlayback);
    QTest::newRow("inactive") << int(ZEL::TabConfig);
}

void TestZelNvrPlayPage::selectedChannelRouting()
{
    QFETCH(int, tab);
    m_page->init(ZEL::TabPlayback, ZEL::StateShown, nullptr);
    m_page->setTab(static_cast<ZEL::TabType>(tab));
    QSignalSpy notified(PlayGrid::of(playView()), SIGNAL(notified(int)));

    send(*m_page, ZEL::NotifySelectedChannel, &m_channels[1]);
    // The manager keeps its own copy, and the play view has carried the notification out.
    QCOMPARE(recordMgr()->selectedChannel().key, QByteArray("nvr1/ch02"));
    QCOMPARE(notified.count(), 1);
    const auto *info = static_cast<const VideoWndInfo *>(
        playView()->getVideoWndInfo(playView()->getSelectedWndIndex()));
    QCOMPARE(QByteArray(info->channelKey), QByteArray("nvr1/ch02"));
}

void TestZelNvrPlayPage::everyNotificationReachesThePlayView()
{
    m_page->init(ZEL::TabPlayback, ZEL::StateShown, nullptr);
    QSignalSpy notified(PlayGrid::of(playView()), SIGNAL(notified(int)));
    for (int code : {0, 4, 6, 16, 17, 18, 19, 20, 32, 99})
        send(*m_page, code, nullptr);
    QCOMPARE(notified.count(), 10);
    QCOMPARE(notified.at(6).at(0).toInt(), 19);
    QCOMPARE(notified.at(9).at(0).toInt(), 99);
    // The page's own search for code 19 went to the manager before the play view heard of it.
    QVERIFY(recordMgr()->waitForSearch());
}

void TestZelNvrPlayPage::nullParametersAreHarmless()
{
    m_page->init(ZEL::TabPlayback, ZEL::StateShown, nullptr);
    send(*m_page, ZEL::NotifySelectedChannel, &m_channels[0]);
    send(*m_page, ZEL::NotifyChannelList, &m_channelPointers);
    QVERIFY(recordMgr()->waitForSearch());

    m_page->setNotify(nullptr);
    send(*m_page, ZEL::NotifySelectedChannel, nullptr);
    QVERIFY(!recordMgr()->hasSelectedChannel());
    QSignalSpy spy(recordMgr(), SIGNAL(recordDataChangeded(const QDateTime *, const QDateTime *)));
    send(*m_page, ZEL::NotifyChannelList, nullptr);
    QVERIFY(recordMgr()->channels().empty());
    QVERIFY(recordMgr()->waitForSearch());
    // An empty channel list searches nothing and leaves an empty result.
    QCOMPARE(spy.count(), 1);
    recordMgr()->lockRecordMap();
    QVERIFY(recordMgr()->recordMap.empty());
    recordMgr()->unlockRecordMap();
}

void TestZelNvrPlayPage::searchResultTellsThePlayView()
{
    m_page->init(ZEL::TabPlayback, ZEL::StateShown, nullptr);
    QSignalSpy notified(PlayGrid::of(playView()), SIGNAL(notified(int)));
    send(*m_page, ZEL::NotifyChannelList, &m_channelPointers);
    QCOMPARE(notified.count(), 1);
    QVERIFY(recordMgr()->waitForSearch());
    QCOMPARE(notified.count(), 2);
    QCOMPARE(notified.at(1).at(0).toInt(), int(ZEL::NotifyRecordsChanged));
}

void TestZelNvrPlayPage::layoutButtons_data()
{
    QTest::addColumn<QByteArray>("slot");
    QTest::addColumn<int>("layout");
    QTest::addColumn<int>("wndCount");
    QTest::newRow("1x1") << QByteArray("onLayout1X1BtnClicked") << int(VxViewLayout1x1) << 1;
    QTest::newRow("2x2") << QByteArray("onLayout2X2BtnClicked") << int(VxViewLayout2x2) << 4;
    QTest::newRow("4x4") << QByteArray("onLayout4X4BtnClicked") << int(VxViewLayout4x4) << 16;
}

void TestZelNvrPlayPage::layoutButtons()
{
    QFETCH(QByteArray, slot);
    QFETCH(int, layout);
    QFETCH(int, wndCount);
    m_page->init(ZEL::TabPlayback, ZEL::StateShown, nullptr);
    if (layout == VxViewLayout2x2)
        playView()->setLayoutType(VxViewLayout1x1, VxViewLayoutPropertyDefault);
    QVERIFY(QMetaObject::invokeMethod(timelineBar(), slot.constData()));
    QCOMPARE(int(PlayGrid::of(playView())->layoutType()), layout);
    QCOMPARE(timelineBar()->timeline()->wndCount(), wndCount);
}

void TestZelNvrPlayPage::timelineFollowsTheGridsOwnLayout()
{
    m_page->init(ZEL::TabPlayback, ZEL::StateShown, nullptr);
    auto *menu = static_cast<QMenu *>(m_page->menu());
    QAction *sixteen = menu->actions().at(2);
    sixteen->trigger();
    QCOMPARE(PlayGrid::of(playView())->wndCount(), 16);
    QCOMPARE(timelineBar()->timeline()->wndCount(), 16);
    // A double-click shows one window alone, a second one brings the grid back.
    playView()->resize(800, 600);
    QTest::mouseDClick(playView(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QCOMPARE(timelineBar()->timeline()->wndCount(), 1);
    QTest::mouseDClick(playView(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QCOMPARE(timelineBar()->timeline()->wndCount(), 16);
}

void TestZelNvrPlayPage::recordDataSlotForms_data()
{
    QTest::addColumn<int>("arguments");
    QTest::newRow("both") << 2;
    QTest::newRow("start only") << 1;
    QTest::newRow("none") << 0;
}

void TestZelNvrPlayPage::recordDataSlotForms()
{
    QFETCH(int, arguments);
    QSignalSpy notified(PlayGrid::of(playView()), SIGNAL(notified(int)));
    const QDateTime *none = nullptr;
    bool invoked = false;
    if (arguments == 2)
        invoked = QMetaObject::invokeMethod(m_page.get(), "onRecordDataChangeded",
                                            Q_ARG(const QDateTime *, none),
                                            Q_ARG(const QDateTime *, none));
    else if (arguments == 1)
        invoked = QMetaObject::invokeMethod(m_page.get(), "onRecordDataChangeded",
                                            Q_ARG(const QDateTime *, none));
    else
        invoked = QMetaObject::invokeMethod(m_page.get(), "onRecordDataChangeded");
    QVERIFY(invoked);
    QCOMPARE(notified.count(), 1);
    QCOMPARE(notified.at(0).at(0).toInt(), int(ZEL::NotifyRecordsChanged));
}

void TestZelNvrPlayPage::unInitDisconnects()
{
    m_page->init(ZEL::TabPlayback, ZEL::StateShown, nullptr);
    m_page->unInit(&m_channels);
    QSignalSpy notified(PlayGrid::of(playView()), SIGNAL(notified(int)));
    const QDateTime day = QDate(2026, 12, 22).startOfDay();
    QVERIFY(recordMgr()->searchNvrRecord(&day, VxRecordAll));
    QVERIFY(recordMgr()->waitForSearch());
    QCOMPARE(notified.count(), 0);
    // A later init repeats the whole start-up.
    m_page->init(ZEL::TabPlayback, ZEL::StateShown, nullptr);
    QVERIFY(recordMgr()->searchNvrRecord(&day, VxRecordAll));
    QVERIFY(recordMgr()->waitForSearch());
    QCOMPARE(notified.count(), 1);
}

// The check box, the grid and the play commands must agree about synchronous control after
// the page was shut down and started again.
void TestZelNvrPlayPage::syncControlAgreesAfterReinit()
{
    const QString sync = QStringLiteral("Sync Control");
    QCheckBox *box = nullptr;
    for (QCheckBox *candidate : timelineBar()->findChildren<QCheckBox *>()) {
        if (candidate->text() == sync)
            box = candidate;
    }
    QVERIFY(box);
    m_page->init(ZEL::TabPlayback, ZEL::StateShown, nullptr);
    box->click();
    QVERIFY(box->isChecked());
    QVERIFY(playView()->syncControl);

    m_page->unInit(nullptr);
    m_page->init(ZEL::TabPlayback, ZEL::StateShown, nullptr);
    QCOMPARE(box->isChecked(), playView()->syncControl);
    QVERIFY(!box->isChecked());

    // Ticked again, the windows are controlled together: Forward plays every window.
    QVERIFY(PlayGrid::of(playView())->openChannel(0, "nvr1/ch01"));
    QVERIFY(PlayGrid::of(playView())->openChannel(1, "nvr1/ch02"));
    box->click();
    QVERIFY(playView()->syncControl);
    QPushButton *forward = buttonWithToolTip(timelineBar(), QStringLiteral("Forward"));
    QVERIFY(forward);
    forward->click();
    for (int wnd = 0; wnd < 2; ++wnd)
        QVERIFY(static_cast<const VideoWndInfo *>(playView()->getVideoWndInfo(wnd))->playing);
}

void TestZelNvrPlayPage::selectionIsLinked()
{
    m_page->init(ZEL::TabPlayback, ZEL::StateShown, nullptr);
    NvrTimeline *timeline = timelineBar()->timeline();
    QSignalSpy fromTimeline(timeline, SIGNAL(selectedWndIndexChanged(int)));

    playView()->resize(400, 300);
    QTest::mouseClick(playView(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 50));
    QCOMPARE(playView()->getSelectedWndIndex(), 1);
    QCOMPARE(timeline->selectedWndIndex(), 1);
    QCOMPARE(fromTimeline.count(), 0);

    QSignalSpy fromView(playView(), SIGNAL(selectedWndIndexChanged(int)));
    emit timeline->selectedWndIndexChanged(3);
    QCOMPARE(playView()->getSelectedWndIndex(), 3);
    QCOMPARE(fromView.count(), 0);
}

void TestZelNvrPlayPage::iconButtonsHaveAccessibleNames()
{
    int iconButtons = 0;
    for (QPushButton *button : m_page->findChildren<QPushButton *>()) {
        if (!button->text().isEmpty())
            continue;
        ++iconButtons;
        QVERIFY2(!button->accessibleName().isEmpty(), qPrintable(button->objectName() + button->toolTip()));
        if (!button->toolTip().isEmpty())
            QCOMPARE(button->accessibleName(), button->toolTip());
    }
    // Six on the timeline, eleven on the control bar, three in the left column.
    QCOMPARE(iconButtons, 20);
}

QTEST_MAIN(TestZelNvrPlayPage)
#include "tst_zelnvrplaypage.moc"
