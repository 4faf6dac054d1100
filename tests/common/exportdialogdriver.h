#pragma once

#include "exportvideodialog.h"

#include <QApplication>
#include <QTimer>

#include <functional>

// Answers the modal export dialog from inside its own event loop: polls until the dialog
// is up, then hands it to the action once.
class ExportDialogDriver
{
public:
    explicit ExportDialogDriver(std::function<void(ExportVideoDialog *)> action)
    {
        m_timer.setInterval(2);
        QObject::connect(&m_timer, &QTimer::timeout, [this, action] {
            auto *dialog = qobject_cast<ExportVideoDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            m_timer.stop();
            m_opened = true;
            action(dialog);
        });
        m_timer.start();
    }

    bool opened() const { return m_opened; }

private:
    QTimer m_timer;
    bool m_opened = false;
};
