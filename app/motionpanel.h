#pragma once

#include <QDockWidget>

class QImage;
class QLabel;
class QModelIndex;
class QProgressBar;
class QPushButton;
class QTableWidget;

// The hits of the last motion search from a window, as they are found: start, duration, the
// peak share of changed cells and the analysed picture of the peak. A double-click plays the
// window from a second before one.
class MotionPanel : public QDockWidget
{
    Q_OBJECT

public:
    explicit MotionPanel(QWidget *parent = nullptr);

    QTableWidget *hitsView() const { return m_hits; }
    QPushButton *cancelButton() const { return m_cancel; }
    QString status() const;

    // Clears the hits of the search before.
    void beginSearch(int wnd, const QByteArray &channelKey, const QString &what, int clips);
    void addHit(qint64 startMs, qint64 endMs, double peak, const QImage &peakPicture);
    void setProgress(int searched, int total);
    void searchEnded(bool cancelled, const QStringList &skipped);

signals:
    void playRequested(int wnd, const QByteArray &channelKey, qint64 timeMs);
    void cancelRequested();

private slots:
    void onActivated(const QModelIndex &index);

private:
    QLabel *m_status;
    QProgressBar *m_progress;
    QPushButton *m_cancel;
    QTableWidget *m_hits;
    QString m_what;
    int m_wnd = -1;
    QByteArray m_channelKey;
};
