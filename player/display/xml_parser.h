// The XML of scripts' XML objects: a forgiving parser into a flat tree of elements and text nodes
// with the status codes scripts see, and the escaping of text when a tree is written back. The parser
// takes any text: it never recurses (nesting costs heap, not stack), stops at the first error with a
// negative status and keeps what it parsed so far, and gives up with OutOfMemory past `maxNodes`.
// Pure functions; safe on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace player::xml {

enum class Status : std::int8_t {
    Ok = 0,
    CdataNotTerminated = -2,
    DeclarationNotTerminated = -3,
    DoctypeNotTerminated = -4,
    CommentNotTerminated = -5,
    MalformedElement = -6,
    OutOfMemory = -7,
    AttributeNotTerminated = -8,
    MissingEndTag = -9,    // a start tag whose end tag never came
    MissingStartTag = -10, // an end tag with no open element of its name
};

struct ParsedNode {
    bool element = false;
    std::u16string name;  // element: as written
    std::u16string text;  // text node: decoded
    std::vector<std::pair<std::u16string, std::u16string>> attributes;  // in document order, decoded
    std::uint32_t parent = 0;                                            // index; the document is node 0
    std::vector<std::uint32_t> children;
};

struct ParsedDocument {
    Status status = Status::Ok;
    std::vector<ParsedNode> nodes;  // nodes[0] is the document itself
    std::optional<std::u16string> xmlDecl;      // "<?xml ...?>" as written
    std::optional<std::u16string> docTypeDecl;  // "<!DOCTYPE ...>" as written
};

inline constexpr std::size_t DEFAULT_MAX_NODES = 1u << 20;

// ignoreWhite drops text nodes made only of space, tab, CR and LF.
ParsedDocument parse(std::u16string_view source, bool ignoreWhite, std::size_t maxNodes = DEFAULT_MAX_NODES);

// Text as it is written inside an element or an attribute value: & < > " ' as entities.
void appendEscaped(std::u16string& out, std::u16string_view text);

}  // namespace player::xml
