#include "rangeexportdialog.h"

#include "recordsource.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz");

} // namespace

RangeExportDialog::RangeExportDialog(std::vector<Choice> choices, const QDateTime &from, const QDateTime &to,
                                     const QString &folder, std::shared_ptr<RecordSource> source,
                                     RangeExport::RecordingsOf recordingsOf, QWidget *parent)
    : QDialog(parent)
    , m_choices(std::move(choices))
    , m_source(std::move(source))
    , m_recordingsOf(std::move(recordingsOf))
    , m_camera(new QComboBox(this))
    , m_from(new QDateTimeEdit(from.toLocalTime(), this))
    , m_to(new QDateTimeEdit(to.toLocalTime(), this))
    , m_folder(new QLineEdit(folder, this))
    , m_note(new QLabel(this))
{
    setWindowTitle(tr("Export Range"));
    m_camera->setObjectName(QStringLiteral("rangeCameras"));
    for (const Choice &choice : m_choices)
        m_camera->addItem(choice.label);
    m_from->setObjectName(QStringLiteral("rangeFrom"));
    m_to->setObjectName(QStringLiteral("rangeTo"));
    for (QDateTimeEdit *edit : {m_from, m_to})
        edit->setDisplayFormat(kTimeFormat);
    m_folder->setObjectName(QStringLiteral("rangeFolder"));
    m_note->setObjectName(QStringLiteral("rangeNote"));
    m_note->setWordWrap(true);
    auto *browse = new QPushButton(tr("Browse..."), this);
    connect(browse, SIGNAL(clicked()), this, SLOT(browse()));
    auto *folderRow = new QHBoxLayout;
    folderRow->addWidget(m_folder);
    folderRow->addWidget(browse);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    m_export = buttons->addButton(tr("Export"), QDialogButtonBox::AcceptRole);
    m_export->setObjectName(QStringLiteral("rangeExport"));
    connect(buttons, SIGNAL(accepted()), this, SLOT(accept()));
    connect(buttons, SIGNAL(rejected()), this, SLOT(reject()));
    auto *form = new QFormLayout(this);
    form->addRow(tr("Cameras:"), m_camera);
    form->addRow(tr("From:"), m_from);
    form->addRow(tr("To:"), m_to);
    form->addRow(tr("Folder:"), folderRow);
    form->addRow(m_note);
    form->addRow(buttons);
    connect(m_camera, SIGNAL(currentIndexChanged(int)), this, SLOT(check()));
    connect(m_from, SIGNAL(dateTimeChanged(QDateTime)), this, SLOT(check()));
    connect(m_to, SIGNAL(dateTimeChanged(QDateTime)), this, SLOT(check()));
    connect(m_folder, SIGNAL(textChanged(QString)), this, SLOT(check()));
    check();
}

std::vector<RangeExport::Camera> RangeExportDialog::cameras() const
{
    const int index = m_camera->currentIndex();
    return index >= 0 && index < int(m_choices.size()) ? m_choices[size_t(index)].cameras
                                                         : std::vector<RangeExport::Camera>();
}

QDateTime RangeExportDialog::from() const
{
    return m_from->dateTime();
}

QDateTime RangeExportDialog::to() const
{
    return m_to->dateTime();
}

QString RangeExportDialog::folder() const
{
    return m_folder->text().trimmed();
}

// What the export would do with these cameras and times, as the export itself plans it.
void RangeExportDialog::check()
{
    RangeExport range(m_source, from(), to(), m_recordingsOf);
    const std::vector<RangeExport::Camera> chosen = cameras();
    QStringList lines;
    bool any = false;
    if (!range.rangeError().isEmpty()) {
        lines << range.rangeError();
    } else if (chosen.empty()) {
        lines << tr("No window shows a camera.");
    } else {
        any = !range.plan(chosen).empty();
        for (const QString &refused : range.refused())
            lines << tr("Left out: %1").arg(refused);
    }
    if (folder().isEmpty())
        lines << tr("Choose the folder to write to.");
    m_note->setText(lines.join(QLatin1Char('\n')));
    m_export->setEnabled(any && !folder().isEmpty());
}

void RangeExportDialog::browse()
{
    const QString chosen = QFileDialog::getExistingDirectory(this, tr("Export to"), folder());
    if (!chosen.isEmpty())
        m_folder->setText(chosen);
}
