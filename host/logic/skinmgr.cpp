#include "skinmgr.h"

#include <QCoreApplication>
#include <QSize>

SkinMgr::SkinMgr()
{
    setSkinRoot(qEnvironmentVariable("ZEL_SKIN_DIR"));
}

QString SkinMgr::defaultSkinRoot()
{
    return QStringLiteral(":/skin");
}

void SkinMgr::setSkinRoot(const QString &root)
{
    m_root = root.isEmpty() ? defaultSkinRoot() : root;
    m_cache.clear();
}

QString SkinMgr::skinRoot() const
{
    return m_root;
}

QPixmap SkinMgr::getPixmap(const QString &category, const QString &file, const QSize &size,
                           int index, int)
{
    // Names come from code, but a stray separator must not reach outside the skin.
    if (file.isEmpty() || category.contains(QLatin1String("..")) || file.contains(QLatin1String("..")))
        return QPixmap();

    const QString path = m_root + QLatin1Char('/') + category + QLatin1Char('/') + file;
    auto it = m_cache.find(path);
    if (it == m_cache.end())
        it = m_cache.insert(path, QPixmap(path));
    const QPixmap &picture = it.value();
    if (picture.isNull() || !size.isValid() || index < 0)
        return picture;

    const QRect tile(index * size.width(), 0, size.width(), size.height());
    if (!picture.rect().contains(tile))
        return QPixmap();
    return picture.copy(tile);
}

void SkinMgr::clearCache()
{
    m_cache.clear();
}

SkinMgr *zelSkinMgr()
{
    static SkinMgr instance;
    static const bool cleanupRegistered = [] {
        // Pixmaps must go before the application object does, not at static destruction.
        qAddPostRoutine([] { zelSkinMgr()->clearCache(); });
        return true;
    }();
    Q_UNUSED(cleanupRegistered)
    return &instance;
}
