/*
 * Carries out the Project's edits and snapshot publication, plus the per-thread drawing side that
 * turns snapshots into layer objects and effects. Each edit changes member data on the owning
 * thread and emits its signal. Layer, effect and base-folder edits then call publish, which copies
 * that state into a new RenderSnapshot swapped in under snapshotMutex_. SnapshotDrawer rebuilds
 * its LayerList only when layersVersion changes. SnapshotDrawing lends drawers from an idle pool,
 * so no two threads hold the same one.
 */
#include "core/Project.h"

#include "core/BatchRun.h"

#include <QImage>
#include <algorithm>
#include <atomic>

namespace qv {
namespace {

// Versions of layer lists, unique across every project of the process.
uint64_t nextLayersVersion()
{
    // The counter is atomic so that projects on different threads still draw distinct numbers. It
    // starts at 1, which keeps 0 meaning "never published" in publish.
    static std::atomic<uint64_t> last{0};
    return ++last;
}

}  // namespace

bool RenderSnapshot::anyLayerEnabled() const
{
    return std::any_of(layers.begin(), layers.end(), [](const TemplateLayer& layer) {
        return std::visit([](const auto& d) { return d.Enabled; }, layer);
    });
}

QString RenderSnapshot::picturePath(const TemplateImageLayer& layer) const
{
    WatermarkTemplate paths;
    paths.baseFolder = baseFolder;
    return paths.picturePath(layer);
}

Project::Project(QObject* parent) : QObject(parent)
{
    // Publishing at construction means snapshot() never returns null afterwards.
    publish(Changed::Layers);
}

void Project::setFiles(std::vector<TList_item> files)
{
    // Files are not part of RenderSnapshot, so file edits emit filesChanged and publish nothing.
    files_ = std::move(files);
    emit filesChanged();
}

void Project::addFile(TList_item file)
{
    files_.push_back(std::move(file));
    emit filesChanged();
}

void Project::removeFile(int index)
{
    // An out-of-range index is ignored without any signal.
    if (index < 0 || index >= int(files_.size())) return;
    files_.erase(files_.begin() + index);
    emit filesChanged();
}

void Project::setLayers(std::vector<TemplateLayer> layers)
{
    layers_ = std::move(layers);
    emit layersChanged();
    publish(Changed::Layers);
}

void Project::addLayer(TemplateLayer layer)
{
    layers_.insert(layers_.begin(), std::move(layer));
    emit layersChanged();
    publish(Changed::Layers);
}

void Project::replaceLayer(int index, TemplateLayer layer)
{
    if (index < 0 || index >= layerCount()) return;
    layers_[size_t(index)] = std::move(layer);
    emit layersChanged();
    publish(Changed::Layers);
}

void Project::removeLayer(int index)
{
    if (index < 0 || index >= layerCount()) return;
    layers_.erase(layers_.begin() + index);
    emit layersChanged();
    publish(Changed::Layers);
}

void Project::moveLayer(int from, int to)
{
    // The target index counts positions after the moved layer is taken out. Example: moving 0 to 2
    // in [A, B, C] erases A, giving [B, C], then inserts it at 2, giving [B, C, A].
    if (from < 0 || from >= layerCount() || to < 0 || to >= layerCount() || from == to) return;
    TemplateLayer moved = std::move(layers_[size_t(from)]);
    layers_.erase(layers_.begin() + from);
    layers_.insert(layers_.begin() + to, std::move(moved));
    emit layersChanged();
    publish(Changed::Layers);
}

void Project::setLayerEnabled(int index, bool enabled)
{
    if (index < 0 || index >= layerCount()) return;
    std::visit([enabled](auto& d) { d.Enabled = enabled; }, layers_[size_t(index)]);
    emit layersChanged();
    publish(Changed::Layers);
}

bool Project::anyLayerEnabled() const
{
    return std::any_of(layers_.begin(), layers_.end(), [](const TemplateLayer& layer) {
        return std::visit([](const auto& d) { return d.Enabled; }, layer);
    });
}

void Project::setEffects(const EffectSettings& effects)
{
    // Equal settings emit and publish nothing, so repeating setEffect with the same value costs
    // only the comparison.
    if (effects == effects_) return;
    effects_ = effects;
    emit effectsChanged();
    publish(Changed::Effects);
}

void Project::setEffect(int kind, int32_t value)
{
    // The change is made on a copy so that setEffects can compare it with the current values.
    EffectSettings changed = effects_;
    effectValue(changed, kind) = value;
    setEffects(changed);
}

void Project::setOutput(const TemplateOutput& output)
{
    // Output settings are not in the snapshot, so only outputChanged is emitted.
    if (output == output_) return;
    output_ = output;
    emit outputChanged();
}

void Project::setBaseFolder(const QString& folder)
{
    if (folder == baseFolder_) return;
    baseFolder_ = folder;
    // The base folder counts as a layer change because image layers resolve picture paths from it,
    // and drawers must rebuild.
    emit layersChanged();
    publish(Changed::Layers);
}

WatermarkTemplate Project::toTemplate() const
{
    WatermarkTemplate t;
    t.layers = layers_;
    t.effects = effects_;
    t.output = output_;
    t.baseFolder = baseFolder_;
    return t;
}

void Project::applyTemplate(const WatermarkTemplate& t)
{
    layers_ = t.layers;
    effects_ = t.effects;
    output_ = t.output;
    baseFolder_ = t.baseFolder;
    emit layersChanged();
    emit effectsChanged();
    emit outputChanged();
    // All members are assigned before any signal, so slots see the whole template. The single
    // Layers publication also carries the new effects.
    publish(Changed::Layers);
}

SnapshotPtr Project::snapshot() const
{
    std::lock_guard lock(snapshotMutex_);
    // The shared_ptr is copied under the lock, so the caller's snapshot stays alive through later
    // publications.
    return snapshot_;
}

void Project::publish(Changed what)
{
    // An effects-only change keeps layersVersion, so drawers keep their built layer objects.
    if (what == Changed::Layers || layersVersion_ == 0) layersVersion_ = nextLayersVersion();
    auto next = std::make_shared<RenderSnapshot>();
    next->serial = ++serial_;
    next->layersVersion = layersVersion_;
    next->layers = layers_;
    next->baseFolder = baseFolder_;
    next->effects = effects_;
    {
        std::lock_guard lock(snapshotMutex_);
        // The mutex guards only snapshot_; serial_ and layersVersion_ are used only inside
        // publish, on the owning thread.
        snapshot_ = std::move(next);
    }
    // The signal is emitted after the swap, so a slot that calls snapshot() gets this serial or a
    // later one.
    emit snapshotPublished(serial_);
}

SnapshotDrawer::SnapshotDrawer(TextureOpener openTexture) : openTexture_(std::move(openTexture)) {}

LayerList& SnapshotDrawer::layersOf(const SnapshotPtr& snapshot)
{
    // Layers are rebuilt when none were built yet or the layersVersion differs. A null snapshot
    // leaves both the layers and built_ as they are.
    if (snapshot && (!built_ || built_->layersVersion != snapshot->layersVersion)) {
        layers_.Clear();
        WatermarkTemplate t;
        t.layers = snapshot->layers;
        t.baseFolder = snapshot->baseFolder;
        buildLayers(t, layers_);
    }
    if (snapshot) built_ = snapshot;
    return layers_;
}

void SnapshotDrawer::prepareEffects(const RenderSnapshot& snapshot)
{
    effects_.settings = snapshot.effects;
    // Opening is tried at most once per drawer, even when it fails. Only a new drawer, such as one
    // made after SnapshotDrawing::reset, tries again.
    if (snapshot.effects.OldFilm > 0 && !textureTried_ && openTexture_) {
        textureTried_ = true;
        openTexture_(effects_);
    }
}

bool SnapshotDrawer::prepare(const SnapshotPtr& snapshot)
{
    if (!snapshot) return false;
    layersOf(snapshot);
    prepareEffects(*snapshot);
    // The result is true unless old film is requested while the texture is still closed.
    return snapshot->effects.OldFilm <= 0 || effects_.textureOpen();
}

void SnapshotDrawer::draw(const SnapshotPtr& snapshot, VideoFrame& frame)
{
    if (!snapshot) return;
    prepareEffects(*snapshot);
    DrawBatchFrame(layersOf(snapshot), effects_, frame);
}

HookReach SnapshotDrawer::reach(const SnapshotPtr& snapshot, int64_t time, int width, int height)
{
    if (!snapshot) return HookReach::rows({});
    return BatchFrameReach(layersOf(snapshot), snapshot->effects, time, width, height);
}

void SnapshotDrawer::draw(const SnapshotPtr& snapshot, QImage& picture, bool final, int64_t time)
{
    if (!snapshot || picture.isNull()) return;
    layersOf(snapshot).Composite(picture, final, time);
    // Non-final pictures (editor previews) get layers only; effects are applied to final pictures
    // alone.
    if (!final) return;
    prepareEffects(*snapshot);
    effects_.ApplyEffects(picture, true);
}

SnapshotDrawing::SnapshotDrawing(SnapshotDrawer::TextureOpener openTexture)
    : openTexture_(std::move(openTexture))
{
}

SnapshotDrawing::~SnapshotDrawing() = default;

void SnapshotDrawing::hold(SnapshotPtr snapshot)
{
    std::lock_guard lock(mutex_);
    held_ = std::move(snapshot);
}

SnapshotPtr SnapshotDrawing::held() const
{
    std::lock_guard lock(mutex_);
    return held_;
}

void SnapshotDrawing::draw(VideoFrame& frame) { draw(held(), frame); }

void SnapshotDrawing::draw(const SnapshotPtr& snapshot, VideoFrame& frame)
{
    if (!snapshot) return;
    withDrawer([&](SnapshotDrawer& drawer) { drawer.draw(snapshot, frame); });
}

HookReach SnapshotDrawing::reach(int64_t time, int width, int height)
{
    const SnapshotPtr snapshot = held();
    HookReach reach = HookReach::rows({});
    if (snapshot) withDrawer([&](SnapshotDrawer& drawer) { reach = drawer.reach(snapshot, time, width, height); });
    return reach;
}

template <class Use>
void SnapshotDrawing::withDrawer(Use use)
{
    uint64_t generation = 0;
    std::unique_ptr<SnapshotDrawer> drawer;
    {
        std::lock_guard lock(mutex_);
        // The generation is read under the same lock as the borrow. If a reset happens in between,
        // giveBack drops this drawer.
        generation = generation_;
        drawer = borrow();
    }
    // use runs outside the lock, so several threads draw at once, each with its own drawer.
    use(*drawer);
    giveBack(std::move(drawer), generation);
}

void SnapshotDrawing::reset()
{
    std::vector<std::unique_ptr<SnapshotDrawer>> gone;
    {
        std::lock_guard lock(mutex_);
        ++generation_;
        // Idle drawers are swapped out under the lock. They are destroyed when gone leaves scope,
        // after the lock is released.
        gone.swap(idle_);
    }
}

std::unique_ptr<SnapshotDrawer> SnapshotDrawing::borrow()
{
    // Called with mutex_ held. An empty pool yields a fresh drawer, which builds its layers on
    // first use.
    if (idle_.empty()) return std::make_unique<SnapshotDrawer>(openTexture_);
    std::unique_ptr<SnapshotDrawer> drawer = std::move(idle_.back());
    idle_.pop_back();
    return drawer;
}

void SnapshotDrawing::giveBack(std::unique_ptr<SnapshotDrawer> drawer, uint64_t generation)
{
    std::lock_guard lock(mutex_);
    // A drawer from an older generation is not returned to the pool and is destroyed on leaving
    // this function.
    if (generation == generation_) idle_.push_back(std::move(drawer));
}

}  // namespace qv
