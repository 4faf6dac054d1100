#pragma once

#include "skinmgr.h"

#include <QHash>
#include <QPixmap>
#include <QString>

// The skin manager that zelSkinMgr() hands out. The skin root is a folder holding one
// sub-folder per category; without one, the default skin built into the library is used.
class SkinStore : public SkinMgr
{
public:
    SkinStore();

    // The one zelSkinMgr() gives.
    static SkinStore *instance();

    QPixmap getPixmap(const QString &category, const QString &file, const QSize &size,
                      int index, int) override;

    // An empty root means the built-in default skin.
    void setSkinRoot(const QString &root);
    QString skinRoot() const;

    static QString defaultSkinRoot();

    void clearCache();
    // Decoded bytes of the pictures held in the cache.
    qint64 cacheBytes() const;

private:
    // A "name@2x.png" beside "name.png" is preferred on high-DPI screens.
    QPixmap load(const QString &path, qreal ratio);
    // Null for a picture that is too large, alone or on top of what the cache holds.
    QPixmap readBounded(const QString &path) const;

    QString m_root;
    QHash<QString, QPixmap> m_cache; // decoded files, null ones too
    qint64 m_cacheBytes = 0;
};

