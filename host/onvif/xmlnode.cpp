#include "xmlnode.h"

#include <QByteArray>
#include <QXmlStreamReader>

namespace {
// Deeper than any ONVIF answer nests; bounds the recursion of the tree and of its destruction.
const int MaxDepth = 64;

// A page of results repeats a few dozen names, and most of their values, thousands of times:
// elements share one copy of each name and of the value last seen under it, rather than
// allocating their own.
class Names
{
public:
    // The slot of the name; a document of many names reuses slots, costing no more than
    // without the sharing.
    int of(QStringView name)
    {
        for (size_t i = 0; i < m_slots.size(); ++i) {
            if (QStringView(m_slots[i].name) == name)
                return int(i);
        }
        if (m_slots.size() < MaxSlots) {
            m_slots.push_back({name.toString(), QString()});
            return int(m_slots.size() - 1);
        }
        const int slot = m_nextReused;
        m_nextReused = (m_nextReused + 1) % int(MaxSlots);
        m_slots[size_t(slot)] = {name.toString(), QString()};
        return slot;
    }
    const QString &name(int slot) const { return m_slots[size_t(slot)].name; }
    // value, shared with the one last seen in the slot where they are alike.
    QString value(int slot, QStringView value)
    {
        QString &last = m_slots[size_t(slot)].lastValue;
        if (QStringView(last) != value)
            last = value.toString();
        return last;
    }

private:
    static constexpr size_t MaxSlots = 64;
    struct Slot { QString name, lastValue; };
    std::vector<Slot> m_slots;
    int m_nextReused = 0;
};
}

bool XmlNode::parse(const QByteArray &document, XmlNode *root, QString *error)
{
    QXmlStreamReader reader(document);
    std::vector<XmlNode *> open;
    std::vector<int> openNames; // the name slot of each open element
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
            node->ns = names.name(names.of(reader.namespaceUri()));
            const int nameSlot = names.of(reader.name());
            node->name = names.name(nameSlot);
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
            for (const QXmlStreamAttribute &a : reader.attributes()) {
                // Copied out before the next lookup, which may reuse the slot.
                const QString attributeNs = names.name(names.of(a.namespaceUri()));
                const int attributeSlot = names.of(a.name());
                node->m_attributes.push_back({attributeNs, names.name(attributeSlot), names.value(attributeSlot, a.value())});
            }
            open.push_back(node);
            openNames.push_back(nameSlot);
            break;
        }
        case QXmlStreamReader::EndElement:
            open.back()->text = open.back()->text.trimmed();
            open.pop_back();
            openNames.pop_back();
            break;
        case QXmlStreamReader::Characters:
            // Leading white space goes with the trimming: the layout between elements costs nothing.
            if (open.empty() || (open.back()->text.isEmpty() && reader.isWhitespace()))
                break;
            if (open.back()->text.isEmpty())
                open.back()->text = names.value(openNames.back(), reader.text());
            else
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
