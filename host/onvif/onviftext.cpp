#include "onviftext.h"

#include <algorithm>

QString OnvifText::shown(const QString &text, int maxCharacters)
{
    QString out;
    // Read only as far as the bound needs: a 1 MB name costs no more than a short one.
    out.reserve(int(std::min<qint64>(text.size(), 2 * qint64(maxCharacters) + 2)));
    int characters = 0;
    bool cut = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const bool pair = c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        const QChar::Category category = pair ? QChar::category(QChar::surrogateToUcs4(c, text.at(i + 1))) : c.category();
        // U+202E and its kind reorder the text around them; zero-width ones hide in a name.
        if (category == QChar::Other_Format) {
            i += pair ? 1 : 0;
            continue;
        }
        if (characters == maxCharacters) {
            cut = true;
            break;
        }
        ++characters;
        if (pair) {
            out += c;
            out += text.at(++i);
        } else if (c.isSurrogate()) {
            out += QChar(QChar::ReplacementCharacter);
        } else if (category == QChar::Other_Control || category == QChar::Separator_Line
                   || category == QChar::Separator_Paragraph) {
            out += QLatin1Char(' ');
        } else {
            out += c;
        }
    }
    out = out.simplified();
    if (cut && !out.isEmpty()) {
        out.chop(out.size() > 1 && out.at(out.size() - 1).isLowSurrogate() ? 2 : 1);
        out += QChar(0x2026);
    }
    return out;
}
