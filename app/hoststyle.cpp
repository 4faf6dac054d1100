/*
 * Draws disabled icons at 35 percent opacity on a transparent image and leaves other modes and
 * null pixmaps to the base style.
 */
#include "hoststyle.h"

#include <QPainter>

HostStyle::HostStyle(QStyle *base)
    : QProxyStyle(base)
{
}

QPixmap HostStyle::generatedIconPixmap(QIcon::Mode mode, const QPixmap &pixmap,
                                       const QStyleOption *option) const
{
    if (mode != QIcon::Disabled || pixmap.isNull())
        return QProxyStyle::generatedIconPixmap(mode, pixmap, option);

    QImage faded(pixmap.size(), QImage::Format_ARGB32_Premultiplied);
    // Set before painting: a 32 pixel icon of ratio 2 is drawn 16 units wide and so fills the
    // image.
    faded.setDevicePixelRatio(pixmap.devicePixelRatio());
    faded.fill(Qt::transparent);
    QPainter painter(&faded);
    painter.setOpacity(0.35);
    painter.drawPixmap(0, 0, pixmap);
    painter.end();
    return QPixmap::fromImage(faded);
}
