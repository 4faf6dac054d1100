#include "playbackshortcuts.h"

#include "myslider.h"
#include "nvrtimelinebar.h"
#include "playgrid.h"
#include "playview.h"
#include "videowndrecord.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QShortcut>

namespace {

const struct {
    const char *key;
    const char *slot;
    const char *help;
} kKeys[] = {
    {"Space", SLOT(playOrPause()), QT_TRANSLATE_NOOP("PlaybackShortcuts", "play or pause")},
    {"Shift+Space", SLOT(playBackward()), QT_TRANSLATE_NOOP("PlaybackShortcuts", "play backwards")},
    {".", SLOT(nextFrame()), QT_TRANSLATE_NOOP("PlaybackShortcuts", "next frame")},
    {",", SLOT(frameBack()), QT_TRANSLATE_NOOP("PlaybackShortcuts", "frame back")},
    {"Home", SLOT(firstRecord()), QT_TRANSLATE_NOOP("PlaybackShortcuts", "first recording")},
    {"End", SLOT(lastRecord()), QT_TRANSLATE_NOOP("PlaybackShortcuts", "last recording")},
    {"PgUp", SLOT(previousRecord()), QT_TRANSLATE_NOOP("PlaybackShortcuts", "previous recording")},
    {"PgDown", SLOT(nextRecord()), QT_TRANSLATE_NOOP("PlaybackShortcuts", "next recording")},
    {"+", SLOT(faster()), QT_TRANSLATE_NOOP("PlaybackShortcuts", "faster")},
    {"-", SLOT(slower()), QT_TRANSLATE_NOOP("PlaybackShortcuts", "slower")},
};

} // namespace

PlaybackShortcuts::PlaybackShortcuts(QWidget *window, NvrTimelineBar *bar, PlayView *playView)
    : QObject(window)
    , m_bar(bar)
    , m_playView(playView)
{
    for (const auto &entry : kKeys) {
        auto *shortcut = new QShortcut(QKeySequence(QString::fromLatin1(entry.key)), window);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, SIGNAL(activated()), this, entry.slot);
    }
}

QString PlaybackShortcuts::help()
{
    QString text;
    for (const auto &entry : kKeys) {
        text += QStringLiteral("  %1  %2\n")
                    .arg(QString::fromLatin1(entry.key), -11)
                    .arg(QCoreApplication::translate("PlaybackShortcuts", entry.help));
    }
    return text;
}

void PlaybackShortcuts::click(const char *toolTip)
{
    // The bar's buttons are known by their tool tips, as the operator knows them.
    const QString text = QCoreApplication::translate("NvrTimelineBar", toolTip);
    for (QAbstractButton *button : m_bar->findChildren<QAbstractButton *>()) {
        if (button->toolTip() == text && button->isEnabled()) {
            button->click();
            return;
        }
    }
}

void PlaybackShortcuts::playOrPause()
{
    const int selected = m_playView->getSelectedWndIndex();
    const auto *info = videoWndInfo(m_playView, selected);
    // Playing backwards, it turns forwards again.
    const PlayGrid *grid = PlayGrid::of(m_playView);
    if (info && info->playing && !grid->isWndPaused(selected) && !grid->isWndBackward(selected))
        click("Pause");
    else
        click("Forward");
}

void PlaybackShortcuts::nextFrame()
{
    click("Next frame");
}

void PlaybackShortcuts::frameBack()
{
    PlayGrid::of(m_playView)->frameBack();
}

void PlaybackShortcuts::playBackward()
{
    PlayGrid::of(m_playView)->playBackward();
}

void PlaybackShortcuts::firstRecord()
{
    click("First record");
}

void PlaybackShortcuts::lastRecord()
{
    click("Last record");
}

void PlaybackShortcuts::previousRecord()
{
    click("Pre record");
}

void PlaybackShortcuts::nextRecord()
{
    click("Next record");
}

void PlaybackShortcuts::faster()
{
    stepSpeed(Qt::Key_Right);
}

void PlaybackShortcuts::slower()
{
    stepSpeed(Qt::Key_Left);
}

void PlaybackShortcuts::stepSpeed(int key)
{
    // A key press on the speed slider, which the bar takes as the operator's change.
    if (auto *slider = m_bar->findChild<MySlider *>()) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(slider, &press);
    }
}
