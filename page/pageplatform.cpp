#include "pageplatform.h"

#include "iclientuielement.h"
#include "playview.h"
#include "signalrelay.h"

#include <QByteArray>
#include <QMetaObject>
#include <QObject>

void PagePlatform::notify(IClientUiElement *element, qint32 code, void *param)
{
    if (!element)
        return;
    ZEL::_NOTIFY_PARAM record;
    record.code = code;
    record.param = param;
    element->setNotify(&record);
}

const VideoWndInfo *PagePlatform::wndInfo(PlayView *view, int index)
{
    return view ? static_cast<const VideoWndInfo *>(view->getVideoWndInfo(index)) : nullptr;
}

const VideoWndInfo *PagePlatform::selectedWndInfo(PlayView *view)
{
    return view ? wndInfo(view, view->getSelectedWndIndex()) : nullptr;
}

QObject *PagePlatform::signalOffering(QObject *source, const char *signature)
{
    if (!source)
        return nullptr;
    const QByteArray normalized = QMetaObject::normalizedSignature(signature);
    if (source->metaObject()->indexOfSignal(normalized.constData()) >= 0)
        return source;
    for (QObject *child : source->children()) {
        if (child->metaObject()->indexOfSignal(normalized.constData()) >= 0)
            return child;
    }
    return nullptr;
}

bool PagePlatform::connectOffered(QObject *source, const char *signal, QObject *context,
                                  std::function<void(int)> handler)
{
    QObject *offering = signalOffering(source, signal);
    if (!offering)
        return false;
    auto *relay = new SignalRelay(std::move(handler), context);
    // The code that SIGNAL() puts in front of a signature.
    const QByteArray signalCode = "2" + QMetaObject::normalizedSignature(signal);
    return QObject::connect(offering, signalCode.constData(), relay, SLOT(relay(int)));
}
