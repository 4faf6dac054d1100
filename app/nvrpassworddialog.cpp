#include "nvrpassworddialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

NvrPasswordDialog::NvrPasswordDialog(const QString &user, const QString &nvr, QWidget *parent)
    : QDialog(parent)
    , m_password(new QLineEdit)
{
    setWindowTitle(tr("NVR login"));
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(tr("Password for %1 on %2:").arg(user, nvr));
    // The NVR's name is the operator's, but shown as text, never as markup.
    label->setTextFormat(Qt::PlainText);
    label->setBuddy(m_password);
    layout->addWidget(label);
    m_password->setObjectName(QStringLiteral("passwordEdit"));
    m_password->setEchoMode(QLineEdit::Password);
    // No input method may keep or suggest it.
    m_password->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText
                                    | Qt::ImhNoAutoUppercase);
    layout->addWidget(m_password);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, SIGNAL(accepted()), this, SLOT(accept()));
    connect(buttons, SIGNAL(rejected()), this, SLOT(reject()));
    layout->addWidget(buttons);
}

QString NvrPasswordDialog::password() const
{
    return m_password->text();
}
