#include "catalogsource.h"
#include "localzone.h"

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
    void accepted_data();
    void accepted();
    void dayEndsWhereTheNextDayStarts();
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
    QTest::newRow("unknown type")
        << QByteArray(R"({"channels": [ {"key": "a", "recordings": [
               {"name": "x", "start": "2026-12-22T07:00:00", "stop": "2026-12-22T08:00:00", "type": 3} ]} ]})")
        << "inline: channels[0].recordings[0].type: 3 is no record type";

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
    // Keys that would not come through the record map or the drag data unchanged.
    QTest::newRow("NUL in a key")
        << QByteArray(R"({"channels": [ {"key": "cam\u0000A"}, {"key": "cam\u0000B"} ]})")
        << R"(inline: channels[0].key: "cam\u0000A" holds a control character)";
    QTest::newRow("line break in a key") << QByteArray(R"({"channels": [ {"key": "line1\nline2"} ]})")
                                         << R"(inline: channels[0].key: "line1\u000aline2" holds)";
    QTest::newRow("carriage return in a key") << QByteArray(R"({"channels": [ {"key": "a\rb"} ]})")
                                              << "inline: channels[0].key:";
    QTest::newRow("DEL in a key") << QByteArray(R"({"channels": [ {"key": "a"}, {"key": "b\u007f"} ]})")
                                  << "inline: channels[1].key:";
    QTest::newRow("U+0085 in a key") << QByteArray(R"({"channels": [ {"key": "a\u0085b"} ]})")
                                     << "inline: channels[0].key:";
    QTest::newRow("line separator in a key") << QByteArray(R"({"channels": [ {"key": "a\u2028b"} ]})")
                                             << "inline: channels[0].key:";
    QTest::newRow("blanks around a key") << QByteArray(R"({"channels": [ {"key": " spaced "} ]})")
                                         << R"(inline: channels[0].key: " spaced " begins or ends with a blank)";
    QTest::newRow("tab after a key") << QByteArray(R"({"channels": [ {"key": "a\t"} ]})")
                                     << "inline: channels[0].key:";
    QTest::newRow("no-break space before a key") << QByteArray(R"({"channels": [ {"key": "\u00a0a"} ]})")
                                                 << "inline: channels[0].key:";
    QTest::newRow("lone surrogates in keys")
        << QByteArray(R"({"channels": [ {"key": "a"}, {"key": "\ud800"}, {"key": "\ud801"} ]})")
        << R"(inline: channels[1].key: "\ud800" is not valid Unicode text)";
    QTest::newRow("surrogates the wrong way round")
        << QByteArray(R"({"channels": [ {"key": "\udc00\ud800"} ]})") << R"(inline: channels[0].key: "\udc00\ud800")";

    // Times the recordings cannot hold (unsigned 32-bit seconds since 1970).
    QTest::newRow("1900")
        << QByteArray(R"({"channels": [ {"key": "a", "recordings": [
               {"name": "x", "start": "1900-01-01T00:00:00", "stop": "1900-01-01T01:00:00"} ]} ]})")
        << R"(inline: channels[0].recordings[0].start: "1900-01-01T00:00:00" lies outside)";
    QTest::newRow("a second before 1970")
        << QByteArray(R"({"channels": [ {"key": "a", "recordings": [
               {"name": "x", "start": "1969-12-31T23:59:59Z", "stop": "1970-01-01T01:00:00Z"} ]} ]})")
        << "inline: channels[0].recordings[0].start:";
    QTest::newRow("a second after 32-bit time")
        << QByteArray(R"({"channels": [ {"key": "a", "recordings": [
               {"name": "x", "start": "2106-02-07T06:00:00Z", "stop": "2106-02-07T06:28:16Z"} ]} ]})")
        << "inline: channels[0].recordings[0].stop:";
    QTest::newRow("2106 by offset")
        << QByteArray(R"({"channels": [ {"key": "a", "recordings": [
               {"name": "x", "start": "2106-02-07T08:00:00+01:00", "stop": "2106-02-07T08:10:00+01:00"} ]} ]})")
        << "inline: channels[0].recordings[0].start:";
    QTest::newRow("year 9999")
        << QByteArray(R"({"channels": [ {"key": "a", "recordings": [
               {"name": "x", "start": "2026-12-22T07:00:00", "stop": "9999-12-31T23:59:59"} ]} ]})")
        << "inline: channels[0].recordings[0].stop:";

    // Longer than any real name or key.
    const QByteArray longText(257, 'n');
    QTest::newRow("key of 257 characters") << QByteArray(R"({"channels": [ {"key": ")" + longText + R"("} ]})")
                                           << "inline: channels[0].key: longer than 256 characters";
    QTest::newRow("name of a million characters")
        << QByteArray(R"({"channels": [ {"key": "a", "name": ")" + QByteArray(1000000, 'n') + R"("} ]})")
        << "inline: channels[0].name: longer than 256 characters";
    QTest::newRow("device name of 257 characters")
        << QByteArray(R"({"channels": [ {"key": "a", "device": ")" + longText + R"("} ]})")
        << "inline: channels[0].device: longer than 256 characters";
    QTest::newRow("recording name of 257 characters")
        << QByteArray(R"({"channels": [ {"key": "a", "recordings": [
               {"name": ")" + longText + R"(", "start": "2026-12-22T07:00:00", "stop": "2026-12-22T08:00:00"} ]} ]})")
        << "inline: channels[0].recordings[0].name: longer than 256 characters";
    QTest::newRow("257 characters beyond the basic plane")
        << QByteArray(R"({"channels": [ {"key": ")" + QString(257, QChar(0x1F4F7)).toUtf8() + R"("} ]})")
        << "inline: channels[0].key: longer than 256 characters";

    // A member named twice in one object: the parser would keep one silently.
    QTest::newRow("channels twice") << QByteArray(R"({"channels": [], "channels": [ {"key": "a"} ]})")
                                    << R"(inline: top level: "channels" is given twice)";
    QTest::newRow("recordings twice")
        << QByteArray(R"({"channels": [ {"key": "a", "recordings": [], "recordings": []} ]})")
        << R"(inline: channels[0]: "recordings" is given twice)";
    QTest::newRow("key twice, once escaped")
        << QByteArray(R"({"channels": [ {"key": "a"}, {"key": "b", "k\u0065y": "c"} ]})")
        << R"(inline: channels[1]: "key" is given twice)";
    QTest::newRow("start twice in a recording")
        << QByteArray(R"({"channels": [ {"key": "a", "recordings": [ {"name": "ok"},
               {"name": "x", "start": "2026-12-22T07:00:00", "start": "2026-12-22T09:00:00"} ]} ]})")
        << R"(inline: channels[0].recordings[1]: "start" is given twice)";
    QTest::newRow("twice in an unknown member")
        << QByteArray(R"({"extra": {"list": [ 1, {"x": 1, "y": {}, "x": 2} ]}, "channels": []})")
        << R"(inline: extra.list[1]: "x" is given twice)";
    QTest::newRow("lone surrogate twice")
        << QByteArray(R"({"channels": [], "\ud800": 1, "\ud800": 2})")
        << R"(inline: top level: "\ud800" is given twice)";
    QTest::newRow("quote and backslash twice")
        << QByteArray(R"({"channels": [], "a\"\\": 1, "a\u0022\u005c": 2})")
        << R"(inline: top level: "a\"\\" is given twice)";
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

void TestCatalogSource::accepted_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QByteArrayList>("keys");
    QTest::addColumn<qint64>("firstStart"); // seconds since 1970 of the first recording, or -1

    QTest::newRow("same members in sibling objects")
        << QByteArray(R"({"channels": [ {"key": "a", "recordings": []}, {"key": "b", "recordings": []} ]})")
        << QByteArrayList{"a", "b"} << -1LL;
    QTest::newRow("member names inside strings")
        << QByteArray(R"({"channels": [ {"key": "a{\"key\": \"b\", \"key\": [", "name": "x\\"} ]})")
        << QByteArrayList{R"(a{"key": "b", "key": [)"} << -1LL;
    QTest::newRow("different lone surrogates as unknown members")
        << QByteArray(R"({"channels": [ {"key": "a"} ], "\ud800": 1, "\ud801": 2})")
        << QByteArrayList{"a"} << -1LL;
    QTest::newRow("blanks and letters inside a key")
        << QByteArray(R"({"channels": [ {"key": "NVR 1 / Tor \u00fcber \ud83d\udcf7"} ]})")
        << QByteArrayList{QString::fromUtf16(u"NVR 1 / Tor \u00fcber \U0001F4F7").toUtf8()} << -1LL;
    QTest::newRow("key of 256 characters")
        << QByteArray(R"({"channels": [ {"key": ")" + QByteArray(256, 'k') + R"("} ]})")
        << QByteArrayList{QByteArray(256, 'k')} << -1LL;
    QTest::newRow("first second of 1970")
        << QByteArray(R"({"channels": [ {"key": "a", "recordings": [
               {"name": "x", "start": "1970-01-01T00:00:00Z", "stop": "1970-01-01T00:10:00Z"} ]} ]})")
        << QByteArrayList{"a"} << 0LL;
    QTest::newRow("last second of 32-bit time")
        << QByteArray(R"({"channels": [ {"key": "a", "recordings": [
               {"name": "x", "start": "2106-02-07T07:00:00+01:00", "stop": "2106-02-07T06:28:15Z"} ]} ]})")
        << QByteArrayList{"a"} << 4294965600LL;
    // The task list of an export writes times with their offset; both forms read back.
    QTest::newRow("offset +02:00") << QByteArray(R"({"channels": [ {"key": "a", "recordings": [
               {"name": "x", "start": "2026-10-25T02:05:00+02:00", "stop": "2026-10-25T02:10:00+02:00"} ]} ]})")
                                   << QByteArrayList{"a"} << 1792886700LL;
    QTest::newRow("offset +01:00") << QByteArray(R"({"channels": [ {"key": "a", "recordings": [
               {"name": "x", "start": "2026-10-25T02:05:00+01:00", "stop": "2026-10-25T02:10:00+01:00"} ]} ]})")
                                   << QByteArrayList{"a"} << 1792890300LL;
    QTest::newRow("local time") << QByteArray(R"({"channels": [ {"key": "a", "recordings": [
               {"name": "x", "start": "2026-12-22T08:00:00", "stop": "2026-12-22T08:10:00"} ]} ]})")
                                << QByteArrayList{"a"}
                                << QDateTime(QDate(2026, 12, 22), QTime(8, 0)).toSecsSinceEpoch();
}

void TestCatalogSource::accepted()
{
    QFETCH(QByteArray, json);
    QFETCH(QByteArrayList, keys);
    QFETCH(qint64, firstStart);
    QString error;
    const auto catalog = CatalogSource::parse(json, QStringLiteral("inline"), &error);
    QVERIFY2(catalog, qPrintable(error));
    QByteArrayList found;
    for (const __tagVxChannelParam &channel : catalog->channels())
        found << channel.key;
    QCOMPARE(found, keys);
    if (firstStart < 0)
        return;
    const QDateTime start = QDateTime::fromSecsSinceEpoch(firstStart);
    const auto list = catalog->recordings(catalog->channels()[0], start.date().startOfDay(), VxRecordAll);
    QCOMPARE(list.size(), size_t(1));
    QCOMPARE(qint64(list.front().startSecs), firstStart);
}

void TestCatalogSource::dayEndsWhereTheNextDayStarts()
{
    // In Santiago 2026-09-06 starts at 01:00 (midnight is skipped) and the 7th at 00:00: a
    // recording at 00:30 on the 7th belongs to the 7th only.
    LocalZone santiago("America/Santiago");
    QVERIFY(!QDateTime(QDate(2026, 9, 6), QTime(0, 0)).isValid());
    const QByteArray json = R"({"channels": [ {"key": "a", "recordings": [
        {"name": "late", "start": "2026-09-06T23:00:00", "stop": "2026-09-06T23:30:00", "type": 2},
        {"name": "next", "start": "2026-09-07T00:30:00", "stop": "2026-09-07T00:40:00", "type": 2} ]} ]})";
    QString error;
    const auto catalog = CatalogSource::parse(json, QStringLiteral("inline"), &error);
    QVERIFY2(catalog, qPrintable(error));
    const auto sixth = catalog->recordings(catalog->channels()[0], QDate(2026, 9, 6).startOfDay(), VxRecordAll);
    QCOMPARE(sixth.size(), size_t(1));
    QCOMPARE(sixth.front().recordName(), QStringLiteral("late"));
    const auto seventh = catalog->recordings(catalog->channels()[0], QDate(2026, 9, 7).startOfDay(), VxRecordAll);
    QCOMPARE(seventh.size(), size_t(1));
    QCOMPARE(seventh.front().recordName(), QStringLiteral("next"));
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
