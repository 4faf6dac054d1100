#pragma once

#include <QDialog>

class QLineEdit;

// Asks for the password of a user on an NVR. What is typed stays in this dialog's memory until
// it is read and the dialog goes; it is shown only as dots.
class NvrPasswordDialog : public QDialog
{
    Q_OBJECT

public:
    // nvr: host[:port] as the operator knows it.
    NvrPasswordDialog(const QString &user, const QString &nvr, QWidget *parent = nullptr);

    QString password() const;
    QLineEdit *passwordEdit() const { return m_password; }

private:
    QLineEdit *m_password = nullptr;
};
