#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// A moment or a stretch of a camera's recordings that an operator marked.
struct Bookmark
{
    qint64 id = 0; // 0 until stored
    QByteArray channelKey;
    QString camera;
    qint64 startMs = 0; // ms since 1970
    qint64 stopMs = 0;  // == startMs for a moment
    QString name;
    QString description;
    QStringList tags;
};
