#include "skinstore.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QSize>

namespace {

// A skin's pictures are icons of a few dozen pixels. The limits leave room for far larger
// ones and keep out pictures whose small file decodes to gigabytes.
const int kMaxSide = 4096;
const qint64 kMaxFileBytes = 16 << 20;
const qint64 kMaxPictureBytes = 16 << 20;
const qint64 kMaxCacheBytes = 64 << 20;

qint64 decodedBytes(const QSize &size)
{
    return qint64(size.width()) * size.height() * 4;
}

} // namespace

SkinStore::SkinStore()
{
    setSkinRoot(qEnvironmentVariable("ZEL_SKIN_DIR"));
}

QString SkinStore::defaultSkinRoot()
{
    return QStringLiteral(":/skin");
}

void SkinStore::setSkinRoot(const QString &root)
{
    m_root = root.isEmpty() ? defaultSkinRoot() : root;
    clearCache();
}

QString SkinStore::skinRoot() const
{
    return m_root;
}

QPixmap SkinStore::getPixmap(const QString &category, const QString &file, const QSize &size,
                           int index, int)
{
    // Names come from code, but a stray separator must not reach outside the skin.
    if (file.isEmpty() || category.contains(QLatin1String("..")) || file.contains(QLatin1String("..")))
        return QPixmap();

    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    const QPixmap picture = load(m_root + QLatin1Char('/') + category + QLatin1Char('/') + file, ratio);
    if (picture.isNull() || !size.isValid() || index < 0)
        return picture;

    // Tiles are cut in device pixels; a high-DPI picture holds the same strip at twice the size.
    const qreal scale = picture.devicePixelRatio();
    const QRect tile(qRound(index * size.width() * scale), 0, qRound(size.width() * scale),
                     qRound(size.height() * scale));
    if (!picture.rect().contains(tile))
        return QPixmap();
    QPixmap piece = picture.copy(tile);
    piece.setDevicePixelRatio(scale);
    return piece;
}

QPixmap SkinStore::load(const QString &path, qreal ratio)
{
    const bool hiDpi = ratio > 1.0;
    const QString key = hiDpi ? path + QStringLiteral("@2x") : path;
    auto it = m_cache.find(key);
    if (it != m_cache.end())
        return it.value();

    QPixmap picture;
    if (hiDpi && path.endsWith(QLatin1String(".png"))) {
        picture = readBounded(path.left(path.size() - 4) + QStringLiteral("@2x.png"));
        if (!picture.isNull())
            picture.setDevicePixelRatio(2.0);
    }
    if (picture.isNull())
        picture = readBounded(path);
    m_cacheBytes += decodedBytes(picture.size());
    return m_cache.insert(key, picture).value();
}

// The size is read from the file's header before anything is decoded.
QPixmap SkinStore::readBounded(const QString &path) const
{
    if (QFileInfo(path).size() > kMaxFileBytes)
        return QPixmap();
    QImageReader reader(path);
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxSide || size.height() > kMaxSide
        || decodedBytes(size) > kMaxPictureBytes
        || m_cacheBytes + decodedBytes(size) > kMaxCacheBytes)
        return QPixmap();
    return QPixmap::fromImage(reader.read());
}

qint64 SkinStore::cacheBytes() const
{
    return m_cacheBytes;
}

void SkinStore::clearCache()
{
    m_cache.clear();
    m_cacheBytes = 0;
}

SkinStore *SkinStore::instance()
{
    static SkinStore store;
    static const bool cleanupRegistered = [] {
        // Pixmaps must go before the application object does, not at static destruction.
        qAddPostRoutine([] { SkinStore::instance()->clearCache(); });
        return true;
    }();
    Q_UNUSED(cleanupRegistered)
    return &store;
}

SkinMgr *zelSkinMgr()
{
    return SkinStore::instance();
}
