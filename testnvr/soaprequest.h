#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// A SOAP 1.2 request as the test NVR reads it: the envelope's Header and the operation, the
// first element of its Body. Its own reader, not the client's, so that the two sides do not
// share a mistake. Elements are looked up by namespace URI and local name, never by prefix.
class SoapRequest
{
public:
    SoapRequest() = default;
    // header() and operation() point into the request itself.
    SoapRequest(const SoapRequest &) = delete;
    SoapRequest &operator=(const SoapRequest &) = delete;

    static constexpr int MaxBytes = 1024 * 1024;
    // Requests nest a few levels deep; the bound keeps a hostile document from nesting further.
    static constexpr int MaxDepth = 16;

    struct Element {
        QString ns;
        QString name;
        QString text; // own character data, trimmed
        std::vector<std::pair<QString, QString>> attributes; // unqualified ones only
        std::vector<Element> children;

        const Element *find(const char *namespaceUri, const char *localName) const;
        std::vector<const Element *> findAll(const char *namespaceUri, const char *localName) const;
        QString textOf(const char *namespaceUri, const char *localName) const; // empty where missing
        QString attribute(const char *localName) const;
    };

    // False with the reason for anything but a bounded, well-formed SOAP 1.2 envelope with an
    // operation in its Body; a DTD is refused.
    bool read(const QByteArray &document, QString *why);
    const Element *header() const; // null without a Header
    const Element &operation() const; // valid after read() succeeded

private:
    bool parse(const QByteArray &document, QString *why);

    Element m_envelope;
    const Element *m_header = nullptr;
    const Element *m_operation = nullptr;
};
