#include "scanreport.h"

void ScanReport::note(const QString &folder, const QString &cause)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_counts[qMakePair(folder, cause)];
}

QStringList ScanReport::lines() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QStringList result;
    for (auto it = m_counts.cbegin(); it != m_counts.cend(); ++it) {
        QString line = it.key().first + QStringLiteral(": ") + it.key().second;
        if (it.value() > 1)
            line += QStringLiteral(" (%1 files)").arg(it.value());
        result << line;
    }
    return result;
}

bool ScanReport::isEmpty() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_counts.isEmpty();
}
