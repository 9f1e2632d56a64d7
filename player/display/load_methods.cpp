/*
 * Runs the life of a load as scripts see it. Starting one marks the target as not loaded and hands
 * its URL to DataRequests together with a callback; the answer comes back through that callback,
 * which calls the target's onData. The default onData parses the text, sets loaded and calls
 * onLoad, in that order. Meanwhile the byte getters report from the state kept on the object,
 * asking DataRequests while the request is pending.
 */
#include "player/display/load_methods.h"

#include "player/display/data_requests.h"
#include "player/display/form_variables.h"

namespace player {
namespace {

using script::CallArgs;
using script::Engine;
using script::Object;
using script::Value;
namespace attr = script::attr;

constexpr std::string_view CONTENT_TYPE = "application/x-www-form-urlencoded";

void deliverToOnData(DataRequests& requests, Object* target, DataAnswer& answer) {
    Engine& e = requests.engine();
    script::Rooted<Value> src(e.heap(),
                              answer.ok ? e.str(decodeLoadedText(answer.bytes, requests.loadsUtf8())) : Value());
    // The method is looked up by name on the target, so an onData set by a script replaces the
    // default one, and with it the parsing, the loaded flag and the onLoad call.
    e.callMethod(Value::object(target), e.intern("onData"), std::span<const Value>(&src.get(), 1));
}

// True when the request went out ("" is no URL). The object's `loaded` is false until it ends.
bool startLoad(Engine& e, Object* target, const Value& url) {
    DataRequests* requests = dataRequestsOf(e);
    if (!requests || !target) return false;
    // Converting the URL to a string and the steps after it can allocate, so the target is rooted
    // before them.
    script::Rooted<Object*> keepTarget(e.heap(), target);
    script::Rooted<Value> text(e.heap(), Value::string(e.toString(url)));
    // Refused before loaded is touched, so a load with an empty URL leaves the object as it was.
    if (text.get().asString()->length() == 0) return false;
    // DontEnum keeps the flag out of for..in, and so out of the text LoadVars builds from its
    // enumerable properties.
    target->put(e.heap(), e.intern("loaded"), Value::boolean(false), attr::DontEnum);
    requests->loadUrl(text.get().asString()->text(), target, &deliverToOnData);
    return true;
}

Value load(Engine& e, CallArgs& c) { return Value::boolean(startLoad(e, c.self.objectOrNull(), c.arg(0))); }

// Loads into the target; the variables are not sent, the host serves local files only.
Value sendAndLoad(Engine& e, CallArgs& c) { return Value::boolean(startLoad(e, c.arg(1).objectOrNull(), c.arg(0))); }

// No browser window to send to.
Value send(Engine&, CallArgs&) { return Value::boolean(false); }

LoadedState* loadedStateOf(const Value& v) {
    Object* o = v.objectOrNull();
    return o ? o->stateAs<LoadedState>() : nullptr;
}

// Gives undefined until a load has started, the live progress while it is pending, and the counts
// stored in the state otherwise.
Value bytes(Engine& e, CallArgs& c, bool total) {
    LoadedState* state = loadedStateOf(c.self);
    DataRequests* requests = dataRequestsOf(e);
    if (!state || !state->started) return Value();
    if (state->pending && requests) {
        const LoadProgress p = requests->progress(*state->pending);
        return Value::number(static_cast<double>(total ? p.total : p.loaded));
    }
    return Value::number(static_cast<double>(total ? state->total : state->loaded));
}

Value getBytesLoaded(Engine& e, CallArgs& c) { return bytes(e, c, false); }
Value getBytesTotal(Engine& e, CallArgs& c) { return bytes(e, c, true); }

// (name, value) or ([name1, value1, ...]): kept in `_customHeaders`; local files go without them.
Value addRequestHeader(Engine& e, CallArgs& c) {
    Object* self = c.self.objectOrNull();
    if (!self) return Value();
    script::String* key = e.intern("_customHeaders");
    script::Property* p = self->findOwn(key, e.version());
    Object* list = p && !p->isAccessor() ? p->value.objectOrNull() : nullptr;
    // A missing list, or a value that is not an array, is replaced by a new array. The list is
    // flat, with names and values alternating, and later calls append to it.
    if (!list || !list->array()) {
        list = e.newArray();
        self->put(e.heap(), key, Value::object(list), attr::DontEnum);
    }
    script::Rooted<Object*> keep(e.heap(), list);
    if (Object* pairs = c.arg(0).objectOrNull(); pairs && pairs->array()) {
        const script::ArrayState& from = *pairs->array();
        // Testing i + 1 avoids subtracting from an unsigned length that may be 0, and drops an odd
        // last entry: with length 5 the pairs start at 0 and 2.
        for (std::uint32_t i = 0; i + 1 < from.length(); i += 2) {
            // A pair goes in whole or not at all, which keeps names and values aligned.
            if (!from.get(i).isString() || !from.get(i + 1).isString()) continue;
            list->array()->push(e.heap(), from.get(i));
            list->array()->push(e.heap(), from.get(i + 1));
        }
    } else if (c.arg(0).isString() && c.arg(1).isString()) {
        list->array()->push(e.heap(), c.arg(0));
        list->array()->push(e.heap(), c.arg(1));
    }
    return Value();
}

}  // namespace

void defineLoadMethods(Engine& e, Object* prototype) {
    e.defineMethod(prototype, "load", load);
    e.defineMethod(prototype, "send", send);
    e.defineMethod(prototype, "sendAndLoad", sendAndLoad);
    e.defineMethod(prototype, "getBytesLoaded", getBytesLoaded);
    e.defineMethod(prototype, "getBytesTotal", getBytesTotal);
    e.defineMethod(prototype, "addRequestHeader", addRequestHeader);
    e.defineValue(prototype, "contentType", e.str(CONTENT_TYPE));
}

script::Value defaultOnData(script::Engine& e, script::CallArgs& c, std::string_view parseMethod) {
    using script::Value;
    const Value self = c.self;
    if (!self.isObject()) return Value();
    // Only undefined means failure. An empty file arrives as an empty string and takes the success
    // path below.
    if (c.arg(0).isUndefined()) {
        const Value no = Value::boolean(false);
        e.callMethod(self, e.intern("onLoad"), std::span<const Value>(&no, 1));
        return Value();
    }
    const Value src = c.arg(0);
    e.callMethod(self, e.intern(parseMethod), std::span<const Value>(&src, 1));
    // Set after parsing and before onLoad, so the handler finds both the parsed data and a true
    // flag. Unlike the direct put when the load starts, this is an ordinary member write.
    e.setMember(self, "loaded", Value::boolean(true));
    const Value yes = Value::boolean(true);
    e.callMethod(self, e.intern("onLoad"), std::span<const Value>(&yes, 1));
    return Value();
}

}  // namespace player
