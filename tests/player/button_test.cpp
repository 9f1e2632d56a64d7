// Buttons: their records and condition records as read from DefineButton, DefineButton2 and
// DefineButtonCxform, the state machine the pointer drives, and what a placed button draws and
// counts as its hit area.
#include <gtest/gtest.h>

#include "player/display/button_instance.h"
#include "player/display/button_state.h"
#include "player/format/movie_index.h"
#include "tests/player/movie_writer.h"
#include "tests/player/player_harness.h"
#include "tests/player/scene_writer.h"

namespace {

using namespace scene_writer;
using movie_writer::MovieWriter;
using player::ButtonState;
using player_test::StubHost;
namespace bt = player::button_transition;

// Colours are 0xAARRGGBB with full alpha, the same form the pixel checks and ColorTransform
// results use.
constexpr std::uint32_t RED = 0xFFFF0000u, GREEN = 0xFF00FF00u, BLUE = 0xFF0000FFu, WHITE = 0xFFFFFFFFu;

// Appends the zero byte that ends an action list, so {0x07} becomes two bytes. The sizes checked
// in the tests count that byte.
Bytes actionBytes(std::initializer_list<std::uint8_t> codes) {
    Bytes out(codes);
    out.push_back(0);
    return out;
}

TEST(ButtonRecords, DefineButton2RecordsAndConditionRecordsAreRead) {
    ColorTransform blueOnly;
    // Red and green are multiplied by 0 and blue gets 255 added. The check below feeds 0xFF00C000:
    // green C0 becomes 00, blue 00 becomes FF, and the result is 0xFF0000FF.
    blueOnly.multR = blueOnly.multG = 0;
    blueOnly.addB = 255;
    std::vector<ButtonRecord> records(3);
    records[0] = {0x01, 5, 2, Matrix::translate(100, 200), blueOnly, std::nullopt, std::nullopt};
    // One record may serve several states: 0x06 is the over bit 0x02 together with the down bit
    // 0x04.
    records[1] = {0x06, 6, 1, Matrix{}, ColorTransform{}, std::nullopt, std::nullopt};
    // The last two fields are the optional filter list and blend mode. Blend mode 3 has to come
    // back as Multiply.
    records[2] = {0x08, 5, 3, Matrix::scale(2, 2), ColorTransform{}, filterList({blurFilter(4, 4, 1)}), 3};
    const std::vector<ButtonCondition> conditions = {
        {bt::OverDownToOverUp, 0, actionBytes({0x07})},
        {bt::IdleToOverUp | bt::OverDownToIdle, 13, actionBytes({0x06, 0x04})},
    };
    // Kept in a named variable because the parsed conditions' actions point into these bytes and
    // are read further down.
    const Bytes body = button2Body(9, records, conditions, true);
    // The last argument is the movie version. At 8 the filter list and blend mode of the third
    // record are read, which the second call below, at 7, leaves out.
    const player::ButtonDef button = player::parseButton(player::tag::DefineButton2, body, {}, 8);
    EXPECT_TRUE(button.trackAsMenu);
    ASSERT_EQ(button.records.size(), 3u);
    EXPECT_EQ(button.records[0].states, player::button_state::Up);
    EXPECT_EQ(button.records[0].characterId, 5);
    EXPECT_EQ(button.records[0].depth, 2);
    EXPECT_EQ(button.records[0].matrix.tx, 100);
    EXPECT_EQ(button.records[0].colorTransform.apply(0xFF00C000u), 0xFF0000FFu);
    EXPECT_EQ(button.records[1].states, player::button_state::Over | player::button_state::Down);
    EXPECT_EQ(button.records[2].states, player::button_state::HitTest);
    ASSERT_EQ(button.records[2].effects.filters.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<player::raster::BlurFilter>(button.records[2].effects.filters[0]));
    EXPECT_EQ(button.records[2].effects.blendMode, player::raster::BlendMode::Multiply);
    ASSERT_EQ(button.conditions.size(), 2u);
    EXPECT_EQ(button.conditions[0].transitions, bt::OverDownToOverUp);
    // One action code plus the end byte.
    EXPECT_EQ(button.conditions[0].actions.size(), 2u);
    EXPECT_EQ(button.conditions[0].actions[0], 0x07);
    EXPECT_EQ(button.conditions[1].transitions, bt::IdleToOverUp | bt::OverDownToIdle);
    // The key code is reported apart from the transitions, so the check above it sees only the two
    // transition bits.
    EXPECT_EQ(button.conditions[1].keyCode, 13);
    EXPECT_EQ(button.conditions[1].actions.size(), 3u);

    // Before version 8 the filter and blend bits mean nothing: the record is read without them.
    records[2].filters.reset();
    // With both optional fields gone the writer emits neither, while the state byte set next still
    // announces them: 0x38 is the hit-test bit 0x08 plus 0x10 and 0x20. A parser that believed the
    // bits would read filters out of whatever follows.
    records[2].blendMode.reset();
    records[2].states = 0x38;  // the two bits set, no fields written
    const player::ButtonDef old = player::parseButton(player::tag::DefineButton2, button2Body(9, records, {}), {}, 7);
    ASSERT_EQ(old.records.size(), 3u);
    EXPECT_TRUE(old.records[2].effects.filters.empty());
    // The two extra bits must be masked off, so 0x38 comes back as plain HitTest.
    EXPECT_EQ(old.records[2].states, player::button_state::HitTest);
}

// A DefineButton has a single action list with no condition of its own. The parser stores it as
// one condition on OverDownToOverUp, so later code can treat both tag kinds alike.
TEST(ButtonRecords, DefineButtonTakesItsCxformAndItsActionsRunOnRelease) {
    // 0x09 joins the up bit 0x01 and the hit-test bit 0x08.
    const std::vector<ButtonRecord> records = {{0x09, 3, 1, Matrix{}, ColorTransform{}, std::nullopt, std::nullopt}};
    ColorTransform half;
    // Multipliers are in 256ths, so 128 halves red: 0xC8 is 200, 200 * 128 / 256 is 100, which is
    // the 0x64 expected below.
    half.multR = 128;
    const Bytes cxform = buttonCxformBody(4, half);
    const player::ButtonDef button =
        player::parseButton(player::tag::DefineButton, button1Body(4, records, actionBytes({0x07})), cxform, 5);
    ASSERT_EQ(button.records.size(), 1u);
    EXPECT_EQ(button.records[0].colorTransform.apply(0xFFC80000u), 0xFF640000u);
    ASSERT_EQ(button.conditions.size(), 1u);
    EXPECT_EQ(button.conditions[0].transitions, bt::OverDownToOverUp);
    // A DefineButton2 ignores a DefineButtonCxform.
    const player::ButtonDef two = player::parseButton(player::tag::DefineButton2, button2Body(4, records, {}), cxform, 5);
    // The same transform is passed in, yet red stays at 0xC8 because the tag is a DefineButton2.
    EXPECT_EQ(two.records[0].colorTransform.apply(0xFFC80000u), 0xFFC80000u);
}

// Parses each prefix of a valid body, from no bytes to all of them. Truncation must neither lose
// records that were already complete nor yield actions reaching outside the input.
TEST(ButtonRecords, CutShortTheyKeepWhatWasRead) {
    const std::vector<ButtonRecord> records(2, ButtonRecord{0x01, 3, 1, Matrix::translate(20, 20), ColorTransform{},
                                                            std::nullopt, std::nullopt});
    const Bytes whole = button2Body(4, records, {{bt::IdleToOverUp, 0, actionBytes({0x07})}});
    std::size_t lastCount = 0;
    for (std::size_t size = 0; size <= whole.size(); ++size) {
        // A separate copy of just the prefix, so a read beyond the cut does not quietly land in
        // the rest of the valid body.
        const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
        const player::ButtonDef button = player::parseButton(player::tag::DefineButton2, cut, {}, 8);
        EXPECT_GE(button.records.size(), lastCount) << size;  // never fewer records from more bytes
        lastCount = button.records.size();
        for (const auto& c : button.conditions) {
            // Actions are views into the parsed bytes, not copies. Both ends are checked against
            // the cut buffer, since a length taken from the data unchecked would run past its end.
            EXPECT_GE(c.actions.data(), cut.data());
            EXPECT_LE(c.actions.data() + c.actions.size(), cut.data() + cut.size());
        }
    }
    // The last pass parsed the uncut body, so both records must be there. This also keeps the loop
    // from passing with a parser that returns nothing.
    EXPECT_EQ(lastCount, 2u);
}

// Each case: the pointer updates (over, pressed) fed in order, the state after the last and the
// transitions the last one took.
TEST(ButtonStateMachine, FollowsThePointer) {
    struct Update {
        bool over, pressed;
    };
    struct Case {
        const char* name;
        bool menu;
        std::vector<Update> updates;
        ButtonState state;
        // Only what the final update reported, in order. Empty means that this update changed
        // nothing.
        std::vector<std::uint16_t> last;
    };
    // One update can take two transitions when position and press change together. In "leave and
    // release at once" the machine stands in OverDown and receives (false, false): it passes
    // through OutDown to Idle and reports both steps, so actions on either are not lost. A press
    // begun elsewhere leaves a plain button Idle, while a menu button goes straight to OverDown.
    // Dragging out sends a menu button to Idle instead of OutDown.
    const Case cases[] = {
        {"enter", false, {{true, false}}, ButtonState::OverUp, {bt::IdleToOverUp}},
        {"leave", false, {{true, false}, {false, false}}, ButtonState::Idle, {bt::OverUpToIdle}},
        {"press", false, {{true, false}, {true, true}}, ButtonState::OverDown, {bt::OverUpToOverDown}},
        {"click", false, {{true, false}, {true, true}, {true, false}}, ButtonState::OverUp, {bt::OverDownToOverUp}},
        {"drag out", false, {{true, false}, {true, true}, {false, true}}, ButtonState::OutDown, {bt::OverDownToOutDown}},
        {"drag back", false, {{true, false}, {true, true}, {false, true}, {true, true}}, ButtonState::OverDown,
         {bt::OutDownToOverDown}},
        {"release outside", false, {{true, false}, {true, true}, {false, true}, {false, false}}, ButtonState::Idle,
         {bt::OutDownToIdle}},
        {"leave and release at once", false, {{true, false}, {true, true}, {false, false}}, ButtonState::Idle,
         {bt::OverDownToOutDown, bt::OutDownToIdle}},
        {"back and release at once", false, {{true, false}, {true, true}, {false, true}, {true, false}},
         ButtonState::OverUp, {bt::OutDownToOverDown, bt::OverDownToOverUp}},
        {"pressed elsewhere, dragged in", false, {{false, true}, {true, true}}, ButtonState::Idle, {}},
        {"menu: pressed elsewhere, dragged in", true, {{false, true}, {true, true}}, ButtonState::OverDown,
         {bt::IdleToOverDown}},
        {"menu: drag out", true, {{true, false}, {true, true}, {false, true}}, ButtonState::Idle, {bt::OverDownToIdle}},
        {"no change", false, {{true, false}, {true, false}}, ButtonState::OverUp, {}},
    };
    for (const Case& c : cases) {
        // A fresh machine for each case. It starts in Idle, as the single IdleToOverUp of the
        // "enter" case shows.
        player::ButtonStateMachine machine(c.menu);
        player::ButtonSteps steps;
        // Overwritten on each pass, so only the final update's transitions remain to be compared.
        for (const Update& u : c.updates) steps = machine.update(u.over, u.pressed);
        EXPECT_EQ(machine.state(), c.state) << c.name;
        // The count is asserted before the transitions are indexed. A mismatch ends the whole
        // test, so later cases do not run.
        ASSERT_EQ(steps.count, c.last.size()) << c.name;
        for (std::size_t i = 0; i < c.last.size(); ++i) EXPECT_EQ(steps.transitions[i], c.last[i]) << c.name;
    }
}

TEST(ButtonStateMachine, StatesShowTheirRecordsAndTransitionsFindTheirActions) {
    EXPECT_EQ(player::shownRecords(ButtonState::Idle), player::button_state::Up);
    EXPECT_EQ(player::shownRecords(ButtonState::OverUp), player::button_state::Over);
    EXPECT_EQ(player::shownRecords(ButtonState::OverDown), player::button_state::Down);
    // With the button held and the pointer dragged off, a button looks as it does at rest, so
    // OutDown has no records of its own.
    EXPECT_EQ(player::shownRecords(ButtonState::OutDown), player::button_state::Up);

    // The first two conditions share the click transition, and the third has no transition at all,
    // only key 32. This tells a match on one bit from a match on the whole mask.
    const std::vector<ButtonCondition> conditions = {
        {bt::OverDownToOverUp | bt::IdleToOverUp, 0, actionBytes({0x07})},
        {bt::OverDownToOverUp, 0, actionBytes({0x06})},
        {0, 32, actionBytes({0x04})},
    };
    const Bytes body = button2Body(1, {{0x01, 2, 1, Matrix{}, ColorTransform{}, std::nullopt, std::nullopt}}, conditions);
    const player::ButtonDef button = player::parseButton(player::tag::DefineButton2, body, {}, 8);
    // Both conditions containing the bit match, and their actions come back in the order of the
    // records: 0x07, then 0x06.
    const auto click = player::actionsFor(button, bt::OverDownToOverUp);
    ASSERT_EQ(click.size(), 2u);
    EXPECT_EQ(click[0][0], 0x07);
    EXPECT_EQ(click[1][0], 0x06);
    EXPECT_EQ(player::actionsFor(button, bt::IdleToOverUp).size(), 1u);
    EXPECT_TRUE(player::actionsFor(button, bt::OutDownToIdle).empty());
    // The key lookup finds the condition by its code even though its transitions are 0.
    ASSERT_EQ(player::actionsForKey(button, 32).size(), 1u);
    EXPECT_TRUE(player::actionsForKey(button, 13).empty());
}

// A button at (20,20) px: up, a red 40 px box (depth 2) over a green 60 x 20 px box (depth 1);
// over, a blue box; hit, the red box moved 40 px right and down, where nothing else is.
MovieWriter buttonMovie() {
    // The stage size is in pixels, but shapes and matrices are in twips, 20 to a pixel. The 800
    // below is 40 px, and the placement at 400 is 20 px.
    MovieWriter movie(100, 100);
    movie.background(0xFFFFFF);
    // Rectangles are given as xMin, xMax, yMin, yMax.
    movie.tag(movie_writer::code::DefineShape3, movie_writer::rectangleShape(1, {0, 800, 0, 800}, RED));
    movie.tag(movie_writer::code::DefineShape3, movie_writer::rectangleShape(2, {0, 1200, 0, 400}, GREEN));
    movie.tag(movie_writer::code::DefineShape3, movie_writer::rectangleShape(3, {0, 800, 0, 800}, BLUE));
    // The red record comes first in the list but has the higher depth. Drawing in list order would
    // put green on top and fail the pixel check, so the list order matters to the test.
    std::vector<ButtonRecord> records = {
        {0x01, 1, 2, Matrix{}, ColorTransform{}, std::nullopt, std::nullopt},
        {0x01, 2, 1, Matrix::translate(0, 0), ColorTransform{}, std::nullopt, std::nullopt},
        {0x02, 3, 1, Matrix{}, ColorTransform{}, std::nullopt, std::nullopt},
        {0x08, 1, 3, Matrix::translate(800, 800), ColorTransform{}, std::nullopt, std::nullopt},
    };
    movie.tag(scene_tag::DefineButton2, button2Body(10, records, {}));
    movie.place2(movie_writer::Place::object(1, 10, Matrix::translate(400, 400)));
    movie.showFrame();
    return movie;
}

// The button's origin is at pixel 20, so red covers 20 to 60 both ways, green x 20 to 80 and y 20
// to 40, and the hit area 60 to 100 both ways. Each pixel checked lies in just the boxes its
// comment names.
TEST(ButtonOnStage, DrawsItsUpStateInDepthOrderAndNeverItsHitArea) {
    MovieWriter movie = buttonMovie();
    StubHost host(100, 100);
    ASSERT_TRUE(host.load(movie.finish()));
    host.step();
    EXPECT_EQ(host.pixel(30, 25), RED);    // red (depth 2) over green (depth 1)
    EXPECT_EQ(host.pixel(70, 25), GREEN);  // green alone, right of the red box
    EXPECT_EQ(host.pixel(70, 70), WHITE);  // the hit area is not drawn
    EXPECT_EQ(host.countPixels(BLUE), 0);  // the over state is not shown
}

// Calls the button directly instead of sending pointer input through the host, so hit testing and
// state changes are checked apart from the way events are delivered.
TEST(ButtonOnStage, PointerChangesTheChildrenAndTheHitAreaCountsOnlyHitRecords) {
    MovieWriter movie = buttonMovie();
    StubHost host(100, 100);
    ASSERT_TRUE(host.load(movie.finish()));
    host.step();
    auto& root = host.state().runtime->root();
    player::DisplayObject* placed = root.objectAt(1);
    ASSERT_NE(placed, nullptr);
    // Only display objects that are buttons carry this part, and it is dereferenced next.
    ASSERT_TRUE(placed->button);
    player::ButtonInstance& button = *placed->button;
    // The two up records. The hit record is never made into a child, which is why hit testing has
    // to work from the records.
    EXPECT_EQ(button.children().size(), 2u);
    // The hit test is handed the character table because a hit record only names its shape by id.
    auto& characters = host.state().runtime->root().stage.characters;
    // Button space twips: the hit record covers (800,800)-(1600,1600); the up boxes do not count.
    EXPECT_TRUE(button.hitTest(characters, 1200, 1200));
    // Ten twips inside the left and bottom edges, which tests the extent of the box and not just
    // its middle.
    EXPECT_TRUE(button.hitTest(characters, 810, 1590));
    // This point is inside the red up box the user sees, and still does not count.
    EXPECT_FALSE(button.hitTest(characters, 400, 400));
    // 100 twips beyond the right edge, with y inside the area.
    EXPECT_FALSE(button.hitTest(characters, 1700, 1200));

    // Over and not pressed. From Idle that is the single step to OverUp, and the children are
    // replaced during the call, before any further step of the movie.
    const player::ButtonSteps steps = button.pointer(true, false);
    ASSERT_EQ(steps.count, 1u);
    EXPECT_EQ(button.state(), ButtonState::OverUp);
    ASSERT_EQ(button.children().size(), 1u);
    EXPECT_EQ(button.children().begin()->second.characterId, 3);
    // The frame was drawn before the state changed, so another step is needed before the pixels
    // show the new children.
    host.step();
    EXPECT_EQ(host.pixel(30, 25), BLUE);
    // This pixel was green in the up state. The blue box ends at x 60, so white proves that the
    // old children are gone.
    EXPECT_EQ(host.pixel(70, 25), WHITE);
}

}  // namespace
