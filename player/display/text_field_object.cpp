// Text fields as the scripts see them: their objects, their variables, their placement from
// DefineEditText tags and the end-of-step refresh of bound fields.
#include <memory>
#include <string>

#include "player/display/character_library.h"
#include "player/display/field_variable.h"
#include "player/display/html_text.h"
#include "player/display/listener_list.h"
#include "player/display/script_bridge.h"
#include "player/display/text_field_script.h"
#include "player/display/timeline.h"

namespace player {
namespace {

using script::Object;
using script::Value;

// Looks in the hidden slot of _global that openTextField fills. If nothing is stored there, or the
// value is no object, a field object falls back to the plain Object prototype and has none of the
// text field members.
Object* fieldPrototype(script::Engine& e) {
    script::Property* p = e.global()->findOwnAny(e.intern(FIELD_PROTOTYPE_SLOT), false);
    return p && p->value.isObject() ? p->value.asObject() : e.protos().object;
}

// Folds A to Z and leaves other characters as they are, so two accented letters that differ in
// case stay different even in a caseless comparison.
char16_t lower(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c; }

// The lengths are compared first, which is what makes b[i] valid for each index of a.
bool sameName(std::u16string_view a, std::u16string_view b, bool caseless) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (caseless ? lower(a[i]) != lower(b[i]) : a[i] != b[i]) return false;
    }
    return true;
}

// Movie strings: UTF-8 from version 6, else the host's code page (Latin-1 when the host has none).
std::u16string movieText(ScriptBridge* bridge, int version, const std::string& bytes) {
    if (version >= 6) return utf8ToUtf16(bytes);
    if (bridge) {
        const TextMeasure& host = bridge->services().text;
        if (host.host && host.self) {
            // A failed conversion gives an empty result and falls through to the Latin-1 loop
            // below, so the caller gets some text in either case.
            if (auto wide = host.host->multiByteToUnicode(host.self, bytes)) return *wide;
        }
    }
    std::u16string out;
    // The cast matters where char is signed: byte 0xE9 must become U+00E9, but without it the sign
    // would be extended and give U+FFE9.
    for (char c : bytes) out.push_back(static_cast<unsigned char>(c));
    return out;
}

// Values other than 1 to 3, 0 among them, mean left.
TextAlign alignOfTag(std::uint8_t align) {
    switch (align) {
    case 1: return TextAlign::Right;
    case 2: return TextAlign::Center;
    case 3: return TextAlign::Justify;
    default: return TextAlign::Left;
    }
}

// Runs `native` under the engine's protection with the field objects as its arguments: what a
// script there throws, or the limits stop, ends there.
void runProtected(ScriptBridge& bridge, int version, script::NativeFn native, const std::vector<Value>& fields) {
    script::Engine* e = bridge.engine();
    if (!e) return;
    try {
        // The new function is held by nothing else yet, so it is rooted for as long as the call
        // may allocate and collect.
        script::Rooted<Value> fn(e->heap(), Value::object(e->newFunction(native)));
        // `this` is undefined for the native; bindFields, showFields and typedFields take their
        // fields from the arguments.
        bridge.reportResult(e->runCall(fn.get(), Value(), fields, version));
    } catch (const script::ScriptAbort&) {
        // No memory for the call itself: the budget's refusal is reported with the step.
    }
}

// Shows a value of the bound variable; the field's formats stay when the text is the same.
void showValue(ScriptBridge& bridge, TextField& field, const std::u16string& value) {
    if (field.html) {
        // An html field is compared by the markup it was last given, since its text() is the
        // parsed result: "<b>a</b>" is held as "a" and would look changed at each step. A field
        // without text is parsed again even when the markup is the same.
        if (value != field.shownValue || field.text().empty()) {
            MarkupText parsed = parseMarkup(value, field.newFormat);
            field.setFormattedText(std::move(parsed.text), std::move(parsed.runs));
        }
    } else if (value != field.text()) {
        field.setText(value);
    }
    field.shownValue = value;
    fitToText(measureFor(bridge), field);
}

ScriptBridge* bridgeOf(script::Engine& e) { return static_cast<ScriptBridge*>(e.host()); }

// A field is looked up just before it is bound, because binding an earlier one may run a getter
// that removes a later one. Such an argument gives null and is skipped.
Value bindFields(script::Engine& e, script::CallArgs& c) {
    ScriptBridge* bridge = bridgeOf(e);
    if (!bridge) return Value();
    for (const Value& o : c.args) {
        if (TextField* field = fieldOf(o)) bindVariable(e, *bridge, *field);
    }
    return Value();
}

Value showFields(script::Engine& e, script::CallArgs& c) {
    ScriptBridge* bridge = bridgeOf(e);
    if (!bridge) return Value();
    // Field objects, not fields: a variable's getter may remove fields, whose objects then say so.
    for (const Value& o : c.args) {
        TextField* field = fieldOf(o);
        if (!field || !field->variable) continue;
        Object* timeline = bridge->objectFor(field->parent());
        if (!timeline) continue;
        // A copy, since reading the variable may run a getter that removes the field or renames
        // its variable while the path is still in use.
        const std::u16string path = *field->variable;
        const Value v = readVariable(e, *timeline, path);
        if (v.isUndefined()) continue;
        // The value may be an object whose conversion to text runs script, so it stays rooted
        // until the text is there.
        script::Rooted<Value> keep(e.heap(), v);
        const std::u16string text = e.toText(v);
        // Both readVariable and toText may have removed the field, so the pointer from the top of
        // the loop is not used again.
        if (TextField* still = fieldOf(o)) showValue(*bridge, *still, text);
    }
    return Value();
}

// Typed text goes into the bound variable as a string (whatever the version), then the field's
// listeners hear onChanged.
Value typedFields(script::Engine& e, script::CallArgs& c) {
    ScriptBridge* bridge = bridgeOf(e);
    if (!bridge) return Value();
    for (const Value& o : c.args) {
        TextField* field = fieldOf(o);
        Object* timeline = field && field->variable ? bridge->objectFor(field->parent()) : nullptr;
        if (timeline) {
            const std::u16string path = *field->variable;
            const std::u16string text = field->text();
            // Recorded before the write, so that showBoundVariables finds the variable equal to
            // shownValue and does not parse an html field's typed text as markup, which would drop
            // its formats.
            field->shownValue = text;
            writeVariable(e, *timeline, path, e.str(text));
        }
        // Writing the variable may have run script that removed the field; its listeners are then
        // not called. A field without a variable comes straight here.
        if (fieldOf(o)) broadcast(e, o, "onChanged", std::span<const Value>(&o, 1));
    }
    return Value();
}

// The fields of the tree under t that `wanted` picks, in display order.
template <typename Wanted>
void collectFields(TimelineInstance& t, Wanted&& wanted, std::vector<TextField*>& out) {
    // The result holds raw pointers into the display tree, so the callers must turn them into
    // script objects before any script can change that tree. A sprite's fields come where the
    // sprite stands in its parent's list.
    for (auto& [depth, object] : t.displayList) {
        if (object.field && wanted(*object.field)) out.push_back(object.field.get());
        if (object.sprite) collectFields(*object.sprite, wanted, out);
    }
}

// The objects of those fields (made now: no script runs while they are made), then `native` on them.
void runOnFields(ScriptBridge& bridge, TimelineInstance& root, const std::vector<TextField*>& fields,
                 script::NativeFn native) {
    // With no fields to work on, the engine is not even asked for.
    script::Engine* e = fields.empty() ? nullptr : bridge.engine();
    if (!e) return;
    script::RootedValues objects(e->heap());
    for (TextField* field : fields) {
        // A field whose object could not be made is left out and the others still run.
        if (Object* o = textFieldObject(bridge, *field)) objects.values.push_back(Value::object(o));
    }
    runProtected(bridge, root.version(), native, objects.values);
}

}  // namespace

// Natives call this again after each step that can run script instead of keeping the pointer.
// Objects of another kind, those without a FieldHandle and those whose field has gone all give
// null.
TextField* fieldOf(const Value& v) {
    Object* o = v.objectOrNull();
    if (!o || o->kind() != script::ObjectKind::Other) return nullptr;
    auto* handle = o->stateAs<FieldHandle>();
    return handle ? handle->field : nullptr;
}

TextMeasure measureFor(ScriptBridge& bridge) { return bridge.services().text; }

// Searches by the field's address. The result points into the parent's display list, so it must be
// used before that list can change.
DisplayObject* placementOf(const TextField& field) {
    for (auto& [depth, object] : field.parent().displayList) {
        if (object.field.get() == &field) return &object;
    }
    return nullptr;
}

script::Object* textFieldObject(ScriptBridge& bridge, TextField& field) {
    if (field.object) return field.object;
    script::Engine* e = bridge.engine();
    if (!e) return nullptr;
    try {
        Object* o = e->newObject(fieldPrototype(*e), script::ObjectKind::Other);
        auto handle = std::make_unique<FieldHandle>();
        handle->field = &field;
        o->becomeKind(script::ObjectKind::Other, std::move(handle));
        // The field's own pointer to its object is unknown to the collector, so the object is
        // registered as a root until fieldGone removes it.
        e->addRoot(o);
        // Set before the listener array is allocated: if that allocation is refused, the handler
        // below still returns this object and fieldGone can still release it.
        field.object = o;
        field.engine = e;
        // A field hears its own events first, as its listeners do.
        const Value self = Value::object(o);
        o->put(e->heap(), e->names().listeners, Value::object(e->newArray(std::span<const Value>(&self, 1))),
               script::attr::DontEnum);
        return o;
    } catch (const script::ScriptAbort&) {
        // Null when the object itself could not be made, otherwise the object, possibly without
        // its listener array.
        return field.object;
    }
}

void fieldGone(TextField& field) {
    if (!field.object) return;
    // The handle is cleared first because scripts may hold the object longer than the field lives;
    // fieldOf then gives null instead of a dangling pointer. Once the root is removed, the
    // collector may take the object as soon as nothing refers to it.
    if (auto* handle = field.object->stateAs<FieldHandle>()) handle->field = nullptr;
    if (field.engine) field.engine->removeRoot(field.object);
    field.object = nullptr;
}

script::Object* textFieldNamed(ScriptBridge& bridge, TimelineInstance& parent, std::u16string_view name,
                               bool caseless) {
    if (parent.version() < 6) return nullptr;
    // With duplicate names the first field in the list wins. Objects that are not fields are
    // passed over even if their name matches.
    for (auto& [depth, object] : parent.displayList) {
        if (object.field && sameName(utf8ToUtf16(object.name), name, caseless)) {
            return textFieldObject(bridge, *object.field);
        }
    }
    return nullptr;
}

void bindVariable(script::Engine& e, ScriptBridge& bridge, TextField& field) {
    if (!field.variable) return;
    Object* timeline = bridge.objectFor(field.parent());
    Object* self = textFieldObject(bridge, field);
    if (!timeline || !self) return;
    // If the getter run by readVariable removes the field, fieldGone takes away the object's root,
    // and the lookup below would then read a collected object without this one.
    script::Rooted<Object*> keep(e.heap(), self);
    const std::u16string path = *field.variable;
    const Value v = readVariable(e, *timeline, path);
    TextField* f = fieldOf(Value::object(self));
    if (!f) return;
    if (v.isUndefined()) {
        // An html field hands its markup to the variable, not its plain text, so that showing the
        // variable later gives the same formats. An empty field writes nothing and the variable
        // stays undefined.
        const std::u16string& initial = f->html ? f->shownValue : f->text();
        if (!initial.empty()) writeVariable(e, *timeline, path, e.str(initial));
        return;
    }
    script::Rooted<Value> value(e.heap(), v);
    const std::u16string text = e.toText(v);
    if (TextField* still = fieldOf(Value::object(self))) showValue(bridge, *still, text);
}

void placeEditText(ScriptBridge* bridge, TimelineInstance& parent, DisplayObject& object, EditTextChar& edit) {
    const EditTextDef& def = edit.def;
    const int version = parent.version();
    // Text and font name are converted at the first placement and kept in the character; later
    // placements of the same character reuse them.
    if (!edit.text) edit.text = movieText(bridge, version, def.text);
    if (!edit.face) {
        edit.face = u"_sans";
        // A font id that is unknown, or that names some other kind of character, leaves the field
        // with _sans and the character's own bold and italic.
        Character* character = def.hasFont ? parent.characters.find(def.fontId) : nullptr;
        if (auto* font = character ? std::get_if<GlyphFont>(character) : nullptr) {
            std::string name = font->name;
            while (!name.empty() && name.back() == '\0') name.pop_back();
            // A name made up of NULs is empty by now and keeps _sans, though the font's bold and
            // italic are still taken.
            if (!name.empty()) edit.face = movieText(bridge, version, name);
            edit.bold = font->bold;
            edit.italic = font->italic;
        }
    }

    auto field = std::make_unique<TextField>(parent, def.bounds);
    TextFormat& format = field->newFormat;
    format.font = *edit.face;
    format.bold = edit.bold;
    format.italic = edit.italic;
    // The tag measures in twips, 20 to the pixel: a height of 240 gives size 12. The margins,
    // indent and leading are divided in the same way.
    format.size = def.fontHeight / 20.0;
    // Keeps the low 24 bits, the colour itself, so 0xFF336699 becomes 0x336699.
    format.color = def.color & 0xFFFFFFu;
    format.align = alignOfTag(def.align);
    format.leftMargin = def.leftMargin / 20.0;
    format.rightMargin = def.rightMargin / 20.0;
    format.indent = def.indent / 20.0;
    format.leading = def.leading / 20.0;
    field->wordWrap = def.wordWrap;
    field->multiline = def.multiline;
    field->password = def.password;
    field->html = def.html;
    // The tag's border flag stands for the white box with a black frame.
    field->border = field->background = def.border;
    field->selectable = !def.noSelect;
    field->input = !def.readOnly;
    field->embedFonts = def.useOutlines;
    field->autoSize = def.autoSize ? AutoSize::Left : AutoSize::None;
    if (def.maxLength) field->maxChars = *def.maxLength;
    if (def.html) {
        MarkupText parsed = parseMarkup(*edit.text, format);
        field->setFormattedText(std::move(parsed.text), std::move(parsed.runs));
        // The source markup is kept, so a variable holding the same string does not cause a second
        // parse.
        field->shownValue = *edit.text;
    } else {
        field->setText(*edit.text);
    }
    if (!def.variable.empty()) field->variable = movieText(bridge, version, def.variable);
    field->bindPending = field->variable.has_value();
    // The count lets bindPlacedFields return at once when nothing is waiting, without walking the
    // display tree.
    if (field->bindPending) ++parent.stage.fieldsToBind;
    if (bridge) fitToText(measureFor(*bridge), *field);
    object.field = std::move(field);
}

void bindPlacedFields(ScriptBridge& bridge) {
    TimelineInstance* main = bridge.root();
    if (!main || main->stage.fieldsToBind == 0) return;
    // Cleared before any script runs: fields placed by those scripts are counted anew and wait for
    // the next call.
    main->stage.fieldsToBind = 0;
    for (TimelineInstance* root : bridge.roots()) {
        // Collected separately for each root, because binding the fields of one root may run
        // script that removes fields of the next.
        std::vector<TextField*> fields;
        collectFields(*root, [](const TextField& f) { return f.bindPending; }, fields);
        for (TextField* field : fields) field->bindPending = false;
        runOnFields(bridge, *root, fields, bindFields);
    }
}

void fieldTyped(ScriptBridge& bridge, TextField& field) {
    // Refitted before the scripts run, so that listeners read the new size. They may remove the
    // field, so the caller must not use it after this function returns.
    fitToText(measureFor(bridge), field);
    runOnFields(bridge, field.parent(), {&field}, typedFields);
}

void showBoundVariables(ScriptBridge& bridge) {
    for (TimelineInstance* root : bridge.roots()) {
        std::vector<TextField*> fields;
        // showFields tests the variable again, since a getter run for an earlier field may have
        // unbound this one.
        collectFields(*root, [](const TextField& f) { return f.variable.has_value(); }, fields);
        runOnFields(bridge, *root, fields, showFields);
    }
}

}  // namespace player
