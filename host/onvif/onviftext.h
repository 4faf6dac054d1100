#pragma once

#include <QString>

// Text an NVR sends that reaches the camera tree, captions or messages: bounded as the
// catalogue bounds its names, on one line, and unable to reorder what is shown around it.
class OnvifText
{
public:
    static const int MaxCharacters = 256;

    // Control characters and line breaks become blanks; bidirectional overrides, isolates and
    // other invisible format characters are dropped; a lone surrogate becomes U+FFFD; blanks
    // are collapsed; over maxCharacters (a surrogate pair counts once) it is cut, ending "…".
    static QString shown(const QString &text, int maxCharacters = MaxCharacters);
};
