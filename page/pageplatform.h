#pragma once

#include <QtGlobal>

#include <functional>

class IClientUiElement;
class PlayView;
class QObject;
struct VideoWndInfo;

// The page's ways of using the client's libraries beyond their plain calls.
namespace PagePlatform {

// Hands element a notification record of code with param; the record lives for the call.
void notify(IClientUiElement *element, qint32 code, void *param = nullptr);

// The record of a window of view, typed; null for a null view or a window it does not show.
const VideoWndInfo *wndInfo(PlayView *view, int index);
// The same for view's selected window.
const VideoWndInfo *selectedWndInfo(PlayView *view);

// What a client may or may not offer, found by name through the meta-object: source itself
// or one of its direct children that has the signal (a normalized signature such as
// "wndCountChanged(int)"), or null where the client offers none.
QObject *signalOffering(QObject *source, const char *signature);
// Calls handler with the int of that object's signal (a signature such as
// "wndCountChanged(int)") while context lives; false, connecting nothing, where no object
// offers the signal.
bool connectOffered(QObject *source, const char *signal, QObject *context,
                    std::function<void(int)> handler);

} // namespace PagePlatform
