// The XML parser of scripts' XML objects: the tree, entities, white space, declarations and the
// status codes of malformed text.
#include "player/display/xml_parser.h"

#include <gtest/gtest.h>

namespace {

using namespace player::xml;

// The tree written back in a compact form: <name a=v>children</name>, text as "text".
std::u16string shape(const ParsedDocument& d, std::uint32_t at = 0) {
    // Nodes refer to each other by index, and node 0 is the document itself, which writes nothing
    // but its children. The walk recurses once per level, so it suits shallow trees only; the deep
    // nesting test counts nodes instead.
    const ParsedNode& n = d.nodes[at];
    std::u16string out;
    if (at != 0 && !n.element) return u"\"" + n.text + u"\"";
    if (at != 0) {
        out += u"<" + n.name;
        for (const auto& [k, v] : n.attributes) out += u" " + k + u"=" + v;
        out += u">";
    }
    for (std::uint32_t child : n.children) out += shape(d, child);
    // The closing mark has no name, so an element without children reads <c></> however its source
    // closed it.
    if (at != 0) out += u"</>";
    return out;
}

TEST(XmlParser, BuildsTheTree) {
    const ParsedDocument d = parse(u"<a k=\"v\" q='w'><b>hi</b><c/></a>", false);
    EXPECT_EQ(d.status, Status::Ok);
    EXPECT_EQ(shape(d), u"<a k=v q=w><b>\"hi\"</><c></></>");
    EXPECT_EQ(d.nodes[d.nodes[0].children[0]].parent, 0u);
}

TEST(XmlParser, DecodesEntitiesAndKeepsUnknownOnes) {
    const struct {
        std::u16string_view source;
        std::u16string_view text;
    } cases[] = {
        {u"<t>a &amp; b &lt;c&gt;</t>", u"a & b <c>"},
        {u"<t>&quot;&apos;</t>", u"\"'"},
        {u"<t>&#65;&#x42;&#x20AC;&#x1F600;</t>", u"AB\u20AC\U0001F600"},
        {u"<t>&nope; &#xZZ; &#0; & x</t>", u"&nope; &#xZZ; &#0; & x"},
        {u"<t><![CDATA[<raw> &amp;]]></t>", u"<raw> &amp;"},
    };
    for (const auto& c : cases) {
        const ParsedDocument d = parse(c.source, false);
        ASSERT_EQ(d.status, Status::Ok);
        const ParsedNode& t = d.nodes[d.nodes[0].children[0]];
        // Text and references must join into a single node: "a &amp; b &lt;c&gt;" is one text, not
        // several pieces. The reference &#x1F600; lies above U+FFFF and so becomes two UTF-16
        // units within it.
        ASSERT_EQ(t.children.size(), 1u);
        EXPECT_EQ(d.nodes[t.children[0]].text, c.text);
    }
    // Node 0 is the document, so the first element is node 1.
    const ParsedDocument attribute = parse(u"<a v=\"x &amp; &lt;y&gt;\"/>", false);
    EXPECT_EQ(attribute.nodes[1].attributes[0].second, u"x & <y>");
}

TEST(XmlParser, WhiteSpaceIsTextUnlessIgnored) {
    EXPECT_EQ(shape(parse(u"<a> <b/> </a>", false)), u"<a>\" \"<b></>\" \"</>");
    EXPECT_EQ(shape(parse(u"<a> <b/> </a>", true)), u"<a><b></></>");
    EXPECT_EQ(shape(parse(u"<a>\t\r\n x </a>", true)), u"<a>\"\t\r\n x \"</>");  // not only space: kept whole
}

TEST(XmlParser, DeclarationsCommentsAndInstructions) {
    const ParsedDocument d =
        parse(u"<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ENTITY e \"x\">]><!-- c --><?pi x?><r/>", true);
    EXPECT_EQ(d.status, Status::Ok);
    ASSERT_TRUE(d.xmlDecl && d.docTypeDecl);
    EXPECT_EQ(*d.xmlDecl, u"<?xml version=\"1.0\"?>");
    // The > that closes the inner ENTITY declaration must not end the DOCTYPE, which runs on to
    // the > after the bracket.
    EXPECT_EQ(*d.docTypeDecl, u"<!DOCTYPE r [<!ENTITY e \"x\">]>");
    EXPECT_EQ(shape(d), u"<r></>");
    // The target only starts with "xml", so it is an ordinary instruction and must not be taken
    // for the XML declaration.
    EXPECT_FALSE(parse(u"<?xmlish?><r/>", false).xmlDecl);
}

TEST(XmlParser, MalformedTextGivesItsStatusAndKeepsWhatCameBefore) {
    const struct {
        std::u16string_view source;
        Status want;
    } cases[] = {
        {u"<a>", Status::MissingEndTag},
        {u"</a>", Status::MissingStartTag},
        {u"<a><b></a>", Status::MissingEndTag},
        {u"<a></b>", Status::MissingStartTag},
        {u"<a b=\"x></a>", Status::AttributeNotTerminated},
        {u"<a><!-- x", Status::CommentNotTerminated},
        {u"<a><![CDATA[x", Status::CdataNotTerminated},
        {u"<?xml version", Status::DeclarationNotTerminated},
        {u"<!DOCTYPE a [ <x> ", Status::DoctypeNotTerminated},
        {u"<a", Status::MalformedElement},
        {u"< a/>", Status::MalformedElement},
        {u"<a b/>", Status::MalformedElement},
        {u"<a b=c/>", Status::MalformedElement},
        {u"<a></a", Status::MalformedElement},
        {u"<a><b/></a>", Status::Ok},
    };
    // A wrong end tag is judged by the elements still open. In <a><b></a> an a is open further
    // out, so b lacks its end tag; in <a></b> no b is open, so the start tag is missing.
    for (const auto& c : cases) {
        EXPECT_EQ(parse(c.source, false).status, c.want) << std::string(c.source.begin(), c.source.end());
    }
    const ParsedDocument partial = parse(u"<a><b>t</b><c>", false);
    EXPECT_EQ(partial.status, Status::MissingEndTag);
    // Elements a and c are still open when the text ends, yet both stay in the tree with the
    // finished b.
    EXPECT_EQ(shape(partial), u"<a><b>\"t\"</><c></></>");
}

TEST(XmlParser, NodeLimitEndsTheParse) {
    std::u16string many;
    for (int i = 0; i < 50; ++i) many += u"<x/>";
    // The limit counts the document node too, so 10 nodes are the document and the first nine of
    // the 50 elements.
    const ParsedDocument d = parse(many, false, 10);
    EXPECT_EQ(d.status, Status::OutOfMemory);
    EXPECT_EQ(d.nodes.size(), 10u);
}

TEST(XmlParser, DeepNestingCostsNoStack) {
    std::u16string deep;
    for (int i = 0; i < 200000; ++i) deep += u"<d>";
    for (int i = 0; i < 200000; ++i) deep += u"</d>";
    // A parser that called itself once per level would risk running out of stack here. The
    // expected 200001 nodes are the 200000 elements plus the document.
    const ParsedDocument d = parse(deep, false);
    EXPECT_EQ(d.status, Status::Ok);
    EXPECT_EQ(d.nodes.size(), 200001u);
}

TEST(XmlParser, EscapingForOutput) {
    std::u16string out;
    // The & that begins each replacement must not be escaped again, or < would come out as
    // &amp;lt;.
    appendEscaped(out, u"a<b & c>\"d'");
    EXPECT_EQ(out, u"a&lt;b &amp; c&gt;&quot;d&apos;");
}

}  // namespace
