#pragma once

#include <QImage>
#include <QRectF>
#include <QVector>

// Finds motion in a stream of small 8-bit luma pictures: each cell of a coarse grid inside
// the regions is compared with a slowly updated background of itself. A change of the whole
// picture's brightness (light, the sun, a camera's gain) moves most cells of the picture alike
// and is taken out first, and a cell's mean over its pixels evens out sensor noise.
class MotionDetector
{
public:
    enum Sensitivity { Low, Medium, High };

    struct Hit
    {
        qint64 startMs = 0;
        qint64 endMs = 0;
        double peak = 0; // the largest share of changed cells, 0..1
        // The analysed picture (small, 8-bit luma) where the share was largest; MotionSearch
        // keeps it, the detector leaves it null.
        QImage peakPicture;
    };

    // regions in 0..1 of the picture's width and height.
    MotionDetector(const QVector<QRectF> &regions, Sensitivity sensitivity);

    // A picture of width x height bytes (stride bytes a line) taken at ms; intervalMs is
    // the time to the next sample. Returns true where a hit ended with this picture (hit()).
    bool feed(const uchar *luma, int width, int height, int stride, qint64 ms, qint64 intervalMs);
    // Ends a hit still running; true where there was one.
    bool finish();
    Hit hit() const { return m_done; }
    // True once the pictures fed are compared with the background, not only build it.
    bool warmedUp() const;

    // The share of the regions' cells that changed in the last picture fed.
    double lastShare() const { return m_lastShare; }

private:
    void layOut(int width, int height);

    QVector<QRectF> m_regions;
    double m_threshold;  // change of a cell's mean luma that counts
    int m_minCells;      // changed cells that are motion
    int m_width = 0;
    int m_height = 0;
    QVector<QRect> m_cells;
    QVector<double> m_background;
    QVector<QRect> m_reference; // the whole picture's cells, for the light
    QVector<double> m_referenceBackground;
    int m_samples = 0;
    bool m_inHit = false;
    Hit m_current;
    Hit m_done;
    double m_lastShare = 0;
};
