#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

class HostWindow;
class MotionPanel;
class MotionSearchBar;
class MotionSearchRun;
class QAction;
class QImage;
class QShortcut;

// Motion search from a window: "Motion search..." in the play view's menu puts the selected
// window in region mode, the bar takes the sensitivity and span, and the search runs on
// MotionSearch's workers over the camera's clips of that span. Its hits fill the panel and
// mark the camera's timeline row until that window is searched again.
class MotionSearchTool : public QObject
{
    Q_OBJECT

public:
    explicit MotionSearchTool(HostWindow *window);

    QAction *action() const { return m_action; }
    MotionSearchBar *bar() const { return m_bar; }
    MotionPanel *panel() const { return m_panel; }
    // The search under way, or null.
    MotionSearchRun *run() const { return m_run; }

public slots:
    void enterRegionMode();
    void leaveRegionMode();

private slots:
    void updateAction();
    void startSearch();
    void cancelSearch();
    void clearRegions();
    void onRegionsChanged();
    void onHit(qint64 startMs, qint64 endMs, double peak, const QImage &peakPicture);
    void onProgress(int searched, int total);
    void onFinished(bool cancelled, const QStringList &skipped);

private:
    bool sourceSearchable() const;
    void tell(const QString &message);

    HostWindow *m_window;
    QAction *m_action;
    MotionSearchBar *m_bar;
    MotionPanel *m_panel;
    QShortcut *m_escape;
    MotionSearchRun *m_run = nullptr;
    int m_modeWnd = -1;
    QByteArray m_modeKey;
    QString m_modeCamera;
    // The camera each window's last search marked, for the next search of that window.
    QHash<int, QByteArray> m_marked;
    QByteArray m_runKey;
};
