// Where text fields meet the scripts: the script object of a field (TextField.prototype, from
// version 6; older scripts reach a field only through its variable), the binding of a field to its
// variable, and the moments the display and the bridge tell the fields about. The TextField and
// TextFormat classes themselves are in textfield_class.cpp and textformat_class.cpp.
#pragma once

#include <string_view>

#include "player/display/text_field.h"
#include "player/display/text_field_layout.h"
#include "player/script/engine.h"

namespace player {

class ScriptBridge;
struct DisplayObject;
struct EditTextChar;

// Hidden members of _global (no identifier can spell them) keeping the prototypes new field and
// format objects get, so that a script replacing _global.TextField changes nothing for them.
inline constexpr std::u16string_view FIELD_PROTOTYPE_SLOT = u"\u0001TextField.prototype";
inline constexpr std::u16string_view FORMAT_PROTOTYPE_SLOT = u"\u0001TextFormat.prototype";

// The hidden state of a field's script object; `field` is null once the field has left the display.
class FieldHandle final : public script::ObjectState {
public:
    TextField* field = nullptr;
};

// The field a script value stands for, or null (no field object, or the field is gone).
TextField* fieldOf(const script::Value& v);

// The script object of a field, made on first use (a root while the field lives); null before
// version 6, without an engine or when the memory for it is refused.
script::Object* textFieldObject(ScriptBridge& bridge, TextField& field);

// A DefineEditText character was placed as `object` in `parent`: the object gets its field with
// the tag's text and properties. No script runs: the field's variable is bound by the next
// bindPlacedFields. bridge may be null (no scripts).
void placeEditText(ScriptBridge* bridge, TimelineInstance& parent, DisplayObject& object, EditTextChar& edit);

// Once a change of the display list is complete: the fields it placed take or show their variables.
void bindPlacedFields(ScriptBridge& bridge);

// Binds the field to the variable it names now (field.variable): an undefined variable takes the
// field's text when it has one, otherwise the field shows the variable. Runs inside script.
void bindVariable(script::Engine& e, ScriptBridge& bridge, TextField& field);

// After the frame actions of a step: every bound field shows its variable's value (an undefined
// variable leaves the field as it is).
void showBoundVariables(ScriptBridge& bridge);

// Text was typed into the field: it refits, its variable takes the text and its onChanged
// listeners run.
void fieldTyped(ScriptBridge& bridge, TextField& field);

// The field named `name` among parent's display objects, as a script object (version 6 on).
script::Object* textFieldNamed(ScriptBridge& bridge, TimelineInstance& parent, std::u16string_view name,
                               bool caseless);

// The display object that places the field in its parent, or null.
DisplayObject* placementOf(const TextField& field);

// What measuring needs of the host, from the bridge's services.
TextMeasure measureFor(ScriptBridge& bridge);

// Called by the field's destructor: its script object is dead from now on.
void fieldGone(TextField& field);

// TextFormat objects (textformat_class.cpp): a new one holding `format` (unset properties are
// null), and the format an object's properties give (null and undefined leave a property unset).
script::Object* newTextFormatObject(script::Engine& e, const TextFormat& format);
TextFormat textFormatOf(script::Engine& e, const script::Value& object);
void openTextFormat(script::Engine& e, ScriptBridge& bridge);

}  // namespace player
