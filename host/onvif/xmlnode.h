#pragma once

#include <QString>

#include <memory>
#include <vector>

class QByteArray;

// One element of a parsed XML document: namespace URI, local name, attributes, its own text and
// children. Lookups go by namespace URI and local name, never by prefix; the prefixes in scope
// are kept only to resolve QName values in text (fault codes, topics).
class XmlNode
{
public:
    // Namespace declarations one document may carry, far above what any service's answer does.
    static constexpr int MaxNamespaceDeclarations = 512;

    // False with the reason for a document that is not well-formed, carries a DTD, nests
    // deeper or declares more namespaces than the answers of any service do.
    static bool parse(const QByteArray &document, XmlNode *root, QString *error);

    QString ns;
    QString name;
    QString text; // the element's own character data, trimmed
    std::vector<XmlNode> children;

    bool is(const char *namespaceUri, const char *localName) const;
    const XmlNode *child(const char *namespaceUri, const char *localName) const;
    std::vector<const XmlNode *> childrenNamed(const char *namespaceUri, const char *localName) const;
    // Text of the named child, empty where it is missing.
    QString childText(const char *namespaceUri, const char *localName) const;
    // An attribute without namespace, or with the given one.
    QString attribute(const QString &localName, const QString &namespaceUri = QString()) const;
    // "prefix:local" resolved through the namespaces declared around this element.
    bool resolveQName(const QString &qname, QString *namespaceUri, QString *localName) const;

private:
    struct Attribute { QString ns, name, value; };
    // One declaration and those around it: elements share the scope they are in, so that a
    // document's declarations are kept once, not copied into each element.
    struct Scope { QString prefix, uri; std::shared_ptr<const Scope> outer; };
    std::vector<Attribute> m_attributes;
    std::shared_ptr<const Scope> m_scope;
};
