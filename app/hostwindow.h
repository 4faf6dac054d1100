#pragma once

#include "vxchannelparam.h"

#include <QMainWindow>

#include <vector>

class ZelNvrPlayPage;

// The client's main window with the playback page as its only page.
class HostWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit HostWindow(std::vector<__tagVxChannelParam> channels, QWidget *parent = nullptr);
    ~HostWindow() override;

    ZelNvrPlayPage *page() const { return m_page; }

    // Hands the page the site's channels and the first of them as the selected channel,
    // and opens the first four channels in the four windows.
    void startPlayback();

private slots:
    void exportVideo();

private:
    void notify(int code, void *param);

    std::vector<__tagVxChannelParam> m_channels;
    std::vector<__tagVxChannelParam *> m_channelPointers;
    ZelNvrPlayPage *m_page = nullptr;
};
