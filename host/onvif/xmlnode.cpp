#include "xmlnode.h"

#include <QByteArray>
#include <QXmlStreamReader>

namespace {
// Deeper than any ONVIF answer nests; bounds the recursion of the tree and of its destruction.
const int MaxDepth = 64;

// A page of results repeats a few dozen names thousands of times: each element shares the one
// copy, rather than allocating its own.
class Names
{
public:
    QString of(QStringView name)
    {
        for (const QString &known : m_known) {
            if (QStringView(known) == name)
                return known;
        }
        m_known.push_back(name.toString());
        // Bounded: a hostile document of many names costs no more than without the sharing.
        if (m_known.size() > 64)
            m_known.erase(m_known.begin());
        return m_known.back();
    }

private:
    std::vector<QString> m_known;
};
}

bool XmlNode::parse(const QByteArray &document, XmlNode *root, QString *error)
{
    QXmlStreamReader reader(document);
    std::vector<XmlNode *> open;
    bool haveRoot = false;
    int declared = 0;
    Names names;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            // SOAP forbids document type declarations; refusing them keeps entity expansion out.
            *error = QStringLiteral("the document carries a DTD");
            return false;
        case QXmlStreamReader::StartElement: {
            if (open.empty() && haveRoot) {
                *error = QStringLiteral("more than one root element");
                return false;
            }
            if (int(open.size()) >= MaxDepth) {
                *error = QStringLiteral("elements nested deeper than %1").arg(MaxDepth);
                return false;
            }
            XmlNode *node = root;
            if (!open.empty()) {
                open.back()->children.emplace_back();
                node = &open.back()->children.back();
                node->m_scope = open.back()->m_scope;
            }
            haveRoot = true;
            node->ns = names.of(reader.namespaceUri());
            node->name = names.of(reader.name());
            const QXmlStreamNamespaceDeclarations declarations = reader.namespaceDeclarations();
            declared += declarations.size();
            if (declared > MaxNamespaceDeclarations) {
                *error = QStringLiteral("more than %1 namespace declarations").arg(MaxNamespaceDeclarations);
                return false;
            }
            for (const QXmlStreamNamespaceDeclaration &d : declarations) {
                node->m_scope = std::make_shared<const Scope>(
                    Scope{d.prefix().toString(), d.namespaceUri().toString(), node->m_scope});
            }
            for (const QXmlStreamAttribute &a : reader.attributes())
                node->m_attributes.push_back({a.namespaceUri().toString(), a.name().toString(), a.value().toString()});
            open.push_back(node);
            break;
        }
        case QXmlStreamReader::EndElement:
            open.back()->text = open.back()->text.trimmed();
            open.pop_back();
            break;
        case QXmlStreamReader::Characters:
            // Leading white space goes with the trimming: the layout between elements costs nothing.
            if (!open.empty() && !(open.back()->text.isEmpty() && reader.isWhitespace()))
                open.back()->text += reader.text();
            break;
        default:
            break;
        }
    }
    if (reader.hasError()) {
        *error = QStringLiteral("not well-formed XML (line %1: %2)").arg(reader.lineNumber()).arg(reader.errorString());
        return false;
    }
    if (!haveRoot) {
        *error = QStringLiteral("no XML element");
        return false;
    }
    return true;
}

bool XmlNode::is(const char *namespaceUri, const char *localName) const
{
    return name == QLatin1String(localName) && ns == QLatin1String(namespaceUri);
}

const XmlNode *XmlNode::child(const char *namespaceUri, const char *localName) const
{
    for (const XmlNode &c : children) {
        if (c.is(namespaceUri, localName))
            return &c;
    }
    return nullptr;
}

std::vector<const XmlNode *> XmlNode::childrenNamed(const char *namespaceUri, const char *localName) const
{
    std::vector<const XmlNode *> found;
    for (const XmlNode &c : children) {
        if (c.is(namespaceUri, localName))
            found.push_back(&c);
    }
    return found;
}

QString XmlNode::childText(const char *namespaceUri, const char *localName) const
{
    const XmlNode *c = child(namespaceUri, localName);
    return c ? c->text : QString();
}

QString XmlNode::attribute(const QString &localName, const QString &namespaceUri) const
{
    for (const Attribute &a : m_attributes) {
        if (a.name == localName && a.ns == namespaceUri)
            return a.value;
    }
    return QString();
}

bool XmlNode::resolveQName(const QString &qname, QString *namespaceUri, QString *localName) const
{
    const int colon = qname.indexOf(QLatin1Char(':'));
    const QString prefix = colon < 0 ? QString() : qname.left(colon);
    for (const Scope *s = m_scope.get(); s; s = s->outer.get()) {
        if (s->prefix == prefix) {
            *namespaceUri = s->uri;
            *localName = qname.mid(colon + 1);
            return true;
        }
    }
    return false;
}
