#pragma once

#include "bookmark.h"

#include <QDialog>

class QCheckBox;
class QDateTimeEdit;
class QLineEdit;
class QPlainTextEdit;

// Name, description and tags of a new bookmark, at a moment or over a stretch from it.
class BookmarkDialog : public QDialog
{
    Q_OBJECT

public:
    // bookmark: camera and time filled in.
    explicit BookmarkDialog(const Bookmark &bookmark, QWidget *parent = nullptr);

    Bookmark bookmark() const;

private slots:
    void updateOk();

private:
    Bookmark m_bookmark;
    QLineEdit *m_name;
    QPlainTextEdit *m_description;
    QLineEdit *m_tags;
    QCheckBox *m_stretch;
    QDateTimeEdit *m_until;
};
