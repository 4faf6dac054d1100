#pragma once

#include "xmlnode.h"

#include <QString>

class QByteArray;

// One SOAP 1.2 answer: the envelope checked, a fault taken apart, or the expected element of the
// body found. Matching goes by namespace URI and local name only.
class SoapAnswer
{
public:
    enum Outcome { Answer, Fault, Malformed, Unexpected };
    Outcome read(const QByteArray &document, const char *answerNs, const char *answerName);

    const XmlNode &answer() const { return *m_answer; }
    // The answer's element, moved out: a page of results is a large tree, not to be copied.
    XmlNode takeAnswer();
    // Malformed or unexpected: what is wrong. Fault: the fault's reason text.
    QString why() const { return m_why; }
    // The fault's code and subcodes, "Sender/NotAuthorized".
    QString faultCodes() const { return m_faultCodes; }
    // The fault refuses the login: ter:NotAuthorized or a WS-Security authentication fault.
    bool notAuthorized() const { return m_notAuthorized; }

private:
    void readFault(const XmlNode &fault);

    XmlNode m_root;
    XmlNode *m_answer = &m_root;
    QString m_why, m_faultCodes;
    bool m_notAuthorized = false;
};
