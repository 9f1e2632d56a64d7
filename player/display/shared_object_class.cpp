// SharedObject: objects whose `data` persists on the host between runs. getLocal returns the object
// at once with empty data and asks the host for what is stored; a later step puts it into data and
// calls the listeners of that name. flush() stores data (answered by onStatus at a later step);
// nothing is stored unless the movie flushes.
#include <algorithm>

#include "player/display/amf0_codec.h"
#include "player/display/data_requests.h"
#include "player/display/data_urls.h"
#include "player/display/host_data_classes.h"
#include "player/display/shared_object_data.h"
#include "player/script/conversions.h"

namespace player {
namespace {

using script::CallArgs;
using script::Engine;
using script::Object;
using script::Value;
namespace attr = script::attr;

class SharedObjectState final : public script::ObjectState {
public:
    std::string location, name;  // the key, UTF-8
    std::u16string scriptName;   // the name as scripts spell it (listeners match it)
    bool loaded = false;
    Object* data = nullptr;
    void trace(script::Tracer& t) override { t.mark(data); }
};

SharedObjectState* sharedObjectOf(const Value& v) {
    Object* o = v.objectOrNull();
    return o && o->kind() == script::ObjectKind::Other ? o->stateAs<SharedObjectState>() : nullptr;
}

// Names are file names on the host: none of the characters the format forbids, no control
// characters, and, since "/" makes folders, no empty, "." or ".." parts.
bool validName(std::u16string_view name) {
    constexpr std::u16string_view FORBIDDEN = u" ~%&\\;:\"',<>?#";
    if (name.empty() || name.size() > 255) return false;
    for (char16_t c : name) {
        if (c < 0x20 || c == 0x7F || FORBIDDEN.find(c) != std::u16string_view::npos) return false;
    }
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find(u'/', start);
        if (end == std::u16string_view::npos) end = name.size();
        const std::u16string_view part = name.substr(start, end - start);
        if (part.empty() || part == u"." || part == u"..") return false;
        start = end + 1;
    }
    return true;
}

// "/" or a prefix of the movie's path that ends at a "/" of it (or is all of it).
bool validLocalPath(std::string_view localPath, std::string_view moviePath) {
    if (localPath == "/") return true;
    if (localPath.empty() || !moviePath.starts_with(localPath)) return false;
    return localPath.size() == moviePath.size() || localPath.back() == '/' || moviePath[localPath.size()] == '/';
}

void callListeners(DataRequests& requests, Object* so, const std::u16string& name) {
    std::vector<Value> listeners;
    for (const auto& [listened, fn] : requests.sharedObjectListeners) {
        if (listened == name) listeners.push_back(fn);
    }
    for (const Value& fn : listeners) requests.callSoon(fn, Value(), {Value::object(so)});
}

// What was stored arrives: it goes into data (a missing or unreadable object leaves it empty), and
// the listeners of the name hear of it.
void applyStored(DataRequests& requests, Object* so, DataAnswer& answer) {
    SharedObjectState* state = sharedObjectOf(Value::object(so));
    if (!state) return;
    state->loaded = true;
    if (answer.ok && !answer.bytes.empty() && state->data) {
        const amf0::DecodeResult decoded = amf0::decode(answer.bytes);
        if (decoded.status == amf0::DecodeStatus::Ok) {
            restoreData(requests.engine(), &requests, decoded.document, state->data);
        }
    }
    callListeners(requests, so, state->scriptName);
}

void applyFlushResult(DataRequests& requests, Object* so, DataAnswer& answer) {
    Engine& e = requests.engine();
    script::Rooted<Object*> info(e.heap(), e.newObject());
    info->put(e.heap(), e.intern("code"), e.str(answer.ok ? "SharedObject.Flush.Success" : "SharedObject.Flush.Failed"));
    info->put(e.heap(), e.intern("level"), e.str(answer.ok ? "status" : "error"));
    const Value arg = Value::object(info.get());
    e.callMethod(Value::object(so), e.intern("onStatus"), std::span<const Value>(&arg, 1));
}

// The bytes data is stored as; nullopt when it cannot be written (nested too deep, too many objects).
std::optional<std::vector<std::uint8_t>> encodedData(Engine& e, const SharedObjectState& state) {
    const std::optional<amf0::Document> doc = captureData(e, state.data);
    if (!doc) return std::nullopt;
    amf0::EncodeResult encoded = amf0::encode(*doc);
    if (encoded.status != amf0::EncodeStatus::Ok) return std::nullopt;
    return std::move(encoded.bytes);
}

Value getLocal(Engine& e, CallArgs& c) {
    DataRequests* requests = dataRequestsOf(e);
    if (!requests || !requests->classes.sharedObject) return Value::null();
    const std::u16string name = e.toText(c.arg(0));
    if (!validName(name)) return Value::null();
    const std::string moviePath = urlPath(requests->movieUrl());
    std::string location = moviePath;
    if (!c.arg(1).isNullish()) location = script::toUtf8(e.toText(c.arg(1)));
    if (!validLocalPath(location, moviePath)) return Value::null();

    auto key = std::make_pair(location, script::toUtf8(name));
    if (const auto found = requests->sharedObjects.find(key); found != requests->sharedObjects.end()) {
        return Value::object(found->second);
    }
    script::Rooted<Object*> so(e.heap(), e.newObject(requests->classes.sharedObject, script::ObjectKind::Other));
    auto state = std::make_unique<SharedObjectState>();
    state->location = location;
    state->name = key.second;
    state->scriptName = name;
    state->data = e.newObject();
    SharedObjectState* kept = state.get();
    so->becomeKind(script::ObjectKind::Other, std::move(state));
    so->put(e.heap(), e.intern("data"), Value::object(kept->data), attr::DontEnum | attr::DontDelete | attr::ReadOnly);
    requests->sharedObjects.emplace(std::move(key), so.get());
    HostDataPort* port = requests->port();
    requests->expect(port ? port->loadStored(kept->location, kept->name) : std::nullopt, DataAnswer::Kind::Stored,
                     so.get(), &applyStored);
    return Value::object(so.get());
}

// "pending" when the write went to the host; false when data is too large for the host, cannot be
// encoded, or the host refused it.
Value flush(Engine& e, CallArgs& c) {
    SharedObjectState* state = sharedObjectOf(c.self);
    DataRequests* requests = dataRequestsOf(e);
    if (!state || !requests || !requests->port()) return Value::boolean(false);
    script::Rooted<Value> self(e.heap(), c.self);
    const auto bytes = encodedData(e, *state);
    state = sharedObjectOf(self.get());  // XML values may have run script
    if (!state || !bytes) return Value::boolean(false);
    HostDataPort& port = *requests->port();
    if (bytes->size() > port.storageLimit()) return Value::boolean(false);
    const std::optional<DataTicket> ticket = port.store(state->location, state->name, *bytes);
    if (!ticket) return Value::boolean(false);
    requests->expect(ticket, DataAnswer::Kind::StoreResult, self.get().asObject(), &applyFlushResult);
    return e.str("pending");
}

// Empties data and has the host delete the stored object (no onStatus follows).
Value clear(Engine& e, CallArgs& c) {
    SharedObjectState* state = sharedObjectOf(c.self);
    DataRequests* requests = dataRequestsOf(e);
    if (!state || !state->data) return Value();
    std::vector<script::String*> names;
    state->data->forEachOwnNewestFirst([&](script::Property& p) { names.push_back(p.name); });
    for (script::String* name : names) state->data->remove(name, 8);
    if (requests && requests->port()) requests->port()->removeStored(state->location, state->name);
    return Value();
}

// Bytes of the encoded data; 0 until loaded and while data is empty.
Value getSize(Engine& e, CallArgs& c) {
    SharedObjectState* state = sharedObjectOf(c.self);
    if (!state || !state->loaded || !state->data || state->data->ownCount() == 0) return Value::number(0);
    script::Rooted<Value> self(e.heap(), c.self);
    const auto bytes = encodedData(e, *state);
    return Value::number(bytes ? static_cast<double>(bytes->size()) : 0);
}

Value getMaxSize(Engine& e, CallArgs&) {
    DataRequests* requests = dataRequestsOf(e);
    return Value::number(requests && requests->port() ? requests->port()->storageLimit() : 0);
}

// addListener(name, fn): fn(so) once the object of that name has arrived; at the next step when it
// already has.
Value addListener(Engine& e, CallArgs& c) {
    DataRequests* requests = dataRequestsOf(e);
    if (!requests) return Value::boolean(false);
    const std::u16string name = e.toText(c.arg(0));
    const Value fn = c.arg(1);
    requests->sharedObjectListeners.emplace_back(name, fn);
    for (const auto& [key, so] : requests->sharedObjects) {
        SharedObjectState* state = sharedObjectOf(Value::object(so));
        if (state && state->loaded && state->scriptName == name) requests->defer(fn, Value(), {Value::object(so)});
    }
    return Value::boolean(true);
}

Value removeListener(Engine& e, CallArgs& c) {
    DataRequests* requests = dataRequestsOf(e);
    if (!requests) return Value::boolean(false);
    const std::u16string name = e.toText(c.arg(0));
    auto& list = requests->sharedObjectListeners;
    const auto before = list.size();
    list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& entry) { return entry.first == name; }),
               list.end());
    return Value::boolean(list.size() != before);
}

Value sharedObjectConstruct(Engine&, CallArgs&) { return Value(); }

}  // namespace

void openSharedObject(Engine& e, DataRequests& requests) {
    Object* proto = e.newObject();
    requests.classes.sharedObject = proto;
    Object* ctor = e.defineClass("SharedObject", sharedObjectConstruct, proto, attr::Hidden | attr::OnlyV6);
    e.defineMethod(ctor, "getLocal", getLocal);
    e.defineMethod(ctor, "addListener", addListener);
    e.defineMethod(ctor, "removeListener", removeListener);
    e.defineMethod(ctor, "getMaxSize", getMaxSize);
    e.defineMethod(proto, "flush", flush);
    e.defineMethod(proto, "clear", clear);
    e.defineMethod(proto, "getSize", getSize);
}

}  // namespace player
