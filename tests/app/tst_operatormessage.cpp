#include "catalogsource.h"
#include "operatormessage.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestOperatorMessage : public QObject
{
    Q_OBJECT

private slots:
    void malformedCatalogueIsTold();
    void boxOnlyWithADisplay_data();
    void boxOnlyWithADisplay();
    void recordingsFoldersAreTold();
};

// What the operator reads about a catalogue that cannot be loaded: the place of the fault and
// that nothing of it was taken.
void TestOperatorMessage::malformedCatalogueIsTold()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("site.json"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(R"({"channels": [ {"key": "a", "recordings": [ {"name": "x", "start": "noon"} ]} ]})");
    file.close();
    QString error;
    QVERIFY(!CatalogSource::load(path, &error));

    const OperatorMessage message = OperatorMessage::catalogueRefused(error);
    QVERIFY(!message.isEmpty());
    QCOMPARE(message.title(), QStringLiteral("Catalogue"));
    const QStringList lines = message.text().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines.at(0).startsWith(path + QStringLiteral(": channels[0].recordings[0].start")),
             qPrintable(lines.at(0)));
    QCOMPARE(lines.at(1), QStringLiteral("Nothing of the catalogue was loaded."));
}

void TestOperatorMessage::boxOnlyWithADisplay_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<bool>("shown");
    QTest::newRow("X server") << "xcb" << true;
    QTest::newRow("Wayland") << "wayland" << true;
    QTest::newRow("Windows") << "windows" << true;
    QTest::newRow("offscreen") << "offscreen" << false;
    QTest::newRow("minimal") << "minimal" << false;
}

void TestOperatorMessage::boxOnlyWithADisplay()
{
    QFETCH(QString, platform);
    QFETCH(bool, shown);
    QCOMPARE(OperatorMessage::boxShownOn(platform), shown);
}

void TestOperatorMessage::recordingsFoldersAreTold()
{
    const OperatorMessage message(QStringLiteral("Recordings"),
                                  {QStringLiteral("a: no such folder"), QStringLiteral("b: holds no recording")},
                                  QStringLiteral("There are no recordings to show."));
    QCOMPARE(message.text(), QStringLiteral("a: no such folder\nb: holds no recording\n"
                                            "There are no recordings to show."));
    QVERIFY(OperatorMessage(QStringLiteral("Recordings"), {}).isEmpty());
}

QTEST_MAIN(TestOperatorMessage)
#include "tst_operatormessage.moc"
