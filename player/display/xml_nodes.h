// The script objects of XML trees: every XMLNode (and every XML document, itself a node) is an
// object of native kind whose state holds its type, name or text, attributes object, parent and
// children. Trees stay trees: a node has one parent, and no node becomes its own descendant. The
// functions here never recurse over a tree, so depth costs heap only.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "player/display/data_requests.h"
#include "player/script/engine.h"

namespace player {

inline constexpr int XML_ELEMENT = 1;
inline constexpr int XML_TEXT = 3;

class XmlNodeState final : public LoadedState {
public:
    int type = XML_ELEMENT;
    std::optional<std::u16string> name;   // an element's name; none for text and documents
    std::optional<std::u16string> value;  // a text node's text
    script::Object* parent = nullptr;
    std::vector<script::Object*> children;
    script::Object* attributes = nullptr;  // made when first needed

    void trace(script::Tracer& t) override;
    std::size_t extraBytes() const override;
};

XmlNodeState* xmlNodeOf(const script::Value& v);

// A new detached node (prototype XMLNode.prototype, or `proto` when given).
script::Object* newXmlNode(script::Engine& e, DataRequests& requests, int type, std::optional<std::u16string> name,
                           std::optional<std::u16string> value, script::Object* proto = nullptr);

// The tree below `node` as text. Attribute values convert through toString, which may run script.
std::u16string xmlText(script::Engine& e, script::Object* node);

// A new XML document holding the parse of source (stored XML values come back this way).
script::Object* newXmlDocument(script::Engine& e, DataRequests& requests, std::u16string_view source);

}  // namespace player
