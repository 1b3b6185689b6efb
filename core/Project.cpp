#include "core/Project.h"

#include "core/BatchRun.h"

#include <QImage>
#include <algorithm>

namespace qv {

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
    publish();
}

void Project::setFiles(std::vector<TList_item> files)
{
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
    if (index < 0 || index >= int(files_.size())) return;
    files_.erase(files_.begin() + index);
    emit filesChanged();
}

void Project::setLayers(std::vector<TemplateLayer> layers)
{
    layers_ = std::move(layers);
    emit layersChanged();
    publish();
}

void Project::addLayer(TemplateLayer layer)
{
    layers_.insert(layers_.begin(), std::move(layer));
    emit layersChanged();
    publish();
}

void Project::replaceLayer(int index, TemplateLayer layer)
{
    if (index < 0 || index >= layerCount()) return;
    layers_[size_t(index)] = std::move(layer);
    emit layersChanged();
    publish();
}

void Project::removeLayer(int index)
{
    if (index < 0 || index >= layerCount()) return;
    layers_.erase(layers_.begin() + index);
    emit layersChanged();
    publish();
}

void Project::moveLayer(int from, int to)
{
    if (from < 0 || from >= layerCount() || to < 0 || to >= layerCount() || from == to) return;
    TemplateLayer moved = std::move(layers_[size_t(from)]);
    layers_.erase(layers_.begin() + from);
    layers_.insert(layers_.begin() + to, std::move(moved));
    emit layersChanged();
    publish();
}

void Project::setLayerEnabled(int index, bool enabled)
{
    if (index < 0 || index >= layerCount()) return;
    std::visit([enabled](auto& d) { d.Enabled = enabled; }, layers_[size_t(index)]);
    emit layersChanged();
    publish();
}

bool Project::anyLayerEnabled() const
{
    return std::any_of(layers_.begin(), layers_.end(), [](const TemplateLayer& layer) {
        return std::visit([](const auto& d) { return d.Enabled; }, layer);
    });
}

void Project::setEffects(const EffectSettings& effects)
{
    if (effects == effects_) return;
    effects_ = effects;
    emit effectsChanged();
    publish();
}

void Project::setEffect(int kind, int32_t value)
{
    EffectSettings changed = effects_;
    effectValue(changed, kind) = value;
    setEffects(changed);
}

void Project::setOutput(const TemplateOutput& output)
{
    output_ = output;
    emit outputChanged();
}

void Project::setBaseFolder(const QString& folder)
{
    if (folder == baseFolder_) return;
    baseFolder_ = folder;
    emit layersChanged();
    publish();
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
    publish();
}

SnapshotPtr Project::snapshot() const
{
    std::lock_guard lock(snapshotMutex_);
    return snapshot_;
}

void Project::publish()
{
    auto next = std::make_shared<RenderSnapshot>();
    next->serial = ++serial_;
    next->layers = layers_;
    next->baseFolder = baseFolder_;
    next->effects = effects_;
    {
        std::lock_guard lock(snapshotMutex_);
        snapshot_ = std::move(next);
    }
    emit snapshotPublished(serial_);
}

SnapshotDrawer::SnapshotDrawer(TextureOpener openTexture) : openTexture_(std::move(openTexture)) {}

LayerList& SnapshotDrawer::layersOf(const SnapshotPtr& snapshot)
{
    if (snapshot && (!built_ || built_->serial != snapshot->serial)) {
        layers_.Clear();
        WatermarkTemplate t;
        t.layers = snapshot->layers;
        t.baseFolder = snapshot->baseFolder;
        buildLayers(t, layers_);
        built_ = snapshot;
    }
    return layers_;
}

void SnapshotDrawer::prepareEffects(const RenderSnapshot& snapshot)
{
    effects_.settings = snapshot.effects;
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
    return snapshot->effects.OldFilm <= 0 || effects_.textureOpen();
}

void SnapshotDrawer::draw(const SnapshotPtr& snapshot, VideoFrame& frame)
{
    if (!snapshot) return;
    prepareEffects(*snapshot);
    DrawBatchFrame(layersOf(snapshot), effects_, frame);
}

void SnapshotDrawer::draw(const SnapshotPtr& snapshot, QImage& picture, bool final, int64_t time)
{
    if (!snapshot || picture.isNull()) return;
    layersOf(snapshot).Composite(picture, final, time);
    if (!final) return;
    prepareEffects(*snapshot);
    effects_.ApplyEffects(picture, true);
}

}  // namespace qv
