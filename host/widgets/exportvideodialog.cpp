#include "exportvideodialog.h"

#include "exportmodel.h"
#include "fileexportmodel.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

ExportVideoDialog::ExportVideoDialog(QWidget *parent)
    : QDialog(parent)
{
    setModal(true);

    nameEdit = new QLineEdit;
    nameEdit->setObjectName(QStringLiteral("exportNameEdit"));
    pathEdit = new QLineEdit;
    pathEdit->setObjectName(QStringLiteral("exportPathEdit"));
    browseBtn = new QPushButton(tr("Browse..."));
    browseBtn->setObjectName(QStringLiteral("exportBrowseBtn"));

    joinBox = new QCheckBox(tr("One file per run of touching recordings"));
    joinBox->setObjectName(QStringLiteral("exportJoinBox"));
    joinBox->setChecked(FileExportModel::instance()->joinTouching());

    auto *pathRow = new QHBoxLayout;
    pathRow->setContentsMargins(0, 0, 0, 0);
    pathRow->addWidget(pathEdit, 1);
    pathRow->addWidget(browseBtn);

    auto *form = new QFormLayout;
    form->addRow(tr("Name:"), nameEdit);
    form->addRow(tr("Folder:"), pathRow);
    form->addRow(QString(), joinBox);

    buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttonBox);

    connect(buttonBox, SIGNAL(accepted()), this, SLOT(accept()));
    connect(buttonBox, SIGNAL(rejected()), this, SLOT(reject()));
    connect(browseBtn, SIGNAL(clicked()), this, SLOT(onBrowseBtnClicked()));
    connect(nameEdit, SIGNAL(textChanged(QString)), this, SLOT(onTextChanged()));
    connect(pathEdit, SIGNAL(textChanged(QString)), this, SLOT(onTextChanged()));
    onTextChanged();
    resize(420, sizeHint().height());
}

void ExportVideoDialog::setExportName(const QString &name)
{
    nameEdit->setText(name);
}

void ExportVideoDialog::setExportPath(const QString &path)
{
    pathEdit->setText(path);
}

QString ExportVideoDialog::exportName() const
{
    return nameEdit->text().trimmed();
}

QString ExportVideoDialog::exportPath() const
{
    return pathEdit->text().trimmed();
}

bool ExportVideoDialog::joinTouching() const
{
    return joinBox->isChecked();
}

void ExportVideoDialog::accept()
{
    FileExportModel::instance()->setJoinTouching(joinTouching());
    QDialog::accept();
}

void ExportVideoDialog::onBrowseBtnClicked()
{
    const QString chosen = QFileDialog::getExistingDirectory(this, tr("Export Folder"),
                                                             QDir::fromNativeSeparators(exportPath()));
    if (!chosen.isEmpty())
        pathEdit->setText(QDir::toNativeSeparators(chosen));
}

void ExportVideoDialog::onTextChanged()
{
    // Nothing to confirm without both a name and a folder.
    buttonBox->button(QDialogButtonBox::Ok)
        ->setEnabled(!exportName().isEmpty() && !exportPath().isEmpty());
}
