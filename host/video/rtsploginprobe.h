#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

class QTcpSocket;
class QTimer;

// Asks a recorder, on a connection of its own, which login its replay wants: one DESCRIBE
// without credentials, its answer read up to the end of its headers (at most 16 KiB, within
// 5 s). rtspsrc answers whatever scheme a challenge names, Basic too, which carries the
// password readable over plain RTSP; the replay answers Digest itself, to the challenge found
// here, and refuses the rest.
class RtspLoginProbe : public QObject
{
    Q_OBJECT

public:
    enum Outcome {
        Pending,
        Open,      // no login asked for
        Digest,    // realm(), nonce() and opaque() are the challenge's
        BasicOnly, // refused: the password would travel readable
        Unknown,   // a challenge of no scheme answered here, or a malformed one
        Failed     // no answer: errorString()
    };

    explicit RtspLoginProbe(const QUrl &uri, QObject *parent = nullptr);

    void start();
    Outcome outcome() const { return m_outcome; }
    QByteArray realm() const { return m_realm; }
    QByteArray nonce() const { return m_nonce; }
    QByteArray opaque() const { return m_opaque; }
    QString errorString() const { return m_error; }

signals:
    void finished();

private slots:
    void send();
    void read();
    void connectionFailed();
    void timedOut();

private:
    void finish(Outcome outcome, const QString &error = QString());
    void readChallenges(const QList<QByteArray> &challenges);

    QUrl m_uri;
    QTcpSocket *m_socket;
    QTimer *m_timer;
    QByteArray m_answer;
    Outcome m_outcome = Pending;
    QByteArray m_realm;
    QByteArray m_nonce;
    QByteArray m_opaque;
    QString m_error;
};
