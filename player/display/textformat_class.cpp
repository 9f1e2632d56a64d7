// TextFormat (v6): the constructor, getTextExtent, and the conversion between TextFormat objects
// (plain properties, null when unset) and the formats text fields hold.
#include <cmath>
#include <vector>

#include "player/display/script_bridge.h"
#include "player/display/text_field_script.h"

namespace player {
namespace {

using script::CallArgs;
using script::Engine;
using script::Object;
using script::Value;

// Key that ties a script name in MEMBERS to a field of TextFormat. The three slot functions below
// split the keys by type of field, and a key belongs to at most one of them. Color, Align and
// TabStops belong to none, so take and valueOf handle those by name, and a new key needs a slot or
// a branch in both.
enum class Prop {
    Font, Size, Color, Bold, Italic, Underline, Url, Target, Align, LeftMargin, RightMargin, Indent, Leading,
    BlockIndent, Bullet, TabStops, Kerning, LetterSpacing,
};

struct Member {
    std::string_view name;
    Prop prop;
    int version;  // first movie version whose objects have it
};

// In the constructor's argument order, then the rest.
constexpr Member MEMBERS[] = {
    {"font", Prop::Font, 6},           {"size", Prop::Size, 6},
    {"color", Prop::Color, 6},         {"bold", Prop::Bold, 6},
    {"italic", Prop::Italic, 6},       {"underline", Prop::Underline, 6},
    {"url", Prop::Url, 6},             {"target", Prop::Target, 6},
    {"align", Prop::Align, 6},         {"leftMargin", Prop::LeftMargin, 6},
    {"rightMargin", Prop::RightMargin, 6}, {"indent", Prop::Indent, 6},
    {"leading", Prop::Leading, 6},     {"blockIndent", Prop::BlockIndent, 6},
    {"bullet", Prop::Bullet, 6},       {"tabStops", Prop::TabStops, 6},
    {"kerning", Prop::Kerning, 8},     {"letterSpacing", Prop::LetterSpacing, 8},
};
// The first 13 rows of MEMBERS, font to leading, double as the positional arguments, so moving a
// row among them changes what a script's argument means.
constexpr std::size_t CONSTRUCTOR_ARGUMENTS = 13;

// Gives the field of f that p names, or null when p is not a number, which take and valueOf use as
// the cue to try the next type. The pointer is good only as long as f is.
std::optional<double>* numberSlot(TextFormat& f, Prop p) {
    switch (p) {
    case Prop::Size: return &f.size;
    case Prop::LeftMargin: return &f.leftMargin;
    case Prop::RightMargin: return &f.rightMargin;
    case Prop::Indent: return &f.indent;
    case Prop::Leading: return &f.leading;
    case Prop::BlockIndent: return &f.blockIndent;
    case Prop::LetterSpacing: return &f.letterSpacing;
    default: return nullptr;
    }
}

std::optional<bool>* flagSlot(TextFormat& f, Prop p) {
    switch (p) {
    case Prop::Bold: return &f.bold;
    case Prop::Italic: return &f.italic;
    case Prop::Underline: return &f.underline;
    case Prop::Bullet: return &f.bullet;
    case Prop::Kerning: return &f.kerning;
    default: return nullptr;
    }
}

std::optional<std::u16string>* textSlot(TextFormat& f, Prop p) {
    switch (p) {
    case Prop::Font: return &f.font;
    case Prop::Url: return &f.url;
    case Prop::Target: return &f.target;
    default: return nullptr;
    }
}

// The match is exact and case-sensitive; another spelling gives no alignment at all, not left.
std::optional<TextAlign> alignNamed(std::u16string_view name) {
    if (name == u"left") return TextAlign::Left;
    if (name == u"center") return TextAlign::Center;
    if (name == u"right") return TextAlign::Right;
    if (name == u"justify") return TextAlign::Justify;
    return std::nullopt;
}

// Left leaves the switch and shares the final return, so a value outside the enum also reads as
// "left".
std::string_view alignName(TextAlign a) {
    switch (a) {
    case TextAlign::Center: return "center";
    case TextAlign::Right: return "right";
    case TextAlign::Justify: return "justify";
    case TextAlign::Left: break;
    }
    return "left";
}

// Converts v (not null or undefined) into the property; may run script.
void take(Engine& e, TextFormat& f, Prop p, const Value& v) {
    if (auto* n = numberSlot(f, p)) {
        const double d = e.toNumber(v);
        // Text that is not a number leaves the field as it was, so a size of "abc" in a new format
        // stays unset and reads back as null.
        if (!std::isnan(d)) *n = d;
    } else if (auto* b = flagSlot(f, p)) {
        *b = e.toBoolean(v);
    } else if (auto* t = textSlot(f, p)) {
        *t = e.toText(v);
    } else if (p == Prop::Color) {
        // Drops whatever lies above the 24 colour bits: 0xFF336699 is kept as 0x336699.
        f.color = e.toUint32(v) & 0xFFFFFFu;
    } else if (p == Prop::Align) {
        // Unlike a NaN number, an unknown name overwrites the field, leaving it unset.
        f.align = alignNamed(e.toText(v));
    } else if (p == Prop::TabStops) {
        Object* list = v.objectOrNull();
        if (!list || !list->array()) return;
        // Converting an element may run script that drops the last reference to the list, so it is
        // rooted for the loop.
        script::Rooted<Object*> keep(e.heap(), list);
        std::vector<double> stops;
        // The length is read again on each pass because the conversion may run script that
        // shortens the array.
        for (std::uint32_t i = 0; i < list->array()->length(); ++i) stops.push_back(e.toNumber(list->array()->get(i)));
        f.tabStops = std::move(stops);
    }
}

// The reverse of take: a set field becomes a script value and an unset one null. f is not const
// only because the slot functions hand out writable pointers; nothing is changed through them.
Value valueOf(Engine& e, TextFormat& f, Prop p) {
    if (auto* n = numberSlot(f, p)) return *n ? Value::number(**n) : Value::null();
    if (auto* b = flagSlot(f, p)) return *b ? Value::boolean(**b) : Value::null();
    if (auto* t = textSlot(f, p)) return *t ? e.str(**t) : Value::null();
    switch (p) {
    case Prop::Color: return f.color ? Value::number(*f.color) : Value::null();
    case Prop::Align: return f.align ? e.str(alignName(*f.align)) : Value::null();
    case Prop::TabStops: {
        if (!f.tabStops) return Value::null();
        script::RootedValues stops(e.heap());
        for (double d : *f.tabStops) stops.values.push_back(Value::number(d));
        return Value::object(e.newArray(stops.values));
    }
    default: return Value::null();
    }
}

// Unset fields are written as null, but members newer than the movie are not created at all: a
// version 7 movie gets 16 of the 18, without kerning and letterSpacing.
void fill(Engine& e, Object& o, TextFormat format) {
    for (const Member& m : MEMBERS) {
        if (e.version() < m.version) continue;
        const Value v = valueOf(e, format, m.prop);
        o.put(e.heap(), e.intern(m.name), v);
    }
}

// Reads the prototype that openTextFormat stored on the global object. When the slot is missing or
// holds no object, the plain object prototype stands in, so a format can still be made.
Object* formatPrototype(Engine& e) {
    script::Property* p = e.global()->findOwnAny(e.intern(FORMAT_PROTOTYPE_SLOT), false);
    return p && p->value.isObject() ? p->value.asObject() : e.protos().object;
}

Value textFormatConstruct(Engine& e, CallArgs& c) {
    Object* self = c.self.objectOrNull();
    // Called as a plain function it does nothing, so the properties are not written onto whatever
    // object happens to be self.
    if (!self || c.kind == script::CallKind::Call) return Value();
    TextFormat format;
    for (std::size_t i = 0; i < CONSTRUCTOR_ARGUMENTS && i < c.count(); ++i) {
        // A null or undefined argument skips its position without ending the list: ("Arial", null,
        // 0xFF0000) sets font and color and leaves size null.
        if (!c.arg(i).isNullish()) take(e, format, MEMBERS[i].prop, c.arg(i));
    }
    fill(e, *self, std::move(format));
    return Value();
}

// getTextExtent(text [, width]): the text in this format (over a new field's), wrapped to width
// when one is given, with the sizes of a field that would hold it.
Value getTextExtent(Engine& e, CallArgs& c) {
    const std::u16string text = e.toText(c.arg(0));
    const double width = c.count() >= 2 ? e.toNumber(c.arg(1)) : 0;
    TextFormat format = TextFormat::fieldDefault();
    // The properties are read from the object now, not remembered from construction, so those a
    // script has assigned since then count.
    format.apply(textFormatOf(e, c.self));
    ScriptBridge* bridge = static_cast<ScriptBridge*>(e.host());
    const TextMeasure measure = bridge ? measureFor(*bridge) : TextMeasure{};
    // The comparison also turns a negative or NaN width into 0, the value used when no width is
    // given.
    const TextExtent extent = measureText(measure, format, text, width > 0 ? width : 0);
    Object* result = e.newObject();
    const std::pair<std::string_view, double> members[] = {
        {"width", extent.width},
        {"height", extent.height},
        {"ascent", extent.ascent},
        {"descent", extent.descent},
        {"textFieldWidth", extent.width + 2 * FIELD_GUTTER},
        {"textFieldHeight", extent.height + 2 * FIELD_GUTTER},
    };
    for (const auto& [name, v] : members) result->put(e.heap(), e.intern(name), Value::number(v));
    return Value::object(result);
}

}  // namespace

Object* newTextFormatObject(Engine& e, const TextFormat& format) {
    script::Rooted<Object*> o(e.heap(), e.newObject(formatPrototype(e)));
    fill(e, *o.get(), format);
    return o;
}

// Collects the set properties of an object into a format; a value that is not an object gives one
// with nothing set. The members' versions are not checked here, only in fill, so a letterSpacing
// that a version 6 script added itself is still read.
TextFormat textFormatOf(Engine& e, const Value& object) {
    TextFormat format;
    if (!object.isObject()) return format;
    script::Rooted<Value> keep(e.heap(), object);
    for (const Member& m : MEMBERS) {
        const Value v = e.getMember(object, m.name);
        if (!v.isNullish()) {
            // take may run script that overwrites the property, so the value read is rooted on its
            // own.
            script::Rooted<Value> value(e.heap(), v);
            take(e, format, m.prop, v);
        }
    }
    return format;
}

// Registers the class and stores its prototype in a slot of its own, where formatPrototype looks
// for it. Formats made by newTextFormatObject before this has run get the plain object prototype
// and so lack getTextExtent.
void openTextFormat(Engine& e, ScriptBridge&) {
    Object* proto = e.newObject();
    e.defineMethod(proto, "getTextExtent", getTextExtent);
    e.defineClass("TextFormat", textFormatConstruct, proto, script::attr::Hidden | script::attr::OnlyV6);
    e.global()->put(e.heap(), e.intern(FORMAT_PROTOTYPE_SLOT), Value::object(proto),
                    script::attr::DontEnum | script::attr::DontDelete | script::attr::ReadOnly);
}

}  // namespace player
