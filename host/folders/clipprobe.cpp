#include "clipprobe.h"

#include "clipdiscoverer.h"
#include "gststartup.h"

namespace {

const qint64 kNsPerMs = 1000000;

} // namespace

ClipProbe::Result ClipProbe::probe(const QString &path)
{
    Result result;
    if (!GstStartup::ensure(&result.error)) {
        result.aboutTheFile = false;
        return result;
    }
    const ClipDiscoverer::Info info = ClipDiscoverer::discover(path);
    result.aboutTheFile = !info.environmentFault;
    if (!info.read)
        result.error = info.error.isEmpty() ? QStringLiteral("cannot be read") : info.error;
    else if (!info.hasVideo)
        result.error = QStringLiteral("holds no video");
    else if (info.durationNs < 0)
        result.error = QStringLiteral("has no known duration");
    else
        result.durationMs = info.durationNs / kNsPerMs;
    return result;
}
