#pragma once

#include "recordsource.h"

#include <QString>

#include <map>
#include <memory>

// Recordings listed in a JSON catalogue file, for showing one's own data instead of the
// simulated NVR:
//   { "channels": [ { "key": "nvr1/ch01", "name": "Gate", "device": "NVR 1", "channel": 1,
//       "recordings": [ { "name": "gate_0800", "start": "2026-12-22T08:00:00",
//                         "stop": "2026-12-22T08:30:00", "type": 2, "subtype": 0 } ] } ] }
// Times are ISO 8601, local or with a UTC offset, within what unsigned 32-bit seconds since
// 1970 hold. Keys and names have at most 256 characters; a key holds no control characters
// or line breaks and no blank at either end. A malformed file, also one that names a member
// twice in one object, loads nothing.
class CatalogSource : public RecordSource
{
public:
    // Null and a message naming the file and the place of the fault if the file is malformed.
    static std::shared_ptr<CatalogSource> load(const QString &path, QString *error);
    static std::shared_ptr<CatalogSource> parse(const QByteArray &json, const QString &origin,
                                                QString *error);

    const std::vector<__tagVxChannelParam> &channels() const { return m_channels; }

    std::vector<VxRecordElementParam> recordings(const __tagVxChannelParam &channel,
                                                 const QDateTime &dayStart,
                                                 __enumVxRecordMode mode) override;

private:
    std::vector<__tagVxChannelParam> m_channels;
    std::map<QByteArray, std::vector<VxRecordElementParam>> m_recordings;
};
