// Text handed to XML.parseXML or loaded by XML.load: the first byte chooses ignoreWhite (bit 0) and
// how the rest reads (bit 1: UTF-16 little-endian units, else one character per byte). The parse
// must end with a tree: every node but the document has an earlier parent that lists it, within
// the node limit.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "player/display/xml_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const bool ignoreWhite = data[0] & 1;
    std::u16string text;
    if (data[0] & 2) {
        for (size_t i = 1; i + 1 < size; i += 2) text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    } else {
        for (size_t i = 1; i < size; ++i) text.push_back(data[i]);
    }
    constexpr std::size_t kMaxNodes = 4096;
    const player::xml::ParsedDocument doc = player::xml::parse(text, ignoreWhite, kMaxNodes);
    if (doc.nodes.empty() || doc.nodes.size() > kMaxNodes) std::abort();
    std::size_t listed = 0;
    for (std::size_t i = 0; i < doc.nodes.size(); ++i) {
        const auto& n = doc.nodes[i];
        if (i > 0 && !n.element && !n.children.empty()) std::abort();  // text nodes hold no children
        for (std::uint32_t child : n.children) {
            if (child <= i || child >= doc.nodes.size() || doc.nodes[child].parent != i) std::abort();
            ++listed;
        }
    }
    if (listed != doc.nodes.size() - 1) std::abort();
    const int status = static_cast<int>(doc.status);
    if (status > 0 || status == -1 || status < -10) std::abort();
    return 0;
}
