/*
 * Reads pugixml trees by namespace URI and local name, resolving a prefix by walking xmlns
 * attributes up through the ancestors, and adds child lookup, text joining and escaping for
 * output. Returned views point into the tree's own names and values or at a static string, so they
 * are valid only while the document lives.
 */
#include "xml_ns.h"

namespace qm::sms {

namespace {

// No colon means no prefix: "soap:Body" gives "soap", "Body" gives an empty view.
std::string_view prefixOf(std::string_view qname) {
    auto colon = qname.find(':');
    return colon == std::string_view::npos ? std::string_view() : qname.substr(0, colon);
}

// The declaration of `prefix` in scope at `node` (the default namespace for an
// empty prefix).
std::string_view lookup(pugi::xml_node node, std::string_view prefix) {
    // The xml prefix is bound by the XML namespaces rules and is never declared.
    if (prefix == "xml")
        return "http://www.w3.org/XML/1998/namespace";
    const std::string attr = prefix.empty() ? std::string("xmlns") : "xmlns:" + std::string(prefix);
    // The nearest declaration wins, so an inner one shadows an outer one; the walk stops at the
    // first non-element node, and an undeclared prefix comes back empty.
    for (; node && node.type() == pugi::node_element; node = node.parent())
        if (auto a = node.attribute(attr.c_str()))
            return a.value();
    return {};
}

} // namespace

std::string_view localName(const pugi::xml_node &element) {
    std::string_view name = element.name();
    auto colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

std::string_view namespaceOf(const pugi::xml_node &element) {
    return lookup(element, prefixOf(element.name()));
}

std::string_view attributeNamespace(const pugi::xml_node &owner, const pugi::xml_attribute &a) {
    std::string_view prefix = prefixOf(a.name());
    // An unprefixed attribute is in no namespace even when a default one is declared.
    return prefix.empty() ? std::string_view() : lookup(owner, prefix);
}

bool isElement(const pugi::xml_node &node, std::string_view ns, std::string_view local) {
    return node.type() == pugi::node_element && localName(node) == local &&
           namespaceOf(node) == ns;
}

pugi::xml_node childElement(const pugi::xml_node &parent, std::string_view ns,
                            std::string_view local) {
    // The first match in document order; text and comment children never match.
    for (auto c : parent.children())
        if (isElement(c, ns, local))
            return c;
    return {};
}

pugi::xml_node firstChildElement(const pugi::xml_node &parent) {
    for (auto c : parent.children())
        if (c.type() == pugi::node_element)
            return c;
    return {};
}

std::string textOf(const pugi::xml_node &element) {
    std::string out;
    // Only direct children count, so text inside nested elements is left out.
    for (auto c : element.children())
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
            out += c.value();
    return out;
}

std::string xmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Bytes of UTF-8 sequences are 0x80 or above once taken as unsigned, so they pass through
    // unchanged.
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        // A raw carriage return would be turned into a line feed by the reader's line-end
        // handling; the character reference keeps it.
        case '\r': out += "&#13;"; break;
        default:
            // XML 1.0 has no way to carry the other control characters.
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n')
                continue;
            out += c;
        }
    }
    return out;
}

} // namespace qm::sms
