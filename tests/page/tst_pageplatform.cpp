#include "pageplatform.h"
#include "playview.h"

#include <QTest>

#include <memory>
#include <vector>

namespace {

// A grid that says when its layout changes, as a client's may.
class Announcer : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    void wndCountChanged(int count);
    void otherSignal(int value);
};

} // namespace

class TestPagePlatform : public QObject
{
    Q_OBJECT

private slots:
    void offeredSignalFoundByName_data();
    void offeredSignalFoundByName();
    void handlerLivesWithItsContext();
    void windowRecordsOfTheView();
};

void TestPagePlatform::offeredSignalFoundByName_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QByteArray>("signature");
    QTest::addColumn<bool>("offered");
    QTest::newRow("on the object") << "self" << QByteArray("wndCountChanged(int)") << true;
    QTest::newRow("on a direct child") << "child" << QByteArray("wndCountChanged(int)") << true;
    QTest::newRow("written loosely") << "child" << QByteArray("wndCountChanged( int )") << true;
    QTest::newRow("on a grandchild only") << "grandchild" << QByteArray("wndCountChanged(int)") << false;
    QTest::newRow("another signature") << "self" << QByteArray("wndCountChanged(qint64)") << false;
    QTest::newRow("nowhere") << "none" << QByteArray("wndCountChanged(int)") << false;
}

// Without the signal anywhere the page connects nothing and is told so; with it, the
// handler hears every value.
void TestPagePlatform::offeredSignalFoundByName()
{
    QFETCH(QString, where);
    QFETCH(QByteArray, signature);
    QFETCH(bool, offered);
    QObject plain;
    QObject *root = &plain;
    Announcer *announcer = nullptr;
    std::unique_ptr<Announcer> self;
    if (where == QLatin1String("self")) {
        self = std::make_unique<Announcer>();
        root = announcer = self.get();
    } else if (where == QLatin1String("child")) {
        announcer = new Announcer(&plain);
    } else if (where == QLatin1String("grandchild")) {
        announcer = new Announcer(new QObject(&plain));
    }

    QObject context;
    std::vector<int> heard;
    QCOMPARE(PagePlatform::signalOffering(root, signature.constData()) != nullptr, offered);
    QCOMPARE(PagePlatform::connectOffered(root, signature.constData(), &context,
                                          [&heard](int value) { heard.push_back(value); }),
             offered);
    if (announcer) {
        emit announcer->wndCountChanged(16);
        emit announcer->otherSignal(3);
        emit announcer->wndCountChanged(1);
    }
    const std::vector<int> expected = offered ? std::vector<int>{16, 1} : std::vector<int>();
    QCOMPARE(heard, expected);
    QVERIFY(!PagePlatform::signalOffering(nullptr, signature.constData()));
}

void TestPagePlatform::handlerLivesWithItsContext()
{
    Announcer announcer;
    int calls = 0;
    {
        QObject context;
        QVERIFY(PagePlatform::connectOffered(&announcer, "wndCountChanged(int)", &context,
                                             [&calls](int) { ++calls; }));
        emit announcer.wndCountChanged(4);
    }
    emit announcer.wndCountChanged(4);
    QCOMPARE(calls, 1);
}

void TestPagePlatform::windowRecordsOfTheView()
{
    QVERIFY(!PagePlatform::wndInfo(nullptr, 0));
    QVERIFY(!PagePlatform::selectedWndInfo(nullptr));
    PlayView view;
    view.setLayoutType(VxViewLayout2x2, VxViewLayoutPropertyDefault);
    view.setSelectedWndIndex(2);
    QCOMPARE(static_cast<const void *>(PagePlatform::wndInfo(&view, 3)), view.getVideoWndInfo(3));
    QVERIFY(!PagePlatform::wndInfo(&view, 4));
    QCOMPARE(PagePlatform::selectedWndInfo(&view)->wndId, 2);
}

QTEST_MAIN(TestPagePlatform)
#include "tst_pageplatform.moc"
