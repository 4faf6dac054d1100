#pragma once

#include <QString>

typedef struct _GstElement GstElement;
typedef struct _GstSample GstSample;

// Reads the coded H.264 frames of one clip file (MP4 or Matroska), in decoding order, as
// byte-stream access units: what the test NVR sends without decoding anything.
class ClipReader
{
public:
    ClipReader() = default;
    ~ClipReader();
    ClipReader(const ClipReader &) = delete;
    ClipReader &operator=(const ClipReader &) = delete;

    // Opens path and goes to the key frame at or before offsetNs from the clip's start.
    bool open(const QString &path, qint64 offsetNs, QString *error);
    void close();
    // The next frame, nullptr at the end or on an error (owned by the caller).
    GstSample *next();

private:
    GstElement *m_pipeline = nullptr;
    GstElement *m_sink = nullptr;
};
