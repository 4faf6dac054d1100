#include "nvrreconnector.h"

#include "cclient.h"
#include "ctreenodeinfo.h"
#include "nvrpassworddialog.h"
#include "onvifcredentials.h"
#include "onvifsource.h"

#include <QFile>
#include <QUrl>

#include <cstdio>

NvrReconnector::NvrReconnector(std::shared_ptr<OnvifSource> source, CClient *client,
                               const QString &credentialsPath, bool explicitPath, QWidget *dialogParent)
    : m_source(std::move(source))
    , m_client(client)
    , m_credentialsPath(credentialsPath)
    , m_explicitPath(explicitPath)
    , m_dialogParent(dialogParent)
{
    DeviceReconnector::install(this);
}

NvrReconnector::~NvrReconnector()
{
    delete m_dialog;
}

bool NvrReconnector::canReconnect(int device) const
{
    // One password dialog at a time.
    return device >= 0 && size_t(device) < m_source->nvrCount() && !m_dialog
        && m_source->status(size_t(device)).failed;
}

bool NvrReconnector::reconnect(int device)
{
    if (!canReconnect(device))
        return false;
    const OnvifSource::Status status = m_source->status(size_t(device));
    if (status.user.isEmpty()) {
        start(device, nullptr);
        return true;
    }
    const QString password = filePassword(device);
    const bool refusedBefore = !password.isNull() && status.loginRefused && m_source->triedWith(size_t(device), password);
    if (!password.isNull() && !refusedBefore) {
        start(device, &password);
        return true;
    }
    if (!status.loginRefused) {
        start(device, nullptr);
        return true;
    }
    m_dialogDevice = device;
    m_dialog = new NvrPasswordDialog(status.user, status.url.adjusted(QUrl::RemoveUserInfo).authority(), m_dialogParent);
    connect(m_dialog, SIGNAL(finished(int)), this, SLOT(onPasswordDialogFinished(int)));
    m_dialog->open();
    return true;
}

void NvrReconnector::onPasswordDialogFinished(int result)
{
    NvrPasswordDialog *dialog = m_dialog;
    if (!dialog)
        return;
    m_dialog = nullptr;
    // What was typed goes with the dialog; only the source keeps it.
    const QString password = dialog->password();
    dialog->deleteLater();
    if (result == QDialog::Accepted)
        start(m_dialogDevice, &password);
}

QString NvrReconnector::filePassword(int device) const
{
    if (!m_explicitPath && !QFile::exists(m_credentialsPath))
        return QString();
    OnvifCredentials credentials;
    QString error;
    if (!credentials.load(m_credentialsPath, &error)) {
        // The reason names the file and line, never what the line holds.
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return QString();
    }
    const OnvifSource::Status status = m_source->status(size_t(device));
    QUrl login = status.url;
    login.setUserName(status.user);
    return credentials.password(login);
}

void NvrReconnector::start(int device, const QString *password)
{
    const auto ended = [this, device] {
        showTree();
        emit reconnected(device);
    };
    const bool started = password ? m_source->reconnect(size_t(device), *password, this, ended)
                                  : m_source->reconnect(size_t(device), this, ended);
    if (started)
        showTree();
}

void NvrReconnector::showTree()
{
    m_client->setDeviceTree(m_source->deviceTree());
}
