#pragma once

#include "devicereconnector.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class CClient;
class NvrPasswordDialog;
class OnvifSource;
class QWidget;

// "Connect again" for the NVRs of --onvif whose start-up failed: starts one again and shows
// the client's tree anew once it has answered or failed. The password is the credentials
// file's (read again, so that a corrected file is used), else the one the NVR has; where the
// NVR refused its login with that one, it is asked for in a dialog. Installed while it lives.
class NvrReconnector : public QObject, public DeviceReconnector
{
    Q_OBJECT

public:
    // The devices of client's tree are source's NVRs, in order. credentialsPath is read only
    // where it exists or explicitPath is set.
    NvrReconnector(std::shared_ptr<OnvifSource> source, CClient *client, const QString &credentialsPath,
                   bool explicitPath, QWidget *dialogParent = nullptr);
    ~NvrReconnector() override;

    bool canReconnect(int device) const override;
    bool reconnect(int device) override;

    // The password dialog while it is open.
    NvrPasswordDialog *passwordDialog() const { return m_dialog; }

signals:
    // The device's start-up has ended, answered or failed; the client's tree shows it.
    void reconnected(int device);

private slots:
    void onPasswordDialogFinished(int result);

private:
    // The file's password for the NVR; null where it has none or cannot be read.
    QString filePassword(int device) const;
    void start(int device, const QString *password);
    void showTree();

    std::shared_ptr<OnvifSource> m_source;
    CClient *m_client = nullptr;
    QString m_credentialsPath;
    bool m_explicitPath = false;
    QPointer<QWidget> m_dialogParent;
    QPointer<NvrPasswordDialog> m_dialog;
    int m_dialogDevice = -1;
};
