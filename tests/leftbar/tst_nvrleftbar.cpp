#include "leftbarfixture.h"

#include "calendar.h"
#include "cclient.h"
#include "listitemdelegate.h"
#include "playgrid.h"
#include "playview.h"
#include "sitetree.h"
#include "sourcerecordmgr.h"
#include "treeitemdelegate.h"
#include "videomodel.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace {

QMargins marginsOf(const QWidget *widget)
{
    return widget && widget->layout() ? widget->layout()->contentsMargins() : QMargins(-1, -1, -1, -1);
}

} // namespace

class TestNvrLeftBar : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void withoutClient();
    void elementInterface();
    void composition();
    void cameraViews();
    void searchPanel();
    void sizeLimits();
    void searchRowToggle();
    void cameraFilter_data();
    void cameraFilter();
    void filterBackToTree();
    void recordMode_data();
    void recordMode();
    void selectedDay();
    void searchClick();
    void showFillsFileList();
    void showWithoutRecordings_data();
    void showWithoutRecordings();
    void selectedChannelRefills();
    void fileListTitleNamesTheCamera_data();
    void fileListTitleNamesTheCamera();
    void selectedChannelOnSearchFaceLeavesList();
    void returnAndShowAgainLosesTicks();
    void copiedUnderLock();
    void withoutPlayView();
    void otherNotificationsAndEvents();

private:
    void showBar();

    std::unique_ptr<CClient> client;
    std::unique_ptr<PlayView> playView;
    WatchedRecordMgr *mgr = nullptr;
    std::unique_ptr<NvrLeftBar> bar;
};

void TestNvrLeftBar::init()
{
    client = std::make_unique<CClient>();
    SiteTree::loadSample(*client);
    playView = std::make_unique<PlayView>();
    mgr = new WatchedRecordMgr(playView.get());
    QCOMPARE(SourceRecordMgr::of(playView.get()), mgr);
    mgr->recordMap[QStringLiteral("nvr1/ch01")] = fiveRecords();
    mgr->recordMap[QStringLiteral("nvr1/ch04")] = {};
    PlayGrid::of(playView.get())->openChannel(0, "nvr1/ch01");
    PlayGrid::of(playView.get())->openChannel(1, "nvr1/ch02");
    PlayGrid::of(playView.get())->openChannel(3, "nvr1/ch04");
    bar = std::make_unique<NvrLeftBar>(nullptr);
    bar->init(ZEL::TabPlayback, ZEL::StateShown, playView.get());
}

void TestNvrLeftBar::cleanup()
{
    bar.reset();
    playView.reset();
    client.reset();
}

void TestNvrLeftBar::showBar()
{
    bar->resize(275, 900);
    bar->show();
    QVERIFY(QTest::qWaitForWindowExposed(bar.get()));
}

void TestNvrLeftBar::withoutClient()
{
    bar.reset();
    client.reset();
    QVERIFY(!CClient::GetInstence());
    NvrLeftBar lonely(nullptr);
    LeftBarParts parts(&lonely);
    QCOMPARE(parts.list()->model()->rowCount(), 0);
    QCOMPARE(parts.tree()->model()->rowCount(), 0);
    parts.searchEdit()->setText(QStringLiteral("lobby"));
    QVERIFY(parts.list()->isVisibleTo(&lonely));
    QCOMPARE(parts.list()->model()->rowCount(), 0);
}

void TestNvrLeftBar::elementInterface()
{
    QCOMPARE(bar->qt_metacast("NvrLeftBar"), static_cast<void *>(bar.get()));
    QCOMPARE(bar->qt_metacast("IClientUiElement"),
             static_cast<void *>(static_cast<IClientUiElement *>(bar.get())));
    QCOMPARE(bar->tab(), qint32(ZEL::TabPlayback));
    QCOMPARE(bar->state(), qint32(ZEL::StateShown));
    QCOMPARE(bar->parentWidget(), nullptr);
    QVERIFY(!bar->windowFlags().testFlag(Qt::FramelessWindowHint));
}

void TestNvrLeftBar::composition()
{
    LeftBarParts parts(bar.get());
    QCOMPARE(bar->maximumWidth(), 275);

    auto *grid = qobject_cast<QGridLayout *>(bar->layout());
    QVERIFY(grid);
    QCOMPARE(grid->spacing(), 0);
    QCOMPARE(grid->contentsMargins(), QMargins(0, 2, 0, 0));
    QSplitter *splitter = parts.splitter();
    QCOMPARE(splitter->parentWidget(), bar.get());
    QCOMPARE(splitter->orientation(), Qt::Vertical);
    QCOMPARE(splitter->count(), 2);
    NvrRecordList *panel = parts.panel();
    QCOMPARE(panel->parentWidget(), bar.get());
    int row, column, rowSpan, columnSpan;
    grid->getItemPosition(grid->indexOf(splitter), &row, &column, &rowSpan, &columnSpan);
    QCOMPARE(QPoint(row, column), QPoint(0, 0));
    grid->getItemPosition(grid->indexOf(panel), &row, &column, &rowSpan, &columnSpan);
    QCOMPARE(QPoint(row, column), QPoint(0, 0));

    // After construction: search face, tree shown, list and search row hidden.
    QVERIFY(!splitter->isHidden());
    QVERIFY(panel->isHidden());
    QVERIFY(!parts.tree()->isHidden());
    QVERIFY(parts.list()->isHidden());
    QVERIFY(parts.searchFrame()->isHidden());

    // Camera list: title frame with label and button, search row under them.
    QWidget *cameraList = splitter->widget(0);
    QCOMPARE(marginsOf(cameraList), QMargins(0, 0, 0, 0));
    QCOMPARE(cameraList->layout()->spacing(), 0);
    QPushButton *searchBtn = parts.searchDeviceBtn();
    auto *titleFrame = qobject_cast<QFrame *>(searchBtn->parentWidget());
    QVERIFY(titleFrame);
    QCOMPARE(titleFrame->objectName(), QStringLiteral("itemTitleFrame"));
    QCOMPARE(titleFrame->frameShape(), QFrame::Panel);
    QCOMPARE(titleFrame->frameShadow(), QFrame::Plain);
    auto *titleGrid = qobject_cast<QGridLayout *>(titleFrame->layout());
    QVERIFY(titleGrid);
    QCOMPARE(titleGrid->spacing(), 0);
    QCOMPARE(titleGrid->contentsMargins(), QMargins(3, 2, 2, 2));
    auto *cameras = qobject_cast<QLabel *>(titleGrid->itemAtPosition(0, 0)->widget());
    QVERIFY(cameras);
    QCOMPARE(cameras->text(), QStringLiteral("Cameras"));
    QCOMPARE(cameras->objectName(), QStringLiteral("itemTitleText"));
    QCOMPARE(titleGrid->itemAtPosition(0, 1)->widget(), searchBtn);
    titleGrid->getItemPosition(titleGrid->indexOf(parts.searchFrame()), &row, &column, &rowSpan,
                               &columnSpan);
    QCOMPARE(QRect(column, row, columnSpan, rowSpan), QRect(0, 1, 2, 1));

    QVERIFY(searchBtn->text().isEmpty());
    QVERIFY(searchBtn->icon().isNull());
    QCOMPARE(searchBtn->property("buttonType").toString(), QStringLiteral("typeIconBtn"));
    QCOMPARE(searchBtn->minimumSize(), QSize(30, 30));
    QCOMPARE(searchBtn->maximumSize(), QSize(30, 30));
    QCOMPARE(searchBtn->iconSize(), QSize(28, 28));

    QWidget *searchFrame = parts.searchFrame();
    QCOMPARE(searchFrame->layout()->spacing(), 10);
    QCOMPARE(marginsOf(searchFrame), QMargins(0, 10, 0, 10));
    auto *searchLabel = searchFrame->findChild<QLabel *>(QStringLiteral("searchLabel"));
    QVERIFY(searchLabel);
    QCOMPARE(searchLabel->text(), QStringLiteral("Search"));
    QCOMPARE(searchFrame->layout()->itemAt(0)->alignment(), Qt::AlignLeft);
    QCOMPARE(parts.searchEdit()->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(parts.searchEdit()->sizePolicy().verticalPolicy(), QSizePolicy::Preferred);

    // Title bars of the whole bar: "Cameras", "Search", "File List" and the panel's own.
    QStringList titles;
    for (QLabel *label : bar->findChildren<QLabel *>(QStringLiteral("itemTitleText")))
        titles << label->text();
    titles.sort();
    QCOMPARE(titles, (QStringList{QStringLiteral("Cameras"), QStringLiteral("File List"),
                                  QStringLiteral("File List"), QStringLiteral("Search")}));
    QCOMPARE(bar->findChildren<QFrame *>(QStringLiteral("itemTitleFrame")).size(), 4);
}

void TestNvrLeftBar::cameraViews()
{
    LeftBarParts parts(bar.get());
    for (QAbstractItemView *view : {static_cast<QAbstractItemView *>(parts.tree()),
                                    static_cast<QAbstractItemView *>(parts.list())}) {
        QVERIFY(view->dragEnabled());
        QCOMPARE(view->dragDropMode(), QAbstractItemView::DragOnly);
        QCOMPARE(view->focusPolicy(), Qt::NoFocus);
        QCOMPARE(view->frameStyle(), 0);
        QCOMPARE(view->editTriggers(), QAbstractItemView::NoEditTriggers);
        QVERIFY(!view->acceptDrops());
        QCOMPARE(view->itemDelegate()->parent(), bar.get());
        // The replaced default delegate is gone.
        QCOMPARE(view->findChildren<QAbstractItemDelegate *>().size(), 0);
    }
    QVERIFY(parts.tree()->isHeaderHidden());
    QCOMPARE(parts.tree()->model(), zelVideoModel());
    QVERIFY(qobject_cast<TreeItemDelegate *>(parts.tree()->itemDelegate()));
    QVERIFY(qobject_cast<ListItemDelegate *>(parts.list()->itemDelegate()));
    QVERIFY(parts.tree()->isExpanded(zelVideoModel()->index(0, 0)));
    QVERIFY(parts.tree()->isExpanded(zelVideoModel()->index(1, 0)));
    QCOMPARE(parts.tree()->parentWidget(), parts.list()->parentWidget());
    QCOMPARE(parts.list()->model()->rowCount(), 16);
    QVERIFY(!parts.list()->model()->parent());
}

void TestNvrLeftBar::searchPanel()
{
    LeftBarParts parts(bar.get());
    QWidget *search = parts.splitter()->widget(1);
    QCOMPARE(search->maximumHeight(), 350);
    auto *layout = qobject_cast<QVBoxLayout *>(search->layout());
    QVERIFY(layout);
    QCOMPARE(layout->spacing(), 0);
    QCOMPARE(layout->contentsMargins(), QMargins(0, 0, 0, 0));
    // title, calendar, stretch, type row, stretch, search row, stretch, file list title
    QCOMPARE(layout->count(), 8);
    for (int i : {2, 4, 6}) {
        QVERIFY(layout->itemAt(i)->spacerItem());
        QCOMPARE(layout->stretch(i), 0);
    }

    auto *title = qobject_cast<QFrame *>(layout->itemAt(0)->widget());
    QCOMPARE(title->objectName(), QStringLiteral("itemTitleFrame"));
    QCOMPARE(title->minimumHeight(), 31);
    QCOMPARE(title->maximumHeight(), 31);
    QCOMPARE(marginsOf(title), QMargins(3, 2, 2, 2));
    QCOMPARE(title->findChild<QLabel *>()->text(), QStringLiteral("Search"));

    auto *calendarFrame = qobject_cast<QFrame *>(layout->itemAt(1)->widget());
    QCOMPARE(calendarFrame->objectName(), QStringLiteral("calendarFrame"));
    QCOMPARE(calendarFrame->frameShape(), QFrame::Panel);
    QCOMPARE(calendarFrame->frameShadow(), QFrame::Plain);
    QCOMPARE(marginsOf(calendarFrame), QMargins(0, 5, 0, 0));
    auto *calendar = bar->findChild<Calendar *>();
    QCOMPARE(calendar->parentWidget(), calendarFrame);
    QCOMPARE(calendar->minimumWidth(), 270);
    QCOMPARE(calendar->maximumWidth(), 270);
    QCOMPARE(calendar->verticalHeaderFormat(), QCalendarWidget::NoVerticalHeader);

    auto *typeRow = qobject_cast<QHBoxLayout *>(layout->itemAt(3)->layout());
    QCOMPARE(typeRow->spacing(), 10);
    QCOMPARE(typeRow->contentsMargins(), QMargins(20, 0, 20, 0));
    QCOMPARE(qobject_cast<QLabel *>(typeRow->itemAt(0)->widget())->text(), QStringLiteral("Record Type:"));
    auto *combo = qobject_cast<QComboBox *>(typeRow->itemAt(1)->widget());
    QVERIFY(combo);
    QCOMPARE(combo->count(), 3);
    QCOMPARE(combo->itemText(0), QStringLiteral("All Record"));
    QCOMPARE(combo->itemText(1), QStringLiteral("Normal Record"));
    QCOMPARE(combo->itemText(2), QStringLiteral("Alarm Record"));
    QCOMPARE(combo->currentIndex(), 0);
    QVERIFY(!combo->isEditable());
    QCOMPARE(combo->focusPolicy(), Qt::NoFocus);
    QCOMPARE(combo->iconSize(), QSize(40, 18));
    QCOMPARE(combo->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(combo->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);

    auto *searchRow = qobject_cast<QHBoxLayout *>(layout->itemAt(5)->layout());
    QCOMPARE(searchRow->spacing(), 10);
    QCOMPARE(searchRow->contentsMargins(), QMargins(20, 0, 20, 0));
    QCOMPARE(searchRow->itemAt(0)->alignment(), Qt::AlignLeft);
    auto *reflesh = qobject_cast<QPushButton *>(searchRow->itemAt(0)->widget());
    QCOMPARE(reflesh, parts.refleshBtn());
    QCOMPARE(reflesh->minimumSize(), QSize(125, 22));
    QCOMPARE(reflesh->maximumSize(), QSize(125, 22));
    QCOMPARE(reflesh->iconSize(), QSize(20, 20));
    QVERIFY(reflesh->objectName().isEmpty());
    QVERIFY(!reflesh->property("buttonType").isValid());

    auto *fileList = qobject_cast<QFrame *>(layout->itemAt(7)->widget());
    QCOMPARE(fileList->objectName(), QStringLiteral("itemTitleFrame"));
    QCOMPARE(fileList->maximumHeight(), 31);
    QCOMPARE(marginsOf(fileList), QMargins(0, 0, 0, 0));
    QCOMPARE(fileList->layout()->spacing(), 0);
    QCOMPARE(fileList->layout()->count(), 3);
    QCOMPARE(qobject_cast<QLabel *>(fileList->layout()->itemAt(0)->widget())->text(),
             QStringLiteral("File List"));
    QVERIFY(fileList->layout()->itemAt(1)->spacerItem());
    QPushButton *show = parts.showBtn();
    QCOMPARE(fileList->layout()->itemAt(2)->widget(), show);
    QVERIFY(show->text().isEmpty());
    QCOMPARE(show->property("buttonType").toString(), QStringLiteral("typeIconBtn"));
}

void TestNvrLeftBar::sizeLimits()
{
    QSplitter page;
    page.addWidget(bar.get());
    page.addWidget(new QWidget);
    page.resize(1400, 1200);
    page.setSizes({1200, 200});
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QVERIFY2(bar->width() <= 275, qPrintable(QString::number(bar->width())));
    QWidget *search = LeftBarParts(bar.get()).splitter()->widget(1);
    QVERIFY2(search->height() <= 350, qPrintable(QString::number(search->height())));
    QVERIFY(search->height() > 0);
    bar->setParent(nullptr);
}

void TestNvrLeftBar::searchRowToggle()
{
    showBar();
    LeftBarParts parts(bar.get());
    QTest::mouseClick(parts.searchDeviceBtn(), Qt::LeftButton);
    QVERIFY(parts.searchFrame()->isVisible());
    QTest::keyClicks(parts.searchEdit(), QStringLiteral("roof"));
    QVERIFY(parts.list()->isVisible());

    // Hiding the row leaves the filtered list and the text as they are.
    QTest::mouseClick(parts.searchDeviceBtn(), Qt::LeftButton);
    QVERIFY(!parts.searchFrame()->isVisible());
    QVERIFY(parts.list()->isVisible());
    QVERIFY(!parts.tree()->isVisible());
    QCOMPARE(parts.listNames(), (QStringList{QStringLiteral("Roof East"), QStringLiteral("Roof West")}));

    QTest::mouseClick(parts.searchDeviceBtn(), Qt::LeftButton);
    QVERIFY(parts.searchFrame()->isVisible());
    QCOMPARE(parts.searchEdit()->text(), QStringLiteral("roof"));
    QTest::mouseClick(parts.searchDeviceBtn(), Qt::LeftButton);
    QVERIFY(!parts.searchFrame()->isVisible());
}

void TestNvrLeftBar::cameraFilter_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("one") << QStringLiteral("lob") << QStringList{QStringLiteral("Lobby")};
    QTest::newRow("any case") << QStringLiteral("WAREHOUSE")
                              << QStringList{QStringLiteral("Warehouse A"), QStringLiteral("Warehouse B")};
    QTest::newRow("device") << QStringLiteral("NVR 1")
                            << QStringList{QStringLiteral("Front Gate"), QStringLiteral("Lobby"),
                                           QStringLiteral("Reception"), QStringLiteral("Corridor 1F"),
                                           QStringLiteral("Stairs 1F"), QStringLiteral("Parking North"),
                                           QStringLiteral("Parking South"), QStringLiteral("Loading Bay")};
    QTest::newRow("none") << QStringLiteral("zzz") << QStringList();
}

void TestNvrLeftBar::cameraFilter()
{
    QFETCH(QString, text);
    QFETCH(QStringList, names);
    showBar();
    LeftBarParts parts(bar.get());
    parts.searchEdit()->setText(text);
    QVERIFY(!parts.tree()->isVisible());
    QVERIFY(parts.list()->isVisible());
    QCOMPARE(parts.listNames(), names);
    // The list shows what the filter kept: every row has a place in the view.
    for (int row = 0; row < names.size(); ++row)
        QVERIFY(parts.list()->visualRect(parts.list()->model()->index(row, 0)).isValid());
}

void TestNvrLeftBar::filterBackToTree()
{
    showBar();
    LeftBarParts parts(bar.get());
    QTest::keyClicks(parts.searchEdit(), QStringLiteral("park"));
    QCOMPARE(parts.listNames(),
             (QStringList{QStringLiteral("Parking North"), QStringLiteral("Parking South")}));
    parts.searchEdit()->clear();
    QVERIFY(parts.tree()->isVisible());
    QVERIFY(!parts.list()->isVisible());
    // The list keeps its last filter until the next text.
    QCOMPARE(parts.listNames(),
             (QStringList{QStringLiteral("Parking North"), QStringLiteral("Parking South")}));
    QTest::keyClicks(parts.searchEdit(), QStringLiteral("f"));
    QVERIFY(parts.list()->isVisible());
    QCOMPARE(parts.listNames(),
             (QStringList{QStringLiteral("Front Gate"), QStringLiteral("Corridor 1F"),
                          QStringLiteral("Stairs 1F"), QStringLiteral("Office 2F"),
                          QStringLiteral("Corridor 2F"), QStringLiteral("Roof East"),
                          QStringLiteral("Roof West")}));
}

void TestNvrLeftBar::recordMode_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("mode");
    QTest::newRow("all") << 0 << 3;
    QTest::newRow("normal") << 1 << 1;
    QTest::newRow("alarm") << 2 << 2;
    QTest::newRow("no current item") << -1 << 3;
}

void TestNvrLeftBar::recordMode()
{
    QFETCH(int, index);
    QFETCH(int, mode);
    auto *combo = bar->findChild<QComboBox *>();
    combo->setCurrentIndex(index);
    QCOMPARE(combo->currentIndex(), index);
    QCOMPARE(int(bar->selectedRecordMode()), mode);
}

void TestNvrLeftBar::selectedDay()
{
    auto *calendar = bar->findChild<Calendar *>();
    calendar->setSelectedDate(QDate(2026, 3, 29));
    QCOMPARE(bar->selectedDate(), QDate(2026, 3, 29).startOfDay());
    calendar->setSelectedDate(QDate(2026, 12, 1));
    QCOMPARE(bar->selectedDate(), QDateTime(QDate(2026, 12, 1), QTime(0, 0)));
}

void TestNvrLeftBar::searchClick()
{
    showBar();
    LeftBarParts parts(bar.get());
    QSignalSpy search(bar.get(), SIGNAL(refleshRecordBtnClicked()));
    QSignalSpy show(bar.get(), SIGNAL(showRecordListBtnClicked()));
    QTest::mouseClick(parts.refleshBtn(), Qt::LeftButton);
    QCOMPARE(search.count(), 1);
    QCOMPARE(show.count(), 0);
    QVERIFY(parts.searchFace());
    QVERIFY(parts.fileNames().isEmpty());
}

void TestNvrLeftBar::showFillsFileList()
{
    showBar();
    LeftBarParts parts(bar.get());
    QStringList namesAtSignal;
    connect(bar.get(), &NvrLeftBar::showRecordListBtnClicked, this,
            [&] { namesAtSignal = parts.fileNames(); });
    QSignalSpy show(bar.get(), SIGNAL(showRecordListBtnClicked()));
    QTest::mouseClick(parts.showBtn(), Qt::LeftButton);
    QCOMPARE(show.count(), 1);
    QVERIFY(parts.fileListFace());
    const QStringList expected{QStringLiteral("ch01_r0"), QStringLiteral("ch01_r1"),
                               QStringLiteral("ch01_r2"), QStringLiteral("ch01_r3"),
                               QStringLiteral("ch01_r4")};
    QCOMPARE(parts.fileNames(), expected);
    // Filled before the signal goes out.
    QCOMPARE(namesAtSignal, expected);
    const auto &records = parts.panel()->recordList();
    QCOMPARE(records[2].startSecs, fiveRecords()[2].startSecs);
    QCOMPARE(records[2].recordType, 1);

    QSignalSpy search(bar.get(), SIGNAL(refleshRecordBtnClicked()));
    QTest::mouseClick(parts.returnBtn(), Qt::LeftButton);
    QVERIFY(parts.searchFace());
    QCOMPARE(parts.fileNames(), expected);
    QCOMPARE(search.count(), 0);
}

void TestNvrLeftBar::showWithoutRecordings_data()
{
    QTest::addColumn<int>("wnd");
    QTest::newRow("camera not searched") << 1;
    QTest::newRow("no camera") << 2;
    QTest::newRow("camera without recordings") << 3;
}

void TestNvrLeftBar::showWithoutRecordings()
{
    QFETCH(int, wnd);
    showBar();
    LeftBarParts parts(bar.get());
    // Something in the list first, so emptying it shows.
    QTest::mouseClick(parts.showBtn(), Qt::LeftButton);
    QCOMPARE(parts.fileNames().size(), 5);
    QTest::mouseClick(parts.returnBtn(), Qt::LeftButton);

    playView->setSelectedWndIndex(wnd);
    QSignalSpy show(bar.get(), SIGNAL(showRecordListBtnClicked()));
    QTest::mouseClick(parts.showBtn(), Qt::LeftButton);
    QCOMPARE(show.count(), 1);
    QVERIFY(parts.fileListFace());
    QVERIFY(parts.fileNames().isEmpty());
}

void TestNvrLeftBar::selectedChannelRefills()
{
    showBar();
    LeftBarParts parts(bar.get());
    QTest::mouseClick(parts.showBtn(), Qt::LeftButton);
    parts.tick(1);
    parts.tick(4);
    QCOMPARE(parts.tickedRows(), (QList<int>{1, 4}));

    __tagVxChannelParam channel{"nvr1/ch02", QStringLiteral("Lobby"), QStringLiteral("NVR 1"), 2};
    ZEL::_NOTIFY_PARAM notify{ZEL::NotifySelectedChannel, &channel};
    playView->setSelectedWndIndex(1);
    bar->setNotify(&notify);
    QVERIFY(parts.fileNames().isEmpty());

    // Back to the searched camera: the same recordings, without the earlier ticks.
    playView->setSelectedWndIndex(0);
    bar->setNotify(&notify);
    QCOMPARE(parts.fileNames().size(), 5);
    QVERIFY(parts.tickedRows().isEmpty());
    QVERIFY(parts.fileListFace());
}

void TestNvrLeftBar::fileListTitleNamesTheCamera_data()
{
    QTest::addColumn<int>("wnd");
    QTest::addColumn<QString>("title");
    QTest::newRow("a camera without recordings") << 1 << "File List - Lobby";
    QTest::newRow("not in the host's list: its key") << 3 << "File List - nvr1/ch04";
    QTest::newRow("no camera") << 2 << "File List";
    QTest::newRow("back to the first") << 0 << "File List - Gate";
}

// The file list's title follows the camera of the selected window.
void TestNvrLeftBar::fileListTitleNamesTheCamera()
{
    QFETCH(int, wnd);
    QFETCH(QString, title);
    std::vector<__tagVxChannelParam> channels = {
        {"nvr1/ch01", QStringLiteral("Gate"), QStringLiteral("NVR 1"), 1},
        {"nvr1/ch02", QStringLiteral("Lobby"), QStringLiteral("NVR 1"), 2}};
    std::vector<__tagVxChannelParam *> pointers{&channels[0], &channels[1]};
    // As the page routes the host's channel list: to the manager, then to the bar.
    mgr->setChannelPtrVector(&pointers);
    ZEL::_NOTIFY_PARAM list{ZEL::NotifyChannelList, &pointers};
    bar->setNotify(&list);
    showBar();
    LeftBarParts parts(bar.get());
    QLabel *titleText = parts.panel()->findChild<QLabel *>(QStringLiteral("itemTitleText"));
    QTest::mouseClick(parts.showBtn(), Qt::LeftButton);
    QCOMPARE(titleText->text(), QStringLiteral("File List - Gate"));

    playView->setSelectedWndIndex(wnd);
    ZEL::_NOTIFY_PARAM notify{ZEL::NotifySelectedChannel, nullptr};
    bar->setNotify(&notify);
    QCOMPARE(titleText->text(), title);
}

void TestNvrLeftBar::selectedChannelOnSearchFaceLeavesList()
{
    showBar();
    LeftBarParts parts(bar.get());
    QTest::mouseClick(parts.showBtn(), Qt::LeftButton);
    parts.tick(2);
    QTest::mouseClick(parts.returnBtn(), Qt::LeftButton);

    playView->setSelectedWndIndex(2);
    const int locksBefore = mgr->locks;
    ZEL::_NOTIFY_PARAM notify{ZEL::NotifySelectedChannel, nullptr};
    bar->setNotify(&notify);
    QCOMPARE(parts.fileNames().size(), 5);
    QCOMPARE(parts.tickedRows(), QList<int>{2});
    QCOMPARE(mgr->locks, locksBefore);
    QVERIFY(parts.searchFace());

    // The next "Show" fills it anew for the window now selected.
    QTest::mouseClick(parts.showBtn(), Qt::LeftButton);
    QVERIFY(parts.fileNames().isEmpty());
}

void TestNvrLeftBar::returnAndShowAgainLosesTicks()
{
    showBar();
    LeftBarParts parts(bar.get());
    QTest::mouseClick(parts.showBtn(), Qt::LeftButton);
    parts.tick(0);
    parts.tick(3);
    QTest::mouseClick(parts.returnBtn(), Qt::LeftButton);
    QCOMPARE(parts.tickedRows(), (QList<int>{0, 3}));

    // A new search result arrived meanwhile; showing again reads it.
    mgr->lockRecordMap();
    mgr->recordMap[QStringLiteral("nvr1/ch01")].pop_back();
    mgr->unlockRecordMap();
    QTest::mouseClick(parts.showBtn(), Qt::LeftButton);
    QCOMPARE(parts.fileNames().size(), 4);
    QVERIFY(parts.tickedRows().isEmpty());
}

void TestNvrLeftBar::copiedUnderLock()
{
    showBar();
    LeftBarParts parts(bar.get());
    // A search swaps in other recordings the moment the lock is released; the list must
    // hold what the map held while locked.
    mgr->afterUnlock = [this] {
        mgr->recordMap[QStringLiteral("nvr1/ch01")] = {
            VxRecordElementParam(QStringLiteral("later"), QDateTime(QDate(2026, 12, 22), QTime(20, 0)),
                                 QDateTime(QDate(2026, 12, 22), QTime(20, 5)), 2, 0)};
    };
    const int locksBefore = mgr->locks;
    QTest::mouseClick(parts.showBtn(), Qt::LeftButton);
    mgr->afterUnlock = nullptr;
    QCOMPARE(parts.fileNames().size(), 5);
    QCOMPARE(parts.fileNames().first(), QStringLiteral("ch01_r0"));
    QVERIFY(mgr->locks > locksBefore);
    QCOMPARE(mgr->locks, mgr->unlocks);
}

void TestNvrLeftBar::withoutPlayView()
{
    showBar();
    LeftBarParts parts(bar.get());
    QTest::mouseClick(parts.showBtn(), Qt::LeftButton);
    parts.tick(1);
    bar->unInit(nullptr);

    ZEL::_NOTIFY_PARAM notify{ZEL::NotifySelectedChannel, nullptr};
    bar->setNotify(&notify);
    QCOMPARE(parts.fileNames().size(), 5);
    QCOMPARE(parts.tickedRows(), QList<int>{1});

    QTest::mouseClick(parts.returnBtn(), Qt::LeftButton);
    QSignalSpy show(bar.get(), SIGNAL(showRecordListBtnClicked()));
    QTest::mouseClick(parts.showBtn(), Qt::LeftButton);
    QCOMPARE(show.count(), 1);
    QVERIFY(parts.fileListFace());
    QCOMPARE(parts.fileNames().size(), 5);

    // A left bar never given a play view.
    NvrLeftBar fresh(nullptr);
    fresh.show();
    LeftBarParts freshParts(&fresh);
    QTest::mouseClick(freshParts.showBtn(), Qt::LeftButton);
    QVERIFY(freshParts.fileListFace());
    QVERIFY(freshParts.fileNames().isEmpty());
}

void TestNvrLeftBar::otherNotificationsAndEvents()
{
    showBar();
    LeftBarParts parts(bar.get());
    QTest::mouseClick(parts.showBtn(), Qt::LeftButton);
    parts.tick(0);
    playView->setSelectedWndIndex(2);

    qint32 command = ZEL::PlayForward;
    QDateTime time = QDateTime(QDate(2026, 12, 22), QTime(9, 0));
    std::vector<__tagVxChannelParam *> channels;
    const ZEL::_NOTIFY_PARAM notes[] = {{ZEL::NotifyPlayCommand, &command},
                                        {ZEL::NotifyPlayFromTime, &time},
                                        {ZEL::NotifyChannelList, &channels},
                                        {ZEL::NotifyRecordsChanged, nullptr},
                                        {99, nullptr}};
    for (const ZEL::_NOTIFY_PARAM &note : notes)
        bar->setNotify(&note);
    bar->setNotify(nullptr);
    __tagVxEventInfo event;
    event.kind = 12;
    event.time = &time;
    bar->setEvent(&event, 0, 0);
    bar->setEvent(nullptr, 1, 2);

    QVERIFY(parts.fileListFace());
    QCOMPARE(parts.fileNames().size(), 5);
    QCOMPARE(parts.tickedRows(), QList<int>{0});
    QVERIFY(!shownHint());
}

QTEST_MAIN(TestNvrLeftBar)
#include "tst_nvrleftbar.moc"
