// XMLNode and XML: the node tree's properties and methods, parsing into a document, writing a tree
// back as text, and loading a document from a URL (onData, then onLoad, at a later step).
#include <algorithm>

#include "player/display/data_requests.h"
#include "player/display/load_methods.h"
#include "player/display/xml_nodes.h"
#include "player/display/xml_parser.h"
#include "player/script/conversions.h"

namespace player {
namespace {

using script::CallArgs;
using script::Engine;
using script::Object;
using script::Value;
namespace attr = script::attr;

// A string that is absent reads as null in scripts; one that is present but empty stays an empty
// string.
Value text(Engine& e, const std::optional<std::u16string>& s) { return s ? e.str(*s) : Value::null(); }

// Falls back to the engine's plain object prototype while the XMLNode class is not registered, so
// a node can be made either way.
Object* nodeProto(Engine& e, DataRequests* requests) {
    return requests && requests->classes.xmlNode ? requests->classes.xmlNode : e.protos().object;
}

// Climbs the parent links from node, node itself included. Node must be an XML node, since its
// state is read unchecked; the callers test that first.
bool isAncestorOrSelf(Object* candidate, Object* node) {
    for (Object* at = node; at; at = xmlNodeOf(Value::object(at))->parent) {
        if (at == candidate) return true;
    }
    return false;
}

// Undoes both halves of the link, the entry in the parent's list and the node's own parent
// pointer, which must always agree. A root or an object that is no node is left as it is. The node
// keeps its children.
void detach(Object* node) {
    XmlNodeState* n = xmlNodeOf(Value::object(node));
    if (!n || !n->parent) return;
    if (XmlNodeState* p = xmlNodeOf(Value::object(n->parent))) {
        auto& siblings = p->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), node), siblings.end());
    }
    n->parent = nullptr;
}

// The attributes object is made on first use, so a null pointer means "no attributes so far" and
// code that only reads tests for it instead of calling this.
Object* attributesOf(Engine& e, XmlNodeState& n) {
    if (!n.attributes) n.attributes = e.newObject();
    return n.attributes;
}

// An attribute's value read without running script (namespace lookups), or nothing.
std::optional<std::u16string> rawAttribute(Engine& e, const XmlNodeState& n, std::u16string_view name) {
    if (!n.attributes) return std::nullopt;
    script::Property* p = n.attributes->findOwnAny(e.intern(name), false);
    // An accessor counts as absent, because reading it would run script.
    if (!p || p->isAccessor()) return std::nullopt;
    if (p->value.isString()) return p->value.asString()->text();
    // A number a script stored is formatted as text; values of other types count as absent.
    if (p->value.isNumber()) return script::formatNumber(p->value.asNumber());
    return std::nullopt;
}

// ---- the tree's properties ----

XmlNodeState* selfNode(const CallArgs& c) { return xmlNodeOf(c.self); }

// A receiver that is no XML node gives a default Value. That differs from null, which the getters
// below return when the node is real but lacks what was asked for.
Value getNodeType(Engine&, CallArgs& c) {
    XmlNodeState* n = selfNode(c);
    return n ? Value::number(n->type) : Value();
}

Value getNodeName(Engine& e, CallArgs& c) {
    XmlNodeState* n = selfNode(c);
    return n ? text(e, n->name) : Value();
}

Value setNodeName(Engine& e, CallArgs& c) {
    XmlNodeState* n = selfNode(c);
    if (!n) return Value();
    const Value v = c.arg(0);
    if (v.isNullish()) {
        // An element without a name writes no tags of its own in xmlText, only its children; as
        // the root of the text it also writes the declarations, as a document does.
        n->name.reset();
    } else {
        n->name = e.toText(v);
    }
    return Value();
}

Value getNodeValue(Engine& e, CallArgs& c) {
    XmlNodeState* n = selfNode(c);
    return n ? text(e, n->value) : Value();
}

Value setNodeValue(Engine& e, CallArgs& c) {
    XmlNodeState* n = selfNode(c);
    if (!n) return Value();
    const Value v = c.arg(0);
    if (v.isNullish()) {
        n->value.reset();
    } else {
        n->value = e.toText(v);
    }
    return Value();
}

// Hands out the node's own object, not a copy, making it if need be: what a script writes there is
// what namespace lookups and xmlText read.
Value getAttributes(Engine& e, CallArgs& c) {
    XmlNodeState* n = selfNode(c);
    return n ? Value::object(attributesOf(e, *n)) : Value();
}

Value setAttributes(Engine&, CallArgs& c) {
    XmlNodeState* n = selfNode(c);
    // The given object is shared, not copied, so two nodes can end up with the same attributes.
    // Anything but an object is ignored.
    if (n && c.arg(0).isObject()) n->attributes = c.arg(0).asObject();
    return Value();
}

Value getChildNodes(Engine& e, CallArgs& c) {
    XmlNodeState* n = selfNode(c);
    if (!n) return Value();
    // A new array of the children now; the children are copied first, the array may allocate.
    script::RootedValues children(e.heap());
    for (Object* child : n->children) children.values.push_back(Value::object(child));
    return Value::object(e.newArray(children.values));
}

Value getFirstChild(Engine&, CallArgs& c) {
    XmlNodeState* n = selfNode(c);
    if (!n) return Value();
    return n->children.empty() ? Value::null() : Value::object(n->children.front());
}

Value getLastChild(Engine&, CallArgs& c) {
    XmlNodeState* n = selfNode(c);
    if (!n) return Value();
    return n->children.empty() ? Value::null() : Value::object(n->children.back());
}

// Finds the node's own place in its parent's list, a linear search, and steps from there. In a
// list of three, the last child has index 2, and 2 + 1 = 3 is past the end, so the result is null.
Value sibling(const CallArgs& c, int offset) {
    XmlNodeState* n = selfNode(c);
    if (!n) return Value();
    XmlNodeState* p = n->parent ? xmlNodeOf(Value::object(n->parent)) : nullptr;
    if (!p) return Value::null();
    const auto& list = p->children;
    const auto it = std::find(list.begin(), list.end(), c.self.asObject());
    if (it == list.end()) return Value::null();
    // The index is signed, so stepping back from the first child gives -1 and is caught below
    // rather than wrapping round.
    const auto index = (it - list.begin()) + offset;
    if (index < 0 || index >= static_cast<std::ptrdiff_t>(list.size())) return Value::null();
    return Value::object(list[static_cast<std::size_t>(index)]);
}

Value getNextSibling(Engine&, CallArgs& c) { return sibling(c, 1); }
Value getPreviousSibling(Engine&, CallArgs& c) { return sibling(c, -1); }

Value getParentNode(Engine&, CallArgs& c) {
    XmlNodeState* n = selfNode(c);
    if (!n) return Value();
    return n->parent ? Value::object(n->parent) : Value::null();
}

// ---- namespaces (prefix:localName, xmlns attributes on the node or its ancestors) ----

Value getPrefix(Engine& e, CallArgs& c) {
    XmlNodeState* n = selfNode(c);
    if (!n || !n->name) return n ? Value::null() : Value();
    // The first colon divides the name: "a:b" has the prefix "a", and a name without a colon has
    // an empty prefix, not null.
    const std::size_t colon = n->name->find(u':');
    return e.str(colon == std::u16string::npos ? std::u16string() : n->name->substr(0, colon));
}

Value getLocalName(Engine& e, CallArgs& c) {
    XmlNodeState* n = selfNode(c);
    if (!n || !n->name) return n ? Value::null() : Value();
    const std::size_t colon = n->name->find(u':');
    // Without a colon the whole name is local. Only the first colon counts, so "a:b:c" gives
    // "b:c".
    return e.str(colon == std::u16string::npos ? *n->name : n->name->substr(colon + 1));
}

// Looks for the declaration on the node itself, then on each ancestor, so the nearest one wins. An
// empty prefix asks for "xmlns", the prefix "a" for "xmlns:a". A declaration with an empty value
// is still found and ends the climb; nullopt means there was none at all.
std::optional<std::u16string> namespaceFor(Engine& e, Object* node, std::u16string_view prefix) {
    const std::u16string attribute = prefix.empty() ? u"xmlns" : u"xmlns:" + std::u16string(prefix);
    for (Object* at = node; at;) {
        XmlNodeState* n = xmlNodeOf(Value::object(at));
        if (auto v = rawAttribute(e, *n, attribute)) return v;
        at = n->parent;
    }
    return std::nullopt;
}

Value getNamespaceUri(Engine& e, CallArgs& c) {
    XmlNodeState* n = selfNode(c);
    if (!n || !n->name) return n ? Value::null() : Value();
    const std::size_t colon = n->name->find(u':');
    const std::u16string prefix = colon == std::u16string::npos ? std::u16string() : n->name->substr(0, colon);
    const auto uri = namespaceFor(e, c.self.asObject(), prefix);
    // An undeclared namespace reads as an empty string here, while getNamespaceForPrefix answers
    // null for it.
    return e.str(uri ? *uri : std::u16string());
}

Value getNamespaceForPrefix(Engine& e, CallArgs& c) {
    if (!selfNode(c)) return Value();
    const auto uri = namespaceFor(e, c.self.asObject(), e.toText(c.arg(0)));
    return uri ? e.str(*uri) : Value::null();
}

// The reverse of namespaceFor: climbs from the node and compares the values of the xmlns
// attributes with the wanted URI, stopping at the first node that has a match.
Value getPrefixForNamespace(Engine& e, CallArgs& c) {
    if (!selfNode(c)) return Value();
    const std::u16string wanted = e.toText(c.arg(0));
    for (Object* at = c.self.asObject(); at;) {
        XmlNodeState* n = xmlNodeOf(Value::object(at));
        if (n->attributes) {
            std::optional<std::u16string> found;
            n->attributes->forEachOwnNewestFirst([&](script::Property& p) {
                const std::u16string& name = p.name->text();
                // The enumeration goes on after a match, so later attributes are skipped by
                // testing found. Among several matches on one node the newest attribute wins.
                if (found || p.isAccessor() || !p.value.isString() || p.value.asString()->text() != wanted) return;
                if (name == u"xmlns") found = std::u16string();
                // "xmlns:" is six characters long, so "xmlns:a" leaves "a"; a plain "xmlns" gave
                // the empty prefix above.
                if (name.starts_with(u"xmlns:")) found = name.substr(6);
            });
            if (found) return e.str(*found);
        }
        at = n->parent;
    }
    return Value::null();
}

// ---- methods ----

Value appendChild(Engine&, CallArgs& c) {
    XmlNodeState* self = selfNode(c);
    XmlNodeState* child = xmlNodeOf(c.arg(0));
    if (!self || !child) return Value();
    Object* node = c.arg(0).asObject();
    // Nothing when the node is this one or holds it: the tree would loop.
    if (isAncestorOrSelf(node, c.self.asObject())) return Value();
    // A node has one parent at most, so it leaves its old place first. Appending a node that is
    // already a child here moves it to the end.
    detach(node);
    self->children.push_back(node);
    child->parent = c.self.asObject();
    return Value();
}

Value insertBefore(Engine&, CallArgs& c) {
    XmlNodeState* self = selfNode(c);
    XmlNodeState* child = xmlNodeOf(c.arg(0));
    Object* before = c.arg(1).objectOrNull();
    if (!self || !child || !before) return Value();
    Object* node = c.arg(0).asObject();
    if (node == before || isAncestorOrSelf(node, c.self.asObject())) return Value();
    // All refusals come before detach, so a call that does nothing leaves the node where it was.
    if (std::find(self->children.begin(), self->children.end(), before) == self->children.end()) return Value();
    detach(node);
    // The position is searched again because detach may have shifted this very list. With children
    // a, b, c, inserting a before c first leaves b, c; c is now at index 1 and the result is b, a,
    // c.
    self->children.insert(std::find(self->children.begin(), self->children.end(), before), node);
    child->parent = c.self.asObject();
    return Value();
}

// The subtree below the node stays whole; the node simply becomes a root. Removing a root does
// nothing.
Value removeNode(Engine&, CallArgs& c) {
    if (selfNode(c)) detach(c.self.asObject());
    return Value();
}

Value hasChildNodes(Engine&, CallArgs& c) {
    XmlNodeState* n = selfNode(c);
    return n ? Value::boolean(!n->children.empty()) : Value();
}

// Copies name, value and the attributes' values; the children too when deep. The copy is detached.
Value cloneNode(Engine& e, CallArgs& c) {
    XmlNodeState* n = selfNode(c);
    DataRequests* requests = dataRequestsOf(e);
    if (!n || !requests) return Value();
    const bool deep = e.toBoolean(c.arg(0));
    // A copy hangs on nothing until it is linked to its parent, and the next copy allocates, so
    // every copy is rooted here until the clone is finished.
    script::RootedValues keep(e.heap());
    auto copyOne = [&](Object* from) {
        XmlNodeState* source = xmlNodeOf(Value::object(from));
        // The source's prototype is carried over, so the clone of a document still has the XML
        // methods. Properties put on the object itself, such as status or xmlDecl, are not copied.
        Object* copy = newXmlNode(e, *requests, source->type, source->name, source->value, from->proto());
        keep.values.push_back(Value::object(copy));
        if (source->attributes) {
            XmlNodeState* target = xmlNodeOf(Value::object(copy));
            Object* attributes = attributesOf(e, *target);
            // Oldest first, so the copy enumerates in the same order.
            std::vector<std::pair<script::String*, Value>> values;
            source->attributes->forEachOwnNewestFirst([&](script::Property& p) {
                // Hidden properties and accessors are left out; reading an accessor would run
                // script in the middle of the copy.
                if (!(p.attrs & attr::DontEnum) && !p.isAccessor()) values.emplace_back(p.name, p.value);
            });
            for (auto it = values.rbegin(); it != values.rend(); ++it) attributes->put(e.heap(), it->first, it->second);
        }
        return copy;
    };
    Object* root = copyOne(c.self.asObject());
    if (deep) {
        // (source, copy) pairs still to fill with children.
        std::vector<std::pair<Object*, Object*>> work{{c.self.asObject(), root}};
        while (!work.empty()) {
            // All children of one source are copied in a single pass, so siblings keep their order
            // even though pairs are taken last in, first out. The explicit list keeps a deep tree
            // off the call stack.
            const auto [from, to] = work.back();
            work.pop_back();
            const std::vector<Object*> children = xmlNodeOf(Value::object(from))->children;
            for (Object* child : children) {
                Object* copy = copyOne(child);
                xmlNodeOf(Value::object(copy))->parent = to;
                xmlNodeOf(Value::object(to))->children.push_back(copy);
                work.emplace_back(child, copy);
            }
        }
    }
    return Value::object(root);
}

// The prototype itself is no node, for example, and prints like a plain object.
Value nodeToString(Engine& e, CallArgs& c) {
    if (!selfNode(c)) return e.str("[object Object]");
    return e.str(xmlText(e, c.self.asObject()));
}

Value xmlNodeConstruct(Engine& e, CallArgs& c) {
    Object* self = c.self.objectOrNull();
    // Called as a plain function, the constructor does nothing; the object becomes a node only
    // through the other kinds of call.
    if (!self || c.kind == script::CallKind::Call) return Value();
    auto state = std::make_unique<XmlNodeState>();
    state->type = static_cast<int>(e.toInteger(c.arg(0)));
    if (c.count() > 1) {
        const std::u16string v = e.toText(c.arg(1));
        // The second argument means the content for a text node and the name for every other type.
        if (state->type == XML_TEXT) {
            state->value = v;
        } else {
            state->name = v;
        }
    }
    // The arguments are converted before this point, so the object turns into a node only with its
    // state complete.
    self->becomeKind(script::ObjectKind::Other, std::move(state));
    return Value();
}

// ---- the document ----

// Replaces every child of `doc` with the parse of source and sets status, xmlDecl, docTypeDecl
// (and idMap from version 8).
void parseInto(Engine& e, DataRequests& requests, Object* doc, std::u16string_view source) {
    XmlNodeState* d = xmlNodeOf(Value::object(doc));
    if (!d) return;
    const bool ignoreWhite = e.toBoolean(e.getMember(Value::object(doc), "ignoreWhite"));
    d = xmlNodeOf(Value::object(doc));  // the getter above may have run script
    if (!d) return;
    const xml::ParsedDocument parsed = xml::parse(source, ignoreWhite);
    // Walks a copy of the list, because detach erases from d->children. Old children that a script
    // still holds become roots of their own.
    for (Object* child : std::vector<Object*>(d->children)) detach(child);
    d->children.clear();

    script::RootedValues made(e.heap());
    made.values.reserve(parsed.nodes.size());
    // Slot 0 is the document, matching parsed.nodes, so an index there picks the same node here.
    // The list also keeps the new nodes alive, as nothing else refers to them before the second
    // pass links them.
    made.values.push_back(Value::object(doc));
    Object* idMap = e.version() >= 8 ? e.newObject() : nullptr;
    script::Rooted<Object*> keepMap(e.heap(), idMap);
    for (std::size_t i = 1; i < parsed.nodes.size(); ++i) {
        const xml::ParsedNode& p = parsed.nodes[i];
        Object* node = p.element ? newXmlNode(e, requests, XML_ELEMENT, p.name, std::nullopt)
                                 : newXmlNode(e, requests, XML_TEXT, std::nullopt, p.text);
        made.values.push_back(Value::object(node));
        XmlNodeState* n = xmlNodeOf(Value::object(node));
        if (!p.attributes.empty()) {
            Object* attributes = attributesOf(e, *n);
            for (const auto& [name, value] : p.attributes) {
                attributes->put(e.heap(), e.intern(name), e.str(value));
                // The map goes from the id's value to the node carrying it.
                if (idMap && name == u"id") idMap->put(e.heap(), e.intern(value), Value::object(node));
            }
        }
    }
    // Links in index order, so siblings keep the order they have in parsed.nodes. If
    // parsed.nodes[2].parent is 1, made[2] goes under made[1]; a parent of 0 puts the node
    // directly under the document.
    for (std::size_t i = 1; i < parsed.nodes.size(); ++i) {
        Object* node = made.values[i].asObject();
        Object* parent = made.values[parsed.nodes[i].parent].asObject();
        xmlNodeOf(Value::object(node))->parent = parent;
        xmlNodeOf(Value::object(parent))->children.push_back(node);
    }
    doc->put(e.heap(), e.intern("status"), Value::number(static_cast<int>(parsed.status)), attr::DontEnum);
    // Written even when the source has no such declaration, so that nothing is left over from an
    // earlier parse.
    doc->put(e.heap(), e.intern("xmlDecl"), parsed.xmlDecl ? e.str(*parsed.xmlDecl) : Value(), attr::DontEnum);
    doc->put(e.heap(), e.intern("docTypeDecl"), parsed.docTypeDecl ? e.str(*parsed.docTypeDecl) : Value(),
             attr::DontEnum);
    if (idMap) doc->put(e.heap(), e.intern("idMap"), Value::object(idMap), attr::DontEnum);
}

Value xmlParseXml(Engine& e, CallArgs& c) {
    DataRequests* requests = dataRequestsOf(e);
    if (!requests || !selfNode(c)) return Value();
    // parseInto gets a view into this string's text and may run script through the ignoreWhite
    // getter before it parses, so the string has to stay rooted for the whole call.
    script::Rooted<Value> source(e.heap(), Value::string(e.toString(c.arg(0))));
    parseInto(e, *requests, c.self.asObject(), source.get().asString()->text());
    return Value();
}

Value xmlConstruct(Engine& e, CallArgs& c) {
    Object* self = c.self.objectOrNull();
    DataRequests* requests = dataRequestsOf(e);
    if (!self || c.kind == script::CallKind::Call || !requests) return Value();
    // The node state must be there first: parseInto returns at once for an object that is no node.
    self->becomeKind(script::ObjectKind::Other, std::make_unique<XmlNodeState>());
    // Only undefined skips the parse, and then status and the declarations are not set on the
    // object. Null is converted to text and parsed like other values.
    if (!c.arg(0).isUndefined()) {
        script::Rooted<Value> source(e.heap(), Value::string(e.toString(c.arg(0))));
        parseInto(e, *requests, self, source.get().asString()->text());
    }
    return Value();
}

Value xmlCreateElement(Engine& e, CallArgs& c) {
    DataRequests* requests = dataRequestsOf(e);
    if (!requests) return Value();
    return Value::object(newXmlNode(e, *requests, XML_ELEMENT, e.toText(c.arg(0)), std::nullopt));
}

Value xmlCreateTextNode(Engine& e, CallArgs& c) {
    DataRequests* requests = dataRequestsOf(e);
    if (!requests) return Value();
    return Value::object(newXmlNode(e, *requests, XML_TEXT, std::nullopt, e.toText(c.arg(0))));
}

// ---- loading ----

Value xmlOnData(Engine& e, CallArgs& c) { return defaultOnData(e, c, "parseXML"); }

// The default onLoad, there so that it can be called when a script has not given its own.
Value noOp(Engine&, CallArgs&) { return Value(); }

// One row of the property table in openXml.
struct Accessor {
    std::string_view name;
    script::NativeFn get;
    script::NativeFn set;  // null: read-only
    std::uint32_t attrs;
};

// Puts the property with a placeholder value, then makes it an accessor by filling in its
// functions. The reference p has to stay valid while the two functions are allocated.
void defineAccessor(Engine& e, Object* on, const Accessor& a) {
    script::Property& p = on->put(e.heap(), e.intern(a.name), Value(), a.attrs);
    script::Object* getter = e.newFunction(a.get);
    p.getter = getter;
    p.setter = a.set ? e.newFunction(a.set) : nullptr;
}

}  // namespace

// ---- the node objects ----

void XmlNodeState::trace(script::Tracer& t) {
    // Marking the parent as well as the children means that a script holding any one node keeps
    // the whole tree around it alive.
    t.mark(parent);
    t.mark(attributes);
    for (Object* child : children) t.mark(child);
}

// Memory the node holds outside its object, counted by capacity because that is what is allocated.
// With 8-byte pointers, room for 8 children and a name with room for 10 characters make 64 + 20 =
// 84 bytes.
std::size_t XmlNodeState::extraBytes() const {
    return children.capacity() * sizeof(Object*) + (name ? name->capacity() * 2 : 0) +
           (value ? value->capacity() * 2 : 0);
}

// The one test for "is this an XML node", null when it is not. The pointer belongs to the object's
// present state, so it is fetched again after anything that may have run script.
XmlNodeState* xmlNodeOf(const Value& v) {
    Object* o = v.objectOrNull();
    return o && o->kind() == script::ObjectKind::Other ? o->stateAs<XmlNodeState>() : nullptr;
}

// Nothing refers to the result yet, so a caller that goes on allocating roots it first, as
// cloneNode and parseInto do. Without a proto the node gets the XMLNode prototype.
Object* newXmlNode(Engine& e, DataRequests& requests, int type, std::optional<std::u16string> name,
                   std::optional<std::u16string> value, Object* proto) {
    Object* node = e.newObject(proto ? proto : nodeProto(e, &requests), script::ObjectKind::Other);
    auto state = std::make_unique<XmlNodeState>();
    state->type = type;
    state->name = std::move(name);
    state->value = std::move(value);
    node->becomeKind(script::ObjectKind::Other, std::move(state));
    return node;
}

Object* newXmlDocument(Engine& e, DataRequests& requests, std::u16string_view source) {
    Object* proto = requests.classes.xml ? requests.classes.xml : nodeProto(e, &requests);
    // An element with neither name nor value is what xmlText takes for a document.
    script::Rooted<Object*> doc(e.heap(), newXmlNode(e, requests, XML_ELEMENT, std::nullopt, std::nullopt, proto));
    parseInto(e, requests, doc.get(), source);
    return doc.get();
}

// Turns the tree into a flat list of steps with an explicit stack, then writes the steps in order.
// An element a holding an empty b and the text t gives the steps open a, open b, t, close a,
// written as <a><b />t</a>.
std::u16string xmlText(Engine& e, Object* root) {
    // The walk first (no script runs, the tree cannot change under it), every node kept alive; then
    // the text, where attribute values may run script.
    struct Step {
        Object* node;
        bool close;
    };
    script::RootedValues keep(e.heap());
    std::vector<Step> steps;
    std::vector<std::pair<Object*, bool>> work{{root, false}};
    while (!work.empty()) {
        const auto [node, close] = work.back();
        work.pop_back();
        steps.push_back({node, close});
        if (close) continue;
        keep.values.push_back(Value::object(node));
        XmlNodeState* n = xmlNodeOf(Value::object(node));
        // A childless element gets no closing step, since its opening one writes the short form.
        if (!n || n->type == XML_TEXT || n->children.empty()) continue;
        // The stack pops the last entry first: the closing step goes in before the children, and
        // the children go in from last to first, so they come out in document order with the
        // closing step after them.
        work.emplace_back(node, true);
        for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) work.emplace_back(*it, false);
    }

    std::u16string out;
    // Puts the size of the whole text so far to the heap, not the growth since the last step: 1000
    // characters ask for 2000 bytes.
    auto charge = [&] { e.heap().require(out.size() * sizeof(char16_t)); };
    auto attributeText = [&](Object* attributes) {
        // Oldest last: the enumeration order.
        script::RootedValues values(e.heap());
        std::vector<std::u16string> names;
        // Names and values are gathered before any is converted, as toText may run script that
        // changes the attributes under the enumeration. Newest come first, so attributes added as
        // x, then y are written y, then x.
        attributes->forEachOwnNewestFirst([&](script::Property& p) {
            if ((p.attrs & attr::DontEnum) || p.isAccessor()) return;
            names.push_back(p.name->text());
            values.values.push_back(p.value);
        });
        for (std::size_t i = 0; i < names.size(); ++i) {
            out += u' ';
            out += names[i];
            out += u"=\"";
            xml::appendEscaped(out, e.toText(values.values[i]));
            out += u'"';
        }
    };
    // The test is a nameless element, whatever its class, and only for the root: a document nested
    // in the tree writes no declarations.
    const bool isDocument = xmlNodeOf(Value::object(root)) && !xmlNodeOf(Value::object(root))->name &&
                            xmlNodeOf(Value::object(root))->type == XML_ELEMENT;
    if (isDocument) {
        for (const char* declaration : {"xmlDecl", "docTypeDecl"}) {
            // An ordinary property read, so a declaration that a script has set is written too.
            const Value v = e.getMember(Value::object(root), declaration);
            if (!v.isNullish()) out += e.toText(v);
        }
    }
    for (const Step& step : steps) {
        // The state is fetched anew for each step, because converting an earlier step's attributes
        // may have run script; a node that has lost its state is skipped.
        XmlNodeState* n = xmlNodeOf(Value::object(step.node));
        if (!n) continue;
        if (n->type == XML_TEXT) {
            if (n->value) xml::appendEscaped(out, *n->value);
        } else if (n->name) {
            if (step.close) {
                out += u"</" + *n->name + u">";
            } else {
                out += u'<';
                out += *n->name;
                if (n->attributes) {
                    // Script run by a value may give the node another attributes object, so this
                    // one is rooted until all of it is written.
                    script::Rooted<Object*> attributes(e.heap(), n->attributes);
                    attributeText(attributes.get());
                    n = xmlNodeOf(Value::object(step.node));  // script may have run
                    if (!n) continue;
                }
                out += n->children.empty() ? u" />" : u">";
            }
        }
        charge();
    }
    return out;
}

void openXml(Engine& e, DataRequests& requests) {
    Object* nodeProto = e.newObject();
    // Recorded in the shared classes so that nodeProto, and through it newXmlNode, gives later
    // nodes this prototype.
    requests.classes.xmlNode = nodeProto;
    e.defineClass("XMLNode", xmlNodeConstruct, nodeProto, attr::Hidden | attr::OnlyV8);
    const Accessor accessors[] = {
        {"nodeType", getNodeType, nullptr, attr::Hidden},
        {"nodeName", getNodeName, setNodeName, attr::Hidden},
        {"nodeValue", getNodeValue, setNodeValue, attr::Hidden},
        {"attributes", getAttributes, setAttributes, attr::Hidden},
        {"childNodes", getChildNodes, nullptr, attr::Hidden},
        {"firstChild", getFirstChild, nullptr, attr::Hidden},
        {"lastChild", getLastChild, nullptr, attr::Hidden},
        {"nextSibling", getNextSibling, nullptr, attr::Hidden},
        {"previousSibling", getPreviousSibling, nullptr, attr::Hidden},
        {"parentNode", getParentNode, nullptr, attr::Hidden},
        {"prefix", getPrefix, nullptr, attr::Hidden | attr::OnlyV8},
        {"localName", getLocalName, nullptr, attr::Hidden | attr::OnlyV8},
        {"namespaceURI", getNamespaceUri, nullptr, attr::Hidden | attr::OnlyV8},
    };
    for (const Accessor& a : accessors) defineAccessor(e, nodeProto, a);
    e.defineMethod(nodeProto, "appendChild", appendChild);
    e.defineMethod(nodeProto, "insertBefore", insertBefore);
    e.defineMethod(nodeProto, "removeNode", removeNode);
    e.defineMethod(nodeProto, "cloneNode", cloneNode);
    e.defineMethod(nodeProto, "hasChildNodes", hasChildNodes);
    e.defineMethod(nodeProto, "toString", nodeToString);
    e.defineMethod(nodeProto, "getNamespaceForPrefix", getNamespaceForPrefix, attr::Hidden | attr::OnlyV8);
    e.defineMethod(nodeProto, "getPrefixForNamespace", getPrefixForNamespace, attr::Hidden | attr::OnlyV8);

    // XML inherits from XMLNode, so a document has all the accessors and methods defined above and
    // is itself the root node of its tree.
    Object* xmlProto = e.newObject(nodeProto);
    requests.classes.xml = xmlProto;
    e.defineClass("XML", xmlConstruct, xmlProto, attr::Hidden);
    e.defineMethod(xmlProto, "createElement", xmlCreateElement);
    e.defineMethod(xmlProto, "createTextNode", xmlCreateTextNode);
    e.defineMethod(xmlProto, "parseXML", xmlParseXml);
    defineLoadMethods(e, xmlProto);
    e.defineMethod(xmlProto, "onData", xmlOnData);
    e.defineMethod(xmlProto, "onLoad", noOp);
    // The default sits on the prototype, where parseInto's lookup finds it unless the document has
    // a value of its own.
    e.defineValue(xmlProto, "ignoreWhite", Value::boolean(false));
}

}  // namespace player
