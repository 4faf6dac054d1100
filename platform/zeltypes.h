#pragma once

#include <QString>

class QDateTime;

// Values and records the client exchanges with its pages.
namespace ZEL {

enum TabType { TabNone = 0, TabLive = 1, TabPlayback = 2, TabConfig = 3 };
enum StateType { StateHidden = 0, StateShown = 1 };
enum ModeType { ModeNormal = 0, ModeFullScreen = 1 };

// Play speeds from one eighth to sixteen times, doubling with each step.
enum PlaySpeed {
    PlaySpeed1_8 = 0,
    PlaySpeed1_4 = 1,
    PlaySpeed1_2 = 2,
    PlaySpeed1 = 3,
    PlaySpeed2 = 4,
    PlaySpeed4 = 5,
    PlaySpeed8 = 6,
    PlaySpeed16 = 7
};

enum NotifyCode {
    NotifyExport = 4,           // param: QWidget * for the export hint
    NotifyEvent = 6,            // param: __tagVxEventInfo *
    NotifyPlayCommand = 16,     // param: qint32 * command
    NotifyPlaySpeed = 17,       // param: qint32 * ZEL::PlaySpeed
    NotifyPlayFromTime = 18,    // param: QDateTime *
    NotifyChannelList = 19,     // param: std::vector<__tagVxChannelParam *> *
    NotifySelectedChannel = 20, // param: __tagVxChannelParam *
    NotifyRecordsChanged = 32   // param: null
};

enum PlayCommand { PlayStop = 1, PlayPause = 2, PlayForward = 4, PlayNextFrame = 7 };

// The sender owns the record and what param points to; receivers use them during the call.
struct _NOTIFY_PARAM
{
    qint32 code = 0;
    void *param = nullptr;
};

struct _PageData
{
    qint32 type = 0;
    QString title;
    qint32 iconIndex = 0;
    qint32 minWidth = 0;
    qint32 minHeight = 0;
    qint32 order = 0;
    bool closable = false;
};

} // namespace ZEL

enum __enumVxRecordMode { VxRecordNormal = 1, VxRecordAlarm = 2, VxRecordAll = 3 };

// An event of the client; kind 12 asks the playback page to seek to time.
struct __tagVxEventInfo
{
    qint32 kind = 0;
    qint32 channelNo = 0;
    const QDateTime *time = nullptr;
};
