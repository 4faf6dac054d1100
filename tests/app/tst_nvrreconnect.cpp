#include "cclient.h"
#include "ctreenodeinfo.h"
#include "nvrleftbar.h"
#include "nvrpassworddialog.h"
#include "nvrreconnector.h"
#include "onvifsoapservice.h"
#include "onvifsource.h"
#include "playview.h"
#include "sourcerecordmgr.h"
#include "videomodel.h"

#include <QAbstractItemModelTester>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

#include <memory>

namespace {

// Our clock; the test NVR's clock is ours.
const QDateTime kEight(QDate(2026, 12, 22), QTime(8, 0));
const QString kUser = QStringLiteral("operator");
const QString kPassword = QStringLiteral("r1ght pass");
const QString kWrong = QStringLiteral("gue55ed");

// Every message of the toolkit and of our logs while a test runs.
QStringList s_messages;

void keepMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    s_messages << message;
}

} // namespace

// "Connect again" in nvrplayback's camera tree, against the test NVR on 127.0.0.1: an NVR whose
// login was refused or that could not be reached is started again from its context menu, and
// its cameras appear and can be searched.
class TestNvrReconnect : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void loginRefusedThenRightPassword_data();
    void loginRefusedThenRightPassword();
    void unreachableThenPeerStarted();
    void passwordDialogCancelled();
    void reconnectorGoneBeforeTheAnswer();

private:
    // answerDelayMs: how long the peer takes up each request.
    void startPeer(quint16 port = 0, int answerDelayMs = 0);
    void writeCredentials(const QString &password);
    // Lists the NVR and builds the page's camera tree from it, with "Connect again" installed.
    void startSite(const OnvifSource::Nvr &nvr);
    // Sends a context menu event to the device's row and clicks "Connect again"; false where
    // the row offers no menu.
    bool connectAgain();
    QString deviceName() const;
    void verifyCamerasFoundAndSearched();

    QTemporaryDir m_dir;
    std::unique_ptr<OnvifSoapService> m_peer;
    std::shared_ptr<OnvifSource> m_source;
    std::unique_ptr<CClient> m_client;
    std::unique_ptr<PlayView> m_view;
    std::unique_ptr<NvrLeftBar> m_bar;
    std::unique_ptr<NvrReconnector> m_reconnector;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
    QtMessageHandler m_previousHandler = nullptr;
};

void TestNvrReconnect::init()
{
    s_messages.clear();
    m_previousHandler = qInstallMessageHandler(keepMessage);
}

void TestNvrReconnect::cleanup()
{
    m_tester.reset();
    m_reconnector.reset();
    m_bar.reset();
    m_view.reset();
    m_client.reset();
    m_source.reset();
    m_peer.reset();
    qInstallMessageHandler(m_previousHandler);
    // Neither the right password nor the wrong one reaches any message.
    for (const QString &message : s_messages) {
        QVERIFY2(!message.contains(kPassword) && !message.contains(kWrong), qPrintable(message));
    }
}

void TestNvrReconnect::startPeer(quint16 port, int answerDelayMs)
{
    TestNvrRecording gate;
    gate.token = QStringLiteral("rec-gate");
    gate.sourceName = QStringLiteral("Gate");
    const qint64 eight = kEight.toMSecsSinceEpoch();
    gate.clips = {{m_dir.filePath("gate.mp4"), eight, eight + 3000}};
    TestNvrRecording yard = gate;
    yard.token = QStringLiteral("rec-yard");
    yard.sourceName = QStringLiteral("Yard");
    m_peer = std::make_unique<OnvifSoapService>();
    m_peer->setCredentials(kUser, kPassword);
    m_peer->setRecordings({gate, yard});
    m_peer->setReplayUri(gate.token, QStringLiteral("rtsp://127.0.0.1:1/gate"));
    m_peer->setReplayUri(yard.token, QStringLiteral("rtsp://127.0.0.1:1/yard"));
    m_peer->setAnswerDelayMs(answerDelayMs);
    QVERIFY(m_peer->listen(port));
}

void TestNvrReconnect::writeCredentials(const QString &password)
{
    QFile file(m_dir.filePath("credentials"));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    if (!password.isEmpty())
        file.write(kUser.toUtf8() + "@127.0.0.1 " + password.toUtf8() + "\n");
    file.close();
    QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
}

void TestNvrReconnect::startSite(const OnvifSource::Nvr &nvr)
{
    OnvifSource::Options options;
    options.timeoutMs = 2000;
    m_source = std::make_shared<OnvifSource>(std::vector<OnvifSource::Nvr>{nvr}, options);
    bool done = false;
    m_source->discover(this, [&done] { done = true; });
    QTRY_VERIFY_WITH_TIMEOUT(done, 15000);
    m_client = std::make_unique<CClient>();
    m_client->setDeviceTree(m_source->deviceTree());
    m_reconnector = std::make_unique<NvrReconnector>(m_source, m_client.get(), m_dir.filePath("credentials"), true);
    m_view = std::make_unique<PlayView>();
    SourceRecordMgr::of(m_view.get())->setRecordSource(m_source);
    m_bar = std::make_unique<NvrLeftBar>(nullptr);
    m_bar->init(ZEL::TabPlayback, ZEL::StateShown, m_view.get());
    m_bar->resize(275, 900);
    m_bar->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_bar.get()));
    m_tester = std::make_unique<QAbstractItemModelTester>(zelVideoModel(),
                                                          QAbstractItemModelTester::FailureReportingMode::QtTest);
}

bool TestNvrReconnect::connectAgain()
{
    auto *tree = m_bar->findChild<QTreeView *>();
    const QPoint pos = tree->visualRect(tree->model()->index(0, 0)).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, tree->viewport()->mapToGlobal(pos));
    QApplication::sendEvent(tree->viewport(), &event);
    for (QMenu *menu : tree->findChildren<QMenu *>()) {
        if (!menu->isVisible())
            continue;
        QAction *action = menu->actions().value(0);
        if (!action || action->text() != QLatin1String("Connect again"))
            return false;
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(action).center());
        return true;
    }
    return false;
}

QString TestNvrReconnect::deviceName() const
{
    return zelVideoModel()->index(0, 0).data().toString();
}

void TestNvrReconnect::verifyCamerasFoundAndSearched()
{
    QAbstractItemModel *model = zelVideoModel();
    const QModelIndex device = model->index(0, 0);
    QCOMPARE(deviceName(), QStringLiteral("127.0.0.1:%1").arg(m_peer->port()));
    QCOMPARE(model->rowCount(device), 2);
    QCOMPARE(model->index(0, 0, device).data().toString(), QStringLiteral("Gate"));
    QCOMPARE(model->index(1, 0, device).data().toString(), QStringLiteral("Yard"));
    QVERIFY(m_bar->findChild<QTreeView *>()->isExpanded(device));

    // The page's search finds the recordings of the cameras that appeared.
    std::vector<__tagVxChannelParam> channels = m_client->GetDeviceTree()->channels();
    std::vector<__tagVxChannelParam *> pointers;
    for (__tagVxChannelParam &channel : channels)
        pointers.push_back(&channel);
    SourceRecordMgr *mgr = SourceRecordMgr::of(m_view.get());
    mgr->setChannelPtrVector(&pointers);
    const QDateTime day = kEight.date().startOfDay();
    QVERIFY(mgr->searchNvrRecord(&day, VxRecordAll));
    QVERIFY(mgr->waitForSearch());
    mgr->lockRecordMap();
    const std::vector<VxRecordElementParam> gate = mgr->recordMap[QString::fromUtf8(channels[0].key)];
    mgr->unlockRecordMap();
    QCOMPARE(gate.size(), size_t(1));
    // The NVR's clock is known to a second: its answer gives whole seconds.
    const qint64 offMs = gate.front().startTime().msecsTo(kEight);
    QVERIFY2(qAbs(offMs) <= 1000, qPrintable(gate.front().startTime().toString(Qt::ISODateWithMs)));
}

void TestNvrReconnect::loginRefusedThenRightPassword_data()
{
    QTest::addColumn<QString>("fileBefore"); // the credentials file's password at the start
    QTest::addColumn<QString>("fileAfter");  // and when "Connect again" is chosen
    QTest::addColumn<bool>("asked");         // whether the password dialog is shown
    QTest::newRow("typed wrong, none in the file") << QString() << QString() << true;
    QTest::newRow("the file's wrong, unchanged") << kWrong << kWrong << true;
    QTest::newRow("the file's wrong, then corrected") << kWrong << kPassword << false;
}

void TestNvrReconnect::loginRefusedThenRightPassword()
{
    QFETCH(QString, fileBefore);
    QFETCH(QString, fileAfter);
    QFETCH(bool, asked);
    startPeer();
    writeCredentials(fileBefore);
    OnvifSource::Nvr nvr;
    nvr.url = m_peer->deviceUrl();
    nvr.user = kUser;
    nvr.password = kWrong;
    startSite(nvr);
    const QString name = QStringLiteral("127.0.0.1:%1").arg(m_peer->port());
    QCOMPARE(deviceName(), name + QStringLiteral(" (login refused)"));
    // Logged, naming the NVR: the check of the messages in cleanup() has something to read.
    QVERIFY(s_messages.join(QLatin1Char('\n')).contains(name + QStringLiteral(", GetServices: the NVR refuses the login")));

    writeCredentials(fileAfter);
    QSignalSpy reconnected(m_reconnector.get(), SIGNAL(reconnected(int)));
    QSignalSpy reset(zelVideoModel(), SIGNAL(modelReset()));
    QVERIFY(connectAgain());
    NvrPasswordDialog *dialog = m_reconnector->passwordDialog();
    QCOMPARE(dialog != nullptr, asked);
    if (dialog) {
        QTRY_VERIFY(dialog->isVisible());
        QLineEdit *edit = dialog->passwordEdit();
        QCOMPARE(edit->echoMode(), QLineEdit::Password);
        QVERIFY(dialog->findChildren<QLineEdit *>().size() == 1);
        QTest::keyClicks(edit, kPassword);
        QTest::mouseClick(dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        QVERIFY(!m_reconnector->passwordDialog());
    }
    QTRY_COMPARE_WITH_TIMEOUT(reconnected.count(), 1, 15000);
    QCOMPARE(reconnected.first().first().toInt(), 0);
    // Once while it starts, once when it has answered.
    QCOMPARE(reset.count(), 2);
    verifyCamerasFoundAndSearched();
    // Answered, it offers "Connect again" no more.
    QVERIFY(!connectAgain());
}

void TestNvrReconnect::unreachableThenPeerStarted()
{
    quint16 port = 0;
    {
        // A port that was free a moment ago and that nobody listens on now.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }
    writeCredentials(QString());
    OnvifSource::Nvr nvr;
    nvr.url = QUrl(QStringLiteral("http://127.0.0.1:%1/onvif/device_service").arg(port));
    nvr.user = kUser;
    nvr.password = kPassword;
    startSite(nvr);
    const QString name = QStringLiteral("127.0.0.1:%1").arg(port);
    QCOMPARE(deviceName(), name + QStringLiteral(" (cannot be reached)"));

    // Still unreachable: the node says so again, and offers the menu again.
    QSignalSpy reconnected(m_reconnector.get(), SIGNAL(reconnected(int)));
    QVERIFY(connectAgain());
    QVERIFY(!m_reconnector->passwordDialog());
    QCOMPARE(deviceName(), name + QStringLiteral(" (connecting again)"));
    QTRY_COMPARE_WITH_TIMEOUT(reconnected.count(), 1, 15000);
    QCOMPARE(deviceName(), name + QStringLiteral(" (cannot be reached)"));
    QCOMPARE(zelVideoModel()->rowCount(zelVideoModel()->index(0, 0)), 0);

    // The NVR is up, slow to answer: the password it had is used, none is asked for, and
    // no second attempt starts while this one runs.
    startPeer(port, 500);
    QVERIFY(connectAgain());
    QVERIFY(!m_reconnector->passwordDialog());
    QVERIFY(!m_reconnector->canReconnect(0));
    QTRY_COMPARE_WITH_TIMEOUT(reconnected.count(), 2, 15000);
    verifyCamerasFoundAndSearched();
}

void TestNvrReconnect::passwordDialogCancelled()
{
    startPeer();
    writeCredentials(QString());
    OnvifSource::Nvr nvr;
    nvr.url = m_peer->deviceUrl();
    nvr.user = kUser;
    nvr.password = kWrong;
    startSite(nvr);
    QVERIFY(connectAgain());
    NvrPasswordDialog *dialog = m_reconnector->passwordDialog();
    QVERIFY(dialog);
    // One dialog at a time: no second one while it is open.
    QVERIFY(!m_reconnector->canReconnect(0));
    QTest::keyClicks(dialog->passwordEdit(), kPassword);
    QTest::keyClick(dialog->passwordEdit(), Qt::Key_Escape);
    QVERIFY(!m_reconnector->passwordDialog());
    QCOMPARE(m_peer->requestCount(QStringLiteral("GetServices")), 1);
    QVERIFY(deviceName().endsWith(QStringLiteral(" (login refused)")));
    // Offered again.
    QVERIFY(connectAgain());
    QVERIFY(m_reconnector->passwordDialog());
}

// The application may end while an NVR starts again: its answer then reaches nobody.
void TestNvrReconnect::reconnectorGoneBeforeTheAnswer()
{
    startPeer();
    writeCredentials(kPassword);
    OnvifSource::Nvr nvr;
    nvr.url = m_peer->deviceUrl();
    nvr.user = kUser;
    nvr.password = kWrong;
    startSite(nvr);
    QVERIFY(connectAgain());
    QVERIFY(m_source->status(0).starting);
    m_reconnector.reset();
    QTRY_VERIFY_WITH_TIMEOUT(!m_source->status(0).starting, 15000);
    QCoreApplication::sendPostedEvents();
    QVERIFY(m_source->errors().isEmpty());
    // Nobody shows the answer, and nobody offers "Connect again".
    QCOMPARE(deviceName(), QStringLiteral("127.0.0.1:%1 (connecting again)").arg(m_peer->port()));
    QVERIFY(!connectAgain());
}

QTEST_MAIN(TestNvrReconnect)
#include "tst_nvrreconnect.moc"
