#pragma once

#include "findbutton.h"
#include "myslider.h"
#include "nvrleftbar.h"
#include "nvrrecordlist.h"
#include "nvrtimeline.h"
#include "nvrtimelinebar.h"
#include "playview.h"
#include "recordmgr.h"
#include "playview.h"
#include "videowndrecord.h"
#include "zelnvrplaypage.h"
#include "sourcerecordmgr.h"

#include <QAbstractButton>
#include <QImage>
#include <QPushButton>
#include <QTableView>

#include <memory>
#include <vector>

// Reaches the parts of a real page the way an operator finds them: by tooltip or text.
struct PageParts
{
    explicit PageParts(ZelNvrPlayPage *page)
        : page(page)
        , playView(page->playView())
        , bar(page->timelineBar())
        , timeline(page->findChild<NvrTimeline *>())
        , leftBar(page->findChild<NvrLeftBar *>())
        , recordList(page->findChild<NvrRecordList *>())
    {
    }

    // The button with this tooltip (or, failing that, this text) below parent.
    static QAbstractButton *button(QWidget *parent, const QString &name)
    {
        if (QAbstractButton *b = buttonWithToolTip<QAbstractButton>(parent, name))
            return b;
        for (QAbstractButton *b : parent->findChildren<QAbstractButton *>()) {
            if (b->text() == name)
                return b;
        }
        return nullptr;
    }
    QAbstractButton *timelineButton(const QString &tip) const { return button(timeline, tip); }
    QAbstractButton *barButton(const QString &tip) const { return button(bar, tip); }
    QAbstractButton *leftButton(const QString &tip) const { return button(leftBar, tip); }
    MySlider *slider() const { return bar->findChild<MySlider *>(); }
    QTableView *fileTable() const { return recordList->findChild<QTableView *>(); }
    bool fileListShown() const { return !recordList->isHidden(); }
    SourceRecordMgr *mgr() const { return SourceRecordMgr::of(playView); }

    // The channel key of the play view's selected window; empty without one.
    QString selectedKey() const
    {
        const auto *info = static_cast<const VideoWndInfo *>(
            playView->getVideoWndInfo(playView->getSelectedWndIndex()));
        return info && info->channelKey ? QString::fromUtf8(info->channelKey) : QString();
    }

    // The timeline's own painting, as the screen would get it.
    QImage renderTimeline() const
    {
        QImage image(timeline->size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32);
        image.fill(Qt::magenta);
        timeline->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        return image;
    }

    ZelNvrPlayPage *page;
    PlayView *playView;
    NvrTimelineBar *bar;
    NvrTimeline *timeline;
    NvrLeftBar *leftBar;
    NvrRecordList *recordList;
};

// Channels as the host hands them over with notification 19: it owns them, the page
// receives pointers.
struct HostChannels
{
    explicit HostChannels(int count)
    {
        for (int i = 0; i < count; ++i) {
            __tagVxChannelParam channel;
            channel.key = QByteArray("nvr1/ch") + QByteArray::number(i + 1).rightJustified(2, '0');
            channel.name = QStringLiteral("Camera %1").arg(i + 1);
            channel.deviceName = QStringLiteral("NVR 1");
            channel.channelNo = i + 1;
            channels.push_back(channel);
        }
        for (auto &channel : channels)
            pointers.push_back(&channel);
    }

    std::vector<__tagVxChannelParam> channels;
    std::vector<__tagVxChannelParam *> pointers;
};

inline void notifyPage(ZelNvrPlayPage &page, int code, void *param)
{
    ZEL::_NOTIFY_PARAM notify;
    notify.code = code;
    notify.param = param;
    page.setNotify(&notify);
}
