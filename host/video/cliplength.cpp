/*
 * Works out a clip's playing time and video codec from a few bounded reads, with no decoding. The
 * first 1152 bytes decide the path: a RIFF header leads to the AVI reader, a regular run of sync
 * bytes to the transport stream reader, and anything else is refused. The transport stream path
 * subtracts two clock references and stretches the result over the whole file, while the AVI path
 * multiplies out numbers stored in the stream header. Both fill the caller's Info, and a step that
 * fails sets the error and returns with the duration still -1, though the codec may already be
 * filled in.
 */
#include "cliplength.h"

#include <QCoreApplication>
#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <map>

namespace {

// How much of a stream's start and end is read for its clock references, and the most of an
// AVI's header list: recorders write both within a few hundred KiB.
const qint64 kWindow = 1 << 20;
// Enters only as four times its value, which caps one chunk walk at 256 chunks.
const int kMaxStreams = 64;
const quint64 kPcrPerMs = 27000;
const quint64 kPcrWrap = (quint64(1) << 33) * 300;

// Gives an empty array for a negative offset, a size of zero or less, or a failed seek. The result
// can also be shorter than asked, so callers check its size before they index into it.
QByteArray readAt(QIODevice *device, qint64 at, qint64 size)
{
    if (at < 0 || size <= 0 || !device->seek(at))
        return QByteArray();
    return device->read(size);
}

// One transport stream packet of 188 bytes.
struct TsPacket
{
    int pid = 0;
    bool unitStart = false;
    const uchar *payload = nullptr;
    int payloadSize = 0;
    bool hasPcr = false;
    quint64 pcr = 0; // 27 MHz
};

// Needs 188 readable bytes at p. False means the sync byte is missing or the adaptation field
// would overrun the packet; out must not be used then. The payload pointer points into p, so it
// lives only as long as that buffer.
bool parsePacket(const uchar *p, TsPacket *out)
{
    if (p[0] != 0x47)
        return false;
    out->pid = ((p[1] & 0x1f) << 8) | p[2];
    out->unitStart = (p[1] & 0x40) != 0;
    out->hasPcr = false;
    const int control = (p[3] >> 4) & 3;
    int at = 4;
    // Bit 2 announces an adaptation field before the payload, bit 1 a payload. The longest field,
    // 183 bytes, puts the payload offset at 188, which leaves a payload size of 0.
    if (control & 2) {
        const int length = p[4];
        if (length > 183)
            return false;
        // Seven bytes are the flags byte and the six bytes of the clock reference, p[5] to p[11];
        // a shorter field cannot hold one even if its flag is set.
        if (length >= 7 && (p[5] & 0x10)) {
            const quint64 base = (quint64(p[6]) << 25) | (quint64(p[7]) << 17) | (quint64(p[8]) << 9)
                | (quint64(p[9]) << 1) | (p[10] >> 7);
            // The base ticks at 90 kHz and the 9-bit extension at 27 MHz: a base of 90000 with
            // extension 0 gives 27000000, one second.
            out->pcr = base * 300 + ((quint64(p[10] & 1) << 8) | p[11]);
            out->hasPcr = true;
        }
        at = 5 + length;
    }
    out->payload = p + at;
    out->payloadSize = (control & 1) ? 188 - at : 0;
    return true;
}

// The section a packet starts, where it lies whole in the packet; sections spread over
// packets are not needed for the tables recorders write.
bool sectionOf(const TsPacket &packet, const uchar **section, int *length)
{
    if (!packet.unitStart || packet.payloadSize < 1)
        return false;
    // The first payload byte says how many bytes to skip before the new section starts.
    const int pointer = packet.payload[0];
    const int at = 1 + pointer;
    if (at + 3 > packet.payloadSize)
        return false;
    const uchar *s = packet.payload + at;
    // The 12-bit length counts what follows the first three bytes: 13 gives a total of 16. The
    // minimum of 12 lets the caller read s[8] to s[11] and take off the four CRC bytes without a
    // further check.
    const int total = 3 + (((s[1] & 0x0f) << 8) | s[2]);
    if (total > packet.payloadSize - at || total < 12)
        return false;
    *section = s;
    *length = total;
    return true;
}

// Empty for audio and for types not listed, which lets the search through a program's streams go
// on to the next one.
QString tsCodec(int streamType)
{
    switch (streamType) {
    case 0x01:
    case 0x02:
    case 0x10:
        return QStringLiteral("video/mpeg");
    case 0x1b:
        return QStringLiteral("video/x-h264");
    case 0x24:
        return QStringLiteral("video/x-h265");
    default:
        return QString();
    }
}

// Where the packets lie: the offset of the first sync byte and the packet's size with any
// prefix (192 for the time codes of M2TS). Five sync bytes in a row make a stream.
bool findPackets(const QByteArray &head, qint64 *first, int *size)
{
    for (int packet : {188, 192}) {
        for (int offset = 0; offset < packet; ++offset) {
            // The size test comes first because the sync byte loop indexes head unchecked. A file
            // under 753 bytes therefore never matches.
            bool all = head.size() >= offset + 4 * packet + 1;
            for (int k = 0; all && k < 5; ++k)
                all = head.at(offset + k * packet) == 0x47;
            if (all) {
                *first = offset;
                *size = packet;
                return true;
            }
        }
    }
    return false;
}

// One pass over the head finds the program table's PID, then the clock's PID and the codec, while
// noting clock references. A second pass over the tail finds the clock's last reference. Time and
// byte distance between the two give the duration.
void readTransportStream(QIODevice *device, qint64 first, int packetSize, ClipLength::Info *info)
{
    const qint64 fileSize = device->size();
    const QByteArray head = readAt(device, first, qMin(kWindow, fileSize - first));
    int pmtPid = -1;
    int pcrPid = -1;
    // By PID, until the program's table names its clock: the first reference and the
    // packet that carried it.
    std::map<int, std::pair<quint64, qint64>> firstPcr;
    // Since first points at a sync byte, any prefix lies behind the 188 bytes looked at here. A
    // packet that does not parse is skipped and the grid stays as it is.
    for (int at = 0; at + 188 <= head.size(); at += packetSize) {
        TsPacket packet;
        if (!parsePacket(reinterpret_cast<const uchar *>(head.constData()) + at, &packet))
            continue;
        // emplace leaves an existing entry alone, so each PID keeps its earliest reference. The
        // limit of 16 PIDs bounds the map on damaged input.
        if (packet.hasPcr && firstPcr.size() < 16)
            firstPcr.emplace(packet.pid, std::make_pair(packet.pcr, first + at));
        const uchar *s = nullptr;
        int length = 0;
        // Once the clock's PID is known no more tables are parsed, but the loop runs on, as the
        // clock's first reference may come after the table.
        if (pcrPid >= 0 || !sectionOf(packet, &s, &length))
            continue;
        const int end = length - 4; // the CRC
        if (packet.pid == 0 && s[0] == 0x00 && pmtPid < 0) {
            // Entries of four bytes start after the 8-byte header. Program 0 points to network
            // information, not to a program table, so the first other entry is taken.
            for (int i = 8; i + 4 <= end; i += 4) {
                const int program = (s[i] << 8) | s[i + 1];
                if (program != 0) {
                    pmtPid = ((s[i + 2] & 0x1f) << 8) | s[i + 3];
                    break;
                }
            }
        } else if (packet.pid == pmtPid && s[0] == 0x02) {
            pcrPid = ((s[8] & 0x1f) << 8) | s[9];
            // The stream entries follow the program's descriptors, and each is five bytes plus its
            // own descriptors. With no descriptors and one stream the section is 21 bytes long,
            // end is 17 and the entry at 12 just fits. The first known video type ends the search.
            for (int i = 12 + (((s[10] & 0x0f) << 8) | s[11]); i + 5 <= end && info->codec.isEmpty();
                 i += 5 + (((s[i + 3] & 0x0f) << 8) | s[i + 4]))
                info->codec = tsCodec(s[i]);
        }
    }
    if (pcrPid < 0) {
        info->error = QCoreApplication::translate("ClipLength", "its transport stream names no program in its first MiB");
        return;
    }
    if (info->codec.isEmpty()) {
        info->error = QCoreApplication::translate("ClipLength", "holds no readable video");
        return;
    }
    const auto start = firstPcr.find(pcrPid);
    if (start == firstPcr.end()) {
        info->error = QCoreApplication::translate("ClipLength", "its transport stream carries no clock reference in its first MiB");
        return;
    }
    // The packets of the last MiB, on the same grid as the first.
    const qint64 from = std::max(first, fileSize - kWindow);
    // Rounds up to the next packet start. With first 0, packets of 188 and a file of 2000000
    // bytes, from is 951424 and aligned 951468. In a file shorter than the window this is first
    // itself, so head and tail overlap.
    const qint64 aligned = first + (from - first + packetSize - 1) / packetSize * packetSize;
    const QByteArray tail = readAt(device, aligned, fileSize - aligned);
    quint64 last = 0;
    qint64 lastAt = -1;
    for (int at = 0; at + 188 <= tail.size(); at += packetSize) {
        TsPacket packet;
        if (parsePacket(reinterpret_cast<const uchar *>(tail.constData()) + at, &packet) && packet.hasPcr
            && packet.pid == pcrPid) {
            last = packet.pcr;
            lastAt = aligned + at;
        }
    }
    // Adding the wrap before subtracting keeps the unsigned difference right when the clock
    // restarted in between: from 27000 ticks before the wrap to 27000 after it gives 54000, or 2
    // ms.
    const quint64 span = lastAt >= 0 ? (last + kPcrWrap - start->second.first) % kPcrWrap : 0;
    const qint64 bytes = lastAt - start->second.second;
    // Catches a tail without a reference, where lastAt is -1, and a stream whose only reference is
    // both first and last; it also keeps the division below from a zero divisor.
    if (span == 0 || bytes <= 0) {
        info->error = QCoreApplication::translate("ClipLength", "its transport stream's clock references span no time");
        return;
    }
    // The packets after the last reference (the last pictures) take the time the stream's
    // rate gives them, as GStreamer's demuxer reckons a stream's length.
    const double ms = double(span) / kPcrPerMs * double(fileSize - start->second.second) / double(bytes);
    // If 9000 ms lie over 900000 bytes and the file ends 1000000 bytes after the first reference,
    // this stores 10000.
    info->durationMs = qint64(ms + 0.5);
}

// Upper case first, so "h264" and "H264" match alike; an unlisted code gives an empty string.
QString aviCodec(const QByteArray &fourcc)
{
    const QByteArray code = fourcc.toUpper();
    if (code == "H264" || code == "X264" || code == "AVC1" || code == "DAVC")
        return QStringLiteral("video/x-h264");
    if (code == "HEVC" || code == "H265" || code == "HVC1")
        return QStringLiteral("video/x-h265");
    if (code == "MJPG" || code == "JPEG")
        return QStringLiteral("image/jpeg");
    if (code == "XVID")
        return QStringLiteral("video/x-xvid");
    if (code == "DIVX" || code == "DX50")
        return QStringLiteral("video/x-divx");
    if (code == "FMP4" || code == "MP4V")
        return QStringLiteral("video/mpeg");
    return QString();
}

quint32 le32(const QByteArray &bytes, int at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

// The chunks of a RIFF list body: calls chunk(id, offset of its body, its size) for each
// that lies whole within it; false where one does not.
template<typename Chunk>
bool forEachChunk(const QByteArray &body, int from, Chunk chunk)
{
    int at = from;
    for (int count = 0; at + 8 <= body.size() && count < 4 * kMaxStreams; ++count) {
        const quint32 size = le32(body, at + 4);
        // Compared by subtraction, which the loop condition keeps from going below zero; adding a
        // huge size to the offset could overflow.
        if (size > quint32(body.size() - at - 8))
            return false;
        // A callback that returns false has what it wanted: the walk stops early but still counts
        // as a success.
        if (!chunk(body.mid(at, 4), at + 8, int(size)))
            return true;
        // Chunk bodies are padded to an even length, so a body of 5 bytes moves on by 14.
        at += 8 + int(size) + int(size & 1);
    }
    return true;
}

void readAvi(QIODevice *device, ClipLength::Info *info)
{
    const qint64 fileSize = device->size();
    const QByteArray riff = readAt(device, 0, 24);
    // A RIFF longer than the file was cut short, or is still being written: its header
    // would tell more than its data holds.
    if (riff.size() < 24 || qint64(le32(riff, 4)) + 8 > fileSize) {
        info->error = QCoreApplication::translate("ClipLength", "its AVI is cut short");
        return;
    }
    if (riff.mid(12, 4) != "LIST" || riff.mid(20, 4) != "hdrl") {
        info->error = QCoreApplication::translate("ClipLength", "its AVI header is missing or damaged");
        return;
    }
    const quint32 listSize = le32(riff, 16);
    // The list's size counts from offset 20 and includes the four bytes of "hdrl", hence the
    // minimum of 4, the 20 added here and the 4 taken off for the read.
    if (listSize < 4 || listSize > kWindow || qint64(listSize) + 20 > fileSize) {
        info->error = QCoreApplication::translate("ClipLength", "its AVI header is missing or damaged");
        return;
    }
    const QByteArray header = readAt(device, 24, listSize - 4);
    bool whole = header.size() == int(listSize - 4);
    bool found = false;
    quint32 scale = 0;
    quint32 rate = 0;
    quint32 length = 0;
    whole = whole && forEachChunk(header, 0, [&](const QByteArray &id, int at, int size) {
        if (id != "LIST" || size < 4 || header.mid(at, 4) != "strl")
            return true;
        const QByteArray stream = header.mid(at + 4, size - 4);
        QByteArray handler;
        QByteArray compression;
        bool video = false;
        forEachChunk(stream, 0, [&](const QByteArray &inner, int innerAt, int innerSize) {
            // 36 bytes reach just past the length field at offset 32. In the format chunk, 20
            // bytes reach past the compression code at 16.
            if (inner == "strh" && innerSize >= 36 && stream.mid(innerAt, 4) == "vids") {
                video = true;
                handler = stream.mid(innerAt + 4, 4);
                scale = le32(stream, innerAt + 20);
                rate = le32(stream, innerAt + 24);
                length = le32(stream, innerAt + 32);
            } else if (inner == "strf" && innerSize >= 20) {
                compression = stream.mid(innerAt + 16, 4);
            }
            return true;
        });
        if (!video)
            return true;
        // The format chunk's code goes first; the handler from the stream header is consulted only
        // when that one is unknown.
        info->codec = aviCodec(compression);
        if (info->codec.isEmpty())
            info->codec = aviCodec(handler);
        found = true;
        // Ends the walk at the first video stream, even if its codec is unknown.
        return false;
    });
    if (!whole) {
        info->error = QCoreApplication::translate("ClipLength", "its AVI header is missing or damaged");
    } else if (!found || info->codec.isEmpty()) {
        info->error = QCoreApplication::translate("ClipLength", "holds no readable video");
    } else if (scale == 0 || rate == 0 || length == 0) {
        info->error = QCoreApplication::translate("ClipLength", "its AVI header states no duration");
    } else {
        // Length times scale over rate is seconds; half the rate is added to round. 300 frames at
        // scale 1001 and rate 30000 give 10010 ms.
        info->durationMs = qint64((quint64(length) * scale * 1000 + rate / 2) / rate);
    }
}

} // namespace

ClipLength::Info ClipLength::read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Info info;
        info.error = file.errorString();
        return info;
    }
    return read(&file);
}

ClipLength::Info ClipLength::read(QIODevice *device)
{
    Info info;
    // Six packets of the larger size are enough for five sync bytes from any starting offset: the
    // furthest case needs 960 bytes.
    const QByteArray head = readAt(device, 0, qMin<qint64>(6 * 192, device->size()));
    qint64 first = 0;
    int packetSize = 0;
    if (head.startsWith("RIFF") && head.mid(8, 4) == "AVI ") {
        info.container = Avi;
        readAvi(device, &info);
    } else if (findPackets(head, &first, &packetSize)) {
        info.container = MpegTs;
        readTransportStream(device, first, packetSize, &info);
    } else {
        info.error = QCoreApplication::translate("ClipLength", "holds no readable video");
    }
    return info;
}
