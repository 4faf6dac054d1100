#include "catalogsource.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

const char *const kValid = R"({
  "channels": [
    { "key": "nvr1/ch01", "name": "Gate", "device": "NVR 1", "channel": 1,
      "recordings": [
        { "name": "night", "start": "2026-12-21T23:50:00", "stop": "2026-12-22T00:20:00", "type": 2 },
        { "name": "alarm", "start": "2026-12-22T08:00:00", "stop": "2026-12-22T08:02:00", "type": 1, "subtype": 2 },
        { "name": "late", "start": "2026-12-22T23:59:59", "stop": "2026-12-23T00:30:00", "type": 5 },
        { "name": "next day", "start": "2026-12-23T00:00:00", "stop": "2026-12-23T00:30:00", "type": 2 }
      ] },
    { "key": "nvr1/ch02" }
  ]
})";

} // namespace

class TestCatalogSource : public QObject
{
    Q_OBJECT

private slots:
    void validCatalog();
    void recordingsOfADay_data();
    void recordingsOfADay();
    void malformed_data();
    void malformed();
    void truncatedFile();
    void unreadableFile();
};

void TestCatalogSource::validCatalog()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("site.json"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(kValid);
    file.close();

    QString error = QStringLiteral("stale");
    const auto catalog = CatalogSource::load(path, &error);
    QVERIFY2(catalog, qPrintable(error));
    QVERIFY(error.isEmpty());
    QCOMPARE(catalog->channels().size(), size_t(2));
    const __tagVxChannelParam &gate = catalog->channels()[0];
    QCOMPARE(gate.key, QByteArray("nvr1/ch01"));
    QCOMPARE(gate.name, QStringLiteral("Gate"));
    QCOMPARE(gate.deviceName, QStringLiteral("NVR 1"));
    QCOMPARE(gate.channelNo, 1);
    // A channel without a name is shown by its key.
    QCOMPARE(catalog->channels()[1].name, QStringLiteral("nvr1/ch02"));
}

void TestCatalogSource::recordingsOfADay_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("all") << int(VxRecordAll) << QStringList{"night", "alarm", "late"};
    QTest::newRow("normal") << int(VxRecordNormal) << QStringList{"night", "late"};
    QTest::newRow("alarm") << int(VxRecordAlarm) << QStringList{"alarm"};
}

void TestCatalogSource::recordingsOfADay()
{
    QFETCH(int, mode);
    QFETCH(QStringList, names);
    QString error;
    const auto catalog = CatalogSource::parse(kValid, QStringLiteral("inline"), &error);
    QVERIFY2(catalog, qPrintable(error));
    QStringList found;
    const auto list = catalog->recordings(catalog->channels()[0], QDate(2026, 12, 22).startOfDay(),
                                          static_cast<__enumVxRecordMode>(mode));
    for (const VxRecordElementParam &record : list)
        found << record.recordName();
    QCOMPARE(found, names);
    if (mode == VxRecordAlarm) {
        QCOMPARE(list.front().recordSubType, 2);
        QCOMPARE(list.front().startTime(), QDateTime(QDate(2026, 12, 22), QTime(8, 0)));
    }
    QVERIFY(catalog->recordings(catalog->channels()[1], QDate(2026, 12, 22).startOfDay(),
                                VxRecordAll).empty());
}

void TestCatalogSource::malformed_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("place");

    QTest::newRow("not json") << QByteArray("{ \"channels\": [ ") << "inline: offset";
    QTest::newRow("no channels") << QByteArray("{ \"cameras\": [] }") << "inline: top level";
    QTest::newRow("top level array") << QByteArray("[]") << "inline: top level";
    QTest::newRow("channel not an object") << QByteArray(R"({"channels": [ {"key": "a"}, 3 ]})")
                                           << "inline: channels[1]: expected an object";
    QTest::newRow("missing key") << QByteArray(R"({"channels": [ {"name": "Gate"} ]})")
                                 << "inline: channels[0].key:";
    QTest::newRow("key of wrong type") << QByteArray(R"({"channels": [ {"key": 7} ]})")
                                       << "inline: channels[0].key:";
    QTest::newRow("duplicate key") << QByteArray(R"({"channels": [ {"key": "a"}, {"key": "a"} ]})")
                                   << "inline: channels[1].key: \"a\" is listed twice";
    QTest::newRow("channel number") << QByteArray(R"({"channels": [ {"key": "a", "channel": 1.5} ]})")
                                    << "inline: channels[0].channel:";
    QTest::newRow("recordings not an array")
        << QByteArray(R"({"channels": [ {"key": "a", "recordings": {}} ]})")
        << "inline: channels[0].recordings: expected an array";
    QTest::newRow("bad start")
        << QByteArray(R"({"channels": [ {"key": "a", "recordings": [
               {"name": "x", "start": "yesterday", "stop": "2026-12-22T08:00:00"} ]} ]})")
        << "inline: channels[0].recordings[0].start: not a date and time";
    QTest::newRow("missing stop")
        << QByteArray(R"({"channels": [ {"key": "a", "recordings": [
               {"name": "x", "start": "2026-12-22T08:00:00"} ]} ]})")
        << "inline: channels[0].recordings[0].stop:";
    QTest::newRow("stop before start")
        << QByteArray(R"({"channels": [ {"key": "a", "recordings": [
               {"name": "ok", "start": "2026-12-22T07:00:00", "stop": "2026-12-22T08:00:00"},
               {"name": "x", "start": "2026-12-22T09:00:00", "stop": "2026-12-22T08:00:00"} ]} ]})")
        << "inline: channels[0].recordings[1]: stop lies before start";
    QTest::newRow("negative type")
        << QByteArray(R"({"channels": [ {"key": "a", "recordings": [
               {"name": "x", "start": "2026-12-22T07:00:00", "stop": "2026-12-22T08:00:00", "type": -1} ]} ]})")
        << "inline: channels[0].recordings[0].type:";

    // Cut off, not JSON at all, or values of the wrong type.
    QTest::newRow("empty") << QByteArray() << "inline: offset";
    QTest::newRow("binary") << QByteArray("\x00\xff\xfe{\x01", 5) << "inline: offset";
    QTest::newRow("cut inside a recording")
        << QByteArray(R"({"channels": [ {"key": "a", "recordings": [ {"name": "x", "start": "2026-12-)")
        << "inline: offset";
    QTest::newRow("nested too deep") << QByteArray(100000, '[') << "inline: offset";
    QTest::newRow("channels not an array") << QByteArray(R"({"channels": "a"})") << "inline: top level";
    QTest::newRow("name of wrong type") << QByteArray(R"({"channels": [ {"key": "a", "name": 5} ]})")
                                        << "inline: channels[0].name:";
    QTest::newRow("channel number too large")
        << QByteArray(R"({"channels": [ {"key": "a", "channel": 1e20} ]})") << "inline: channels[0].channel:";
    QTest::newRow("recording not an object")
        << QByteArray(R"({"channels": [ {"key": "a", "recordings": [ 5 ]} ]})")
        << "inline: channels[0].recordings[0]: expected an object";
    QTest::newRow("start of wrong type")
        << QByteArray(R"({"channels": [ {"key": "a", "recordings": [
               {"name": "x", "start": 1766390400, "stop": "2026-12-22T08:00:00"} ]} ]})")
        << "inline: channels[0].recordings[0].start:";
    QTest::newRow("type as text")
        << QByteArray(R"({"channels": [ {"key": "a", "recordings": [
               {"name": "x", "start": "2026-12-22T07:00:00", "stop": "2026-12-22T08:00:00", "type": "2"} ]} ]})")
        << "inline: channels[0].recordings[0].type:";
    QTest::newRow("type too large")
        << QByteArray(R"({"channels": [ {"key": "a", "recordings": [
               {"name": "x", "start": "2026-12-22T07:00:00", "stop": "2026-12-22T08:00:00", "type": 3e9} ]} ]})")
        << "inline: channels[0].recordings[0].type:";
}

void TestCatalogSource::malformed()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, place);
    QString error;
    QVERIFY(!CatalogSource::parse(json, QStringLiteral("inline"), &error));
    QVERIFY2(error.startsWith(place), qPrintable(error));
}

void TestCatalogSource::truncatedFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("site.json"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(kValid).left(int(qstrlen(kValid)) / 2));
    file.close();
    QString error;
    QVERIFY(!CatalogSource::load(path, &error));
    QVERIFY2(error.startsWith(path + QStringLiteral(": offset")), qPrintable(error));
}

void TestCatalogSource::unreadableFile()
{
    QString error;
    QVERIFY(!CatalogSource::load(QStringLiteral("/nonexistent/site.json"), &error));
    QVERIFY2(error.startsWith(QLatin1String("/nonexistent/site.json: cannot be read")), qPrintable(error));
}

QTEST_MAIN(TestCatalogSource)
#include "tst_catalogsource.moc"
