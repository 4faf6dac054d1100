/*
 * Collects the name, description, tags and optional end of a bookmark in a form and hands them
 * back merged into the bookmark it was opened with. The constructor sets the time fields from that
 * bookmark, and updateOk() holds OK back while the name is blank. bookmark() reads the widgets
 * when it is called, so the caller has to ask while the dialog still exists. Camera and start are
 * shown as labels and come back unchanged.
 */
#include "bookmarkdialog.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

const int kMaxNameLength = 256;
const int kMaxTagsLength = 1024;

} // namespace

BookmarkDialog::BookmarkDialog(const Bookmark &bookmark, QWidget *parent)
    : QDialog(parent)
    , m_bookmark(bookmark)
    , m_name(new QLineEdit(this))
    , m_description(new QPlainTextEdit(this))
    , m_tags(new QLineEdit(this))
    , m_stretch(new QCheckBox(tr("Until"), this))
    , m_until(new QDateTimeEdit(this))
{
    setWindowTitle(tr("Bookmark"));
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(bookmark.startMs);
    m_name->setObjectName(QStringLiteral("bookmarkName"));
    m_name->setMaxLength(kMaxNameLength);
    m_tags->setObjectName(QStringLiteral("bookmarkTags"));
    m_tags->setMaxLength(kMaxTagsLength);
    m_tags->setPlaceholderText(tr("separated by commas"));
    m_description->setObjectName(QStringLiteral("bookmarkDescription"));
    m_stretch->setObjectName(QStringLiteral("bookmarkStretch"));
    m_until->setObjectName(QStringLiteral("bookmarkUntil"));
    m_until->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    m_until->setMinimumDateTime(start);
    // A bookmark of a marked range comes with its end.
    const bool range = bookmark.stopMs > bookmark.startMs;
    // A bookmark of a moment gets a suggested end one minute on: a start at 10:00:00 offers
    // 10:01:00, which counts only once the box is ticked.
    m_until->setDateTime(range ? QDateTime::fromMSecsSinceEpoch(bookmark.stopMs) : start.addSecs(60));
    m_stretch->setChecked(range);
    m_until->setEnabled(range);
    connect(m_stretch, SIGNAL(toggled(bool)), m_until, SLOT(setEnabled(bool)));

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, SIGNAL(accepted()), this, SLOT(accept()));
    connect(buttons, SIGNAL(rejected()), this, SLOT(reject()));
    auto *form = new QFormLayout(this);
    form->addRow(tr("Camera:"), new QLabel(bookmark.camera, this));
    form->addRow(tr("Time:"), new QLabel(start.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), this));
    form->addRow(m_stretch, m_until);
    form->addRow(tr("Name:"), m_name);
    form->addRow(tr("Description:"), m_description);
    form->addRow(tr("Tags:"), m_tags);
    form->addRow(buttons);
    connect(m_name, SIGNAL(textChanged(QString)), this, SLOT(updateOk()));
    // textChanged comes only with an edit, so the state for the still empty name is set here.
    updateOk();
}

void BookmarkDialog::updateOk()
{
    if (auto *buttons = findChild<QDialogButtonBox *>())
        buttons->button(QDialogButtonBox::Ok)->setEnabled(!m_name->text().trimmed().isEmpty());
}

Bookmark BookmarkDialog::bookmark() const
{
    // Starting from the copy keeps the fields that have no widget, such as channelKey and startMs.
    Bookmark result = m_bookmark;
    result.name = m_name->text().trimmed();
    result.description = m_description->toPlainText().trimmed();
    result.tags.clear();
    // Blank parts are dropped: "gate, , night" gives the tags "gate" and "night".
    for (const QString &tag : m_tags->text().split(QLatin1Char(','))) {
        if (!tag.trimmed().isEmpty())
            result.tags << tag.trimmed();
    }
    // Without an end the stop equals the start; the bookmark panel takes that as a moment with no
    // range to export.
    result.stopMs = m_stretch->isChecked() ? m_until->dateTime().toMSecsSinceEpoch() : result.startMs;
    return result;
}
