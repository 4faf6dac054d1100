#include "devicetreemodel.h"
#include "exportdialogdriver.h"
#include "mouseevents.h"
#include "pagefixture.h"
#include "playgrid.h"
#include "sitetree.h"

#include "cclient.h"
#include "exportvideodialog.h"
#include "videomodel.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QWhatsThis>

#include <deque>
#include <functional>
#include <map>
#include <random>

// Random operation sequences on a whole page. The seed is printed at the start and with
// every failure; ZEL_RANDOM_SEED replays a run, ZEL_RANDOM_STEPS sets its length.
namespace {

const quint32 kDefaultSeed = 20261222;
const int kDefaultSteps = 3000;

// Recordings of every shape a recorder may report, also broken ones: normal, alarm,
// zero length, stop before start, over midnight, at the ends of 32-bit seconds.
class OddSource : public RecordSource
{
public:
    std::vector<VxRecordElementParam> recordings(const __tagVxChannelParam &channel,
                                                 const QDateTime &dayStart,
                                                 __enumVxRecordMode mode) override
    {
        std::vector<VxRecordElementParam> result;
        const int count = int(qHash(channel.key) % 40);
        for (int i = 0; i < count; ++i) {
            const QDateTime start = dayStart.addSecs(qint64(i) * 2400 - 1200);
            const int type = i % 3 == 0 ? 1 : (i % 3 == 1 ? 2 : 5);
            if (!modeAccepts(mode, type))
                continue;
            VxRecordElementParam record(QStringLiteral("%1_%2").arg(QString::fromUtf8(channel.key)).arg(i),
                                        start, start.addSecs(1800), type, i % 3);
            switch (i % 7) {
            case 3:
                record.stopSecs = record.startSecs; // zero length
                break;
            case 4:
                std::swap(record.startSecs, record.stopSecs); // stop before start
                break;
            case 5:
                record.stopSecs = 0xffffffffu;
                break;
            case 6:
                record.startSecs = 0;
                break;
            default:
                break;
            }
            result.push_back(record);
        }
        return result;
    }
};

class Rng
{
public:
    explicit Rng(quint32 seed) : m_gen(seed) {}
    // Uniform in [lo, hi]; spelled out so that every standard library draws the same.
    int pick(int lo, int hi) { return lo + int(m_gen() % quint32(hi - lo + 1)); }
    bool chance(int percent) { return pick(0, 99) < percent; }
    template <typename T>
    const T &of(const std::vector<T> &items) { return items[size_t(pick(0, int(items.size()) - 1))]; }

private:
    std::mt19937 m_gen;
};

quint32 envNumber(const char *name, quint32 fallback)
{
    bool ok = false;
    const quint32 value = qEnvironmentVariable(name).toUInt(&ok);
    return ok ? value : fallback;
}

using MouseEvents::sendMouse;

} // namespace

class TestRandomOps : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void randomOperations();

private:
    QString iniPath() const { return QCoreApplication::applicationDirPath() + QStringLiteral("/params.ini"); }
    QTemporaryDir tmp;
};

void TestRandomOps::initTestCase()
{
    QVERIFY(tmp.isValid());
    // The export dialog offers the folder of the settings file: a temporary one.
    QSettings settings(iniPath(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("normal/exportVideoPath"), tmp.filePath(QStringLiteral("export")));
}

void TestRandomOps::cleanupTestCase()
{
    QFile::remove(iniPath());
}

void TestRandomOps::randomOperations()
{
    const quint32 seed = envNumber("ZEL_RANDOM_SEED", kDefaultSeed);
    const int steps = int(envNumber("ZEL_RANDOM_STEPS", kDefaultSteps));
    qInfo("seed %u, %d steps (ZEL_RANDOM_SEED, ZEL_RANDOM_STEPS)", seed, steps);
    Rng rng(seed);

    CClient client;
    SiteTree::loadSample(client);
    ZelNvrPlayPage page;
    PageParts parts(&page);
    page.resize(1280, 800);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    parts.mgr()->setRecordSource(std::make_shared<OddSource>());

    qint64 now = 1000000;
    auto clock = [&now] { return now; };
    parts.timeline->setClock(clock);
    PlayGrid::of(parts.playView)->setClock(clock);

    HostChannels host(8);
    std::vector<__tagVxChannelParam> odd(3);
    odd[0].key = "nvr9/none";           // in no search result
    odd[1].key = QByteArray();          // no key at all
    odd[2].key = host.channels[0].key;  // listed twice
    std::vector<__tagVxChannelParam *> oddList{&host.channels[1], nullptr, &odd[0], &odd[1], &odd[2],
                                               &host.channels[0]};
    std::vector<__tagVxChannelParam *> emptyList;
    QWidget hintOwner;
    const QDir exportDir(tmp.filePath(QStringLiteral("export")));

    std::deque<QString> recent;
    QString failure;
    int step = 0;
    auto fail = [&](const QString &what) {
        if (failure.isEmpty()) {
            QStringList last(recent.begin(), recent.end());
            failure = QStringLiteral("seed %1, step %2: %3\nlast steps:\n  %4")
                          .arg(seed).arg(step).arg(what, last.join(QStringLiteral("\n  ")));
        }
    };
#define CHECK(cond) \
    do { if (!(cond)) fail(QStringLiteral(#cond)); } while (false)

    std::map<QString, int> tried;
    int accepted = 0;
    int cancelled = 0;
    int hinted = 0;
    bool scrolled = false;
    bool refilled = false;
    bool initialised = false; // uninitialised, the left bar has no play view to refill from
    auto timelinePos = [&] {
        const int w = parts.timeline->width();
        return QPoint(rng.pick(-60, w + 60), rng.pick(-30, 160));
    };
    auto clickButton = [&](QAbstractButton *button) {
        QVERIFY(button);
        button->click();
    };
    // The file list is compared with the map only when no search can replace the map.
    auto settle = [&] { QVERIFY(parts.mgr()->waitForSearch(60000)); };
    auto notify = [&](int code, void *param) { notifyPage(page, code, param); };

    std::vector<std::pair<QString, std::function<void()>>> ops;
    auto add = [&](const QString &name, std::function<void()> op) { ops.emplace_back(name, std::move(op)); };

    add("timeline press", [&] {
        sendMouse(parts.timeline, QEvent::MouseButtonPress, timelinePos(),
                  rng.chance(85) ? Qt::LeftButton : Qt::RightButton, Qt::LeftButton);
    });
    add("timeline move", [&] {
        sendMouse(parts.timeline, QEvent::MouseMove, timelinePos(), Qt::NoButton,
                  rng.chance(50) ? Qt::LeftButton : Qt::NoButton);
    });
    add("timeline release", [&] {
        now += rng.pick(0, 400);
        sendMouse(parts.timeline, QEvent::MouseButtonRelease, timelinePos(),
                  rng.chance(85) ? Qt::LeftButton : Qt::RightButton, Qt::NoButton);
    });
    add("timeline wheel", [&] {
        const int delta = rng.of(std::vector<int>{120, -120, 0, 15, -1000});
        const bool horizontal = rng.chance(20);
        MouseEvents::wheel(parts.timeline, timelinePos(), horizontal ? QPoint(delta, 0) : QPoint(0, delta));
    });
    add("timeline leave", [&] {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(parts.timeline, &leave);
    });
    add("page resize", [&] {
        page.resize(rng.of(std::vector<int>{1, 200, 640, 1024, 1280, 1920, 3000}), rng.pick(1, 1200));
        QCoreApplication::processEvents();
    });
    add("timeline resize", [&] {
        // Beyond what the layout allows: a bare widget, from nothing to very wide.
        const int w = rng.of(std::vector<int>{0, 1, 90, 119, 120, 121, 131, 132, 300, 1120, 8000, 30000});
        parts.timeline->resize(w, 132);
    });
    for (const char *tip : {"Zoom In", "Zoom Out", "Left Align", "Right Align", "Row Move Up", "Row Move Down"}) {
        const QString name = QString::fromLatin1(tip);
        add(name, [&, name] {
            clickButton(parts.timelineButton(name));
            scrolled = name.endsWith(QLatin1String("Align"));
        });
    }
    for (const char *tip : {"Forward", "Pause", "Stop", "Next frame", "First record", "Pre record",
                            "Next record", "Last record", "View 1x1", "View 2x2", "View 4x4", "Sync Control"}) {
        const QString name = QString::fromLatin1(tip);
        add(name, [&, name] { clickButton(parts.barButton(name)); });
    }
    add("speed slider", [&] {
        MySlider *slider = parts.slider();
        if (rng.chance(50)) {
            QTest::keyClick(slider, rng.of(std::vector<Qt::Key>{Qt::Key_Left, Qt::Key_Right, Qt::Key_Home,
                                                                 Qt::Key_End, Qt::Key_PageUp}));
        } else {
            const QPoint pos(rng.pick(-10, slider->width() + 10), slider->height() / 2);
            sendMouse(slider, QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton);
            sendMouse(slider, QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton);
        }
    });
    add("play view menu", [&] {
        auto *menu = static_cast<QMenu *>(page.menu());
        QVERIFY(menu);
        const QList<QAction *> actions = menu->actions();
        actions.at(rng.pick(0, actions.size() - 1))->trigger();
    });
    add("play view click", [&] {
        const QPoint pos(rng.pick(-10, parts.playView->width() + 10), rng.pick(-10, parts.playView->height() + 10));
        sendMouse(parts.playView, QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton);
        sendMouse(parts.playView, QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton);
    });
    add("drop on play view", [&] {
        QMimeData mime;
        switch (rng.pick(0, 3)) {
        case 0:
            mime.setData(DeviceTreeModel::channelKeyMimeType(), host.channels[size_t(rng.pick(0, 7))].key);
            break;
        case 1:
            mime.setData(DeviceTreeModel::channelKeyMimeType(), QByteArray());
            break;
        case 2:
            mime.setText(QStringLiteral("nvr1/ch01"));
            break;
        default:
            mime.setData(DeviceTreeModel::channelKeyMimeType(), QByteArray(100000, 'x'));
            break;
        }
        const QPoint pos(rng.pick(0, parts.playView->width()), rng.pick(0, parts.playView->height()));
        QDragEnterEvent enter(pos, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(parts.playView, &enter);
        QDropEvent drop(pos, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(parts.playView, &drop);
    });
    add("pick day", [&] {
        const QDate day = rng.chance(80) ? QDate(2026, 12, 22).addDays(rng.pick(-3, 3))
                                         : rng.of(std::vector<QDate>{QDate(1970, 1, 1), QDate(1969, 12, 31),
                                                                     QDate(2106, 2, 7), QDate(2106, 2, 8),
                                                                     QDate(2400, 1, 1)});
        page.findChild<QCalendarWidget *>()->setSelectedDate(day);
        page.findChild<QComboBox *>()->setCurrentIndex(rng.pick(0, 2));
    });
    add("Search", [&] { clickButton(parts.leftButton(QStringLiteral("Search"))); });
    add("wait for search", [&] { settle(); });
    add("Show", [&] {
        settle();
        clickButton(parts.leftButton(QStringLiteral("Show")));
        refilled = true;
    });
    add("Return", [&] { clickButton(parts.leftButton(QStringLiteral("Return"))); });
    add("refill", [&] {
        settle();
        parts.leftBar->updateRecordList();
        refilled = true;
    });
    add("tick", [&] {
        QAbstractItemModel *model = parts.fileTable()->model();
        if (model->rowCount() == 0)
            return;
        const QModelIndex cell = model->index(rng.pick(0, model->rowCount() - 1), 0);
        const bool on = cell.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        model->setData(cell, on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    });
    add("export", [&] {
        // Ticks are rare among so many inputs; often open the list and tick one first, as an
        // operator would.
        if (rng.chance(50)) {
            settle();
            if (!parts.fileListShown()) {
                clickButton(parts.leftButton(QStringLiteral("Show")));
                refilled = true;
            }
            QAbstractItemModel *files = parts.fileTable()->model();
            if (files->rowCount() > 0)
                files->setData(files->index(rng.pick(0, files->rowCount() - 1), 0), Qt::Checked, Qt::CheckStateRole);
        }
        const bool accept = rng.chance(60);
        const int before = exportDir.entryList(QDir::Files).size();
        ExportDialogDriver driver([&](ExportVideoDialog *dialog) {
            // The settings file offers this folder already; typed in again, so that a
            // parallel run rewriting the settings cannot send the export elsewhere.
            dialog->findChild<QLineEdit *>(QStringLiteral("exportPathEdit"))->setText(exportDir.path());
            dialog->findChild<QDialogButtonBox *>()
                ->button(accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)
                ->click();
        });
        notify(ZEL::NotifyExport, rng.chance(50) ? &hintOwner : nullptr);
        const bool opened = driver.opened();
        QWhatsThis::hideText();
        bool ticked = false;
        for (const VxRecordElementParam &record : parts.recordList->recordList())
            ticked = ticked || record.checked;
        const bool possible = parts.fileListShown() && ticked;
        CHECK(opened == possible);
        ++(opened ? (accept ? accepted : cancelled) : hinted);
        // Accepted: one new task list in the folder; cancelled or refused: none.
        CHECK(exportDir.entryList(QDir::Files).size() == before + (opened && accept ? 1 : 0));
    });
    add("notify 6", [&] {
        QDateTime time = rng.chance(50) ? parts.timeline->timeAt(rng.pick(0, 2000))
                                        : QDateTime(QDate(1900 + rng.pick(0, 300), 1, 1), QTime(0, 0));
        __tagVxEventInfo event;
        event.kind = rng.of(std::vector<int>{12, 12, 0, 13, -1});
        event.time = rng.chance(80) ? &time : nullptr;
        notify(ZEL::NotifyEvent, rng.chance(80) ? &event : nullptr);
    });
    add("notify 16", [&] {
        qint32 command = rng.of(std::vector<qint32>{1, 2, 4, 7, 0, -1, 99});
        notify(ZEL::NotifyPlayCommand, rng.chance(85) ? &command : nullptr);
    });
    add("notify 17", [&] {
        qint32 speed = rng.pick(-2, 9);
        notify(ZEL::NotifyPlaySpeed, rng.chance(85) ? &speed : nullptr);
    });
    add("notify 18", [&] {
        QDateTime time;
        switch (rng.pick(0, 3)) {
        case 0:
            time = parts.timeline->timeAt(rng.pick(-100, 3000));
            break;
        case 1:
            time = QDateTime(QDate(1800, 1, 1), QTime(0, 0));
            break;
        case 2:
            time = QDateTime(QDate(2500, 1, 1), QTime(0, 0));
            break;
        default:
            break; // invalid
        }
        notify(ZEL::NotifyPlayFromTime, rng.chance(85) ? &time : nullptr);
    });
    add("notify 19", [&] {
        const int which = rng.pick(0, 3);
        notify(ZEL::NotifyChannelList,
               which == 0 ? nullptr : which == 1 ? &emptyList : which == 2 ? &oddList : &host.pointers);
    });
    add("notify 20", [&] {
        settle();
        const int which = rng.pick(0, 10);
        notify(ZEL::NotifySelectedChannel,
               which == 0 ? nullptr : which <= 2 ? &odd[size_t(which - 1)] : &host.channels[size_t(which - 3)]);
        refilled = true;
    });
    add("notify 32", [&] {
        qint32 junk = 7;
        notify(ZEL::NotifyRecordsChanged, rng.chance(50) ? &junk : nullptr);
    });
    add("unknown notification", [&] { notify(rng.of(std::vector<int>{0, -1, 5, 21, 99}), nullptr); });
    add("init", [&] {
        int context = 0;
        page.init(ZEL::TabType(rng.pick(0, 3)), ZEL::StateType(rng.pick(0, 1)), rng.chance(50) ? &context : nullptr);
        initialised = true;
    });
    add("unInit", [&] {
        int context = 0;
        page.unInit(rng.chance(50) ? &context : nullptr);
        initialised = false;
    });
    add("time passes", [&] {
        now += rng.pick(0, 5000);
        QTest::qWait(rng.pick(0, 50)); // lets the play and inertia timers run
    });
    add("render", [&] {
        const QImage image = parts.renderTimeline();
        CHECK(image.size() == parts.timeline->size().expandedTo(QSize(1, 1)));
    });

    // Starts as the host does; afterwards every operation may come in any order.
    page.init(ZEL::TabPlayback, ZEL::StateShown, nullptr);
    initialised = true;
    notify(ZEL::NotifyChannelList, &host.pointers);
    for (int i = 0; i < 4; ++i)
        PlayGrid::of(parts.playView)->openChannel(i, host.channels[size_t(i)].key);

    for (step = 0; step < steps && failure.isEmpty(); ++step) {
        const auto &op = ops[size_t(rng.pick(0, int(ops.size()) - 1))];
        ++tried[op.first];
        recent.push_back(op.first);
        if (recent.size() > 12)
            recent.pop_front();
        scrolled = false;
        refilled = false;
        const int offsetBefore = parts.timeline->scrollOffset();
        const int maxBefore = parts.timeline->maxScrollOffset();
        const int zoomBefore = parts.timeline->zoomLevel();
        const int widthBefore = parts.timeline->width();
        const int scaleBefore = parts.timeline->msPerPixel();
        op.second();
        // A drag or the inertia moved the view without a change of scale or width.
        if (parts.timeline->scrollOffset() != offsetBefore && parts.timeline->maxScrollOffset() == maxBefore
            && parts.timeline->zoomLevel() == zoomBefore && parts.timeline->width() == widthBefore)
            scrolled = true;
        if (QTest::currentTestFailed()) {
            qWarning("seed %u, step %d (%s)", seed, step, qPrintable(op.first));
            return;
        }

        NvrTimeline *t = parts.timeline;
        CHECK(t->zoomLevel() >= 0 && t->zoomLevel() <= 5);
        CHECK(t->scrollOffset() >= 0);
        CHECK(t->maxScrollOffset() >= 0);
        if (scrolled)
            CHECK(t->scrollOffset() <= t->maxScrollOffset());
        // The scale follows zoom level and width; a width without a pixel per step keeps it.
        const int pxPerStep = (t->width() - 120) / 12;
        if (pxPerStep > 0)
            CHECK(t->msPerPixel() == qMax(1, NvrTimeline::zoomStepTable[t->zoomLevel()] / pxPerStep));
        else
            CHECK(t->msPerPixel() == scaleBefore);
        CHECK(t->wndCount() == 1 || t->wndCount() == 4 || t->wndCount() == 16);
        CHECK(t->firstWndIndex() >= 0 && t->firstWndIndex() <= qMax(t->wndCount() - 4, 0));
        CHECK(t->selectedWndIndex() >= -1 && t->selectedWndIndex() <= 15);
        CHECK(!parts.timelineButton(QStringLiteral("Zoom In"))->isHidden());
        CHECK(!parts.timelineButton(QStringLiteral("Zoom Out"))->isHidden());
        CHECK(parts.timelineButton(QStringLiteral("Left Align"))->isHidden() == (t->scrollOffset() <= 0));
        CHECK(parts.timelineButton(QStringLiteral("Right Align"))->isHidden()
              == (t->scrollOffset() >= t->maxScrollOffset()));
        CHECK(parts.timelineButton(QStringLiteral("Row Move Up"))->isHidden() == (t->firstWndIndex() <= 0));
        CHECK(parts.timelineButton(QStringLiteral("Row Move Down"))->isHidden()
              == (t->firstWndIndex() + 4 >= t->wndCount()));
        const int selected = parts.playView->getSelectedWndIndex();
        // The one-window layout shows whichever window is selected.
        const int shown = PlayGrid::of(parts.playView)->layoutType() == VxViewLayout1x1 ? PlayGrid::MaxWnds
                                                                          : PlayGrid::of(parts.playView)->wndCount();
        CHECK(selected >= 0 && selected < shown);
        if (refilled && initialised && parts.fileListShown() && !parts.mgr()->isSearching()) {
            size_t expected = 0;
            const QString key = parts.selectedKey();
            parts.mgr()->lockRecordMap();
            const auto it = parts.mgr()->recordMap.find(key);
            if (!key.isEmpty() && it != parts.mgr()->recordMap.end())
                expected = it->second.size();
            parts.mgr()->unlockRecordMap();
            CHECK(parts.recordList->recordList().size() == expected);
            CHECK(size_t(parts.fileTable()->model()->rowCount()) == expected);
        }
    }
#undef CHECK
    QVERIFY(parts.mgr()->waitForSearch(60000));
    page.unInit(nullptr);

    QStringList counts;
    for (const auto &entry : tried)
        counts << QStringLiteral("%1 %2").arg(entry.first).arg(entry.second);
    qInfo("%d steps over %d kinds of input: %s", step, int(tried.size()), qPrintable(counts.join(QStringLiteral(", "))));
    qInfo("export dialogs accepted %d, cancelled %d; refused with the hint %d", accepted, cancelled, hinted);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QCOMPARE(int(tried.size()), int(ops.size()));
}

QTEST_MAIN(TestRandomOps)
#include "tst_randomops.moc"
