#include "osdpainter.h"

#include <QFontMetrics>
#include <QPainter>
#include <QRect>

namespace {

const int kMargin = 6;
const int kGap = 8;

// A dark band behind the text keeps it readable over any picture.
void drawLabel(QPainter &painter, const QRect &box, const QString &text, Qt::Alignment align)
{
    const QFontMetrics metrics = painter.fontMetrics();
    QRect band = metrics.boundingRect(box, int(align), text);
    band = band.intersected(box).adjusted(-3, 0, 3, 0);
    painter.fillRect(band, QColor(0, 0, 0, 150));
    painter.drawText(box, int(align), text);
}

} // namespace

void OsdPainter::paint(QPainter &painter, const QRect &cell, const Texts &texts)
{
    const QFontMetrics metrics = painter.fontMetrics();
    const int line = metrics.height();
    const QRect area = cell.adjusted(kMargin, kMargin / 2, -kMargin, -kMargin / 2);
    if (area.height() < line || area.width() < metrics.averageCharWidth() * 3)
        return;
    painter.setPen(QColor(225, 225, 225));

    const QRect top(area.left(), area.top(), area.width(), line);
    int titleRight = top.right();
    const int clockWidth = metrics.horizontalAdvance(texts.clock);
    if (!texts.clock.isEmpty() && clockWidth <= top.width()) {
        drawLabel(painter, top, texts.clock, Qt::AlignRight | Qt::AlignVCenter);
        titleRight -= clockWidth + kGap;
    }
    // A title shorter than a few characters would say nothing.
    const int titleWidth = titleRight - top.left() + 1;
    if (!texts.title.isEmpty() && titleWidth >= metrics.averageCharWidth() * 4) {
        const QString title = metrics.elidedText(texts.title, Qt::ElideRight, titleWidth);
        drawLabel(painter, QRect(top.left(), top.top(), titleWidth, line), title,
                  Qt::AlignLeft | Qt::AlignVCenter);
    }

    if (area.height() >= 2 * line + 2 && !texts.state.isEmpty()) {
        const QRect bottom(area.left(), area.bottom() - line + 1, area.width(), line);
        drawLabel(painter, bottom, metrics.elidedText(texts.state, Qt::ElideRight, area.width()),
                  Qt::AlignLeft | Qt::AlignVCenter);
    }

    // The notice sits between the two lines, clear of both.
    if (area.height() >= 3 * line + 4 && !texts.notice.isEmpty()) {
        const QRect middle(area.left(), area.center().y() - line / 2, area.width(), line);
        drawLabel(painter, middle, metrics.elidedText(texts.notice, Qt::ElideRight, area.width()),
                  Qt::AlignCenter);
    }
}
