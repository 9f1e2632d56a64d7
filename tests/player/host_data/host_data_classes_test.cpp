// The host-data classes in a movie's engine, against a port whose answers the test gives: shared
// objects (names and paths, data arriving a step later, listeners, flush and its status, clear,
// hostile stored bytes), LoadVars and XML loads (URLs resolved and kept in the movie's folder,
// onLoad at the step after the answer, bytes loaded), and the XML tree's methods.
#include <gtest/gtest.h>

#include "player/display/amf0_codec.h"
#include "player/display/host_data_port.h"
#include "player/display/movie_runtime.h"
#include "player/format/movie_index.h"
#include "player/script/conversions.h"
#include "tests/player/movie_writer.h"

namespace {

using player::DataAnswer;
using player::DataTicket;
using script::Value;
using Bytes = std::vector<std::uint8_t>;

// Stands in for the host. Accepted requests are only noted and given a ticket; nothing is answered
// until a test queues an answer with that ticket, and the runtime fetches it through takeAnswers.
// This lets a test look at the state between a request, its answer and the step that delivers it.
class FakePort final : public player::HostDataPort {
public:
    struct Request {
        std::string what, where, name;
        Bytes bytes;
        // Real tickets start at 100, so 0 marks a request that was not found.
        DataTicket ticket = 0;
    };
    std::vector<Request> requests;
    std::vector<DataAnswer> answers;
    // Tests lower this between two flushes, which works because the limit is asked for again at
    // the later flush.
    std::uint32_t limit = 4096;
    bool refuseStores = false;

    std::optional<DataTicket> loadUrl(std::string_view url) override { return add("url", url, "", {}); }
    // The same numbers for any ticket, 3 loaded of 10, so a test can tell the port's progress from
    // a count of real bytes.
    player::LoadProgress progress(DataTicket) const override { return {3, 10}; }
    std::optional<DataTicket> loadStored(std::string_view location, std::string_view name) override {
        return add("load", location, name, {});
    }
    std::optional<DataTicket> store(std::string_view location, std::string_view name,
                                    std::span<const std::uint8_t> bytes) override {
        // Returns before anything is noted, so a refused store leaves the request list as it was.
        if (refuseStores) return std::nullopt;
        // Copied, because the span only views memory that belongs to the caller.
        return add("store", location, name, Bytes(bytes.begin(), bytes.end()));
    }
    std::optional<DataTicket> removeStored(std::string_view location, std::string_view name) override {
        return add("remove", location, name, {});
    }
    std::uint32_t storageLimit() override { return limit; }
    // The exchange leaves the queue empty, so an answer is delivered once and not again at the
    // following step.
    std::vector<DataAnswer> takeAnswers() override { return std::exchange(answers, {}); }

    void answer(DataAnswer::Kind kind, DataTicket ticket, bool ok, Bytes bytes = {}) {
        DataAnswer a;
        a.kind = kind;
        a.ticket = ticket;
        a.ok = ok;
        // Has to come before the move in the next statement, after which the size of bytes can no
        // longer be relied on.
        a.announced = bytes.size();
        a.bytes = std::move(bytes);
        answers.push_back(std::move(a));
    }
    // Searches from the newest request backwards. The reference points into the vector and may
    // dangle once another request is added, which is why tests that go on making calls copy the
    // result. When nothing matches, an empty request comes back, so a comparison fails instead of
    // reading past the list.
    const Request& last(std::string_view what) const {
        for (auto it = requests.rbegin(); it != requests.rend(); ++it) {
            if (it->what == what) return *it;
        }
        static const Request none;
        return none;
    }

private:
    DataTicket add(std::string what, std::string_view where, std::string_view name, Bytes bytes) {
        // The request keeps the same ticket that the next line returns; the counter moves on only
        // afterwards. One counter serves all kinds of request, so tickets are unique across loads,
        // stores and removals.
        requests.push_back({std::move(what), std::string(where), std::string(name), std::move(bytes), next_});
        return next_++;
    }
    DataTicket next_ = 100;
};

// What the handlers saw, in order.
std::vector<std::u16string>* calls = nullptr;

// One native function serves as every labelled handler: it reads the label from the function
// object that was called. The line is the label followed by the arguments, such as "onLoad true".
Value record(script::Engine& e, script::CallArgs& c) {
    std::u16string line = e.toText(e.getMember(c.callee ? Value::object(c.callee) : Value(), "label"));
    for (const Value& a : c.args) {
        line += u" ";
        // Objects of a special kind are written as "[object]", while a plain one goes through
        // toText. A shared object passed to a listener therefore reads "early [object]", but the
        // info object of onStatus reads "status [object Object]".
        line += a.isObject() && a.asObject()->kind() != script::ObjectKind::Plain ? u"[object]" : e.toText(a);
    }
    calls->push_back(line);
    return Value();
}

// Runs a small movie with its script engine against the fake port. A test usually calls a script
// method, finds the request in the port, queues an answer, calls step and then checks the object
// and the lines in seen. The helpers wrap engine calls so that a test reads much like the script
// it stands for.
class HostDataClassesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // record is a plain function without access to the fixture, so it finds the list through
        // this global.
        calls = &seen;
        movie_writer::MovieWriter writer(100, 100, 8);
        writer.showFrame();
        writer.showFrame();
        const Bytes bytes = writer.finish();
        auto movie = player::loadMovie(bytes, budget.left());
        ASSERT_TRUE(movie);
        player::ScriptServices services;
        services.hostData = &port;
        services.movieUrl = "file:///case/dir/movie.swf";
        runtime = std::make_unique<player::MovieRuntime>(std::move(movie), budget, player::BudgetTicket(), services);
        // The engine belongs to the runtime, so this pointer is good only until TearDown resets
        // it.
        e = runtime->scripts().engine();
        ASSERT_NE(e, nullptr);
    }
    void TearDown() override {
        // The runtime goes first, so a handler called while it shuts down would still find a list
        // to write to.
        runtime.reset();
        calls = nullptr;
    }

    Value global(std::string_view name) { return e->getMember(Value::object(e->global()), name); }
    Value call(const Value& on, std::string_view method, std::vector<Value> args = {}) {
        return e->callMethod(on, e->intern(method), args);
    }
    Value str(std::u16string_view s) { return e->str(std::u16string(s)); }
    Value make(std::string_view cls, std::vector<Value> args = {}) { return e->construct(global(cls), args); }
    // A handler that records its label and arguments.
    Value handler(std::string_view label) {
        // A new function for each call, so two handlers keep separate labels.
        script::Object* f = e->newFunction(record);
        f->put(e->heap(), e->intern("label"), e->str(label));
        return Value::object(f);
    }
    void set(const Value& on, std::string_view name, const Value& v) { e->setMember(on, name, v); }
    Value get(const Value& on, std::string_view name) { return e->getMember(on, name); }
    // Keeps a value alive across steps (as a variable of _global).
    Value keep(std::string_view name, const Value& v) {
        set(Value::object(e->global()), name, v);
        // Handed back so that creating and keeping fit in one expression. Using a name again
        // replaces the earlier value, which this variable then no longer keeps alive.
        return v;
    }
    void step() { runtime->step(); }

    std::vector<std::u16string> seen;
    player::MemoryBudget budget{64u << 20};
    FakePort port;
    // Declared after the budget and the port it works with, since members are destroyed in reverse
    // order.
    std::unique_ptr<player::MovieRuntime> runtime;
    script::Engine* e = nullptr;
};

// A path is accepted when it is made of whole leading parts of the movie's own path, with or
// without a closing slash, or is that path itself. "/case/di" is a prefix of the text but stops in
// the middle of a folder name, so it is refused.
TEST_F(HostDataClassesTest, SharedObjectNamesAndPaths) {
    const Value so = global("SharedObject");
    const struct {
        std::u16string_view name;
        std::optional<std::u16string_view> path;
        bool made;
    } cases[] = {
        {u"plain", std::nullopt, true},
        {u"with/slash", std::nullopt, true},
        {u"", std::nullopt, false},
        {u"has space", std::nullopt, false},
        {u"semi;colon", std::nullopt, false},
        {u"a:b", std::nullopt, false},
        {u"../up", std::nullopt, false},
        {u"a//b", std::nullopt, false},
        {u"x", u"/", true},
        {u"x", u"/case/dir", true},
        {u"x", u"/case/dir/", true},
        {u"x", u"/case/dir/movie.swf", true},
        {u"x", u"/case/di", false},
        {u"x", u"/elsewhere", false},
    };
    for (const auto& c : cases) {
        std::vector<Value> args{str(c.name)};
        // Without a path the argument is left out altogether, which is different from passing an
        // empty string.
        if (c.path) args.push_back(str(*c.path));
        const Value made = call(so, "getLocal", args);
        EXPECT_EQ(made.isObject(), c.made) << script::toUtf8(c.name);
    }
    // The default location is the movie's path; one key gives one object.
    EXPECT_EQ(port.requests.front().where, "/case/dir/movie.swf");
    // The first call leaves the path out and the second spells out the default, so both lead to
    // the same key.
    const Value a = call(so, "getLocal", {str(u"plain")});
    const Value b = call(so, "getLocal", {str(u"plain"), str(u"/case/dir/movie.swf")});
    EXPECT_EQ(a.asObject(), b.asObject());
}

TEST_F(HostDataClassesTest, StoredDataArrivesAtTheNextStepAndListenersHear) {
    const Value SO = global("SharedObject");
    call(SO, "addListener", {str(u"game"), handler("early")});
    const Value so = keep("so", call(SO, "getLocal", {str(u"game")}));
    // A copy, since later requests may move the vector's contents.
    const FakePort::Request asked = port.last("load");
    ASSERT_EQ(asked.name, "game");
    EXPECT_EQ(e->toNumber(call(so, "getSize")), 0);

    player::amf0::Document doc;
    doc.members.push_back({"score", player::amf0::Value::ofNumber(12)});
    // Encoded with the player's own codec, so the test also knows the exact length that getSize
    // must report later.
    const Bytes stored = player::amf0::encode(doc).bytes;
    port.answer(DataAnswer::Kind::Stored, asked.ticket, true, stored);
    EXPECT_TRUE(get(get(so, "data"), "score").isUndefined());  // not inside the call that asked
    step();
    EXPECT_EQ(e->toNumber(get(get(so, "data"), "score")), 12);
    EXPECT_EQ(seen, std::vector<std::u16string>{u"early [object]"});
    // After loading, the size matches the stored bytes; before the answer it was 0.
    EXPECT_EQ(e->toNumber(call(so, "getSize")), static_cast<double>(stored.size()));

    // A listener added now hears at the next step, not at once.
    call(SO, "addListener", {str(u"game"), handler("late")});
    EXPECT_EQ(seen.size(), 1u);
    step();
    EXPECT_EQ(seen.back(), u"late [object]");
    // One more step adds nothing, so a listener hears of the loaded object once.
    step();
    EXPECT_EQ(seen.size(), 2u);
}

// Broken bytes, a failed load and an empty answer all end the same way: data is an object without
// members, and the listener is still told. A script waiting for its listener is therefore not left
// hanging.
TEST_F(HostDataClassesTest, HostileOrMissingStoredBytesLeaveDataEmpty) {
    const Value SO = global("SharedObject");
    const struct {
        bool ok;
        Bytes bytes;
    } cases[] = {{true, {0, 1, 'x', 0x07, 0, 9}}, {true, {0xFF, 0xFF, 0xFF}}, {false, {}}, {true, {}}};
    int n = 0;
    for (const auto& c : cases) {
        // Gives h0, h1, h2 and h3. A new name is needed each round, because a known name returns
        // the existing object. As n is raised here, it is 1 after h0, which is the number of lines
        // expected in seen after the first round.
        const std::u16string name = u"h" + std::u16string(1, static_cast<char16_t>(u'0' + n++));
        call(SO, "addListener", {str(name), handler("loaded")});
        const Value so = keep("so", call(SO, "getLocal", {str(name)}));
        port.answer(DataAnswer::Kind::Stored, port.last("load").ticket, c.ok, c.bytes);
        step();
        EXPECT_EQ(get(so, "data").asObject()->ownCount(), 0u);
        EXPECT_EQ(seen.size(), static_cast<std::size_t>(n));  // loaded all the same
    }
}

// Flush has two stages: the call itself returns "pending" or false, and the outcome reaches
// onStatus at a step after the host's answer. A false result means that no request is under way.
TEST_F(HostDataClassesTest, FlushIsPendingUntilTheHostAnswers) {
    const Value so = keep("so", call(global("SharedObject"), "getLocal", {str(u"f")}));
    port.answer(DataAnswer::Kind::Stored, port.last("load").ticket, true);
    step();
    set(so, "onStatus", handler("status"));
    set(get(so, "data"), "n", Value::number(3));
    const Value result = call(so, "flush");
    EXPECT_EQ(e->toText(result), u"pending");
    const FakePort::Request written = port.last("store");
    ASSERT_EQ(written.name, "f");
    // Decoding what was handed to the port checks the written bytes themselves and not just that a
    // store was asked for.
    const player::amf0::DecodeResult decoded = player::amf0::decode(written.bytes);
    ASSERT_EQ(decoded.status, player::amf0::DecodeStatus::Ok);
    ASSERT_EQ(decoded.document.members.size(), 1u);
    EXPECT_EQ(decoded.document.members[0].name, "n");
    EXPECT_TRUE(seen.empty());

    port.answer(DataAnswer::Kind::StoreResult, written.ticket, true);
    // Flushed again before any step, so two results wait in the queue and one step delivers both.
    // The second answer uses the ticket of the newest store.
    call(so, "flush");
    port.answer(DataAnswer::Kind::StoreResult, port.last("store").ticket, false);
    step();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], u"status [object Object]");  // the codes: FlushStatusCodes
    // Larger than the host allows, or refused: false at once, and nothing goes to the host.
    const std::size_t stores = port.requests.size();
    port.limit = 8;
    EXPECT_FALSE(e->toBoolean(call(so, "flush")));
    port.limit = 4096;
    port.refuseStores = true;
    EXPECT_FALSE(e->toBoolean(call(so, "flush")));
    EXPECT_EQ(port.requests.size(), stores);
}

// The labelled handler shows an info object only as "[object Object]", so this test needs a
// handler that hands over the object itself.
TEST_F(HostDataClassesTest, FlushStatusCodes) {
    const Value so = keep("so", call(global("SharedObject"), "getLocal", {str(u"codes")}));
    // onStatus keeps its argument where the test can read it.
    script::Object* keeper = e->newFunction([](script::Engine& en, script::CallArgs& c) {
        // The lambda has no captures, so the argument travels to the test through a variable of
        // _global.
        en.setMember(Value::object(en.global()), "lastInfo", c.arg(0));
        return Value();
    });
    set(so, "onStatus", Value::object(keeper));
    for (bool ok : {true, false}) {
        set(get(so, "data"), "v", Value::number(1));
        call(so, "flush");
        port.answer(DataAnswer::Kind::StoreResult, port.last("store").ticket, ok);
        // The handler runs in this step, so lastInfo must be read after it; the second round
        // replaces the first round's object.
        step();
        const Value info = global("lastInfo");
        EXPECT_EQ(e->toText(get(info, "code")), ok ? u"SharedObject.Flush.Success" : u"SharedObject.Flush.Failed");
        EXPECT_EQ(e->toText(get(info, "level")), ok ? u"status" : u"error");
    }
}

// Clear acts at once on the script's side: data is empty when the call returns, while the removal
// goes to the host as a request of its own.
TEST_F(HostDataClassesTest, ClearEmptiesDataAndDeletesTheStoredObject) {
    const Value so = keep("so", call(global("SharedObject"), "getLocal", {str(u"c")}));
    port.answer(DataAnswer::Kind::Stored, port.last("load").ticket, true);
    step();
    set(get(so, "data"), "a", Value::number(1));
    // No flush has happened, so the size follows the live data and not what was last stored.
    EXPECT_GT(e->toNumber(call(so, "getSize")), 0);
    call(so, "clear");
    EXPECT_EQ(get(so, "data").asObject()->ownCount(), 0u);
    EXPECT_EQ(e->toNumber(call(so, "getSize")), 0);
    EXPECT_EQ(port.last("remove").name, "c");
}

// Follows one object through its states: before a load, while loading, loaded, and then a load
// that fails. The byte counts come from a different source in each state.
TEST_F(HostDataClassesTest, LoadVarsLoadsRelativeToTheMovie) {
    const Value lv = keep("lv", make("LoadVars"));
    set(lv, "onLoad", handler("onLoad"));
    // The method exists from the start; it is its result that stays undefined until a load has
    // been asked for.
    EXPECT_TRUE(get(lv, "getBytesLoaded").isObject());
    EXPECT_TRUE(call(lv, "getBytesLoaded").isUndefined());  // before any load
    EXPECT_FALSE(e->toBoolean(call(lv, "load", {str(u"")})));
    // The movie's file name is replaced first, giving /case/dir/sub/../vars.txt, and the ".." then
    // takes "sub" away, leaving /case/dir/vars.txt.
    EXPECT_TRUE(e->toBoolean(call(lv, "load", {str(u"sub/../vars.txt")})));
    const FakePort::Request asked = port.last("url");
    EXPECT_EQ(asked.where, "file:///case/dir/vars.txt");
    EXPECT_FALSE(e->toBoolean(get(lv, "loaded")));
    EXPECT_EQ(e->toNumber(call(lv, "getBytesLoaded")), 3);  // the port's progress while loading
    EXPECT_EQ(e->toNumber(call(lv, "getBytesTotal")), 10);

    // The name a comes twice and the variables are set in order, so the later 2 replaces "x y".
    const std::string body = "a=x%20y&b=%C3%BC&a=2";
    port.answer(DataAnswer::Kind::Url, asked.ticket, true, Bytes(body.begin(), body.end()));
    step();
    EXPECT_EQ(seen, std::vector<std::u16string>{u"onLoad true"});
    EXPECT_EQ(e->toText(get(lv, "a")), u"2");
    EXPECT_EQ(e->toText(get(lv, "b")), u"\u00FC");
    EXPECT_TRUE(e->toBoolean(get(lv, "loaded")));
    // Now the count is that of the received body, 20 bytes, and no longer the port's fixed 3.
    EXPECT_EQ(e->toNumber(call(lv, "getBytesLoaded")), static_cast<double>(body.size()));

    // A path with a NUL in it: the host is not asked, and the load fails at the next step.
    const std::size_t asks = port.requests.size();
    // The %00 is plain text in the argument and turns into a NUL only when the path is decoded, so
    // the check has to look at the decoded form.
    call(lv, "load", {str(u"a%00b.txt")});
    EXPECT_EQ(port.requests.size(), asks);
    EXPECT_EQ(seen.size(), 1u);
    step();
    EXPECT_EQ(seen, (std::vector<std::u16string>{u"onLoad true", u"onLoad false"}));
}

// toString escapes the values and leaves out the function member. The text lists a before b
// although b was set first, so it does not follow the order of assignment.
TEST_F(HostDataClassesTest, LoadVarsTextForms) {
    const Value lv = keep("lv", make("LoadVars"));
    set(lv, "b", str(u"x y"));
    set(lv, "a", Value::number(1));
    set(lv, "f", handler("ignored"));
    EXPECT_EQ(e->toText(call(lv, "toString")), u"a=1&b=x%20y");
    // Decoding takes effect within the call, with no step. The text is split at "&" before escapes
    // are resolved, so %26 becomes the value of c and does not start another variable.
    call(lv, "decode", {str(u"c=%26&d")});
    EXPECT_EQ(e->toText(get(lv, "c")), u"&");
    EXPECT_EQ(e->toText(get(lv, "d")), u"");
}

// The XML is asked for first but answered last, so the order in seen shows which of the two orders
// counts. Both answers wait in the queue and are handled by a single step.
TEST_F(HostDataClassesTest, AnswersRunInArrivalOrder) {
    const Value first = keep("first", make("XML"));
    const Value second = keep("second", make("LoadVars"));
    set(first, "onLoad", handler("xml"));
    set(second, "onLoad", handler("vars"));
    call(first, "load", {str(u"a.xml")});
    // Has to be read before the second load, because last returns the newest request.
    const DataTicket xmlTicket = port.last("url").ticket;
    call(second, "load", {str(u"b.txt")});
    const DataTicket varsTicket = port.last("url").ticket;
    port.answer(DataAnswer::Kind::Url, varsTicket, true, Bytes{'k', '=', 'v'});
    const std::string text = "<r a='1'><i/></r>";
    port.answer(DataAnswer::Kind::Url, xmlTicket, true, Bytes(text.begin(), text.end()));
    step();
    EXPECT_EQ(seen, (std::vector<std::u16string>{u"vars true", u"xml true"}));
    // Writing the tree gives a normal form, not the source text: attributes get double quotes and
    // an empty element ends in " />".
    EXPECT_EQ(e->toText(call(first, "toString")), u"<r a=\"1\"><i /></r>");
    EXPECT_EQ(e->toNumber(get(first, "status")), 0);
}

// One tree is changed step by step, so each expected text builds on the calls before it; a check
// put in between must leave the tree as it found it.
TEST_F(HostDataClassesTest, XmlTreeMethods) {
    const Value doc = keep("doc", make("XML", {str(u"<a><b/><c/></a>")}));
    const Value a = get(doc, "firstChild");
    const Value b = get(a, "firstChild");
    const Value c = get(a, "lastChild");
    // A node cannot go under itself or its own child.
    call(b, "appendChild", {a});
    call(a, "appendChild", {a});
    EXPECT_EQ(e->toText(call(doc, "toString")), u"<a><b /><c /></a>");
    // The node c already has a place in the tree. Inserting it moves it there, so it does not
    // appear twice.
    call(a, "insertBefore", {c, b});
    EXPECT_EQ(e->toText(call(doc, "toString")), u"<a><c /><b /></a>");
    call(a, "insertBefore", {c, Value::object(e->newObject())});  // no such child: nothing
    EXPECT_EQ(e->toText(call(doc, "toString")), u"<a><c /><b /></a>");
    call(c, "removeNode");
    EXPECT_TRUE(get(c, "parentNode").isNull());
    EXPECT_EQ(e->toText(call(doc, "toString")), u"<a><b /></a>");
    EXPECT_EQ(e->toNumber(get(get(a, "childNodes"), "length")), 1);

    set(get(b, "attributes"), "q", str(u"\"<&>'"));
    // The text node gets its "&" escaped on output, as does the attribute, where quotes and angle
    // brackets are escaped too.
    call(b, "appendChild", {call(doc, "createTextNode", {str(u"t&t")})});
    // The deep copy brings attributes and text along but starts outside any tree, so its parent is
    // null.
    const Value copy = call(a, "cloneNode", {Value::boolean(true)});
    EXPECT_TRUE(get(copy, "parentNode").isNull());
    EXPECT_EQ(e->toText(call(copy, "toString")), u"<a><b q=\"&quot;&lt;&amp;&gt;&apos;\">t&amp;t</b></a>");
    // A shallow copy leaves the children behind, and a has no attributes of its own to bring.
    const Value shallow = call(a, "cloneNode", {Value::boolean(false)});
    EXPECT_EQ(e->toText(call(shallow, "toString")), u"<a />");
    // Parsing replaces the children and reports the status.
    call(doc, "parseXML", {str(u"<x><y></x>")});
    // The unclosed y makes the status negative, yet what was read up to then stays: x is the
    // document's first child.
    EXPECT_LT(e->toNumber(get(doc, "status")), 0);
    EXPECT_EQ(e->toText(get(get(doc, "firstChild"), "nodeName")), u"x");
    // The old root was taken out of the document and does not go on pointing at it as its parent.
    EXPECT_TRUE(get(a, "parentNode").isNull());
}

// Both declarations stand on r. The child i finds the binding of p by looking up through its
// parents, while r, having no prefix, takes the default urn:d.
TEST_F(HostDataClassesTest, XmlNamespaces) {
    const Value doc =
        keep("doc", make("XML", {str(u"<r xmlns='urn:d' xmlns:p='urn:p'><p:i id='k'/></r>")}));
    const Value i = get(get(doc, "firstChild"), "firstChild");
    EXPECT_EQ(e->toText(get(i, "prefix")), u"p");
    EXPECT_EQ(e->toText(get(i, "localName")), u"i");
    EXPECT_EQ(e->toText(get(i, "namespaceURI")), u"urn:p");
    EXPECT_EQ(e->toText(get(get(doc, "firstChild"), "namespaceURI")), u"urn:d");
    EXPECT_EQ(e->toText(call(i, "getNamespaceForPrefix", {str(u"p")})), u"urn:p");
    EXPECT_EQ(e->toText(call(i, "getPrefixForNamespace", {str(u"urn:p")})), u"p");
    // An unknown prefix gives null, not undefined or an empty string.
    EXPECT_TRUE(call(i, "getNamespaceForPrefix", {str(u"zz")}).isNull());
    // The map holds the node itself and not a copy, so the two must be the same object.
    EXPECT_EQ(get(get(doc, "idMap"), "k").asObject(), i.asObject());
}

// A script may start a load and drop its last reference. The pending request then has to keep the
// object and its onLoad handler alive until the answer has been delivered.
TEST_F(HostDataClassesTest, ObjectsWaitingForAnAnswerSurviveCollections) {
    {
        const Value lv = make("LoadVars");
        // Protects the object while the handler and the strings are being made, since those
        // allocations could start a collection. The protection ends with this block, before the
        // collection below.
        script::Rooted<Value> hold(e->heap(), lv);
        set(lv, "onLoad", handler("survived"));
        call(lv, "load", {str(u"x.txt")});
    }
    runtime->scripts().collectGarbage();  // nothing but the request holds the object now
    port.answer(DataAnswer::Kind::Url, port.last("url").ticket, true, Bytes{'a', '=', '1'});
    step();
    EXPECT_EQ(seen, std::vector<std::u16string>{u"survived true"});
}

}  // namespace
