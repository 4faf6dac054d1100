#include "soaprequest.h"

#include "testnvrnamespaces.h"

#include <QXmlStreamReader>

namespace {
bool named(const SoapRequest::Element &e, const char *namespaceUri, const char *localName)
{
    return e.name == QLatin1String(localName) && e.ns == QLatin1String(namespaceUri);
}
} // namespace

const SoapRequest::Element *SoapRequest::Element::find(const char *namespaceUri, const char *localName) const
{
    for (const Element &c : children) {
        if (named(c, namespaceUri, localName))
            return &c;
    }
    return nullptr;
}

std::vector<const SoapRequest::Element *> SoapRequest::Element::findAll(const char *namespaceUri, const char *localName) const
{
    std::vector<const Element *> found;
    for (const Element &c : children) {
        if (named(c, namespaceUri, localName))
            found.push_back(&c);
    }
    return found;
}

QString SoapRequest::Element::textOf(const char *namespaceUri, const char *localName) const
{
    const Element *c = find(namespaceUri, localName);
    return c ? c->text : QString();
}

QString SoapRequest::Element::attribute(const char *localName) const
{
    for (const auto &a : attributes) {
        if (a.first == QLatin1String(localName))
            return a.second;
    }
    return QString();
}

bool SoapRequest::read(const QByteArray &document, QString *why)
{
    m_envelope = Element();
    m_header = nullptr;
    m_operation = nullptr;
    if (document.size() > MaxBytes) {
        *why = QStringLiteral("request larger than %1 bytes").arg(MaxBytes);
        return false;
    }
    if (!parse(document, why))
        return false;
    if (!named(m_envelope, TestNvrNs::SoapEnvelope, "Envelope")) {
        *why = QStringLiteral("not a SOAP 1.2 envelope");
        return false;
    }
    const Element *body = m_envelope.find(TestNvrNs::SoapEnvelope, "Body");
    if (!body || body->children.empty()) {
        *why = QStringLiteral("no operation in the Body");
        return false;
    }
    m_header = m_envelope.find(TestNvrNs::SoapEnvelope, "Header");
    m_operation = &body->children.front();
    return true;
}

const SoapRequest::Element *SoapRequest::header() const
{
    return m_header;
}

const SoapRequest::Element &SoapRequest::operation() const
{
    return *m_operation;
}

bool SoapRequest::parse(const QByteArray &document, QString *why)
{
    QXmlStreamReader reader(document);
    // The path from the envelope down to the element being read; each is the last child of the one before.
    std::vector<Element *> path;
    bool rootSeen = false;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::DTD) {
            // SOAP forbids a DTD, and without one no entity can be declared to expand.
            *why = QStringLiteral("a DTD in the request");
            return false;
        }
        if (token == QXmlStreamReader::StartElement) {
            if (path.empty() && rootSeen) {
                *why = QStringLiteral("a second root element");
                return false;
            }
            if (int(path.size()) >= MaxDepth) {
                *why = QStringLiteral("nested deeper than %1").arg(MaxDepth);
                return false;
            }
            Element *e = &m_envelope;
            if (!path.empty()) {
                path.back()->children.emplace_back();
                e = &path.back()->children.back();
            }
            rootSeen = true;
            e->ns = reader.namespaceUri().toString();
            e->name = reader.name().toString();
            for (const QXmlStreamAttribute &a : reader.attributes()) {
                if (a.namespaceUri().isEmpty())
                    e->attributes.emplace_back(a.name().toString(), a.value().toString());
            }
            path.push_back(e);
        } else if (token == QXmlStreamReader::EndElement) {
            path.back()->text = path.back()->text.trimmed();
            path.pop_back();
        } else if (token == QXmlStreamReader::Characters && !path.empty()) {
            path.back()->text += reader.text();
        }
    }
    if (reader.hasError()) {
        *why = QStringLiteral("not well-formed (line %1: %2)").arg(reader.lineNumber()).arg(reader.errorString());
        return false;
    }
    if (!rootSeen) {
        *why = QStringLiteral("no element");
        return false;
    }
    return true;
}
