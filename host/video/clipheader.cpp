#include "clipheader.h"

#include "blockfile.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// Header parts read whole are small; anything larger is not a header we trust.
const qint64 kMaxReadBytes = 1 << 20;
// Boxes or elements looked at before the header is given up: a clip is not a maze.
const int kMaxSteps = 200000;

QByteArray readAt(QIODevice *device, qint64 at, qint64 bytes)
{
    if (bytes < 0 || bytes > kMaxReadBytes || !device->seek(at))
        return QByteArray();
    const QByteArray data = device->read(bytes);
    return data.size() == bytes ? data : QByteArray();
}

quint64 bigEndian(const QByteArray &data, int at, int bytes)
{
    quint64 value = 0;
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | quint8(data.at(at + i));
    return value;
}

quint32 fourCC(const char *code)
{
    return quint32(quint8(code[0])) << 24 | quint32(quint8(code[1])) << 16 | quint32(quint8(code[2])) << 8
        | quint32(quint8(code[3]));
}

// ISO base media (MP4, QuickTime, 3GP): a tree of boxes, each size and type first.
struct Box
{
    quint32 type = 0;
    qint64 body = 0; // where its content starts
    qint64 end = 0;
};

bool readBox(QIODevice *device, qint64 at, qint64 limit, Box *box)
{
    const QByteArray head = readAt(device, at, qMin<qint64>(16, limit - at));
    if (head.size() < 8)
        return false;
    qint64 size = qint64(bigEndian(head, 0, 4));
    box->type = quint32(bigEndian(head, 4, 4));
    qint64 headSize = 8;
    if (size == 1) {
        if (head.size() < 16)
            return false;
        size = qint64(bigEndian(head, 8, 8));
        headSize = 16;
    } else if (size == 0) {
        size = limit - at;
    }
    if (size < headSize || size > limit - at)
        return false;
    box->body = at + headSize;
    box->end = at + size;
    return true;
}

// The first child of type within [from, to), or false.
bool findBox(QIODevice *device, qint64 from, qint64 to, quint32 type, Box *found, int *steps)
{
    Box box;
    for (qint64 at = from; at < to && ++*steps < kMaxSteps; at = box.end) {
        if (!readBox(device, at, to, &box))
            return false;
        if (box.type == type) {
            *found = box;
            return true;
        }
    }
    return false;
}

QByteArray boxBody(QIODevice *device, const Box &box)
{
    return readAt(device, box.body, box.end - box.body);
}

// mvhd, mdhd and mehd keep a time scale and a duration whose width depends on the version.
qint64 toMs(quint64 duration, quint64 timescale)
{
    if (timescale == 0 || duration == 0 || duration == ~quint64(0) || duration == 0xffffffffu)
        return -1;
    return qint64(duration / timescale * 1000 + duration % timescale * 1000 / timescale);
}

qint64 headerDurationMs(const QByteArray &body, quint64 *timescale)
{
    if (body.size() < 4)
        return -1;
    const bool wide = body.at(0) == 1;
    const int scaleAt = wide ? 20 : 12;
    if (body.size() < scaleAt + (wide ? 12 : 8))
        return -1;
    *timescale = bigEndian(body, scaleAt, 4);
    return toMs(bigEndian(body, scaleAt + 4, wide ? 8 : 4), *timescale);
}

// The longest stretch of decoding times without a sync sample (stts, stss; no stss: every
// sample is one), in ms rounded up; -1 where the tables are missing, too large or inconsistent.
qint64 keyFrameGapMs(QIODevice *device, const Box &stbl, quint64 timescale, int *steps)
{
    Box stts, stss;
    if (timescale == 0 || !findBox(device, stbl.body, stbl.end, fourCC("stts"), &stts, steps))
        return -1;
    const QByteArray times = boxBody(device, stts);
    const quint64 runs = times.size() >= 8 ? bigEndian(times, 4, 4) : 0;
    if (runs == 0 || runs > quint64(times.size() - 8) / 8)
        return -1;
    const bool everySampleSyncs = !findBox(device, stbl.body, stbl.end, fourCC("stss"), &stss, steps);
    const QByteArray syncs = everySampleSyncs ? QByteArray() : boxBody(device, stss);
    const quint64 syncCount = syncs.size() >= 8 ? bigEndian(syncs, 4, 4) : 0;
    if (!everySampleSyncs && (syncCount == 0 || syncCount > quint64(syncs.size() - 8) / 4))
        return -1;
    // Far below any overflow of the sums and of the conversion to ms.
    const quint64 kMaxTime = quint64(1) << 50;
    quint64 sample = 1, time = 0, lastKey = 0, gap = 0, key = 0, lastNumber = 0;
    for (quint64 run = 0; run < runs; ++run) {
        const quint64 count = bigEndian(times, int(8 + run * 8), 4);
        const quint64 delta = bigEndian(times, int(12 + run * 8), 4);
        if (everySampleSyncs) {
            gap = count > 0 ? qMax(gap, delta) : gap;
        } else {
            for (; key < syncCount; ++key) {
                const quint64 number = bigEndian(syncs, int(8 + key * 4), 4);
                if (number >= sample + count)
                    break;
                if (number <= lastNumber)
                    return -1;
                lastNumber = number;
                const quint64 keyTime = time + (number - sample) * delta;
                gap = qMax(gap, keyTime - lastKey);
                lastKey = keyTime;
            }
        }
        sample += count;
        time += count * delta;
        if (time > kMaxTime)
            return -1;
    }
    if (!everySampleSyncs) {
        if (key < syncCount)
            return -1;
        gap = qMax(gap, time - lastKey);
    }
    if (gap == 0)
        return -1;
    return qint64((gap * 1000 + timescale - 1) / timescale);
}

// MPEG-4 video in MP4 may be MPEG-1 or -2 as well: the decoder's object type in esds says.
QString mpegVideoCodec(const QByteArray &entry)
{
    const int esds = entry.indexOf("esds");
    if (esds < 0)
        return QStringLiteral("video/mpeg");
    int at = esds + 8; // past the type, version and flags
    auto descriptor = [&](quint8 tag) {
        if (at >= entry.size() || quint8(entry.at(at)) != tag)
            return false;
        ++at;
        for (int i = 0; i < 4 && at < entry.size(); ++i) {
            if (!(quint8(entry.at(at++)) & 0x80))
                return true;
        }
        return false;
    };
    if (!descriptor(0x03) || at + 3 > entry.size())
        return QStringLiteral("video/mpeg");
    const quint8 flags = quint8(entry.at(at + 2));
    at += 3;
    if (flags & 0x80)
        at += 2;
    if ((flags & 0x40) && at < entry.size())
        at += 1 + quint8(entry.at(at));
    if (flags & 0x20)
        at += 2;
    if (!descriptor(0x04) || at >= entry.size())
        return QStringLiteral("video/mpeg");
    const quint8 objectType = quint8(entry.at(at));
    return objectType == 0x20 ? QStringLiteral("video/mpeg") : QStringLiteral("video/mpeg-%1").arg(objectType, 2, 16, QLatin1Char('0'));
}

QString isoCodec(const QByteArray &stsd)
{
    if (stsd.size() < 16)
        return QString();
    const quint32 format = quint32(bigEndian(stsd, 12, 4));
    if (format == fourCC("avc1") || format == fourCC("avc3"))
        return QStringLiteral("video/x-h264");
    if (format == fourCC("hvc1") || format == fourCC("hev1"))
        return QStringLiteral("video/x-h265");
    if (format == fourCC("mp4v"))
        return mpegVideoCodec(stsd.mid(8));
    if (format == fourCC("vp08"))
        return QStringLiteral("video/x-vp8");
    if (format == fourCC("vp09"))
        return QStringLiteral("video/x-vp9");
    if (format == fourCC("av01"))
        return QStringLiteral("video/x-av1");
    if (format == fourCC("jpeg") || format == fourCC("mjpa"))
        return QStringLiteral("image/jpeg");
    return QStringLiteral("video/x-%1").arg(QString::fromLatin1(stsd.mid(12, 4)).trimmed());
}

// The length of one track of a fragmented file from its fragments: the sample durations of
// its runs in every movie fragment, or the fragment's or the movie's default per sample.
qint64 fragmentsDurationMs(QIODevice *device, quint32 trackId, quint64 timescale, quint32 trexDuration, int *steps)
{
    const qint64 size = device->size();
    quint64 total = 0;
    bool found = false;
    Box moof{0, 0, 0};
    while (findBox(device, moof.end, size, fourCC("moof"), &moof, steps)) {
        Box traf{0, moof.body, moof.body};
        while (findBox(device, traf.end, moof.end, fourCC("traf"), &traf, steps)) {
            Box tfhd;
            if (!findBox(device, traf.body, traf.end, fourCC("tfhd"), &tfhd, steps))
                continue;
            const QByteArray head = boxBody(device, tfhd);
            if (head.size() < 8 || bigEndian(head, 4, 4) != trackId)
                continue;
            const quint32 headFlags = quint32(bigEndian(head, 0, 4)) & 0xffffff;
            int at = 8 + ((headFlags & 0x01) ? 8 : 0) + ((headFlags & 0x02) ? 4 : 0);
            quint32 defaultDuration = trexDuration;
            if (headFlags & 0x08) {
                if (head.size() < at + 4)
                    return -1;
                defaultDuration = quint32(bigEndian(head, at, 4));
            }
            Box trun{0, traf.body, traf.body};
            while (findBox(device, trun.end, traf.end, fourCC("trun"), &trun, steps)) {
                const QByteArray run = boxBody(device, trun);
                if (run.size() < 8)
                    return -1;
                const quint32 flags = quint32(bigEndian(run, 0, 4)) & 0xffffff;
                const quint64 count = bigEndian(run, 4, 4);
                int sampleAt = 8 + ((flags & 0x01) ? 4 : 0) + ((flags & 0x04) ? 4 : 0);
                const int sampleBytes = 4
                    * (((flags & 0x100) ? 1 : 0) + ((flags & 0x200) ? 1 : 0) + ((flags & 0x400) ? 1 : 0)
                       + ((flags & 0x800) ? 1 : 0));
                if (quint64(run.size() - sampleAt) < count * quint64(sampleBytes))
                    return -1;
                if (flags & 0x100) {
                    for (quint64 i = 0; i < count; ++i, sampleAt += sampleBytes)
                        total += bigEndian(run, sampleAt, 4);
                } else {
                    total += count * defaultDuration;
                }
                found = true;
            }
        }
    }
    return found ? toMs(total, timescale) : -1;
}

void readIsoMedia(QIODevice *device, ClipHeader::Info *info)
{
    const qint64 size = device->size();
    int steps = 0;
    Box moov;
    if (!findBox(device, 0, size, fourCC("moov"), &moov, &steps)) {
        info->error = QCoreApplication::translate("ClipHeader", "its MP4 header is missing or damaged");
        return;
    }
    quint64 movieScale = 0;
    Box box;
    const qint64 movieMs = findBox(device, moov.body, moov.end, fourCC("mvhd"), &box, &steps)
        ? headerDurationMs(boxBody(device, box), &movieScale) : -1;
    quint64 mediaScale = 0;
    quint32 trackId = 0;
    Box trak{0, moov.body, moov.body};
    while (findBox(device, trak.end, moov.end, fourCC("trak"), &trak, &steps)) {
        Box mdia, hdlr, mdhd, minf, stbl, stsd;
        if (!findBox(device, trak.body, trak.end, fourCC("mdia"), &mdia, &steps)
            || !findBox(device, mdia.body, mdia.end, fourCC("hdlr"), &hdlr, &steps))
            continue;
        const QByteArray handler = boxBody(device, hdlr);
        if (handler.size() < 12 || bigEndian(handler, 8, 4) != fourCC("vide"))
            continue;
        if (!findBox(device, mdia.body, mdia.end, fourCC("minf"), &minf, &steps)
            || !findBox(device, minf.body, minf.end, fourCC("stbl"), &stbl, &steps)
            || !findBox(device, stbl.body, stbl.end, fourCC("stsd"), &stsd, &steps))
            continue;
        info->codec = isoCodec(boxBody(device, stsd));
        if (findBox(device, mdia.body, mdia.end, fourCC("mdhd"), &mdhd, &steps))
            info->durationMs = headerDurationMs(boxBody(device, mdhd), &mediaScale);
        Box tkhd;
        if (findBox(device, trak.body, trak.end, fourCC("tkhd"), &tkhd, &steps)) {
            const QByteArray body = boxBody(device, tkhd);
            const int idAt = !body.isEmpty() && body.at(0) == 1 ? 20 : 12;
            if (body.size() >= idAt + 4)
                trackId = quint32(bigEndian(body, idAt, 4));
        }
        info->keyFrameGapMs = keyFrameGapMs(device, stbl, mediaScale, &steps);
        break;
    }
    if (info->codec.isEmpty()) {
        info->error = QCoreApplication::translate("ClipHeader", "holds no readable video");
        return;
    }
    // A fragmented file may state its length in the movie's extension; one written as it
    // recorded tells it in its fragments only.
    Box mvex, mehd;
    if (info->durationMs < 0 && findBox(device, moov.body, moov.end, fourCC("mvex"), &mvex, &steps)) {
        if (findBox(device, mvex.body, mvex.end, fourCC("mehd"), &mehd, &steps)) {
            const QByteArray body = boxBody(device, mehd);
            const bool wide = body.size() >= 12 && body.at(0) == 1;
            if (body.size() >= 8)
                info->durationMs = toMs(bigEndian(body, 4, wide ? 8 : 4), movieScale);
        }
        if (info->durationMs < 0) {
            quint32 trexDuration = 0;
            Box trex{0, mvex.body, mvex.body};
            while (findBox(device, trex.end, mvex.end, fourCC("trex"), &trex, &steps)) {
                const QByteArray body = boxBody(device, trex);
                if (body.size() >= 16 && bigEndian(body, 4, 4) == trackId)
                    trexDuration = quint32(bigEndian(body, 12, 4));
            }
            info->durationMs = fragmentsDurationMs(device, trackId, mediaScale, trexDuration, &steps);
        }
    }
    if (info->durationMs < 0)
        info->durationMs = movieMs;
    if (info->durationMs < 0)
        info->error = QCoreApplication::translate("ClipHeader", "its MP4 header states no duration");
}

// Matroska and WebM: EBML elements, each an ID and a size in variable-length integers.
struct Element
{
    quint32 id = 0;
    qint64 body = 0;
    qint64 end = -1; // -1: of unknown size
};

bool readVint(const QByteArray &data, int *at, int maxBytes, bool keepMarker, quint64 *value, bool *allOnes)
{
    if (*at >= data.size())
        return false;
    const quint8 first = quint8(data.at(*at));
    int length = 1;
    while (length <= maxBytes && !(first & (0x80 >> (length - 1))))
        ++length;
    if (length > maxBytes || *at + length > data.size())
        return false;
    quint64 v = keepMarker ? first : quint64(first & (0xff >> length));
    bool ones = (first & (0xff >> length)) == (0xff >> length);
    for (int i = 1; i < length; ++i) {
        const quint8 byte = quint8(data.at(*at + i));
        v = (v << 8) | byte;
        ones = ones && byte == 0xff;
    }
    *at += length;
    *value = v;
    if (allOnes)
        *allOnes = ones;
    return true;
}

bool parseElement(const QByteArray &data, int *at, qint64 base, qint64 limit, Element *element)
{
    quint64 id = 0, size = 0;
    bool unknown = false;
    if (!readVint(data, at, 4, true, &id, nullptr) || !readVint(data, at, 8, false, &size, &unknown))
        return false;
    element->id = quint32(id);
    element->body = base + *at;
    element->end = unknown ? -1 : element->body + qint64(size);
    return unknown || (size <= quint64(limit) && element->end <= limit);
}

bool readElement(QIODevice *device, qint64 at, qint64 limit, Element *element)
{
    const QByteArray head = readAt(device, at, qMin<qint64>(12, limit - at));
    int offset = 0;
    return !head.isEmpty() && parseElement(head, &offset, at, limit, element);
}

quint64 uintOf(const QByteArray &data, const Element &e, qint64 base)
{
    const int at = int(e.body - base), bytes = int(e.end - e.body);
    return bytes >= 1 && bytes <= 8 ? bigEndian(data, at, bytes) : 0;
}

double floatOf(const QByteArray &data, const Element &e, qint64 base)
{
    const int at = int(e.body - base), bytes = int(e.end - e.body);
    if (bytes == 4) {
        const quint32 bits = quint32(bigEndian(data, at, 4));
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return double(value);
    }
    if (bytes == 8) {
        const quint64 bits = bigEndian(data, at, 8);
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    return -1;
}

// Calls each(element) for the children of the element whose body is data, read at base.
template<typename Each>
void forChildren(const QByteArray &data, qint64 base, Each each)
{
    int at = 0;
    Element e;
    while (at < data.size() && parseElement(data, &at, base, base + data.size(), &e) && e.end >= 0) {
        each(e);
        at = int(e.end - base);
    }
}

QString matroskaCodec(const QByteArray &id)
{
    if (id == "V_MPEG4/ISO/AVC")
        return QStringLiteral("video/x-h264");
    if (id == "V_MPEGH/ISO/HEVC")
        return QStringLiteral("video/x-h265");
    if (id == "V_MPEG4/ISO/SP" || id == "V_MPEG4/ISO/ASP" || id == "V_MPEG4/ISO/AP")
        return QStringLiteral("video/mpeg");
    if (id == "V_VP8")
        return QStringLiteral("video/x-vp8");
    if (id == "V_VP9")
        return QStringLiteral("video/x-vp9");
    if (id == "V_AV1")
        return QStringLiteral("video/x-av1");
    if (id == "V_MJPEG")
        return QStringLiteral("image/jpeg");
    return QString::fromLatin1(id);
}

// Level-1 elements, which end a cluster of unknown size where they begin.
bool isTopLevel(quint32 id)
{
    return id == 0x1F43B675 || id == 0x1C53BB6B || id == 0x1254C367 || id == 0x1043A770 || id == 0x1941A469
        || id == 0x114D9B74 || id == 0x1549A966 || id == 0x1654AE6B;
}

// What the video's blocks reach, from the clusters the file holds whole or in part: for a
// file cut short, or one still being written, whose header tells more or nothing.
struct MatroskaBlocks
{
    quint64 track = 0;          // the video's track number
    qint64 frameNs = 0;         // its DefaultDuration, where stated
    qint64 endTicks = -1;       // the latest block's time, in the segment's ticks
    qint64 shortestStepTicks = -1;
};

// Walks the cluster's children from body up to limit; where the next cluster begins.
qint64 walkCluster(QIODevice *device, qint64 body, qint64 limit, qint64 fileSize, MatroskaBlocks *blocks, int *steps)
{
    qint64 clusterTicks = 0;
    qint64 previousTicks = -1;
    Element child;
    qint64 at = body;
    for (; at < limit && ++*steps < kMaxSteps; at = child.end) {
        if (!readElement(device, at, std::numeric_limits<qint64>::max(), &child) || isTopLevel(child.id))
            break;
        if (child.end < 0 || child.end > fileSize)
            return fileSize; // cut inside this child: nothing whole follows
        if (child.id == 0xE7) {
            const QByteArray value = readAt(device, child.body, child.end - child.body);
            clusterTicks = qint64(uintOf(value, child, child.body));
            continue;
        }
        qint64 blockAt = -1;
        if (child.id == 0xA3) {
            blockAt = child.body;
        } else if (child.id == 0xA0) {
            Element inner;
            for (qint64 in = child.body; in < child.end && readElement(device, in, child.end, &inner) && inner.end >= 0;
                 in = inner.end) {
                if (inner.id == 0xA1) {
                    blockAt = inner.body;
                    break;
                }
            }
        }
        if (blockAt < 0)
            continue;
        // A block: its track number, then its time as a signed 16-bit offset from the cluster's.
        const QByteArray head = readAt(device, blockAt, qMin<qint64>(11, child.end - blockAt));
        int offset = 0;
        quint64 track = 0;
        if (!readVint(head, &offset, 8, false, &track, nullptr) || offset + 2 > head.size() || track != blocks->track)
            continue;
        const qint64 ticks = clusterTicks + qint16(quint16(bigEndian(head, offset, 2)));
        if (previousTicks >= 0 && ticks != previousTicks) {
            const qint64 step = qAbs(ticks - previousTicks);
            if (blocks->shortestStepTicks < 0 || step < blocks->shortestStepTicks)
                blocks->shortestStepTicks = step;
        }
        previousTicks = ticks;
        blocks->endTicks = std::max(blocks->endTicks, ticks);
    }
    return at;
}

// The video's length by its blocks: the latest block's time and one frame. Clusters of known
// size are skipped but for the last whole one; of unknown size or cut short, walked.
qint64 matroskaDataMs(QIODevice *device, qint64 from, qint64 limit, quint64 timestampScale, MatroskaBlocks *blocks)
{
    const qint64 fileSize = device->size();
    qint64 lastCluster = -1;
    Element e;
    int steps = 0;
    for (qint64 at = from; at < limit && ++steps < kMaxSteps;) {
        if (!readElement(device, at, std::numeric_limits<qint64>::max(), &e))
            break;
        if (e.id == 0x1F43B675 && (e.end < 0 || e.end > limit)) {
            // Of unknown size, or cut short: walked here, and what follows read after it.
            at = walkCluster(device, e.body, limit, fileSize, blocks, &steps);
            continue;
        }
        if (e.end < 0)
            break;
        if (e.id == 0x1F43B675)
            lastCluster = at;
        at = e.end;
    }
    if (lastCluster >= 0 && readElement(device, lastCluster, limit, &e))
        walkCluster(device, e.body, e.end, fileSize, blocks, &steps);
    if (blocks->endTicks < 0)
        return -1;
    const qint64 frameTicks = blocks->frameNs > 0 && timestampScale > 0 ? blocks->frameNs / qint64(timestampScale)
                                                                         : std::max<qint64>(blocks->shortestStepTicks, 0);
    const double ms = double(blocks->endTicks + frameTicks) * double(timestampScale) / 1e6;
    return ms >= 0 && ms < 1e15 ? qint64(ms + 0.5) : -1;
}

void readMatroska(QIODevice *device, ClipHeader::Info *info)
{
    const qint64 size = device->size();
    Element ebml, segment;
    if (!readElement(device, 0, size, &ebml) || ebml.end < 0
        || !readElement(device, ebml.end, std::numeric_limits<qint64>::max(), &segment) || segment.id != 0x18538067) {
        info->error = QCoreApplication::translate("ClipHeader", "its Matroska header is missing or damaged");
        return;
    }
    // A segment longer than the file: the file was cut short after its header was written.
    const bool cut = segment.end > size;
    const bool open = segment.end < 0;
    const qint64 segmentEnd = open || cut ? size : segment.end;
    MatroskaBlocks blocks;
    bool haveInfo = false, haveTracks = false;
    quint64 timestampScale = 1000000;
    double duration = -1;
    Element e;
    int steps = 0;
    for (qint64 at = segment.body; at < segmentEnd && !(haveInfo && haveTracks) && ++steps < kMaxSteps; at = e.end) {
        if (!readElement(device, at, segmentEnd, &e) || e.end < 0)
            break;
        if (e.id != 0x1549A966 && e.id != 0x1654AE6B)
            continue;
        const QByteArray body = readAt(device, e.body, e.end - e.body);
        if (body.isEmpty())
            break;
        if (e.id == 0x1549A966) {
            haveInfo = true;
            forChildren(body, e.body, [&](const Element &child) {
                if (child.id == 0x2AD7B1)
                    timestampScale = uintOf(body, child, e.body);
                else if (child.id == 0x4489)
                    duration = floatOf(body, child, e.body);
            });
        } else {
            haveTracks = true;
            forChildren(body, e.body, [&](const Element &entry) {
                if (entry.id != 0xAE || !info->codec.isEmpty())
                    return;
                const QByteArray track = body.mid(int(entry.body - e.body), int(entry.end - entry.body));
                quint64 type = 0;
                quint64 number = 0;
                quint64 frameNs = 0;
                QByteArray codecId;
                forChildren(track, entry.body, [&](const Element &field) {
                    if (field.id == 0x83)
                        type = uintOf(track, field, entry.body);
                    else if (field.id == 0xD7)
                        number = uintOf(track, field, entry.body);
                    else if (field.id == 0x23E383)
                        frameNs = uintOf(track, field, entry.body);
                    else if (field.id == 0x86)
                        codecId = track.mid(int(field.body - entry.body), int(field.end - field.body));
                });
                // Some muxers end the text with a NUL.
                const int nul = codecId.indexOf('\0');
                if (type == 1) {
                    info->codec = matroskaCodec(nul < 0 ? codecId : codecId.left(nul));
                    blocks.track = number;
                    blocks.frameNs = qint64(std::min<quint64>(frameNs, quint64(std::numeric_limits<qint32>::max())));
                }
            });
        }
    }
    if (!haveTracks) {
        info->error = QCoreApplication::translate("ClipHeader", "its Matroska header is missing or damaged");
        return;
    }
    if (info->codec.isEmpty()) {
        info->error = QCoreApplication::translate("ClipHeader", "holds no readable video");
        return;
    }
    const double ms = duration * double(timestampScale) / 1e6;
    if (!cut && duration > 0 && ms < 1e15) {
        info->durationMs = qint64(ms + 0.5);
        return;
    }
    // Cut short, or still being written without a duration: measured by what it holds.
    if (cut || open) {
        info->durationMs = matroskaDataMs(device, segment.body, segmentEnd, timestampScale, &blocks);
        if (info->durationMs > 0)
            return;
        info->durationMs = -1;
    }
    info->error = cut ? QCoreApplication::translate("ClipHeader", "its Matroska file is cut short before its first video frame")
                      : QCoreApplication::translate("ClipHeader", "its Matroska header states no duration");
}

bool isTransportStream(const QByteArray &head, int packet, int offset)
{
    return head.size() > packet + offset && head.at(offset) == 0x47 && head.at(packet + offset) == 0x47;
}

} // namespace

ClipHeader::Info ClipHeader::read(const QString &path)
{
    BlockFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Info info;
        info.error = file.errorString();
        return info;
    }
    return read(&file);
}

ClipHeader::Info ClipHeader::read(QIODevice *device)
{
    Info info;
    const QByteArray head = readAt(device, 0, qMin<qint64>(200, device->size()));
    const QByteArray type = head.mid(4, 4);
    if (head.startsWith("\x1a\x45\xdf\xa3")) {
        info.container = Matroska;
        readMatroska(device, &info);
    } else if (type == "ftyp" || type == "moov" || type == "mdat" || type == "free" || type == "skip"
               || type == "wide") {
        info.container = IsoMedia;
        readIsoMedia(device, &info);
    } else if (head.startsWith("RIFF") && head.mid(8, 4) == "AVI ") {
        info.error = QCoreApplication::translate("ClipHeader", "AVI clips cannot be exported: AVI keeps no presentation times, so B-frames would come out of order");
    } else if (isTransportStream(head, 188, 0) || isTransportStream(head, 192, 4) || head.startsWith(QByteArray("\x00\x00\x01\xba", 4))
               || head.startsWith("FLV") || head.startsWith("FWS") || head.startsWith("CWS") || head.startsWith("ZWS")) {
        info.error = QCoreApplication::translate("ClipHeader", "clips of this container cannot be exported: it states no duration in a header, so the export could not be checked");
    } else {
        info.error = QCoreApplication::translate("ClipHeader", "holds no readable video");
    }
    return info;
}
