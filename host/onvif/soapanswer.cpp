#include "soapanswer.h"

#include "onvifnamespaces.h"
#include "onviftext.h"

#include <QByteArray>
#include <QStringList>

#include <algorithm>


SoapAnswer::Outcome SoapAnswer::read(const QByteArray &document, const char *answerNs, const char *answerName)
{
    m_root = XmlNode();
    m_answer = &m_root;
    m_why.clear();
    m_faultCodes.clear();
    m_notAuthorized = false;
    if (!XmlNode::parse(document, &m_root, &m_why))
        return Malformed;
    if (!m_root.is(OnvifNs::Soap, "Envelope")) {
        m_why = QStringLiteral("the answer is no SOAP 1.2 envelope");
        return Malformed;
    }
    const auto bodyAt = std::find_if(m_root.children.begin(), m_root.children.end(),
                                     [](const XmlNode &c) { return c.is(OnvifNs::Soap, "Body"); });
    XmlNode *body = bodyAt == m_root.children.end() ? nullptr : &*bodyAt;
    if (!body || body->children.empty()) {
        m_why = QStringLiteral("the SOAP envelope has no body");
        return Malformed;
    }
    XmlNode &first = body->children.front();
    if (first.is(OnvifNs::Soap, "Fault")) {
        readFault(first);
        return Fault;
    }
    if (!first.is(answerNs, answerName)) {
        m_why = QStringLiteral("unexpected answer %1 instead of %2").arg(OnvifText::shown(first.name), QLatin1String(answerName));
        return Unexpected;
    }
    m_answer = &first;
    return Answer;
}

XmlNode SoapAnswer::takeAnswer()
{
    XmlNode taken = std::move(*m_answer);
    m_answer = &m_root;
    return taken;
}

void SoapAnswer::readFault(const XmlNode &fault)
{
    QStringList codes;
    const XmlNode *code = fault.child(OnvifNs::Soap, "Code");
    while (code) {
        const XmlNode *value = code->child(OnvifNs::Soap, "Value");
        QString ns, local;
        if (value && value->resolveQName(value->text, &ns, &local)) {
            codes << OnvifText::shown(local);
            if (local == QLatin1String("NotAuthorized")
                || (ns == QLatin1String(OnvifNs::Wsse)
                    && (local == QLatin1String("FailedAuthentication") || local == QLatin1String("InvalidSecurityToken"))))
                m_notAuthorized = true;
        } else if (value) {
            codes << OnvifText::shown(value->text);
        }
        code = code->child(OnvifNs::Soap, "Subcode");
    }
    m_faultCodes = codes.join(QLatin1Char('/'));
    if (const XmlNode *reason = fault.child(OnvifNs::Soap, "Reason")) {
        const XmlNode *text = reason->child(OnvifNs::Soap, "Text");
        m_why = text ? OnvifText::shown(text->text) : QString();
    }
    if (m_why.isEmpty())
        m_why = QStringLiteral("no reason given");
}
