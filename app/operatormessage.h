#pragma once

#include <QString>
#include <QStringList>

// A problem found while starting, told to the operator: each error on the terminal, and, when
// a display is shown, all of them in a message box, so that a start from a desktop icon does
// not fail without a word.
class OperatorMessage
{
public:
    OperatorMessage(QString title, QStringList errors, QString consequence = QString());

    QString title() const { return m_title; }
    // The errors one a line, then what follows from them.
    QString text() const;
    bool isEmpty() const { return m_errors.isEmpty(); }

    // A catalogue file that could not be loaded, with the error that names the place.
    static OperatorMessage catalogueRefused(const QString &error);

    // Whether a message box can be seen on the platform of that name.
    static bool boxShownOn(const QString &platformName);
    // Prints the errors to standard error and, on a platform with a display, shows the box
    // and waits for the operator.
    void tell() const;

private:
    QString m_title;
    QStringList m_errors;
    QString m_consequence;
};
