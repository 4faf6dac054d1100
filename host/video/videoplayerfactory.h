#pragma once

#include <QtGlobal>

class QObject;
class VideoPlayer;
struct PlayItem;

// Picks the player for an item: a recorder's replay for Replay items, the file player for
// the others.
class VideoPlayerFactory
{
public:
    // Prerolls at wallMs; failures arrive as the player's failed().
    static VideoPlayer *create(const PlayItem &item, qint64 wallMs, QObject *parent = nullptr);
    // Whether its player takes negative rates: a file's does; a recorder's replay and a
    // generated picture only run forwards.
    static bool playsBackward(const PlayItem &item);
};
