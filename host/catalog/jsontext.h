#pragma once

#include <QByteArray>
#include <QString>

// text as it can be shown in a message: control characters, line breaks, lone surrogates,
// quotes and backslashes in the escaped form JSON gives them ("\u0000", "\ud800").
QString escapedJsonText(const QString &text);

// Looks through the JSON text, before any document is built from it, for an object that
// names one member twice (which the parser would silently merge). True if one does, with
// the place of that object ("top level", "channels[0].recordings[2]") and the member's name
// in escaped form. Text that is not well-formed JSON is left to the parser to refuse.
bool findDuplicateJsonMember(const QByteArray &json, QString *place, QString *name);
