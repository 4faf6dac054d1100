#include "motiondetector.h"

#include <QRect>

#include <algorithm>
#include <cmath>

namespace {

// Cells of about this many pixels a side in the analysed picture.
const int kCellSide = 8;
// How fast the background follows the picture: slow enough that a car is not taken in
// while it passes, fast enough for shadows that move with the sun.
const double kBackgroundRate = 0.05;
// Pictures that only build the background.
const int kWarmUp = 3;

double thresholdFor(MotionDetector::Sensitivity sensitivity)
{
    switch (sensitivity) {
    case MotionDetector::High:
        return 8;
    case MotionDetector::Medium:
        return 15;
    case MotionDetector::Low:
    default:
        return 25;
    }
}

// Changed cells that make motion: one is enough where the operator asks for everything, a
// few where a flicker of compression should not count. A region of fewer cells needs all.
int minCellsFor(MotionDetector::Sensitivity sensitivity)
{
    switch (sensitivity) {
    case MotionDetector::High:
        return 1;
    case MotionDetector::Medium:
        return 2;
    case MotionDetector::Low:
    default:
        return 3;
    }
}

double cellMean(const uchar *luma, int stride, const QRect &cell)
{
    quint64 sum = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y) {
        const uchar *line = luma + qint64(y) * stride;
        for (int x = cell.left(); x <= cell.right(); ++x)
            sum += line[x];
    }
    return double(sum) / double(cell.width() * cell.height());
}

} // namespace

MotionDetector::MotionDetector(const QVector<QRectF> &regions, Sensitivity sensitivity)
    : m_regions(regions)
    , m_threshold(thresholdFor(sensitivity))
    , m_minCells(minCellsFor(sensitivity))
{
}

void MotionDetector::layOut(int width, int height)
{
    m_width = width;
    m_height = height;
    m_cells.clear();
    for (const QRectF &region : m_regions) {
        const QRect pixels = QRect(int(std::floor(region.left() * width)), int(std::floor(region.top() * height)),
                                   qMax(1, int(std::ceil(region.width() * width))),
                                   qMax(1, int(std::ceil(region.height() * height))))
                                 .intersected(QRect(0, 0, width, height));
        if (pixels.isEmpty())
            continue;
        // A region smaller than a cell is one cell of its own size.
        const int columns = qMax(1, pixels.width() / kCellSide);
        const int rows = qMax(1, pixels.height() / kCellSide);
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < columns; ++column) {
                const int left = pixels.left() + column * pixels.width() / columns;
                const int right = pixels.left() + (column + 1) * pixels.width() / columns;
                const int top = pixels.top() + row * pixels.height() / rows;
                const int bottom = pixels.top() + (row + 1) * pixels.height() / rows;
                m_cells.append(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)));
            }
        }
    }
    m_background.fill(0, m_cells.size());
    // The light is judged on the whole picture, so that a region of one cell sees it too.
    m_reference.clear();
    const int columns = qMax(1, width / kCellSide);
    const int rows = qMax(1, height / kCellSide);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            m_reference.append(QRect(QPoint(column * width / columns, row * height / rows),
                                     QPoint((column + 1) * width / columns - 1, (row + 1) * height / rows - 1)));
        }
    }
    m_referenceBackground.fill(0, m_reference.size());
    m_samples = 0;
}

bool MotionDetector::feed(const uchar *luma, int width, int height, int stride, qint64 ms, qint64 intervalMs)
{
    if (width != m_width || height != m_height)
        layOut(width, height);
    if (m_cells.isEmpty())
        return false;
    const auto differencesOf = [&](const QVector<QRect> &cells, const QVector<double> &background,
                                   QVector<double> *means) {
        QVector<double> differences(cells.size());
        means->resize(cells.size());
        for (int i = 0; i < cells.size(); ++i) {
            (*means)[i] = cellMean(luma, stride, cells[i]);
            differences[i] = (*means)[i] - background[i];
        }
        return differences;
    };
    QVector<double> means, referenceMeans;
    const QVector<double> differences = differencesOf(m_cells, m_background, &means);
    const QVector<double> referenceDifferences = differencesOf(m_reference, m_referenceBackground, &referenceMeans);
    if (m_samples++ < kWarmUp) {
        const auto learn = [this](QVector<double> *background, const QVector<double> &values) {
            for (int i = 0; i < values.size(); ++i)
                (*background)[i] = m_samples == 1 ? values[i] : (*background)[i] + (values[i] - (*background)[i]) / m_samples;
        };
        learn(&m_background, means);
        learn(&m_referenceBackground, referenceMeans);
        m_lastShare = 0;
        return false;
    }
    // What most of the picture shares is the light, not motion: the median difference.
    QVector<double> sorted = referenceDifferences;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const double light = sorted[sorted.size() / 2];
    for (int i = 0; i < m_reference.size(); ++i)
        m_referenceBackground[i] += light + (referenceDifferences[i] - light) * kBackgroundRate;
    int changed = 0;
    for (int i = 0; i < m_cells.size(); ++i) {
        const bool moved = std::abs(differences[i] - light) > m_threshold;
        changed += moved ? 1 : 0;
        // A changed cell is taken into the background only slowly, so that what stops in
        // the picture becomes background after a while.
        const double rate = moved ? kBackgroundRate / 4 : kBackgroundRate;
        m_background[i] += light + (differences[i] - light) * rate;
    }
    m_lastShare = double(changed) / m_cells.size();
    const bool motion = changed > 0 && changed >= qMin(m_minCells, m_cells.size());

    bool ended = false;
    if (motion) {
        if (!m_inHit) {
            m_inHit = true;
            m_current = Hit();
            m_current.startMs = ms;
        }
        m_current.endMs = ms + intervalMs;
        m_current.peak = qMax(m_current.peak, m_lastShare);
    } else if (m_inHit) {
        m_inHit = false;
        m_done = m_current;
        ended = true;
    }
    return ended;
}

bool MotionDetector::warmedUp() const
{
    return m_samples > kWarmUp;
}

bool MotionDetector::finish()
{
    if (!m_inHit)
        return false;
    m_inHit = false;
    m_done = m_current;
    return true;
}
