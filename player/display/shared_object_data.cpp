/*
 * Turns a script object into an AMF0 document and back. Capturing walks the object depth first:
 * one method lists an object's members, another converts a single value and calls the first again
 * for nested objects, and both share the growing document, the map of objects already met and the
 * list of rooted values. Nested objects go into one flat table and values refer to them by index.
 * Restoring makes an empty script object for each table entry first and fills in members
 * afterwards, so an index must name the same object in both lists.
 */
#include "player/display/shared_object_data.h"

#include <unordered_map>

#include "player/display/xml_nodes.h"
#include "player/script/conversions.h"

namespace player {
namespace {

using script::Object;
using script::Value;

// Holds the state of one capture and serves a single run: run moves doc_ out, while seen_ would
// still hold indexes into the document that left.
class Capture {
public:
    Capture(script::Engine& e) : e_(e), keep_(e.heap()) {}

    std::optional<amf0::Document> run(Object* data) {
        // The root object gets members in the document but no table entry. If a member points back
        // at it, as in data.self = data, convert meets it as a new object and stores it as an
        // entry whose own self refers to that same entry.
        keep_.values.push_back(Value::object(data));
        if (!members(data, 0, doc_.members)) return std::nullopt;
        return std::move(doc_);
    }

private:
    // The own enumerable plain properties, in for..in order, taken before anything can run.
    std::vector<std::pair<std::string, Value>> snapshot(Object* o) {
        std::vector<std::pair<std::string, Value>> list;
        o->forEachOwnNewestFirst([&](script::Property& p) {
            // Accessors are dropped here, before anything reads them, so no getter runs during a
            // capture. Properties not visible to the engine's version are skipped too.
            if ((p.attrs & script::attr::DontEnum) || p.isAccessor() || !script::visibleTo(p.attrs, e_.version())) return;
            list.emplace_back(script::toUtf8(p.name->text()), p.value);
            // The list is plain C++ memory the collector does not see. A toString run for one XML
            // value could delete a property still waiting in the list, and this root keeps its
            // value usable until its turn.
            keep_.values.push_back(p.value);
        });
        return list;
    }

    // Appends the storable members of `o` to `out`: array elements first, then the named
    // properties. `depth` is the nesting level of `o` itself, 0 for the data object. After a false
    // return `out` may be partly filled and the whole capture is given up.
    bool members(Object* o, int depth, std::vector<amf0::Member>& out) {
        std::vector<std::pair<std::string, Value>> list;
        if (script::ArrayState* a = o->array()) {
            // Walked backwards, the descending list gives ascending names. Holes are not listed:
            // an array with elements 0 and 5 yields "0" and "5", and its length is kept separately
            // in arrayLength.
            const std::vector<std::uint32_t> indexes = a->presentIndexesDescending();
            for (auto it = indexes.rbegin(); it != indexes.rend(); ++it) {
                const Value v = a->get(*it);
                keep_.values.push_back(v);
                list.emplace_back(std::to_string(*it), v);
            }
        }
        for (auto& entry : snapshot(o)) list.push_back(std::move(entry));
        for (auto& [name, v] : list) {
            std::optional<amf0::Value> value;
            if (!convert(v, depth, value)) return false;
            // An empty value marks something that is not stored, so its name is dropped with it
            // and the capture goes on.
            if (value) out.push_back(amf0::Member{std::move(name), std::move(*value)});
        }
        return true;
    }

    // False past the nesting limit; `out` stays empty for values that are not stored.
    bool convert(const Value& v, int depth, std::optional<amf0::Value>& out) {
        switch (v.type()) {
        case script::Type::Undefined:
            out = amf0::Value::ofUndefined();
            return true;
        case script::Type::Null:
            out = amf0::Value::ofNull();
            return true;
        case script::Type::Boolean:
            out = amf0::Value::ofBoolean(v.asBoolean());
            return true;
        case script::Type::Number:
            out = amf0::Value::ofNumber(v.asNumber());
            return true;
        case script::Type::String:
            out = amf0::Value::ofString(script::toUtf8(v.asString()->text()));
            return true;
        case script::Type::Object:
            break;
        }
        Object* o = v.asObject();
        // True with `out` still empty: the member is left out, which is not a failure.
        if (o->isFunction() || o->isClip()) return true;
        // XML is tested before the lookup in seen_, so a node is written as text in place at each
        // meeting and takes neither a table entry nor a nesting level.
        if (xmlNodeOf(v)) {
            out = amf0::Value::ofXml(script::toUtf8(xmlText(e_, o)));
            return true;
        }
        // This ends cycles. It stands before the depth test, so a reference back to a known object
        // succeeds even at the deepest level.
        if (const auto found = seen_.find(o); found != seen_.end()) {
            out = amf0::Value::ofComplex(found->second);
            return true;
        }
        // An object held directly by data has level 1. Objects at level MAX_NESTING are still
        // stored; one level deeper makes the whole capture fail.
        if (depth + 1 > amf0::MAX_NESTING) return false;
        const auto index = static_cast<std::uint32_t>(doc_.complexes.size());
        // The index is registered before the members are walked. With a.self = a, the inner
        // meeting finds the index already there instead of recursing again.
        seen_.emplace(o, index);
        doc_.complexes.emplace_back();
        if (o->kind() == script::ObjectKind::Date) {
            // The entry is reached through its index each time, because nested objects append to
            // doc_.complexes and may move its storage; a reference held across members() could
            // dangle.
            doc_.complexes[index].kind = amf0::Complex::Kind::Date;
            // A date keeps its time alone; properties a script added to it are not walked.
            doc_.complexes[index].time = o->stateAs<script::DateState>()->time;
        } else {
            std::vector<amf0::Member> list;
            if (script::ArrayState* a = o->array()) {
                doc_.complexes[index].kind = amf0::Complex::Kind::Array;
                doc_.complexes[index].arrayLength = a->length();
            }
            if (!members(o, depth + 1, list)) return false;
            doc_.complexes[index].members = std::move(list);
        }
        out = amf0::Value::ofComplex(index);
        return true;
    }

    script::Engine& e_;
    script::RootedValues keep_;  // everything met stays alive, so no address is reused meanwhile
    amf0::Document doc_;
    std::unordered_map<Object*, std::uint32_t> seen_;
};

// Accepts only the canonical decimal form of 0 to 4294967294: "0" and "12" pass, while "", "01"
// and "1a" do not. At most ten digits are let in, so the 64-bit sum cannot overflow before the
// range test, which turns away 4294967295. `index` is written only on success.
bool isArrayIndex(const std::string& name, std::uint32_t& index) {
    if (name.empty() || name.size() > 10 || (name.size() > 1 && name[0] == '0')) return false;
    std::uint64_t n = 0;
    for (char c : name) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (n >= 0xFFFFFFFFu) return false;
    index = static_cast<std::uint32_t>(n);
    return true;
}

}  // namespace

std::optional<amf0::Document> captureData(script::Engine& e, Object* data) {
    // Null data is an empty document, which leaves nullopt to mean that the nesting limit was
    // passed.
    if (!data) return amf0::Document{};
    return Capture(e).run(data);
}

void restoreData(script::Engine& e, DataRequests* requests, const amf0::Document& document, Object* data) {
    // `objects` below holds raw pointers the collector does not see, so each new object is also
    // rooted here until the restore ends.
    script::RootedValues made(e.heap());
    made.values.push_back(Value::object(data));
    // Every complex first, so references (cycles included) can point anywhere.
    std::vector<Object*> objects;
    objects.reserve(document.complexes.size());
    for (const amf0::Complex& c : document.complexes) {
        Object* o = nullptr;
        switch (c.kind) {
        case amf0::Complex::Kind::Object:
            o = e.newObject();
            break;
        case amf0::Complex::Kind::Array:
            o = e.newArray();
            // The length is set apart from the elements so that trailing holes survive: a length
            // of 10 with only element 0 stored comes back as 10.
            o->array()->setLength(e.heap(), c.arrayLength);
            break;
        case amf0::Complex::Kind::Date: {
            o = e.newObject(e.protos().date ? e.protos().date : e.protos().object, script::ObjectKind::Date);
            auto state = std::make_unique<script::DateState>();
            state->time = c.time;
            o->becomeKind(script::ObjectKind::Date, std::move(state));
            break;
        }
        }
        // One push for each entry in table order keeps objects[i] matched to
        // document.complexes[i], which valueOf and the loop below rely on.
        objects.push_back(o);
        made.values.push_back(Value::object(o));
    }
    auto valueOf = [&](const amf0::Value& v) -> Value {
        switch (v.type) {
        case amf0::Value::Type::Number: return Value::number(v.number);
        case amf0::Value::Type::Boolean: return Value::boolean(v.boolean);
        case amf0::Value::Type::String: return e.str(script::fromUtf8(v.text));
        case amf0::Value::Type::Null: return Value::null();
        case amf0::Value::Type::Undefined: return Value();
        case amf0::Value::Type::Complex:
            // An index beyond the table becomes undefined instead of reading past the end.
            return v.complex < objects.size() ? Value::object(objects[v.complex]) : Value();
        case amf0::Value::Type::Xml: {
            if (!requests) return e.str(script::fromUtf8(v.text));
            Object* doc = newXmlDocument(e, *requests, script::fromUtf8(v.text));
            made.values.push_back(Value::object(doc));
            return Value::object(doc);
        }
        }
        return Value();
    };
    // Members are stored in enumeration order, newest first: made oldest first, they enumerate
    // in the same order again.
    for (std::size_t i = 0; i < document.complexes.size(); ++i) {
        Object* o = objects[i];
        const std::vector<amf0::Member>& members = document.complexes[i].members;
        for (auto it = members.rbegin(); it != members.rend(); ++it) {
            const amf0::Member& m = *it;
            script::Rooted<Value> v(e.heap(), valueOf(m.value));
            std::uint32_t index = 0;
            // On an array, "3" is written as element 3, while "01" or "name" becomes a named
            // property. Other objects take each name as a property.
            if (o->array() && isArrayIndex(m.name, index)) {
                o->array()->set(e.heap(), index, v.get());
            } else {
                o->put(e.heap(), e.intern(script::fromUtf8(m.name)), v.get());
            }
        }
    }
    // The data object comes last, when the nested objects are complete, so whatever the ordinary
    // write sets off finds them filled.
    for (auto it = document.members.rbegin(); it != document.members.rend(); ++it) {
        const amf0::Member& m = *it;
        script::Rooted<Value> v(e.heap(), valueOf(m.value));
        e.setMember(Value::object(data), e.intern(script::fromUtf8(m.name)), v.get());
    }
}

}  // namespace player
