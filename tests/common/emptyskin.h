#pragma once

#include <QString>
#include <QTemporaryDir>

// A skin folder without any pictures, for tests of what is drawn when pictures are missing.
inline QString emptySkin()
{
    static QTemporaryDir dir;
    return dir.path();
}
