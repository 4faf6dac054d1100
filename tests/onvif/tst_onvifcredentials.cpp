#include "onvifcredentials.h"

#include <QtTest>

#include <QTemporaryDir>

class TestOnvifCredentials : public QObject
{
    Q_OBJECT

private slots:
    void lookUp_data();
    void lookUp();
    void refused_data();
    void refused();

private:
    QString write(const QByteArray &content, QFileDevice::Permissions permissions);
    QTemporaryDir m_dir;
    int m_files = 0;
};

QString TestOnvifCredentials::write(const QByteArray &content, QFileDevice::Permissions permissions)
{
    const QString path = m_dir.filePath(QStringLiteral("credentials%1").arg(++m_files));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return QString();
    file.close();
    file.setPermissions(permissions);
    return path;
}

void TestOnvifCredentials::lookUp_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("expected"); // "-" for none

    QTest::newRow("host with port") << "http://operator@192.0.2.10:8080/onvif/device_service" << "s3cret word";
    QTest::newRow("another port uses the line without a port") << "http://operator@192.0.2.10:81/x" << "any port";
    QTest::newRow("host without port in the URL") << "http://operator@192.0.2.10/onvif/device_service" << "any port";
    QTest::newRow("host names are not case sensitive") << "http://admin@NVR.example/x" << "pa@ss#1";
    QTest::newRow("other user") << "http://guest@192.0.2.10/x" << "-";
    QTest::newRow("other host") << "http://operator@192.0.2.11/x" << "-";
}

void TestOnvifCredentials::lookUp()
{
    QFETCH(QString, url);
    QFETCH(QString, expected);
    const QString path = write("# NVR logins\n"
                               "\n"
                               "operator@192.0.2.10 any port\n"
                               "operator@192.0.2.10:8080   s3cret word  \n"
                               "admin@nvr.example pa@ss#1\n",
                               QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    OnvifCredentials credentials;
    QString error;
    QVERIFY2(credentials.load(path, &error), qPrintable(error));
    const QString password = credentials.password(QUrl(url));
    QCOMPARE(password.isNull() ? QStringLiteral("-") : password, expected);
}

void TestOnvifCredentials::refused_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("permissions");
    QTest::addColumn<QString>("reason");

    const int owner = int(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray good = "operator@192.0.2.10 hunter2\n";
    QTest::newRow("group can read") << good << int(owner | QFileDevice::ReadGroup) << "other users";
    QTest::newRow("others can read") << good << int(owner | QFileDevice::ReadOther) << "other users";
    QTest::newRow("others can write") << good << int(owner | QFileDevice::WriteOther) << "other users";
    QTest::newRow("no password") << QByteArray("operator@192.0.2.10\n") << owner << "line 1";
    QTest::newRow("no user") << QByteArray("# x\n192.0.2.10 hunter2\n") << owner << "line 2";
    QTest::newRow("no host") << QByteArray("operator@ hunter2\n") << owner << "line 1";
    QTest::newRow("a path after the host") << QByteArray("operator@192.0.2.10/onvif hunter2\n") << owner << "line 1";
    QTest::newRow("too large") << QByteArray(70 * 1024, '#') << owner << "larger than 64 KiB";
}

void TestOnvifCredentials::refused()
{
    QFETCH(QByteArray, content);
    QFETCH(int, permissions);
    QFETCH(QString, reason);
    const QString path = write(content, QFileDevice::Permissions(permissions));
    OnvifCredentials credentials;
    QString error;
    QVERIFY(!credentials.load(path, &error));
    QVERIFY2(error.startsWith(path), qPrintable(error));
    QVERIFY2(error.contains(reason), qPrintable(error));
    // The message may be shown and logged: the password stays out of it.
    QVERIFY2(!error.contains(QLatin1String("hunter2")), qPrintable(error));
    QVERIFY(credentials.password(QUrl(QStringLiteral("http://operator@192.0.2.10/"))).isNull());
}

QTEST_GUILESS_MAIN(TestOnvifCredentials)
#include "tst_onvifcredentials.moc"
