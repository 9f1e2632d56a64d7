#include "player/display/timeline.h"

#include "player/display/script_bridge.h"
#include "player/format/records.h"

namespace player {
namespace {

// Placing more objects than this (in all timelines together) is refused: the budget charges each.
constexpr std::size_t OBJECT_COST = sizeof(DisplayObject) + 64;

}  // namespace

TimelineInstance::TimelineInstance(Stage& s, const Timeline& t, TimelineInstance* p, int n)
    : stage(s), timeline(t), parent(p), nesting(n) {
    stage.live.insert(this);
}

TimelineInstance::~TimelineInstance() {
    displayList.clear();
    stage.live.erase(this);
    if (stage.scripts) stage.scripts->timelineGone(*this);
}

TimelineInstance* TimelineInstance::child(std::string_view name) {
    for (auto& [depth, object] : displayList) {
        if (object.sprite && object.name == name) return object.sprite.get();
    }
    return nullptr;
}

void TimelineInstance::makeSprite(DisplayObject& object) {
    object.sprite.reset();
    Character* character = stage.characters.find(object.characterId);
    auto* def = character ? std::get_if<SpriteDef>(character) : nullptr;
    if (!def || nesting + 1 > MAX_SPRITE_NESTING) return;
    object.sprite = std::make_unique<TimelineInstance>(stage, def->timeline, this, nesting + 1);
    object.sprite->gotoFrame(0);
}

void TimelineInstance::remove(std::uint16_t depth) { displayList.erase(depth); }

void TimelineInstance::place(std::uint16_t code, std::span<const std::uint8_t> body) {
    ByteReader in(body);
    if (code == tag::PlaceObject) {
        const std::uint16_t id = in.u16();
        const std::uint16_t depth = in.u16();
        const raster::Matrix matrix = readMatrix(in);
        if (!in.ok() || !stage.budget.reserve(OBJECT_COST)) return;
        DisplayObject object;
        object.ticket = BudgetTicket(stage.budget, OBJECT_COST);
        object.characterId = id;
        object.matrix = matrix;
        if (in.left() > 0) {
            const auto transform = readColorTransform(in, false);
            if (in.ok()) object.colorTransform = transform;
        }
        displayList.erase(depth);
        auto& placed = displayList.emplace(depth, std::move(object)).first->second;
        makeSprite(placed);
        return;
    }
    const std::uint8_t flags = in.u8();
    std::uint8_t flags2 = 0;
    if (code == tag::PlaceObject3) flags2 = in.u8();
    const std::uint16_t depth = in.u16();
    const bool move = flags & 0x01;
    const bool hasCharacter = flags & 0x02;
    if (code == tag::PlaceObject3 && ((flags2 & 0x08) || ((flags2 & 0x10) && hasCharacter))) in.string();
    const std::uint16_t id = hasCharacter ? in.u16() : 0;
    if (!in.ok()) return;

    DisplayObject* target = nullptr;
    const auto existing = displayList.find(depth);
    if (!move || existing == displayList.end()) {
        // A move onto an empty depth with a character places it like a new object.
        if (!hasCharacter || !stage.budget.reserve(OBJECT_COST)) return;
        displayList.erase(depth);
        DisplayObject fresh;
        fresh.ticket = BudgetTicket(stage.budget, OBJECT_COST);
        target = &displayList.emplace(depth, std::move(fresh)).first->second;
    } else {
        target = &existing->second;
    }
    // Fields are applied as they are read; a field cut short leaves the rest as they were.
    if (flags & 0x04) {
        const auto matrix = readMatrix(in);
        if (!in.ok()) return;
        target->matrix = matrix;
    }
    if (flags & 0x08) {
        const auto transform = readColorTransform(in, true);
        if (!in.ok()) return;
        target->colorTransform = transform;
    }
    if (flags & 0x10) target->ratio = in.u16();
    if (flags & 0x20) {
        std::string name = in.string();
        if (in.ok()) target->name = std::move(name);
    }
    if (flags & 0x40) {
        const std::uint16_t clipDepth = in.u16();
        if (in.ok()) target->clipDepth = clipDepth;
    }
    if (hasCharacter && (target->characterId != id || !move || target->characterId == 0)) {
        target->characterId = id;
        makeSprite(*target);
    }
}

void TimelineInstance::applyFrame(std::uint32_t index, bool queueActions) {
    if (index >= timeline.frames.size()) return;
    for (const TagView& view : timeline.frames[index]) {
        switch (view.code) {
        case tag::PlaceObject: case tag::PlaceObject2: case tag::PlaceObject3:
            place(view.code, view.body);
            break;
        case tag::RemoveObject: {
            ByteReader in(view.body);
            in.u16();
            const std::uint16_t depth = in.u16();
            if (in.ok()) remove(depth);
            break;
        }
        case tag::RemoveObject2: {
            ByteReader in(view.body);
            const std::uint16_t depth = in.u16();
            if (in.ok()) remove(depth);
            break;
        }
        case tag::DoAction:
            if (queueActions) stage.queue.push_back({this, view.body});
            break;
        case tag::DoInitAction:
            if (stage.scripts) stage.scripts->initAction(view.body);
            break;
        case tag::ScriptLimits:
            // Only the main movie's limits count.
            if (stage.scripts && !parent) stage.scripts->scriptLimits(view.body);
            break;
        default:
            break;
        }
    }
}

void TimelineInstance::gotoFrame(std::uint32_t target) {
    const std::uint32_t count = frameCount();
    if (count == 0) return;
    if (target >= count) target = count - 1;
    if (entered && target == frame) return;
    std::uint32_t from = frame + 1;
    if (!entered || target < frame) {
        displayList.clear();
        from = 0;
    }
    entered = true;
    for (std::uint32_t f = from; f <= target; ++f) applyFrame(f, f == target);
    frame = target;
}

void TimelineInstance::advance() {
    if (!entered) {
        gotoFrame(0);
        return;
    }
    // Sprites placed before this step move on; those this step places start at their first frame.
    std::vector<TimelineInstance*> sprites;
    for (auto& [depth, object] : displayList) {
        if (object.sprite) sprites.push_back(object.sprite.get());
    }
    for (TimelineInstance* sprite : sprites) {
        if (stage.isLive(sprite)) sprite->advance();
    }
    if (!playing || frameCount() <= 1) return;
    gotoFrame(frame + 1 < frameCount() ? frame + 1 : 0);
}

}  // namespace player
