#pragma once

#include <QProxyStyle>

// The client's style: like the platform's, but disabled icons are faded out. The stock
// disabled icon only greys the picture, which leaves light glyphs on a dark bar looking
// as clickable as before.
class HostStyle : public QProxyStyle
{
    Q_OBJECT

public:
    explicit HostStyle(QStyle *base = nullptr);

    QPixmap generatedIconPixmap(QIcon::Mode mode, const QPixmap &pixmap,
                                const QStyleOption *option) const override;
};
