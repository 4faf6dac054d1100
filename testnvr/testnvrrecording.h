#pragma once
#include <QString>
#include <vector>
// What the test NVR holds for one recording, with times on the NVR's own clock (ms since 1970 UTC).
struct TestNvrClip { QString path; qint64 startMs = 0; qint64 stopMs = 0; };      // a media file
struct TestNvrEvent { enum Kind { Motion, Alarm }; qint64 timeMs = 0; Kind kind = Motion; bool active = true; };
struct TestNvrRecording {
    QString token;                 // RecordingToken, e.g. "rec-cam1"
    QString sourceName;            // what the NVR calls the camera
    std::vector<TestNvrClip> clips; // by start; touching clips (gap <= 1 s) form one span of data
    std::vector<TestNvrEvent> events; // by time
};
