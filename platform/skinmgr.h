#pragma once

#include <QPixmap>
#include <QString>

class QSize;

// Hands out the skin's pictures by category and file name.
class SkinMgr
{
public:
    virtual ~SkinMgr();

    // With a valid size and index >= 0 the file is a strip of pictures of that size side
    // by side, and the index-th one is returned. Missing files or tiles give a null pixmap.
    virtual QPixmap getPixmap(const QString &category, const QString &file, const QSize &size,
                              int index, int) = 0;
};

SkinMgr *zelSkinMgr();
