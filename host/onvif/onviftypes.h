#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

struct OnvifError {
    // Incomplete: a search stopped at its bound; what it found until then comes with the error.
    enum Kind { NoError, Unreachable, LoginRefused, SoapFault, Malformed, Oversized, TimedOut, Unsupported, Incomplete };
    Kind kind = NoError;
    QString message; // names the NVR (host:port) and why; never a password, digest or nonce
    bool isError() const { return kind != NoError; }
};

struct OnvifRecording {
    QString token;
    QString sourceName;
    QString sourceId;
    QString description;
    QDateTime earliest, latest; // our clock; invalid where not given
    QStringList videoTracks;    // track tokens of the video tracks
};

struct OnvifEvent {
    enum Kind { DataPresent, Motion, Alarm, Other };
    QDateTime time; // our clock
    QString recordingToken, trackToken, topic;
    Kind kind = Other;
    bool state = false;      // IsDataPresent, motion or alarm active
    bool startState = false; // StartStateEvent: the state at the search's start
};
