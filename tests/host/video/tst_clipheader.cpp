#include "clipheader.h"

#include <QBuffer>
#include <QVector>
#include <QTest>

#include <cstring>

namespace {

QByteArray be(quint64 value, int bytes)
{
    QByteArray out;
    for (int i = bytes - 1; i >= 0; --i)
        out += char((value >> (8 * i)) & 0xff);
    return out;
}

QByteArray box(const char *type, const QByteArray &body)
{
    return be(quint64(body.size() + 8), 4) + type + body;
}

// mdhd or mvhd: version 0 with 32-bit times, version 1 with 64-bit.
QByteArray timeBox(const char *type, int version, quint32 timescale, quint64 duration)
{
    const int wide = version == 1 ? 8 : 4;
    return box(type, be(quint64(version) << 24, 4) + QByteArray(2 * wide, '\0') + be(timescale, 4) + be(duration, wide)
                         + QByteArray(4, '\0'));
}

// tables: sample table boxes after the stsd.
QByteArray track(const char *handler, const char *format, const QByteArray &mdhd, const QByteArray &tables = QByteArray())
{
    const QByteArray hdlr = box("hdlr", QByteArray(8, '\0') + handler + QByteArray(12, '\0'));
    const QByteArray stsd = box("stsd", be(0, 4) + be(1, 4) + box(format, QByteArray(78, '\0')));
    return box("trak", box("mdia", mdhd + hdlr + box("minf", box("stbl", stsd + tables))));
}

using Runs = QVector<QPair<quint32, quint32>>; // samples, ticks each

QByteArray stts(const Runs &runs)
{
    QByteArray body = be(0, 4) + be(quint64(runs.size()), 4);
    for (const auto &run : runs)
        body += be(run.first, 4) + be(run.second, 4);
    return box("stts", body);
}

QByteArray stss(const QVector<quint32> &numbers)
{
    QByteArray body = be(0, 4) + be(quint64(numbers.size()), 4);
    for (quint32 number : numbers)
        body += be(number, 4);
    return box("stss", body);
}

// Key frames every n samples of count, from the first.
QVector<quint32> everyNth(int n, int count)
{
    QVector<quint32> numbers;
    for (int i = 1; i <= count; i += n)
        numbers.append(quint32(i));
    return numbers;
}

QByteArray mp4(const QByteArray &moovBody)
{
    return box("ftyp", QByteArray("isom") + be(0, 4)) + box("moov", moovBody) + box("mdat", QByteArray(100, 'x'));
}

// A fragmented file as a recorder writes it while recording: the movie states no length, a
// movie fragment follows for each stretch, each before its media data.
QByteArray fragmented(quint32 trexDuration, const QByteArrayList &fragments)
{
    const QByteArray tkhd = box("tkhd", be(0, 4) + be(0, 8) + be(1, 4) + QByteArray(68, '\0'));
    QByteArray video = track("vide", "avc1", timeBox("mdhd", 0, 1000, 0));
    video.insert(8, tkhd);
    video.replace(0, 4, be(quint64(video.size()), 4));
    const QByteArray mvex = box("mvex", box("trex", be(0, 4) + be(1, 4) + be(1, 4) + be(trexDuration, 4) + be(0, 8)));
    QByteArray file = box("ftyp", QByteArray("iso6") + be(0, 4)) + box("moov", timeBox("mvhd", 0, 1000, 0) + video + mvex);
    for (const QByteArray &fragment : fragments)
        file += box("moof", fragment) + box("mdat", QByteArray(50, 'x'));
    return file;
}

// A track's fragment: its header, with a default length per sample where one is given, and
// one run of samples, with their lengths where they are given.
QByteArray traf(quint32 trackId, int defaultDuration, int samples, const QVector<quint32> &durations = {})
{
    const QByteArray tfhd = defaultDuration >= 0 ? box("tfhd", be(0x08, 4) + be(trackId, 4) + be(quint64(defaultDuration), 4))
                                                 : box("tfhd", be(0, 4) + be(trackId, 4));
    QByteArray run = be(durations.isEmpty() ? 0x200 : 0x300, 4) + be(quint64(samples), 4);
    for (int i = 0; i < samples && (durations.isEmpty() || i < durations.size()); ++i)
        run += (durations.isEmpty() ? QByteArray() : be(durations[i], 4)) + be(100, 4);
    return box("traf", tfhd + box("trun", run));
}

// An EBML element: its ID as written, a size of eight bytes.
QByteArray element(quint32 id, const QByteArray &body)
{
    QByteArray out = id > 0xffffff ? be(id, 4) : id > 0xffff ? be(id, 3) : id > 0xff ? be(id, 2) : be(id, 1);
    return out + char(0x01) + be(quint64(body.size()), 7) + body;
}

QByteArray floatBytes(double value)
{
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    return be(bits, 8);
}

QByteArray mkv(const QByteArray &segmentBody)
{
    const QByteArray ebml = element(0x1A45DFA3, element(0x4282, "matroska"));
    // The segment of unknown size, as a recorder writes it while recording.
    return ebml + be(0x18538067, 4) + char(0x01) + QByteArray(7, char(0xff)) + segmentBody;
}

QByteArray mkvTracks(const QByteArray &codec)
{
    return element(0x1654AE6B, element(0xAE, element(0x83, be(1, 1)) + element(0x86, codec)));
}

QByteArray mkvInfo(const QByteArray &duration)
{
    return element(0x1549A966, element(0x2AD7B1, be(1000000, 3)) + duration);
}

} // namespace

// Headers made here byte by byte: what each says, and that a lying or broken one is refused.
class TestClipHeader : public QObject
{
    Q_OBJECT

private slots:
    void reads_data();
    void reads();
    void keyFrameGap_data();
    void keyFrameGap();
};

void TestClipHeader::reads_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("codec");
    QTest::addColumn<qint64>("durationMs");
    QTest::addColumn<QString>("error");

    const QByteArray video = track("vide", "avc1", timeBox("mdhd", 0, 90000, 90000 * 20));
    QTest::newRow("MP4, H.264") << mp4(timeBox("mvhd", 0, 1000, 20000) + video) << "video/x-h264" << qint64(20000)
                                << "";
    QTest::newRow("MP4, sound before the video, 64-bit times")
        << mp4(timeBox("mvhd", 1, 1000, 7200000) + track("soun", "mp4a", timeBox("mdhd", 0, 48000, 48000))
               + track("vide", "hvc1", timeBox("mdhd", 1, 1000, 7200000)))
        << "video/x-h265" << qint64(7200000) << "";
    QTest::newRow("MP4, the track states no length: the movie's")
        << mp4(timeBox("mvhd", 0, 600, 6000) + track("vide", "avc1", timeBox("mdhd", 0, 90000, 0)))
        << "video/x-h264" << qint64(10000) << "";
    QTest::newRow("MP4, no length at all")
        << mp4(timeBox("mvhd", 0, 600, 0) + track("vide", "avc1", timeBox("mdhd", 0, 90000, 0))) << "" << qint64(-1)
        << "its MP4 header states no duration";
    QTest::newRow("MP4, sound alone")
        << mp4(timeBox("mvhd", 0, 1000, 1000) + track("soun", "mp4a", timeBox("mdhd", 0, 48000, 48000))) << ""
        << qint64(-1) << "holds no readable video";
    QByteArray tooBig = mp4(timeBox("mvhd", 0, 1000, 20000) + video);
    tooBig.replace(16, 4, be(0x7fffffff, 4)); // the moov box's size, past the file's end
    QTest::newRow("MP4, a box larger than the file") << tooBig << "" << qint64(-1) << "its MP4 header is missing or damaged";
    QTest::newRow("fragmented MP4, lengths in the runs and the fragments' defaults")
        << fragmented(0, {traf(1, -1, 2, {40, 40}) + traf(2, -1, 2, {5000, 5000}), traf(1, 40, 25)})
        << "video/x-h264" << qint64(1080) << "";
    QTest::newRow("fragmented MP4, the movie's default") << fragmented(40, {traf(1, -1, 25), traf(1, -1, 25)})
                                                         << "video/x-h264" << qint64(2000) << "";
    QTest::newRow("fragmented MP4, a run with more samples than it holds")
        << fragmented(0, {traf(1, -1, 1000, {40, 40})}) << "" << qint64(-1) << "its MP4 header states no duration";
    QTest::newRow("fragmented MP4 without fragments") << fragmented(40, {}) << "" << qint64(-1)
                                                      << "its MP4 header states no duration";
    QTest::newRow("MP4 cut before its header") << mp4(timeBox("mvhd", 0, 1000, 20000) + video).left(40) << ""
                                               << qint64(-1) << "its MP4 header is missing or damaged";

    QTest::newRow("Matroska, H.264") << mkv(mkvInfo(element(0x4489, floatBytes(20000.0))) + mkvTracks("V_MPEG4/ISO/AVC"))
                                     << "video/x-h264" << qint64(20000) << "";
    QTest::newRow("Matroska, tracks first, a cluster between")
        << mkv(mkvTracks("V_VP8") + element(0x1F43B675, QByteArray(5000, 'c')) + mkvInfo(element(0x4489, floatBytes(1500.0))))
        << "video/x-vp8" << qint64(1500) << "";
    QTest::newRow("Matroska without a duration") << mkv(mkvInfo(QByteArray()) + mkvTracks("V_MPEG4/ISO/AVC")) << ""
                                                 << qint64(-1) << "its Matroska header states no duration";
    QTest::newRow("Matroska, an element larger than the file")
        << mkv(element(0x1549A966, QByteArray(8, 'i')).left(6) + QByteArray(8, char(0x7f))) << "" << qint64(-1)
        << "its Matroska header is missing or damaged";
    QTest::newRow("Matroska, sound alone")
        << mkv(mkvInfo(element(0x4489, floatBytes(20000.0)))
               + element(0x1654AE6B, element(0xAE, element(0x83, be(2, 1)) + element(0x86, "A_OPUS"))))
        << "" << qint64(-1) << "holds no readable video";

    QTest::newRow("empty") << QByteArray() << "" << qint64(-1) << "holds no readable video";
    QTest::newRow("AVI") << QByteArray("RIFF") + be(100, 4) + "AVI LIST" + QByteArray(100, '\0') << "" << qint64(-1)
                         << "AVI clips cannot be exported";
    QByteArray ts(188 * 3, '\0');
    ts[0] = ts[188] = ts[376] = 0x47;
    QTest::newRow("MPEG transport stream") << ts << "" << qint64(-1) << "clips of this container cannot be exported";
}

void TestClipHeader::reads()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, codec);
    QFETCH(qint64, durationMs);
    QFETCH(QString, error);
    QBuffer buffer(&file);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    const ClipHeader::Info info = ClipHeader::read(&buffer);
    QCOMPARE(info.error.left(error.size()), error);
    QCOMPARE(error.isEmpty(), info.error.isEmpty());
    if (error.isEmpty()) {
        QCOMPARE(info.codec, codec);
        QCOMPARE(info.durationMs, durationMs);
    }
}

void TestClipHeader::keyFrameGap_data()
{
    QTest::addColumn<quint32>("timescale");
    QTest::addColumn<QByteArray>("tables");
    QTest::addColumn<qint64>("gapMs");

    // 25 frames a second in a time scale of 12800: 512 ticks a frame.
    QTest::newRow("a key frame every fifth of 200 frames") << 12800u << stts({{200, 512}}) + stss(everyNth(5, 200)) << qint64(200);
    QTest::newRow("no sync table: every frame a key frame") << 12800u << stts({{100, 512}}) << qint64(40);
    QTest::newRow("the last key frame long before the end") << 12800u << stts({{50, 512}}) + stss({1, 6}) << qint64(1800);
    QTest::newRow("the first key frame late") << 12800u << stts({{10, 512}}) + stss({5, 6, 7, 8, 9, 10}) << qint64(160);
    QTest::newRow("runs of two frame rates") << 12800u << stts({{3, 512}, {3, 1024}}) + stss({1, 4}) << qint64(240);
    QTest::newRow("NTSC frames, rounded up") << 90000u << stts({{30, 3003}}) << qint64(34);
    QTest::newRow("a key frame past the last frame") << 12800u << stts({{10, 512}}) + stss({1, 11}) << qint64(-1);
    QTest::newRow("key frames out of order") << 12800u << stts({{10, 512}}) + stss({6, 1}) << qint64(-1);
    QTest::newRow("an empty sync table") << 12800u << stts({{10, 512}}) + stss({}) << qint64(-1);
    QTest::newRow("no times (a fragmented file)") << 12800u << stts({}) << qint64(-1);
    QByteArray shortTimes = stts({{10, 512}});
    shortTimes.replace(12, 4, be(1000, 4)); // more runs than the box holds
    QTest::newRow("a time table shorter than it says") << 12800u << shortTimes << qint64(-1);
    QTest::newRow("no time scale") << 0u << stts({{10, 512}}) << qint64(-1);
}

void TestClipHeader::keyFrameGap()
{
    QFETCH(quint32, timescale);
    QFETCH(QByteArray, tables);
    QFETCH(qint64, gapMs);
    QByteArray file = mp4(timeBox("mvhd", 0, 1000, 8000) + track("vide", "avc1", timeBox("mdhd", 0, timescale, 8 * quint64(timescale)), tables));
    QBuffer buffer(&file);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    const ClipHeader::Info info = ClipHeader::read(&buffer);
    QCOMPARE(info.codec, QStringLiteral("video/x-h264"));
    QCOMPARE(info.keyFrameGapMs, gapMs);
}

QTEST_MAIN(TestClipHeader)
#include "tst_clipheader.moc"
