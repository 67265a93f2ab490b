#pragma once
// Namespace-aware reading of pugixml trees. pugixml keeps prefixes in the
// names it reports; SOAP and WSDL documents must be read by namespace URI and
// local name, whatever prefixes the sender chose.

#include <string>
#include <string_view>

#include <pugixml.hpp>

namespace qm::sms {

// The part of the element's name after its prefix.
std::string_view localName(const pugi::xml_node &element);

// The namespace URI of the element: the xmlns declaration of its prefix (or
// the default one) on the element or its nearest ancestor; empty when none.
std::string_view namespaceOf(const pugi::xml_node &element);

// The namespace URI an attribute's prefix stands for at `owner`; empty for an
// unprefixed attribute (attributes take no default namespace).
std::string_view attributeNamespace(const pugi::xml_node &owner, const pugi::xml_attribute &a);

bool isElement(const pugi::xml_node &node, std::string_view ns, std::string_view local);

// The first child element with that namespace and local name (null when none).
pugi::xml_node childElement(const pugi::xml_node &parent, std::string_view ns,
                            std::string_view local);

// The first child that is an element, whatever its name (null when none).
pugi::xml_node firstChildElement(const pugi::xml_node &parent);

// The text content of an element: its text and CDATA children joined.
std::string textOf(const pugi::xml_node &element);

// Text escaped for XML content and attribute values.
std::string xmlEscape(std::string_view text);

} // namespace qm::sms
