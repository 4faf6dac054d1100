#include "osdpainter.h"

#include <QFontMetrics>
#include <QPainter>

namespace {

const int kMargin = 6;
const int kGap = 8;

// A dark band behind the text keeps it readable over any picture.
void drawLabel(QPainter &painter, const QRect &box, const QString &text, Qt::Alignment align)
{
    if (box.isEmpty() || text.isEmpty())
        return;
    QRect band = painter.fontMetrics().boundingRect(box, int(align), text);
    band = band.adjusted(-3, 0, 3, 0).intersected(box.adjusted(-3, 0, 3, 0));
    painter.fillRect(band, QColor(0, 0, 0, 150));
    painter.drawText(box, int(align), text);
}

} // namespace

OsdPainter::Layout OsdPainter::layout(const QFontMetrics &metrics, const QRect &cell,
                                      const Texts &texts)
{
    Layout result;
    const int line = metrics.height();
    const QRect area = cell.adjusted(kMargin, kMargin / 2, -kMargin, -kMargin / 2);
    if (area.height() < line || area.width() < metrics.averageCharWidth() * 3)
        return result;

    const QRect top(area.left(), area.top(), area.width(), line);
    int titleRight = top.right();
    const int clockWidth = metrics.horizontalAdvance(texts.clock);
    if (!texts.clock.isEmpty() && clockWidth <= top.width()) {
        result.clock = QRect(top.right() - clockWidth + 1, top.top(), clockWidth, line);
        result.shown.clock = texts.clock;
        titleRight = result.clock.left() - kGap - 1;
    }
    // A title of fewer than a few characters would say nothing.
    const int titleWidth = titleRight - top.left() + 1;
    if (!texts.title.isEmpty() && titleWidth >= metrics.averageCharWidth() * 4) {
        result.shown.title = metrics.elidedText(texts.title, Qt::ElideRight, titleWidth);
        result.title = QRect(top.left(), top.top(), titleWidth, line);
    }

    if (area.height() >= 2 * line + 2 && !texts.state.isEmpty()) {
        result.state = QRect(area.left(), area.bottom() - line + 1, area.width(), line);
        result.shown.state = metrics.elidedText(texts.state, Qt::ElideRight, area.width());
    }

    // The notice sits between the two lines, clear of both.
    if (area.height() >= 3 * line + 4 && !texts.notice.isEmpty()) {
        result.notice = QRect(area.left(), area.center().y() - line / 2, area.width(), line);
        result.shown.notice = metrics.elidedText(texts.notice, Qt::ElideRight, area.width());
    }
    return result;
}

void OsdPainter::paint(QPainter &painter, const QRect &cell, const Texts &texts)
{
    const Layout where = layout(painter.fontMetrics(), cell, texts);
    painter.setPen(QColor(225, 225, 225));
    drawLabel(painter, where.title, where.shown.title, Qt::AlignLeft | Qt::AlignVCenter);
    drawLabel(painter, where.clock, where.shown.clock, Qt::AlignRight | Qt::AlignVCenter);
    drawLabel(painter, where.state, where.shown.state, Qt::AlignLeft | Qt::AlignVCenter);
    drawLabel(painter, where.notice, where.shown.notice, Qt::AlignCenter);
}
