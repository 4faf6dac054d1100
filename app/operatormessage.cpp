#include "operatormessage.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMessageBox>

#include <cstdio>

OperatorMessage::OperatorMessage(QString title, QStringList errors, QString consequence)
    : m_title(std::move(title))
    , m_errors(std::move(errors))
    , m_consequence(std::move(consequence))
{
}

OperatorMessage OperatorMessage::catalogueRefused(const QString &error)
{
    return OperatorMessage(QCoreApplication::translate("main", "Catalogue"), {error},
                           QCoreApplication::translate("main", "Nothing of the catalogue was loaded."));
}

QString OperatorMessage::text() const
{
    QString text = m_errors.join(QLatin1Char('\n'));
    if (!m_consequence.isEmpty())
        text += QLatin1Char('\n') + m_consequence;
    return text;
}

bool OperatorMessage::boxShownOn(const QString &platformName)
{
    return platformName != QLatin1String("offscreen") && platformName != QLatin1String("minimal");
}

void OperatorMessage::tell() const
{
    for (const QString &error : m_errors)
        std::fprintf(stderr, "%s\n", qPrintable(error));
    if (!isEmpty() && boxShownOn(QGuiApplication::platformName()))
        QMessageBox::warning(nullptr, m_title, text());
}
