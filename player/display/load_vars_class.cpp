// LoadVars: variables as the properties of an object, loaded from a URL (onData, then onLoad at a
// later step), decoded from and written to the URL-encoded form. Also the clip method
// loadVariables, which puts loaded variables onto a clip.
#include "player/display/data_requests.h"
#include "player/display/form_variables.h"
#include "player/display/load_methods.h"
#include "player/display/host_data_classes.h"

namespace player {
namespace {

using script::CallArgs;
using script::Engine;
using script::Object;
using script::Value;
namespace attr = script::attr;

bool utf8For(Engine& e) {
    DataRequests* requests = dataRequestsOf(e);
    return requests ? requests->loadsUtf8() : e.version() >= 6;
}

Value loadVarsConstruct(Engine&, CallArgs& c) {
    Object* self = c.self.objectOrNull();
    if (!self || c.kind == script::CallKind::Call) return Value();
    self->becomeKind(script::ObjectKind::Other, std::make_unique<LoadedState>());
    return Value();
}

// Each variable is set as a string through the ordinary write (watchpoints see it).
Value loadVarsDecode(Engine& e, CallArgs& c) {
    if (!c.self.isObject()) return Value();
    script::Rooted<Value> source(e.heap(), Value::string(e.toString(c.arg(0))));
    for (const FormVariable& v : decodeFormVariables(source.get().asString()->text(), utf8For(e))) {
        e.setMember(c.self, e.intern(v.name), e.str(v.value));
    }
    return Value();
}

// name=value pairs of the enumerable properties in for..in order, functions, clips and other
// objects left out.
Value loadVarsToString(Engine& e, CallArgs& c) {
    if (!c.self.isObject()) return e.str("");
    const bool utf8 = e.version() >= 6;
    script::RootedValues names(e.heap());
    for (script::String* name : e.enumerate(c.self.asObject())) names.values.push_back(Value::string(name));
    std::u16string out;
    for (const Value& name : names.values) {
        script::Rooted<Value> v(e.heap(), e.getMember(c.self, name.asString()));
        if (v.get().isObject()) continue;
        const std::u16string text = e.toText(v.get());
        if (!out.empty()) out += u'&';
        out += escapeFormText(name.asString()->text(), utf8);
        out += u'=';
        out += escapeFormText(text, utf8);
        e.heap().require(out.size() * sizeof(char16_t));
    }
    return e.str(std::move(out));
}

Value loadVarsOnData(Engine& e, CallArgs& c) { return defaultOnData(e, c, "decode"); }

Value noOp(Engine&, CallArgs&) { return Value(); }

// mc.loadVariables(url [, method]): the variables are not sent, the host serves local files only.
Value clipLoadVariables(Engine& e, CallArgs& c) {
    Object* clip = c.self.objectOrNull();
    DataRequests* requests = dataRequestsOf(e);
    if (!clip || !clip->isClip() || !requests) return Value();
    script::Rooted<Value> url(e.heap(), Value::string(e.toString(c.arg(0))));
    requests->loadVariables(*clip, url.get().asString()->text());
    return Value();
}

}  // namespace

void openLoadVars(Engine& e, DataRequests&) {
    Object* proto = e.newObject();
    e.defineClass("LoadVars", loadVarsConstruct, proto, attr::Hidden | attr::OnlyV6);
    defineLoadMethods(e, proto);
    e.defineMethod(proto, "decode", loadVarsDecode);
    e.defineMethod(proto, "toString", loadVarsToString);
    e.defineMethod(proto, "onData", loadVarsOnData);
    e.defineMethod(proto, "onLoad", noOp);

    // The clip method, unless the clip class brought its own.
    if (Object* clips = e.protos().movieClip; clips && !clips->findOwnAny(e.intern("loadVariables"), false)) {
        e.defineMethod(clips, "loadVariables", clipLoadVariables);
    }
}

}  // namespace player
