// Sound (v5): this player plays no sound. A Sound keeps what scripts set (the attached id, volume,
// pan, the channel transform) and answers with it; loadSound (v6) fails at the start of the next
// step with onLoad(false), as a load the host cannot serve.
#include <memory>
#include <string>

#include "player/display/display_classes.h"
#include "player/display/script_bridge.h"

namespace player {
namespace {

using script::CallArgs;
using script::Engine;
using script::Object;
using script::Value;

// Sounds whose loadSound waits for its answer: a hidden member of _global (an array).
constexpr std::u16string_view PENDING_SLOT = u"\u0001soundLoads";

// The native side of a Sound object, attached to it by soundConstruct. The numbers start at the
// values a script reads before setting anything: volume 100, pan 0, and 100, 0, 0, 100 for the
// transform.
class SoundState final : public script::ObjectState {
public:
    Value target;
    Value attached;  // the id given to attachSound
    double volume = 100, pan = 0;
    double ll = 100, lr = 0, rl = 0, rr = 100;
    // Both script values must be marked, or the collector could free them while the Sound is still
    // in use. A new field of type Value needs a line here as well.
    void trace(script::Tracer& t) override {
        t.mark(target);
        t.mark(attached);
    }
};

// Null when `self` is not an object or has no such state. The methods check for this and then
// return undefined, so calling one on a foreign object does nothing to it.
SoundState* soundOf(const Value& self) {
    Object* o = self.objectOrNull();
    return o ? o->stateAs<SoundState>() : nullptr;
}

Value soundConstruct(Engine&, CallArgs& c) {
    Object* self = c.self.objectOrNull();
    // A plain call, Sound() without construction, leaves `self` as it is.
    if (!self || c.kind == script::CallKind::Call) return Value();
    auto state = std::make_unique<SoundState>();
    state->target = c.arg(0);
    self->becomeKind(script::ObjectKind::Other, std::move(state));
    return Value();
}

Value attachSound(Engine& e, CallArgs& c) {
    // The conversion comes first because toString can run script; the state is looked up
    // afterwards, so no pointer to it is held meanwhile.
    const Value id = Value::string(e.toString(c.arg(0)));
    if (SoundState* s = soundOf(c.self)) s->attached = id;
    return Value();
}

Value nothing(Engine&, CallArgs&) { return Value(); }
Value zero(Engine&, CallArgs&) { return Value::number(0); }

// The member pointer is a template argument, so one body serves both volume and pan while each
// instance remains a plain function defineMethod can take.
template <double SoundState::*Member>
Value getNumber(Engine&, CallArgs& c) {
    SoundState* s = soundOf(c.self);
    return s ? Value::number(s->*Member) : Value();
}

template <double SoundState::*Member>
Value setNumber(Engine& e, CallArgs& c) {
    // Converted before the state is looked up, since valueOf can run script. The number is stored
    // without clamping: after setVolume(250), getVolume answers 250.
    const double v = e.toNumber(c.arg(0));
    if (SoundState* s = soundOf(c.self)) s->*Member = v;
    return Value();
}

// Shared by setTransform and getTransform, so the names read and the names written cannot drift
// apart. setTransform's loops and its `given` array count on four entries.
constexpr std::pair<std::string_view, double SoundState::*> CHANNELS[] = {
    {"ll", &SoundState::ll}, {"lr", &SoundState::lr}, {"rl", &SoundState::rl}, {"rr", &SoundState::rr}};

// setTransform({ll, lr, rl, rr}): the fields given change, the others stay.
Value setTransform(Engine& e, CallArgs& c) {
    const Value o = c.arg(0);
    if (!o.isObject()) return Value();
    // Reading and converting happen for all four fields before any is stored, because getters and
    // valueOf can run script. With {ll: 50}, only given[0] is filled, so ll becomes 50 and the
    // other three keep their values.
    std::optional<double> given[4];
    for (std::size_t i = 0; i < 4; ++i) {
        const Value v = e.getMember(o, CHANNELS[i].first);
        if (!v.isUndefined()) given[i] = e.toNumber(v);
    }
    SoundState* s = soundOf(c.self);
    if (!s) return Value();
    for (std::size_t i = 0; i < 4; ++i) {
        if (given[i]) s->*CHANNELS[i].second = *given[i];
    }
    return Value();
}

Value getTransform(Engine& e, CallArgs& c) {
    SoundState* s = soundOf(c.self);
    if (!s) return Value();
    // Copied before the allocations below, so the answer shows the four numbers of one moment and
    // does not depend on the state pointer staying valid.
    const SoundState copy = *s;
    Object* result = e.newObject();
    for (const auto& [name, member] : CHANNELS) result->put(e.heap(), e.intern(name), Value::number(copy.*member));
    return Value::object(result);
}

// Finds the waiting list or makes it on first use. Hanging it on _global keeps the list, and the
// sounds in it, reachable between steps.
Object* pendingLoads(Engine& e) {
    script::String* slot = e.intern(PENDING_SLOT);
    if (script::Property* p = e.global()->findOwnAny(slot, false); p && p->value.isObject()) return p->value.asObject();
    Object* list = e.newArray();
    e.global()->put(e.heap(), slot, Value::object(list), script::attr::DontEnum | script::attr::DontDelete);
    return list;
}

// The arguments are not read, since each load ends the same way. Calling it twice on one Sound
// queues it twice and brings two onLoad calls.
Value loadSound(Engine& e, CallArgs& c) {
    if (!soundOf(c.self)) return Value();
    pendingLoads(e)->array()->push(e.heap(), c.self);
    return Value();
}

}  // namespace

void openSound(Engine& e, ScriptBridge&) {
    Object* proto = e.newObject();
    e.defineMethod(proto, "attachSound", attachSound);
    e.defineMethod(proto, "start", nothing);
    e.defineMethod(proto, "stop", nothing);
    e.defineMethod(proto, "setVolume", setNumber<&SoundState::volume>);
    e.defineMethod(proto, "getVolume", getNumber<&SoundState::volume>);
    e.defineMethod(proto, "setPan", setNumber<&SoundState::pan>);
    e.defineMethod(proto, "getPan", getNumber<&SoundState::pan>);
    e.defineMethod(proto, "setTransform", setTransform);
    e.defineMethod(proto, "getTransform", getTransform);
    constexpr std::uint32_t v6 = script::attr::Hidden | script::attr::OnlyV6;
    e.defineMethod(proto, "loadSound", loadSound, v6);
    e.defineMethod(proto, "getBytesLoaded", zero, v6);
    e.defineMethod(proto, "getBytesTotal", zero, v6);
    e.defineValue(proto, "duration", Value::number(0), v6);
    e.defineValue(proto, "position", Value::number(0), v6);
    e.defineClass("Sound", soundConstruct, proto);
}

// Empties the waiting list and calls onLoad(false) on each sound that was in it, in the order
// asked. It looks the slot up directly instead of through pendingLoads, so a movie that never
// loads a sound gets no list.
void answerSoundLoads(ScriptBridge& bridge) {
    script::Engine* e = bridge.existingEngine();
    if (!e) return;
    script::Property* p = e->global()->findOwnAny(e->intern(PENDING_SLOT), false);
    Object* list = p ? p->value.objectOrNull() : nullptr;
    if (!list || !list->array() || list->array()->length() == 0) return;
    // Loads asked for by these handlers are answered at the next step.
    script::RootedValues sounds(e->heap());
    // The sounds are copied out and the list emptied before any handler runs. A handler that calls
    // loadSound again therefore adds to the next round rather than extending this loop, and the
    // roots keep the sounds alive once the list has let go of them.
    for (std::uint32_t i = 0; i < list->array()->length(); ++i) sounds.values.push_back(list->array()->get(i));
    list->array()->setLength(e->heap(), 0);
    const Value failed = Value::boolean(false);
    try {
        script::Rooted<script::String*> onLoad(e->heap(), e->intern("onLoad"));
        for (const Value& sound : sounds.values) {
            const std::span<const Value> args(&failed, 1);
            bridge.reportResult(e->runCall(Value(), sound, args, bridge.movieVersion(), onLoad));
        }
    } catch (const script::ScriptAbort&) {
        // No memory to make the call: the budget's refusal is reported with the step.
    }
}

}  // namespace player
