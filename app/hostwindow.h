#pragma once

#include "vxchannelparam.h"

#include <QDateTime>
#include <QMainWindow>

#include <vector>

class PlayView;
class ZelNvrPlayPage;

// The client's main window with the playback page as its only page.
class HostWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit HostWindow(std::vector<__tagVxChannelParam> channels, QWidget *parent = nullptr);
    ~HostWindow() override;

    ZelNvrPlayPage *page() const { return m_page; }
    PlayView *playView() const;

    // Hands the page the site's channels and the first of them as the selected channel,
    // and opens the first four channels in the four windows. With a valid time it searches
    // that day instead of today and, once the recordings are there, plays every window from
    // that time in step; else, with a valid day, it searches that day.
    void startPlayback(const QDateTime &at = QDateTime(), const QDate &day = QDate());
    // Hands the page the site's channels anew, e.g. once an NVR that failed has answered.
    void setChannels(std::vector<__tagVxChannelParam> channels);
    // The play-from-a-time command of startPlayback has been sent.
    bool playbackStarted() const { return m_started; }

signals:
    void playbackStartedAt();

private slots:
    void exportVideo();
    void onSelectedWndIndexChanged(int index);
    // A larger layout shows the site's next cameras in its empty windows.
    void onWndCountChanged(int count);

private:
    void notify(int code, void *param);

    std::vector<__tagVxChannelParam> m_channels;
    std::vector<__tagVxChannelParam *> m_channelPointers;
    ZelNvrPlayPage *m_page = nullptr;
    bool m_started = false;
    QMetaObject::Connection m_playAt;
};
