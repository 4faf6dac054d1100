#include "catalogsource.h"

#include "jsontext.h"
#include "searchday.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <cmath>
#include <limits>

namespace {

// Longest key or name a catalogue may give, in characters: room for any real camera or
// file name, and a bound on what every paint and search has to carry.
const int kMaxTextLength = 256;

int characterCount(const QString &text)
{
    int count = 0;
    for (const QChar c : text)
        count += c.isLowSurrogate() ? 0 : 1;
    return count;
}

// A key names its channel in maps and in the one-key-per-line drag data, so it has to come
// through both unchanged: no control characters, line breaks, lone surrogates or blanks at
// either end. Empty when the key is fine.
QString keyFault(const QString &key)
{
    if (key.front().isSpace() || key.back().isSpace())
        return QStringLiteral("\"%1\" begins or ends with a blank").arg(escapedJsonText(key));
    for (int i = 0; i < key.size(); ++i) {
        const QChar c = key.at(i);
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Separator_Line
            || category == QChar::Separator_Paragraph)
            return QStringLiteral("\"%1\" holds a control character or line break").arg(escapedJsonText(key));
        if (c.isHighSurrogate() && i + 1 < key.size() && key.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return QStringLiteral("\"%1\" is not valid Unicode text").arg(escapedJsonText(key));
    }
    return QString();
}

// Reports the first fault with the path of the entry it was found in.
class Reader
{
public:
    explicit Reader(QString origin) : m_origin(std::move(origin)) {}

    bool fail(const QString &place, const QString &what)
    {
        if (m_error.isEmpty())
            m_error = QStringLiteral("%1: %2: %3").arg(m_origin, place, what);
        return false;
    }

    bool string(const QJsonObject &object, const QString &place, const char *key, bool required,
                QString *out)
    {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isUndefined() && !required)
            return true;
        if (!value.isString() || (required && value.toString().isEmpty()))
            return fail(place + QLatin1Char('.') + QLatin1String(key), QStringLiteral("expected a non-empty string"));
        *out = value.toString();
        if (out->size() > kMaxTextLength && characterCount(*out) > kMaxTextLength)
            return fail(place + QLatin1Char('.') + QLatin1String(key),
                        QStringLiteral("longer than %1 characters").arg(kMaxTextLength));
        return true;
    }

    bool integer(const QJsonObject &object, const QString &place, const char *key, int *out)
    {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isUndefined())
            return true;
        const double number = value.toDouble(-1.5);
        // Range first: converting a double beyond int is undefined.
        if (!value.isDouble() || !(number >= 0 && number <= std::numeric_limits<int>::max())
            || number != std::floor(number))
            return fail(place + QLatin1Char('.') + QLatin1String(key), QStringLiteral("expected a whole number of 0 or more"));
        *out = int(number);
        return true;
    }

    bool time(const QJsonObject &object, const QString &place, const char *key, QDateTime *out)
    {
        QString text;
        if (!string(object, place, key, true, &text))
            return false;
        *out = QDateTime::fromString(text, Qt::ISODate);
        const QString where = place + QLatin1Char('.') + QLatin1String(key);
        if (!out->isValid())
            return fail(where, QStringLiteral("not a date and time: \"%1\"").arg(escapedJsonText(text)));
        // Recordings hold unsigned 32-bit seconds since 1970; outside them a time would be
        // clamped into a different one.
        const qint64 secs = out->toSecsSinceEpoch();
        if (secs < 0 || secs > qint64(std::numeric_limits<quint32>::max()))
            return fail(where, QStringLiteral("\"%1\" lies outside 1970-01-01T00:00:00Z to 2106-02-07T06:28:15Z")
                                   .arg(escapedJsonText(text)));
        return true;
    }

    QString error() const { return m_error; }

private:
    QString m_origin;
    QString m_error;
};

} // namespace

std::shared_ptr<CatalogSource> CatalogSource::load(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("%1: cannot be read: %2").arg(path, file.errorString());
        return nullptr;
    }
    return parse(file.readAll(), path, error);
}

std::shared_ptr<CatalogSource> CatalogSource::parse(const QByteArray &json, const QString &origin,
                                                    QString *error)
{
    Reader reader(origin);
    auto catalog = std::make_shared<CatalogSource>();
    auto done = [&](bool ok) -> std::shared_ptr<CatalogSource> {
        if (error)
            *error = ok ? QString() : reader.error();
        return ok ? catalog : nullptr;
    };

    // Before the document is built: the parser would keep one of the two silently.
    QString twicePlace;
    QString twiceMember;
    if (findDuplicateJsonMember(json, &twicePlace, &twiceMember))
        return done(reader.fail(twicePlace, QStringLiteral("\"%1\" is given twice").arg(twiceMember)));

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return done(reader.fail(QStringLiteral("offset %1").arg(parseError.offset), parseError.errorString()));
    if (!document.isObject() || !document.object().value(QLatin1String("channels")).isArray())
        return done(reader.fail(QStringLiteral("top level"), QStringLiteral("expected an object with a \"channels\" array")));

    const QJsonArray channels = document.object().value(QLatin1String("channels")).toArray();
    QSet<QByteArray> keys;
    for (int c = 0; c < channels.size(); ++c) {
        const QString place = QStringLiteral("channels[%1]").arg(c);
        if (!channels.at(c).isObject())
            return done(reader.fail(place, QStringLiteral("expected an object")));
        const QJsonObject object = channels.at(c).toObject();

        __tagVxChannelParam channel;
        QString key;
        if (!reader.string(object, place, "key", true, &key)
            || !reader.string(object, place, "name", false, &channel.name)
            || !reader.string(object, place, "device", false, &channel.deviceName)
            || !reader.integer(object, place, "channel", &channel.channelNo))
            return done(false);
        const QString fault = keyFault(key);
        if (!fault.isEmpty())
            return done(reader.fail(place + QStringLiteral(".key"), fault));
        channel.key = key.toUtf8();
        if (keys.contains(channel.key))
            return done(reader.fail(place + QStringLiteral(".key"),
                                    QStringLiteral("\"%1\" is listed twice").arg(escapedJsonText(key))));
        keys.insert(channel.key);
        if (channel.name.isEmpty())
            channel.name = key;

        const QJsonValue recordings = object.value(QLatin1String("recordings"));
        if (!recordings.isUndefined() && !recordings.isArray())
            return done(reader.fail(place + QStringLiteral(".recordings"), QStringLiteral("expected an array")));
        std::vector<VxRecordElementParam> &list = catalog->m_recordings[channel.key];
        const QJsonArray entries = recordings.toArray();
        for (int r = 0; r < entries.size(); ++r) {
            const QString entryPlace = place + QStringLiteral(".recordings[%1]").arg(r);
            if (!entries.at(r).isObject())
                return done(reader.fail(entryPlace, QStringLiteral("expected an object")));
            const QJsonObject entry = entries.at(r).toObject();
            QString name;
            QDateTime start;
            QDateTime stop;
            int type = 2;
            int subType = 0;
            if (!reader.string(entry, entryPlace, "name", true, &name)
                || !reader.time(entry, entryPlace, "start", &start)
                || !reader.time(entry, entryPlace, "stop", &stop)
                || !reader.integer(entry, entryPlace, "type", &type)
                || !reader.integer(entry, entryPlace, "subtype", &subType))
                return done(false);
            if (stop < start)
                return done(reader.fail(entryPlace, QStringLiteral("stop lies before start")));
            if (type != 1 && type != 2 && type != 5)
                return done(reader.fail(entryPlace + QStringLiteral(".type"),
                                        QStringLiteral("%1 is no record type (1 alarm, 2 normal, 5 manual)").arg(type)));
            list.emplace_back(name, start, stop, type, subType);
        }
        catalog->m_channels.push_back(channel);
    }
    return done(true);
}

std::vector<VxRecordElementParam> CatalogSource::recordings(const __tagVxChannelParam &channel,
                                                            const QDateTime &dayStart,
                                                            __enumVxRecordMode mode)
{
    std::vector<VxRecordElementParam> result;
    const auto it = m_recordings.find(channel.key);
    if (it == m_recordings.end())
        return result;
    const qint64 from = dayStart.toSecsSinceEpoch();
    const qint64 to = SearchDay::nextDayStart(dayStart).toSecsSinceEpoch();
    for (const VxRecordElementParam &record : it->second) {
        // Every recording that touches the day, also one running over midnight.
        const qint64 start = record.startSecs;
        const bool touchesDay = (start >= from && start < to) || (start < from && record.stopSecs > from);
        if (touchesDay && modeAccepts(mode, record.recordType))
            result.push_back(record);
    }
    return result;
}
