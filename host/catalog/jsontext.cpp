#include "jsontext.h"

#include <QSet>

#include <vector>

namespace {

// As deep as the toolkit's parser goes; deeper text is refused by it anyway.
const size_t kMaxDepth = 1024;

// One open object or array on the way to the current position.
struct Level
{
    bool object = false;
    int index = 0;
    QString member;
    QSet<QString> members;
};

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The string starting at the quote at json[at], decoded into *text; the index of its closing
// quote, or -1 if it is not a well-formed string.
qsizetype readString(const QByteArray &json, qsizetype at, QString *text)
{
    const qsizetype size = json.size();
    qsizetype runStart = at + 1;
    for (qsizetype i = at + 1; i < size; ++i) {
        const char c = json.at(i);
        if (c == '"') {
            text->append(QString::fromUtf8(json.constData() + runStart, i - runStart));
            return i;
        }
        if (c != '\\')
            continue;
        text->append(QString::fromUtf8(json.constData() + runStart, i - runStart));
        if (++i >= size)
            return -1;
        switch (json.at(i)) {
        case '"': text->append(QLatin1Char('"')); break;
        case '\\': text->append(QLatin1Char('\\')); break;
        case '/': text->append(QLatin1Char('/')); break;
        case 'b': text->append(QLatin1Char('\b')); break;
        case 'f': text->append(QLatin1Char('\f')); break;
        case 'n': text->append(QLatin1Char('\n')); break;
        case 'r': text->append(QLatin1Char('\r')); break;
        case 't': text->append(QLatin1Char('\t')); break;
        case 'u': {
            if (i + 4 >= size)
                return -1;
            int code = 0;
            for (qsizetype k = 1; k <= 4; ++k) {
                const int digit = hexValue(json.at(i + k));
                if (digit < 0)
                    return -1;
                code = code * 16 + digit;
            }
            // Kept as it is, a lone surrogate included, so different escapes stay different.
            text->append(QChar(ushort(code)));
            i += 4;
            break;
        }
        default:
            return -1;
        }
        runStart = i + 1;
    }
    return -1;
}

QString placeOf(const std::vector<Level> &levels)
{
    QString place;
    for (size_t k = 0; k + 1 < levels.size(); ++k) {
        if (!levels[k].object)
            place += QStringLiteral("[%1]").arg(levels[k].index);
        else if (place.isEmpty())
            place = escapedJsonText(levels[k].member);
        else
            place += QLatin1Char('.') + escapedJsonText(levels[k].member);
    }
    return place.isEmpty() ? QStringLiteral("top level") : place;
}

} // namespace

QString escapedJsonText(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            result += c;
            result += text.at(++i);
            continue;
        }
        const QChar::Category category = c.category();
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            result += QLatin1Char('\\') + QString(c);
        else if (c.isSurrogate() || category == QChar::Other_Control
                 || category == QChar::Separator_Line || category == QChar::Separator_Paragraph)
            result += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            result += c;
    }
    return result;
}

bool findDuplicateJsonMember(const QByteArray &json, QString *place, QString *name)
{
    std::vector<Level> levels;
    bool expectMember = false;
    for (qsizetype i = 0; i < json.size(); ++i) {
        switch (json.at(i)) {
        case '{':
        case '[':
            if (levels.size() >= kMaxDepth)
                return false;
            levels.emplace_back();
            levels.back().object = json.at(i) == '{';
            expectMember = levels.back().object;
            break;
        case '}':
        case ']':
            if (!levels.empty())
                levels.pop_back();
            expectMember = false;
            break;
        case ',':
            if (!levels.empty() && levels.back().object)
                expectMember = true;
            else if (!levels.empty())
                ++levels.back().index;
            break;
        case '"': {
            QString text;
            const qsizetype end = readString(json, i, &text);
            if (end < 0)
                return false;
            i = end;
            if (!expectMember || levels.empty() || !levels.back().object)
                break;
            expectMember = false;
            Level &level = levels.back();
            if (level.members.contains(text)) {
                *place = placeOf(levels);
                *name = escapedJsonText(text);
                return true;
            }
            level.members.insert(text);
            level.member = text;
            break;
        }
        default:
            break;
        }
    }
    return false;
}
