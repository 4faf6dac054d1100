#include "leftbarfixture.h"
#include "smallfilesystem.h"

#include "cclient.h"
#include "exportmodel.h"
#include "exportvideodialog.h"
#include "fileexportmodel.h"
#include "playgrid.h"
#include "playview.h"
#include "sitetree.h"
#include "sourcerecordmgr.h"
#include "videomodel.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QItemSelectionModel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QWhatsThis>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

QString iniPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/params.ini");
}

void writeIni(const QByteArray &content)
{
    QFile file(iniPath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList exportedNames(const QString &taskFile)
{
    QStringList names;
    const QJsonArray tasks =
        QJsonDocument::fromJson(readFile(taskFile)).object().value(QStringLiteral("tasks")).toArray();
    for (const QJsonValue &task : tasks)
        names << task.toObject().value(QStringLiteral("name")).toString();
    return names;
}

// Acts on the export dialog once it runs modally, from inside its event loop.
class DialogDriver
{
public:
    struct Seen
    {
        bool opened = false;
        QString title;
        QString name;
        QString path;
    };

    explicit DialogDriver(std::function<void(ExportVideoDialog *)> action)
    {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this, action] {
            auto *dialog = qobject_cast<ExportVideoDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            timer.stop();
            seen.opened = true;
            seen.title = dialog->windowTitle();
            seen.name = dialog->exportName();
            seen.path = dialog->exportPath();
            action(dialog);
        });
        timer.start();
    }

    static void setPath(ExportVideoDialog *dialog, const QString &path)
    {
        dialog->findChild<QLineEdit *>(QStringLiteral("exportPathEdit"))->setText(path);
    }
    static void press(ExportVideoDialog *dialog, QDialogButtonBox::StandardButton which)
    {
        QPushButton *button = dialog->findChild<QDialogButtonBox *>()->button(which);
        QVERIFY(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
    }

    Seen seen;

private:
    QTimer timer;
};

QString defaultFolder()
{
#ifdef Q_OS_WIN
    return QStringLiteral("C:\\VMS\\Export");
#else
    return QDir::toNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::MoviesLocation)
                                    + QStringLiteral("/VMS/Export"));
#endif
}

// Enter, move and drop at pos, as the platform's drag would deliver them.
bool dropOn(PlayView &view, const QPoint &pos, const QMimeData *mime)
{
    QDragEnterEvent enter(pos, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &enter);
    if (!enter.isAccepted())
        return false;
    QDragMoveEvent move(pos, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &move);
    QDropEvent drop(pos, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &drop);
    return drop.isAccepted();
}

QByteArray keyIn(PlayView &view, int wnd)
{
    const auto *info = static_cast<const VideoWndInfo *>(view.getVideoWndInfo(wnd));
    return info && info->channelKey ? QByteArray(info->channelKey) : QByteArray();
}

// What a view's drag carries: the model's data for the selected items.
std::unique_ptr<QMimeData> dragData(QAbstractItemView *view, const QModelIndex &index)
{
    if (!view->dragEnabled() || !(index.flags() & Qt::ItemIsDragEnabled))
        return nullptr;
    view->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
    return std::unique_ptr<QMimeData>(view->model()->mimeData(view->selectionModel()->selectedIndexes()));
}

// How the What's This hint looks with text: the toolkit keeps its text to itself, so a
// shown hint is compared with one shown for the text in question.
QImage hintPicture(const QString &text, QWidget *owner)
{
    QWhatsThis::showText(QPoint(), text, owner);
    QWidget *hint = shownHint();
    return hint ? hint->grab().toImage() : QImage();
}

const char *const kSelectHint = "Select the files you want to export in left bar,then you can export.";

} // namespace

class TestLeftBarExport : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void hiddenListGivesHint();
    void nothingTickedGivesHint();
    void twoOfFiveInOrder();
    void cancelledDialog();
    void settingsFolderOffered();
    void noSettingsFileNotCreated();
    void refusedExportGivesHint();
    void refusedExportTellsWhy_data();
    void refusedExportTellsWhy();
    void dragCameraFromTree();
    void dragCameraFromFilteredList();

private:
    void showFileListWithTicks(const QList<int> &rows);

    std::unique_ptr<CClient> client;
    std::unique_ptr<PlayView> playView;
    std::unique_ptr<NvrLeftBar> bar;
    std::unique_ptr<QWidget> hintOwner;
    std::unique_ptr<QTemporaryDir> tmp;
};

void TestLeftBarExport::init()
{
    QFile::remove(iniPath());
    tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(tmp->isValid());
    client = std::make_unique<CClient>();
    SiteTree::loadSample(*client);
    playView = std::make_unique<PlayView>();
    SourceRecordMgr::of(playView.get())->recordMap[QStringLiteral("nvr1/ch01")] = fiveRecords();
    PlayGrid::of(playView.get())->openChannel(0, "nvr1/ch01");
    bar = std::make_unique<NvrLeftBar>(nullptr);
    bar->init(ZEL::TabPlayback, ZEL::StateShown, playView.get());
    bar->resize(275, 900);
    bar->show();
    QVERIFY(QTest::qWaitForWindowExposed(bar.get()));
    hintOwner = std::make_unique<QWidget>();
}

void TestLeftBarExport::cleanup()
{
    QWhatsThis::hideText();
    QFile::remove(iniPath());
    bar.reset();
    playView.reset();
    client.reset();
    hintOwner.reset();
    tmp.reset();
}

void TestLeftBarExport::showFileListWithTicks(const QList<int> &rows)
{
    LeftBarParts parts(bar.get());
    QTest::mouseClick(parts.showBtn(), Qt::LeftButton);
    QCOMPARE(parts.fileNames().size(), 5);
    for (int row : rows)
        parts.tick(row);
    QList<int> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    QCOMPARE(parts.tickedRows(), sorted);
}

void TestLeftBarExport::hiddenListGivesHint()
{
    showFileListWithTicks({1, 2});
    LeftBarParts parts(bar.get());
    QTest::mouseClick(parts.returnBtn(), Qt::LeftButton);

    DialogDriver driver([](ExportVideoDialog *dialog) { dialog->reject(); });
    QVERIFY(!bar->exportVideo());
    ZEL::_NOTIFY_PARAM notify{ZEL::NotifyExport, hintOwner.get()};
    bar->setNotify(&notify);
    QVERIFY(shownHint());
    QVERIFY(!driver.seen.opened);
    QCOMPARE(parts.tickedRows(), (QList<int>{1, 2}));
}

void TestLeftBarExport::nothingTickedGivesHint()
{
    showFileListWithTicks({});
    DialogDriver driver([](ExportVideoDialog *dialog) { dialog->reject(); });
    QVERIFY(!bar->exportVideo());
    QVERIFY(!shownHint());
    ZEL::_NOTIFY_PARAM notify{ZEL::NotifyExport, hintOwner.get()};
    bar->setNotify(&notify);
    QVERIFY(shownHint());
    QVERIFY(!driver.seen.opened);
}

void TestLeftBarExport::twoOfFiveInOrder()
{
    showFileListWithTicks({3, 1});
    const QString folder = QDir::toNativeSeparators(tmp->filePath(QStringLiteral("out")));
    DialogDriver driver([this, folder](ExportVideoDialog *dialog) {
        // The list changes under the open dialog; the export keeps what was ticked.
        playView->setSelectedWndIndex(2);
        bar->updateRecordList();
        QVERIFY(LeftBarParts(bar.get()).fileNames().isEmpty());
        DialogDriver::setPath(dialog, folder);
        DialogDriver::press(dialog, QDialogButtonBox::Ok);
    });
    ZEL::_NOTIFY_PARAM notify{ZEL::NotifyExport, hintOwner.get()};
    bar->setNotify(&notify);

    QVERIFY(driver.seen.opened);
    QCOMPARE(driver.seen.title, QStringLiteral("Export Video"));
    QCOMPARE(driver.seen.name, QStringLiteral("NVR Video Export"));
    QVERIFY(!shownHint());
    const QString taskFile = FileExportModel::instance()->lastTaskFile();
    QCOMPARE(QFileInfo(taskFile).absolutePath(), QDir::fromNativeSeparators(folder));
    QCOMPARE(QFileInfo(taskFile).fileName(), QStringLiteral("NVR Video Export.json"));
    QCOMPARE(exportedNames(taskFile), (QStringList{QStringLiteral("ch01_r1"), QStringLiteral("ch01_r3")}));
}

void TestLeftBarExport::cancelledDialog()
{
    showFileListWithTicks({0});
    const QString folder = tmp->filePath(QStringLiteral("never"));
    DialogDriver driver([folder](ExportVideoDialog *dialog) {
        DialogDriver::setPath(dialog, folder);
        DialogDriver::press(dialog, QDialogButtonBox::Cancel);
    });
    QVERIFY(bar->exportVideo());
    QVERIFY(driver.seen.opened);

    DialogDriver again([](ExportVideoDialog *dialog) { dialog->reject(); });
    ZEL::_NOTIFY_PARAM notify{ZEL::NotifyExport, hintOwner.get()};
    bar->setNotify(&notify);
    QVERIFY(again.seen.opened);
    QVERIFY(!shownHint());
    QVERIFY(!QFileInfo::exists(folder));
    QCOMPARE(LeftBarParts(bar.get()).tickedRows(), QList<int>{0});
}

void TestLeftBarExport::settingsFolderOffered()
{
    const QString stored = tmp->filePath(QStringLiteral("stored"));
    writeIni("[normal]\nexportVideoPath=" + stored.toUtf8() + "\n");
    const QByteArray before = readFile(iniPath());
    showFileListWithTicks({4});

    const QString other = tmp->filePath(QStringLiteral("other"));
    DialogDriver first([other](ExportVideoDialog *dialog) {
        DialogDriver::setPath(dialog, other);
        DialogDriver::press(dialog, QDialogButtonBox::Ok);
    });
    QVERIFY(bar->exportVideo());
    QCOMPARE(first.seen.path, stored);
    QCOMPARE(exportedNames(FileExportModel::instance()->lastTaskFile()), QStringList{QStringLiteral("ch01_r4")});
    QCOMPARE(QFileInfo(FileExportModel::instance()->lastTaskFile()).absolutePath(), other);

    // The choice is not stored back: the next export offers the stored folder again.
    QCOMPARE(readFile(iniPath()), before);
    DialogDriver second([](ExportVideoDialog *dialog) {
        DialogDriver::press(dialog, QDialogButtonBox::Cancel);
    });
    QVERIFY(bar->exportVideo());
    QCOMPARE(second.seen.path, stored);
    QCOMPARE(second.seen.name, QStringLiteral("NVR Video Export"));
    QCOMPARE(readFile(iniPath()), before);
}

void TestLeftBarExport::noSettingsFileNotCreated()
{
    QVERIFY(!QFileInfo::exists(iniPath()));
    showFileListWithTicks({2});
    DialogDriver driver([](ExportVideoDialog *dialog) {
        DialogDriver::press(dialog, QDialogButtonBox::Cancel);
    });
    QVERIFY(bar->exportVideo());
    QCOMPARE(driver.seen.path, defaultFolder());
    QVERIFY(!QFileInfo::exists(iniPath()));

    // A file without the key offers the default too, and stays as it was.
    writeIni("[other]\nkey=1\n");
    DialogDriver withoutKey([](ExportVideoDialog *dialog) {
        DialogDriver::press(dialog, QDialogButtonBox::Cancel);
    });
    QVERIFY(bar->exportVideo());
    QCOMPARE(withoutKey.seen.path, defaultFolder());
    QCOMPARE(readFile(iniPath()), QByteArray("[other]\nkey=1\n"));
}

void TestLeftBarExport::refusedExportGivesHint()
{
    showFileListWithTicks({0, 1});
    QFile blocker(tmp->filePath(QStringLiteral("blocker")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString folder = tmp->filePath(QStringLiteral("blocker/sub"));
    DialogDriver driver([folder](ExportVideoDialog *dialog) {
        DialogDriver::setPath(dialog, folder);
        DialogDriver::press(dialog, QDialogButtonBox::Ok);
    });
    ZEL::_NOTIFY_PARAM notify{ZEL::NotifyExport, hintOwner.get()};
    bar->setNotify(&notify);
    QVERIFY(driver.seen.opened);
    QVERIFY(shownHint());
}

void TestLeftBarExport::refusedExportTellsWhy_data()
{
    QTest::addColumn<QString>("folder"); // "<tmp>": the temporary folder, "<full>": a full disk
    QTest::addColumn<int>("nameLength"); // 0: the name the dialog offers
    QTest::addColumn<QString>("message");

    QTest::newRow("folder under a file")
        << "<tmp>/blocker/sub" << 0 << "The export was not written: the folder %1 cannot be created.";
    QTest::newRow("300-character name")
        << "<tmp>/out" << 300 << "The export was not written: the name is too long for a file name.";
    QTest::newRow("disk full") << "<full>/out" << 0
                               << "The export was not written: the disk that holds %1 is full.";
    QTest::newRow("read-only even for root")
        << "/proc/self" << 0 << "The export was not written: the folder %1 cannot be written (%2).";
}

// A refused export names its cause instead of the hint on selecting files.
void TestLeftBarExport::refusedExportTellsWhy()
{
    QFETCH(QString, folder);
    QFETCH(int, nameLength);
    QFETCH(QString, message);
    std::unique_ptr<SmallFileSystem> disk;
    if (folder.startsWith(QLatin1String("<full>"))) {
        QString whyNot;
        disk = SmallFileSystem::fullDiskFor(&folder, &whyNot);
        if (!disk)
            QSKIP(qPrintable(whyNot));
        QVERIFY(disk->leaveFree(16384, 0));
    }
    folder.replace(QLatin1String("<tmp>"), tmp->path());
    QFile blocker(tmp->filePath(QStringLiteral("blocker")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    showFileListWithTicks({0, 1});
    DialogDriver driver([folder, nameLength](ExportVideoDialog *dialog) {
        DialogDriver::setPath(dialog, folder);
        if (nameLength > 0)
            dialog->setExportName(QString(nameLength, QLatin1Char('n')));
        DialogDriver::press(dialog, QDialogButtonBox::Ok);
    });
    ZEL::_NOTIFY_PARAM notify{ZEL::NotifyExport, hintOwner.get()};
    bar->setNotify(&notify);
    QVERIFY(driver.seen.opened);
    QVERIFY(shownHint());
    const QImage shown = shownHint()->grab().toImage();

    QString expected = message;
    if (expected.contains(QLatin1String("%1")))
        expected = expected.arg(folder);
    if (expected.contains(QLatin1String("%2"))) {
        QVERIFY(!FileExportModel::instance()->lastFailureDetail().isEmpty());
        expected = expected.arg(FileExportModel::instance()->lastFailureDetail());
    }
    QCOMPARE(shown, hintPicture(expected, hintOwner.get()));
    QVERIFY(shown != hintPicture(QString::fromLatin1(kSelectHint), hintOwner.get()));
    QCOMPARE(QDir(tmp->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{QStringLiteral("blocker")});
}

void TestLeftBarExport::dragCameraFromTree()
{
    LeftBarParts parts(bar.get());
    QTreeView *tree = parts.tree();
    const QModelIndex nvr2 = tree->model()->index(1, 0);
    const QModelIndex camera = tree->model()->index(4, 0, nvr2);
    QCOMPARE(camera.data().toString(), QStringLiteral("Server Room"));
    // A device row carries its cameras.
    const std::unique_ptr<QMimeData> device = dragData(tree, nvr2);
    QVERIFY(device);
    QCOMPARE(device->data(QStringLiteral("application/x-zel-channel-key")).count('\n'), 7);

    std::unique_ptr<QMimeData> mime = dragData(tree, camera);
    QVERIFY(mime);
    playView->setFrameStyle(QFrame::NoFrame);
    playView->resize(400, 300);
    QVERIFY(dropOn(*playView, QPoint(300, 250), mime.get()));
    QCOMPARE(keyIn(*playView, 3), QByteArray("nvr2/ch05"));
    QCOMPARE(keyIn(*playView, 0), QByteArray("nvr1/ch01"));
    QVERIFY(keyIn(*playView, 1).isEmpty());
    QVERIFY(keyIn(*playView, 2).isEmpty());
}

void TestLeftBarExport::dragCameraFromFilteredList()
{
    LeftBarParts parts(bar.get());
    parts.searchEdit()->setText(QStringLiteral("canteen"));
    QListView *list = parts.list();
    QVERIFY(list->isVisible());
    std::unique_ptr<QMimeData> mime = dragData(list, list->model()->index(0, 0));
    QVERIFY(mime);
    playView->setFrameStyle(QFrame::NoFrame);
    playView->resize(400, 300);
    QVERIFY(dropOn(*playView, QPoint(10, 10), mime.get()));
    QCOMPARE(keyIn(*playView, 0), QByteArray("nvr2/ch06"));
}

QTEST_MAIN(TestLeftBarExport)
#include "tst_leftbarexport.moc"
