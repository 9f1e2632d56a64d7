// Drawing one frame: the display lists walked by depth through the composed matrices and colour
// transforms, masks made from clip objects, shapes and glyphs through the rasteriser and edit text
// through the host at its own depth (the host draws straight into the same frame buffer). Morph
// shapes draw at their ratio, buttons their current state's children, 9-slice sprites and buttons
// slice the shapes they hold, and an object with filters or a blend mode is drawn alone into an
// offscreen layer charged to the memory budget, filtered, coloured and composited onto what lies
// below.
//
// A frame is first planned: the same walk records what each item would draw and where, without
// drawing. Against the previous frame's plan that gives the rectangles to repaint; each is then
// cleared and drawn with the canvas confined to it, skipping what cannot reach it.
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "player/display/button_instance.h"
#include "player/display/clip_geometry.h"
#include "player/display/glyph_text.h"
#include "player/display/movie_runtime.h"
#include "player/display/redraw_plan.h"
#include "player/display/scaling_grid.h"
#include "player/display/text_field_drawing.h"
#include "player/raster/effects.h"

namespace player {
namespace {

using raster::Matrix;
using raster::ColorTransform;
using raster::Mask;
using raster::PixelRect;

// Keys of an object's own parts under its place: its background, then what it shows itself (a
// shape, or a clip's drawing) before its children.
constexpr std::int64_t BACKGROUND_PART = INT64_MIN;
constexpr std::int64_t OWN_PART = INT64_MIN + 1;
constexpr std::uint64_t DRAWING_VERSION = std::uint64_t{1} << 63;

bool overlaps(const PixelRect& a, const PixelRect& b) {
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

// The place of what is drawn inside it, while planning.
class Place {
public:
    Place(RedrawPlan* plan, std::int64_t key) : plan_(plan) {
        if (plan_) plan_->enter(key);
    }
    ~Place() {
        if (plan_) plan_->leave();
    }
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;

private:
    RedrawPlan* plan_;
};

float matrixScale(const Matrix& m) { return std::sqrt(std::fabs(m.a * m.d - m.b * m.c)); }

class Renderer {
public:
    Renderer(raster::Canvas& canvas, CharacterLibrary& characters, const DrawServices& services, float stageScale,
             ShapeExtents& extents)
        : surface_(canvas), canvas_(surface_), characters_(&characters), services_(services), stageScale_(stageScale),
          extents_(extents) {}

    // Planning: the walk records every item into `plan` and draws nothing.
    void planInto(RedrawPlan* plan) { plan_ = plan; }
    // Drawing only inside rectangles that do not overlap (null: everywhere), cleared to
    // `background` first.
    void confine(const std::vector<PixelRect>* rects, std::uint32_t background) {
        cull_ = rects;
        if (!rects) {
            surface_.unclip();
            return;
        }
        surface_.clipTo(*rects);
        surface_.clear(background);
    }
    // Something was drawn other than the plan says (a layer without memory for it): the next
    // frame is to be repainted whole.
    bool strayed() const { return strayed_; }

    // A 9-slice grid over the shapes a sprite or button draws directly: `outer` takes the sliced
    // space (the object's matrix with its scale taken out) to the surface.
    struct GridContext {
        const ScalingGrid* grid;
        Matrix outer;
    };

    void drawList(TimelineInstance& timeline, const Matrix& m, const ColorTransform& cx, const Mask* clip,
                  Mask* maskOut, const GridContext* grid = nullptr) {
        // A movie loaded into a clip names characters of its own.
        CharacterLibrary* const outer = characters_;
        characters_ = &timeline.characters;
        // What the clip's drawing methods drew lies under all its children.
        const GridShape drawn{grid, Matrix{}};
        if (timeline.drawing) {
            const Place own(plan_, OWN_PART);
            const ClipDrawing& drawing = *timeline.drawing;
            // Revisions kept apart from morph ratios: a drawing may go and a morph be parsed where it was.
            if (!tracking() || wantShape(drawing.shape(), &drawing, drawing.revision() | DRAWING_VERSION, m, cx)) {
                drawShape(drawing.shape(), m, cx, clip, maskOut, grid ? &drawn : nullptr);
            }
        }
        std::vector<std::pair<std::uint16_t, std::unique_ptr<Mask>>> masks;
        for (auto& [depth, object] : timeline.displayList) {
            while (!masks.empty() && depth > masks.back().first) masks.pop_back();
            const Mask* current = masks.empty() ? clip : masks.back().second.get();
            const Place place(plan_, depth);
            if (object.clipDepth > 0) {
                // What a mask leaves out is not followed item by item.
                if (plan_) plan_->giveUp();
                auto mask = std::make_unique<Mask>(canvas_.width(), canvas_.height());
                drawObject(object, m, cx, current, mask.get(), grid);
                masks.emplace_back(object.clipDepth, std::move(mask));
                continue;
            }
            if (!object.visible) continue;  // a hidden mask still masks (above)
            drawObject(object, m, cx, current, maskOut, grid);
        }
        characters_ = outer;
    }

    // Where the stage is on the surface: clips that mask others (setMask) are drawn through it.
    Matrix stageToDevice;

private:
    // A clip a script made the mask of another is drawn only as that mask; a masked clip draws
    // inside its mask's filled area.
    void drawSprite(TimelineInstance& sprite, const Matrix& m, const ColorTransform& cx, const Mask* clip,
                    Mask* maskOut) {
        const auto& scriptMasks = sprite.stage.masks;
        if (scriptMasks.empty()) {
            drawList(sprite, m, cx, clip, maskOut);
            return;
        }
        if (plan_) plan_->giveUp();
        for (const auto& [masked, mask] : scriptMasks) {
            if (mask == &sprite) return;
        }
        const auto found = scriptMasks.find(&sprite);
        if (found == scriptMasks.end()) {
            drawList(sprite, m, cx, clip, maskOut);
            return;
        }
        auto area = std::make_unique<Mask>(canvas_.width(), canvas_.height());
        const Matrix maskMatrix = stageToDevice * clipToStage(*found->second).toRaster();
        drawList(*found->second, maskMatrix, ColorTransform{}, clip, area.get());
        drawList(sprite, m, cx, area.get(), maskOut);
    }

    // One shape under a grid, with its own matrix inside the sliced space.
    struct GridShape {
        const GridContext* context;
        Matrix inner;
    };

    // grid: the 9-slice grid of the sprite or button that holds the object directly, if any.
    void drawObject(DisplayObject& object, const Matrix& parent, const ColorTransform& parentCx, const Mask* clip,
                    Mask* maskOut, const GridContext* grid = nullptr) {
        const Matrix m = parent * object.matrix;
        const ColorTransform cx = parentCx * object.colorTransform;
        // A mask is only its filled area: its own filters and blend mode do not count.
        if (!maskOut && object.effects.needsLayer()) {
            drawThroughLayer(object, parent, cx, clip, grid);
            return;
        }
        if (!maskOut && object.effects.background) drawBackground(object, m, cx, clip);
        const Place own(plan_, OWN_PART);
        drawContent(object, parent, m, cx, clip, maskOut, grid);
    }

    void drawContent(DisplayObject& object, const Matrix& parent, const Matrix& m, const ColorTransform& cx,
                     const Mask* clip, Mask* maskOut, const GridContext* grid) {
        if (object.sprite) {
            if (const std::optional<ScalingGrid> own = gridOf(object)) {
                if (plan_) plan_->giveUp();  // sliced shapes are not followed item by item
                const GridContext context{&*own, parent * own->unitMatrix()};
                drawList(*object.sprite, m, cx, clip, maskOut, &context);
                return;
            }
            drawSprite(*object.sprite, m, cx, clip, maskOut);
            return;
        }
        if (object.button) {
            drawButton(object, parent, m, cx, clip, maskOut);
            return;
        }
        if (object.field) {
            if (tracking() && !maskOut && object.visible) {
                // The host's text lands straight in the frame buffer, beyond any clip rectangle.
                if (plan_ && layerDepth_ == 0 && services_.host && services_.fonts && !hasEmbeddedFont(object, *object.field)) {
                    plan_->giveUp();
                }
                const Rect& r = object.field->bounds;
                if (!take(boxBounds(Box{double(r.xMin), double(r.xMax), double(r.yMin), double(r.yMax)}, m), DrawnState{})) {
                    return;
                }
            }
            if (!maskOut && object.visible && !drawEmbeddedField(object, *object.field, m, cx, clip)) {
                // The host's text goes straight into the frame buffer, which a layer is not.
                if (layerDepth_ > 0) {
                    drawTextField(canvas_, *object.field, m, cx, clip, nullptr);
                } else {
                    drawField(*object.field, m, cx, clip);
                }
            }
            return;
        }
        Character* character = characters_->find(object.characterId);
        if (!character) return;
        const GridShape sliced{grid, object.matrix};
        if (auto* shape = std::get_if<Shape>(character)) {
            if (tracking() && !wantShape(*shape, shape, 0, m, cx)) return;
            drawShape(*shape, m, cx, clip, maskOut, grid ? &sliced : nullptr);
        } else if (auto* morph = std::get_if<MorphChar>(character)) {
            const Shape& now = morph->at(object.ratio);
            if (tracking() && !wantShape(now, morph, object.ratio, m, cx)) return;
            drawShape(now, m, cx, clip, maskOut, grid ? &sliced : nullptr);
        } else if (auto* text = std::get_if<StaticText>(character)) {
            if (tracking() && !wantText(*text, m, cx)) return;
            drawStaticText(*text, m, cx, clip, maskOut);
        } else if (auto* video = std::get_if<VideoChar>(character)) {
            // Each frame's picture is not compared: the video is repainted whenever drawn.
            if (tracking() &&
                !take(boxBounds(Box{0, double(video->def.width) * 20, 0, double(video->def.height) * 20}, m), DrawnState{})) {
                return;
            }
            drawVideo(object, *video, m, cx, clip, maskOut);
        }
    }

    // The picture of the frame the ratio selects, stretched over the stream's Width x Height
    // pixels at the object's origin, whatever size it was coded at.
    void drawVideo(DisplayObject& object, const VideoChar& video, const Matrix& m, const ColorTransform& cx,
                   const Mask* clip, Mask* maskOut) {
        const float w = float(video.def.width) * 20, h = float(video.def.height) * 20;
        raster::Path rect;
        rect.moveTo({0, 0});
        rect.lineTo({w, 0});
        rect.lineTo({w, h});
        rect.lineTo({0, h});
        rect.close();
        const raster::Path device = rect.transformed(m);
        if (maskOut) {
            canvas_.fillMask(device, raster::FillRule::NonZero, *maskOut, clip);
            return;
        }
        const Bitmap* picture =
            videoPicture(object.video, object.characterId, video, object.ratio, characters_->budget());
        if (!picture || picture->width <= 0 || picture->height <= 0) return;
        raster::BitmapFill fill;
        fill.bitmap = {picture->pixels.data(), picture->width, picture->height, picture->width};
        Matrix stretch;
        stretch.a = w / float(picture->width);
        stretch.d = h / float(picture->height);
        fill.toDevice = m * stretch;
        fill.repeat = false;
        fill.smooth = video.def.smoothing;
        canvas_.fillPath(device, raster::FillRule::NonZero, raster::Paint{fill, cx}, clip);
    }

    // The current state's children in depth order, through the button's matrix and colour.
    void drawButton(DisplayObject& object, const Matrix& parent, const Matrix& m, const ColorTransform& cx,
                    const Mask* clip, Mask* maskOut) {
        const std::optional<ScalingGrid> own = gridOf(object);
        if (own && plan_) plan_->giveUp();
        const GridContext context{own ? &*own : nullptr, own ? parent * own->unitMatrix() : Matrix{}};
        for (auto& [key, child] : object.button->children()) {
            if (!child.visible && !maskOut) continue;
            const Place place(plan_, std::int64_t(key.first) << 32 | std::int64_t(key.second & 0xFFFFFFFFu));
            drawObject(child, m, cx, clip, maskOut, own ? &context : nullptr);
        }
    }

    // The 9-slice grid of a sprite or button with a DefineScalingGrid, fitted to what it shows now.
    std::optional<ScalingGrid> gridOf(const DisplayObject& object) {
        const auto& grids = characters_->movie().scalingGrids;
        if (grids.empty() || (!object.sprite && !object.button)) return std::nullopt;
        const auto found = grids.find(object.characterId);
        if (found == grids.end()) return std::nullopt;
        const std::optional<Box> box = contentBounds(object);
        if (!box) return std::nullopt;
        return ScalingGrid::make(box->xMin, box->xMax, box->yMin, box->yMax, found->second, object.matrix);
    }

    // What the object shows, strokes included, in its own space.
    std::optional<Box> contentBounds(const DisplayObject& object) {
        std::optional<Box> box;
        auto add = [&box](const std::optional<Box>& part, const Matrix& m) {
            if (!part) return;
            const Box mapped = mapBox(*part, Affine::of(m));
            if (box) {
                box->include(mapped);
            } else {
                box = mapped;
            }
        };
        if (object.sprite) {
            const TimelineInstance& timeline = *object.sprite;
            if (timeline.drawing) {
                if (const auto drawn = timeline.drawing->bounds(true)) add(Box{drawn->xMin, drawn->xMax, drawn->yMin, drawn->yMax}, Matrix{});
            }
            for (const auto& [depth, child] : timeline.displayList) add(contentBounds(child), child.matrix);
            return box;
        }
        if (object.button) {
            for (const auto& [key, child] : object.button->children()) add(contentBounds(child), child.matrix);
            return box;
        }
        if (object.field) {
            const Rect& r = object.field->bounds;
            return Box{double(r.xMin), double(r.xMax), double(r.yMin), double(r.yMax)};
        }
        Character* character = characters_->find(object.characterId);
        if (auto* morph = character ? std::get_if<MorphChar>(character) : nullptr) {
            const Rect& r = morph->at(object.ratio).bounds;
            return Box{double(r.xMin), double(r.xMax), double(r.yMin), double(r.yMax)};
        }
        return objectBounds(object, *characters_, true);
    }

    // The opaque background colour over the object's bounds, under its content.
    void drawBackground(const DisplayObject& object, const Matrix& m, const ColorTransform& cx, const Mask* clip) {
        const std::optional<Box> box = contentBounds(object);
        if (!box) return;
        const Place place(plan_, BACKGROUND_PART);
        if (tracking() && !take(boxBounds(*box, m), DrawnState{})) return;
        raster::Path rect;
        rect.moveTo({float(box->xMin), float(box->yMin)});
        rect.lineTo({float(box->xMax), float(box->yMin)});
        rect.lineTo({float(box->xMax), float(box->yMax)});
        rect.lineTo({float(box->xMin), float(box->yMax)});
        rect.close();
        canvas_.fillPath(rect.transformed(m), raster::FillRule::NonZero, raster::Paint{*object.effects.background, cx}, clip);
    }

    // The device rectangle of an object's offscreen layer: its bounds grown by its filters' margins.
    struct LayerArea {
        double x0, y0, x1, y1;
    };
    std::optional<LayerArea> layerArea(const DisplayObject& object, const Matrix& m, float sx, float sy) {
        const std::optional<Box> local = contentBounds(object);
        if (!local) return std::nullopt;
        const Box area = mapBox(*local, Affine::of(m));
        int mx = 0, my = 0;
        for (const raster::Filter& filter : object.effects.filters) {
            const raster::FilterMargin margin = raster::filterMargin(filter, sx, sy);
            mx += margin.x;
            my += margin.y;
        }
        const double x0 = std::max(std::floor(area.xMin) - mx, -double(mx));
        const double y0 = std::max(std::floor(area.yMin) - my, -double(my));
        const double x1 = std::min(std::ceil(area.xMax) + mx, double(canvas_.width()) + mx);
        const double y1 = std::min(std::ceil(area.yMax) + my, double(canvas_.height()) + my);
        if (!(x1 > x0 && y1 > y0)) return std::nullopt;
        return LayerArea{x0, y0, x1, y1};
    }

    // The object composed alone into a transparent layer of its device bounds grown by its filters'
    // margins, without its own colour transform; then filtered, coloured (the object's and its
    // ancestors' transforms up to the surface it lands on) and composited with its blend mode.
    // The clip applies to the finished layer.
    void drawThroughLayer(DisplayObject& object, const Matrix& parent, const ColorTransform& cx, const Mask* clip,
                          const GridContext* grid) {
        const Matrix m = parent * object.matrix;
        // Device pixels per stage pixel (20 twips).
        const float sx = std::fabs(stageToDevice.a) * 20, sy = std::fabs(stageToDevice.d) * 20;
        const std::optional<LayerArea> found = layerArea(object, m, sx, sy);
        if (!found) return;
        const auto [x0, y0, x1, y1] = *found;
        const double count = (x1 - x0) * (y1 - y0);
        constexpr double MAX_LAYER_PIXELS = double(1 << 26);
        const int w = count <= MAX_LAYER_PIXELS ? int(x1 - x0) : 0, h = count <= MAX_LAYER_PIXELS ? int(y1 - y0) : 0;
        const Matrix shift{1, 0, 0, 1, float(-x0), float(-y0)};
        const Matrix inner = shift * m;
        std::optional<GridContext> shiftedGrid;
        if (grid) shiftedGrid = GridContext{grid->grid, shift * grid->outer};
        if (tracking() && layerDepth_ == 0) {
            // What the layer may touch: it is filtered and composited whole or not at all.
            const PixelRect bounds{std::max(int(x0), 0), std::max(int(y0), 0), int(std::min(x1, double(canvas_.width()))),
                                   int(std::min(y1, double(canvas_.height())))};
            if (plan_) {
                if (w == 0) plan_->giveUp();
                DrawnState state;
                state.matrix = m;
                state.color = cx;
                state.blend = object.effects.blendMode;
                plan_->openLayer(bounds, state, object.effects.filters);
                ++layerDepth_;
                if (object.effects.background) drawBackground(object, inner, ColorTransform{}, nullptr);
                drawContent(object, shift * parent, inner, ColorTransform{}, nullptr, nullptr,
                            shiftedGrid ? &*shiftedGrid : nullptr);
                --layerDepth_;
                plan_->closeLayer();
                return;
            }
            if (!reaches(bounds)) return;
        }
        MemoryBudget& budget = characters_->budget();
        std::size_t scratch = 0;
        for (const raster::Filter& filter : object.effects.filters) scratch = std::max(scratch, raster::filterScratchBytes(filter, w, h));
        const std::size_t bytes = std::size_t(w) * std::size_t(h) * 4 + scratch;
        if (w == 0 || !budget.reserve(bytes)) {
            // Without the memory for a layer the object is drawn as it is, without its effects.
            budget.noteRefusal();
            strayed_ = true;
            drawContent(object, parent, m, cx, clip, nullptr, grid);
            return;
        }
        const BudgetTicket ticket(budget, bytes);
        std::vector<std::uint32_t> pixels(std::size_t(w) * std::size_t(h), 0);
        const raster::Canvas saved = surface_;
        surface_ = raster::Canvas(pixels.data(), w, h, w * 4, raster::PixelLayout::Premultiplied);
        ++layerDepth_;
        if (object.effects.background) drawBackground(object, inner, ColorTransform{}, nullptr);
        drawContent(object, shift * parent, inner, ColorTransform{}, nullptr, nullptr, shiftedGrid ? &*shiftedGrid : nullptr);
        --layerDepth_;
        surface_ = saved;

        const raster::LayerView view{pixels.data(), int(x0), int(y0), w, h};
        for (const raster::Filter& filter : object.effects.filters) raster::applyFilter(filter, view, sx, sy, scratch_);
        raster::applyColorTransform(view, cx);
        raster::Backdrop backdrop{canvas_.pixels(), 0, 0, canvas_.width(), canvas_.height(), canvas_.rowStride() / 4,
                                  canvas_.layout() == raster::PixelLayout::Premultiplied};
        if (layerDepth_ > 0 || !cull_) {
            raster::compositeLayer(view, backdrop, object.effects.blendMode, clip);
            return;
        }
        // Each pixel composited once: the rectangles do not overlap.
        for (const PixelRect& rect : *cull_) {
            backdrop.limit = &rect;
            raster::compositeLayer(view, backdrop, object.effects.blendMode, clip);
        }
    }

    // Whether edit text draws with the movie's glyphs rather than the host's fonts.
    bool hasEmbeddedFont(const DisplayObject& object, const TextField& field) {
        return field.embedFonts && (ownFont(object) || findEmbeddedFont(*characters_, field.leadingFormat()));
    }

    // The font of an edit text's own tag, when it has glyphs.
    const GlyphFont* ownFont(const DisplayObject& object) {
        Character* character = object.characterId ? characters_->find(object.characterId) : nullptr;
        auto* edit = character ? std::get_if<EditTextChar>(character) : nullptr;
        if (!edit || !edit->def.hasFont) return nullptr;
        Character* font = characters_->find(edit->def.fontId);
        const GlyphFont* own = font ? std::get_if<GlyphFont>(font) : nullptr;
        return own && !own->glyphs.empty() ? own : nullptr;
    }

    // Planning, or drawing only what reaches the rectangle being repainted.
    bool tracking() const { return plan_ || cull_; }

    // Planning: records the item and draws nothing. Drawing: whether the item may touch the
    // rectangle being repainted; inside a layer all is drawn, the layer being cut as a whole.
    bool take(const PixelRect& bounds, const DrawnState& state) {
        if (plan_) {
            plan_->add(layerDepth_ > 0 ? PixelRect{} : bounds, state);
            return false;
        }
        return layerDepth_ > 0 || reaches(bounds);
    }

    bool reaches(const PixelRect& bounds) const {
        if (!cull_) return true;
        return std::any_of(cull_->begin(), cull_->end(), [&](const PixelRect& r) { return overlaps(bounds, r); });
    }

    // A box of the object's space through m, with a pixel for anti-aliasing and hairlines.
    PixelRect boxBounds(const Box& box, const Matrix& m) {
        if (layerDepth_ > 0) return {};
        ShapeExtent extent;
        extent.any = true;
        extent.xMin = box.xMin;
        extent.xMax = box.xMax;
        extent.yMin = box.yMin;
        extent.yMax = box.yMax;
        extent.scaledLine = 0;
        return deviceBounds(extent, m, 0, 0, canvas_.width(), canvas_.height());
    }

    // source and version tell the shape apart from every other.
    bool wantShape(const Shape& shape, const void* source, std::uint64_t version, const Matrix& m,
                   const ColorTransform& cx) {
        DrawnState state;
        state.kind = DrawnState::Kind::Shape;
        state.source = source;
        state.version = version;
        state.matrix = m;
        state.color = cx;
        if (layerDepth_ > 0) return take({}, state);
        const ShapeExtent& extent = extents_.of(source, version, [&] { return shapeExtent(shape); });
        return take(deviceBounds(extent, m, matrixScale(m), stageScale_, canvas_.width(), canvas_.height()), state);
    }

    bool wantText(const StaticText& text, const Matrix& m, const ColorTransform& cx) {
        DrawnState state;
        state.kind = DrawnState::Kind::Text;
        state.source = &text;
        state.matrix = m;
        state.color = cx;
        if (layerDepth_ > 0) return take({}, state);
        const ShapeExtent& extent = extents_.of(&text, 0, [&] {
            ShapeExtent glyphs;
            for (const TextRun& run : text.runs) {
                Character* character = characters_->find(run.fontId);
                auto* font = character ? std::get_if<GlyphFont>(character) : nullptr;
                if (!font || font->emSquare <= 0) continue;
                const float scale = run.height / font->emSquare;
                for (const auto& glyph : run.glyphs) {
                    if (glyph.index < font->glyphs.size()) glyphs.includeFill(font->glyphs[glyph.index], {scale, 0, 0, scale, glyph.x, run.y});
                }
            }
            return glyphs;
        });
        return take(deviceBounds(extent, m * text.matrix, 0, 0, canvas_.width(), canvas_.height()), state);
    }

    // A field whose font is embedded with glyphs, drawn with them; false when it has none. Runs
    // whose font name the movie lacks take the font of the field's tag.
    bool drawEmbeddedField(const DisplayObject& object, const TextField& field, const Matrix& m,
                           const ColorTransform& cx, const Mask* clip) {
        if (!field.embedFonts) return false;
        const GlyphFont* own = ownFont(object);
        std::vector<std::pair<const TextFormat*, const GlyphFont*>> found;
        const GlyphFontFinder finder = [&](const TextFormat& format) -> const GlyphFont* {
            for (const auto& [key, font] : found) {
                if (key == &format || *key == format) return font;
            }
            const GlyphFont* font = findEmbeddedFont(*characters_, format);
            if (!font) font = own;
            found.emplace_back(&format, font);
            return font;
        };
        if (!finder(field.leadingFormat())) return false;
        drawTextField(canvas_, field, m, cx, clip, nullptr);  // its box
        drawGlyphText(canvas_, field, layOutGlyphText(field, finder), m, cx, clip);
        return true;
    }

    bool paintOf(const FillStyle& style, const Matrix& m, const ColorTransform& cx, raster::Paint& paint) {
        paint.colorTransform = cx;
        switch (style.kind) {
        case FillStyle::Kind::Solid:
            paint.source = style.color;
            return true;
        case FillStyle::Kind::Gradient: {
            raster::Gradient gradient = style.gradient;
            gradient.toDevice = m * style.gradient.toDevice;
            paint.source = std::move(gradient);
            return true;
        }
        case FillStyle::Kind::Bitmap: {
            Character* character = characters_->find(style.bitmapId);
            auto* bitmap = character ? std::get_if<Bitmap>(character) : nullptr;
            if (!bitmap) return false;
            raster::BitmapFill fill;
            fill.bitmap = {bitmap->pixels.data(), bitmap->width, bitmap->height, bitmap->width};
            fill.toDevice = m * style.bitmapMatrix;
            fill.repeat = style.repeat;
            fill.smooth = style.smooth;
            paint.source = fill;
            return true;
        }
        }
        return false;
    }

    // sliced: the shape lies directly in a 9-slice sprite or button; its paths go through the grid
    // while its fills scale plainly with m.
    void drawShape(const Shape& shape, const Matrix& m, const ColorTransform& cx, const Mask* clip, Mask* maskOut,
                   const GridShape* sliced = nullptr) {
        auto device = [&](const raster::Path& path) {
            return sliced ? sliced->context->grid->mapPath(path, sliced->inner, sliced->context->outer) : path.transformed(m);
        };
        // Grids leave line widths unscaled by the slicing.
        const float lineScale = sliced ? matrixScale(sliced->context->outer * sliced->inner) : matrixScale(m);
        for (const ShapeLayer& layer : shape.layers) {
            for (const auto& fill : layer.fills) {
                const raster::Path path = device(fill.path);
                if (maskOut) {
                    canvas_.fillMask(path, shape.rule, *maskOut, clip);
                    continue;
                }
                raster::Paint paint;
                if (paintOf(fill.style, m, cx, paint)) canvas_.fillPath(path, shape.rule, paint, clip);
            }
            if (maskOut) continue;  // a mask is its filled area
            for (const auto& line : layer.lines) {
                raster::Paint paint;
                if (!paintOf(line.style.fill, m, cx, paint)) continue;
                raster::Stroke stroke;
                const float scale = line.style.noHScale && line.style.noVScale ? stageScale_ : lineScale;
                stroke.width = line.style.width > 0 ? std::max(line.style.width * scale, 1e-3f) : 0.0f;
                stroke.startCap = line.style.startCap;
                stroke.endCap = line.style.endCap;
                stroke.join = line.style.join;
                stroke.miterLimit = line.style.miterLimit;
                stroke.joinMeetingEnds = !line.style.noClose;
                canvas_.strokePath(device(line.path), stroke, paint, clip);
            }
        }
    }

    void drawStaticText(const StaticText& text, const Matrix& m, const ColorTransform& cx, const Mask* clip,
                        Mask* maskOut) {
        const Matrix textMatrix = m * text.matrix;
        for (const TextRun& run : text.runs) {
            Character* character = characters_->find(run.fontId);
            auto* font = character ? std::get_if<GlyphFont>(character) : nullptr;
            if (!font || font->emSquare <= 0) continue;
            const float scale = run.height / font->emSquare;
            raster::Paint paint;
            paint.source = run.color;
            paint.colorTransform = cx;
            for (const auto& glyph : run.glyphs) {
                if (glyph.index >= font->glyphs.size()) continue;
                const Matrix place{scale, 0, 0, scale, glyph.x, run.y};
                const raster::Path path = font->glyphs[glyph.index].transformed(textMatrix * place);
                if (maskOut) {
                    canvas_.fillMask(path, raster::FillRule::NonZero, *maskOut, clip);
                } else {
                    canvas_.fillPath(path, raster::FillRule::NonZero, paint, clip);
                }
            }
        }
    }

    // Text fields (edit text placed by the timeline, and those scripts made) with their own box,
    // colours and text; the host draws the glyphs straight into the frame.
    void drawField(const TextField& field, const Matrix& m, const ColorTransform& cx, const Mask* clip) {
        if (!services_.host || !services_.fonts) {
            drawTextField(canvas_, field, m, cx, clip, nullptr);
            return;
        }
        const EditTextDraw how{*services_.host, services_.self, *services_.fonts, canvas_.width(), canvas_.height()};
        drawTextField(canvas_, field, m, cx, clip, &how);
    }

    raster::Canvas surface_;  // the frame buffer, or the offscreen layer being drawn
    raster::Canvas& canvas_;
    CharacterLibrary* characters_;
    const DrawServices& services_;
    float stageScale_;
    int layerDepth_ = 0;  // offscreen layers open around what is being drawn
    raster::FilterScratch scratch_;
    ShapeExtents& extents_;
    RedrawPlan* plan_ = nullptr;
    const std::vector<PixelRect>* cull_ = nullptr;  // the rectangles being repainted, if not the whole frame
    bool strayed_ = false;
};

}  // namespace

void MovieRuntime::draw(raster::Canvas& canvas, const DrawServices& services, Repaint repaint) {
    const std::uint32_t background = 0xFF000000u | (movie_->backgroundRgb & 0xFFFFFFu);
    const Matrix toDevice = stageToDevice(canvas.width(), canvas.height());
    Renderer renderer(canvas, characters_, services, toDevice.a, drawn_.extents);
    renderer.stageToDevice = toDevice;
    // Nothing shows beyond the stage: where the stage leaves borders, they keep the background.
    const Rect& stage = movie_->stage;
    const raster::Point corner0 = toDevice.apply({float(stage.xMin), float(stage.yMin)});
    const raster::Point corner1 = toDevice.apply({float(stage.xMax), float(stage.yMax)});
    const bool covers = std::min(corner0.x, corner1.x) <= 0 && std::min(corner0.y, corner1.y) <= 0 &&
                        std::max(corner0.x, corner1.x) >= float(canvas.width()) &&
                        std::max(corner0.y, corner1.y) >= float(canvas.height());
    std::optional<Mask> stageArea;
    if (!covers) {
        raster::Path rect;
        rect.moveTo(corner0);
        rect.lineTo({corner1.x, corner0.y});
        rect.lineTo(corner1);
        rect.lineTo({corner0.x, corner1.y});
        rect.close();
        stageArea.emplace(canvas.width(), canvas.height());
        canvas.fillMask(rect, raster::FillRule::NonZero, *stageArea);
    }
    const Mask* area = stageArea ? &*stageArea : nullptr;
    // The main movie, then the levels over it.
    auto drawRoots = [&] {
        renderer.drawList(root_, toDevice, ColorTransform{}, area, nullptr);
        for (auto& [number, level] : scripts_.levels()) {
            renderer.drawList(*level.root, toDevice, ColorTransform{}, area, nullptr);
        }
    };

    // The frame as it stands, to compare with the one the buffer holds.
    RedrawPlan& plan = drawn_.plans[1 - drawn_.current];
    plan.clear();
    // Levels above 0 are not planned: with any, the frame is drawn whole.
    if (!stage_.masks.empty() || !scripts_.levels().empty()) plan.giveUp();
    drawn_.extents.nextFrame();
    renderer.planInto(&plan);
    drawRoots();
    renderer.planInto(nullptr);

    const DrawnFrame::Setting setting{canvas.pixels(), canvas.width(), canvas.height(), canvas.rowStride(), background,
                                      toDevice};
    const RedrawPlan& previous = drawn_.plans[drawn_.current];
    bool whole = repaint == Repaint::Whole || !drawn_.valid || !(setting == drawn_.setting) || plan.untracked() ||
                 previous.untracked();
    std::vector<PixelRect>& dirty = drawn_.dirty;
    dirty.clear();
    if (!whole) {
        plan.changedSince(previous, dirty);
        double pixels = 0;
        for (const PixelRect& r : dirty) pixels += double(r.x1 - r.x0) * double(r.y1 - r.y0);
        whole = pixels > MAX_DIRTY_SHARE * double(canvas.width()) * double(canvas.height());
    }
    // Until this draw is done, the buffer holds no frame a plan describes.
    drawn_.valid = false;
    drawn_.current = 1 - drawn_.current;
    drawn_.setting = setting;
    drawn_.last = {};
    if (whole) {
        canvas.clear(background);
        drawRoots();
        drawn_.last = {true, 1, std::uint64_t(canvas.width()) * std::uint64_t(canvas.height())};
    } else if (!dirty.empty()) {
        // One walk for all the rectangles: what reaches several is drawn once.
        renderer.confine(&dirty, background);
        drawRoots();
        renderer.confine(nullptr, background);
        drawn_.last.rects = dirty.size();
        for (const PixelRect& r : dirty) drawn_.last.pixels += std::uint64_t(r.x1 - r.x0) * std::uint64_t(r.y1 - r.y0);
    }
    drawn_.valid = !renderer.strayed();
}

}  // namespace player
