/*
 * Keeps the child objects of a placed button in step with its state machine. The constructor shows
 * the records of the starting state, and pointer() does so again after an update that took a
 * transition. Both go through show(), which edits one map keyed by depth and record index.
 * Children find their characters in the owner timeline's library, and a button inside a button
 * comes from makeButton, which leads back to the constructor one nesting level deeper. hitTest
 * reads the definition's records, so its answer doesn't depend on which children are shown.
 */
#include "player/display/button_instance.h"

#include "player/display/button_script.h"
#include "player/display/text_field_script.h"

namespace player {
namespace {

// What one child costs the budget, as a display object placed by a tag does.
constexpr std::size_t CHILD_COST = sizeof(DisplayObject) + 64;

// Whether a fill of the shape covers the point (twips, the shape's space): the shape's fill
// outlines scan-converted over one twip-sized pixel centred on it.
bool shapeCovers(const Shape& shape, double x, double y) {
    std::uint32_t pixel = 0;
    raster::Canvas canvas(&pixel, 1, 1, 4);
    // Puts the point at the pixel's centre: for x = 100 the offset is -99.5, so 100 lands on 0.5.
    const raster::Matrix toPixel{1, 0, 0, 1, static_cast<float>(0.5 - x), static_cast<float>(0.5 - y)};
    for (const ShapeLayer& layer : shape.layers) {
        for (const auto& fill : layer.fills) {
            // A fresh mask for each fill, so two fills that both graze the pixel can't add up to a
            // hit.
            raster::Mask mask(1, 1);
            canvas.fillMask(fill.path.transformed(toPixel), shape.rule, mask);
            if (mask.coverage()[0] >= 128) return true;
        }
    }
    return false;
}

}  // namespace

// Defined here, where the instance is complete, so that the display list can hold the handle.
void ButtonInstanceDeleter::operator()(ButtonInstance* button) const { std::default_delete<ButtonInstance>()(button); }

ButtonInstance::ButtonInstance(Stage& stage, TimelineInstance& owner, const ButtonDef& def, int nesting)
    : stage_(stage), owner_(owner), def_(def), nesting_(nesting), machine_(def.trackAsMenu) {
    show(shownRecords(machine_.state()));
}

// Runs before the members are destroyed, so the children still exist during the call.
ButtonInstance::~ButtonInstance() { buttonGone(*this); }

ButtonSteps ButtonInstance::pointer(bool over, bool pressed) {
    const ButtonSteps steps = machine_.update(over, pressed);
    // Idle and OutDown show the same records, so a release outside keeps the children as they are,
    // apart from a new try at those the budget refused.
    if (steps.count > 0) show(shownRecords(machine_.state()));
    return steps;
}

void ButtonInstance::show(std::uint8_t records) {
    for (auto it = children_.begin(); it != children_.end();) {
        if (def_.records[it->first.second].states & records) {
            ++it;
        } else {
            it = children_.erase(it);
        }
    }
    for (std::size_t i = 0; i < def_.records.size(); ++i) {
        const ButtonRecord& record = def_.records[i];
        const std::pair<std::uint16_t, std::size_t> key{record.depth, i};
        // The reservation is the last test, so a record that isn't shown or already has its child
        // charges nothing.
        if (!(record.states & records) || children_.count(key) || !stage_.budget.reserve(CHILD_COST)) continue;
        DisplayObject child;
        child.ticket = BudgetTicket(stage_.budget, CHILD_COST);
        child.depth = record.depth;
        child.characterId = record.characterId;
        child.matrix = record.matrix;
        child.colorTransform = record.colorTransform;
        child.effects = record.effects;
        DisplayObject& placed = children_.emplace(key, std::move(child)).first->second;
        // Past the nesting limit the child stays placed, but without a sprite, nested button or
        // edit text.
        if (nesting_ + 1 > MAX_SPRITE_NESTING) continue;
        Character* character = owner_.characters.find(record.characterId);
        if (auto* sprite = character ? std::get_if<SpriteDef>(character) : nullptr) {
            placed.sprite = std::make_unique<TimelineInstance>(stage_, sprite->timeline, &owner_, nesting_ + 1);
            // A std::map never moves its nodes, so this pointer holds while other children come
            // and go.
            placed.sprite->placement = &placed;
            placed.sprite->gotoFrame(0);
        } else if (character && std::holds_alternative<ButtonDef>(*character)) {
            placed.button = makeButton(stage_, owner_, record.characterId, nesting_ + 1);
        } else if (auto* edit = character ? std::get_if<EditTextChar>(character) : nullptr) {
            placeEditText(stage_.scripts, owner_, placed, *edit);
        }
    }
}

void ButtonInstance::collectSprites(std::vector<std::pair<TimelineInstance*, std::uint64_t>>& out) {
    for (auto& [key, child] : children_) {
        if (child.sprite) out.emplace_back(child.sprite.get(), child.sprite->serial);
        if (child.button) child.button->collectSprites(out);
    }
}

bool ButtonInstance::hitTest(CharacterLibrary& characters, double x, double y) const {
    for (const ButtonRecord& record : def_.records) {
        if (!(record.states & button_state::HitTest)) continue;
        raster::Matrix inverse;
        // A matrix that can't be inverted, such as one with zero scale, has no inside to hit.
        if (!raster::invert(record.matrix, inverse)) continue;
        const raster::Point local = inverse.apply({static_cast<float>(x), static_cast<float>(y)});
        Character* character = characters.find(record.characterId);
        if (!character) continue;
        if (const auto* shape = std::get_if<Shape>(character)) {
            if (shapeCovers(*shape, local.x, local.y)) return true;
        } else if (auto* morph = std::get_if<MorphChar>(character)) {
            // A morph is tested as its ratio 0 shape, which replaces the blended shape it keeps if
            // that was of another ratio.
            if (shapeCovers(morph->at(0), local.x, local.y)) return true;
        }
    }
    return false;
}

ButtonHandle makeButton(Stage& stage, TimelineInstance& owner, std::uint16_t characterId, int nesting) {
    if (nesting > MAX_SPRITE_NESTING) return nullptr;
    Character* character = owner.characters.find(characterId);
    const auto* def = character ? std::get_if<ButtonDef>(character) : nullptr;
    if (!def) return nullptr;
    // make_unique yields the default deleter, so ownership passes by release() to a handle with
    // its own deleter.
    return ButtonHandle(std::make_unique<ButtonInstance>(stage, owner, *def, nesting).release());
}

}  // namespace player
