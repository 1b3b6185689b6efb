// The watermark job as a value: the listed files, the layers as records with their keys, the
// eleven effect values and the output settings. It changes only through its own methods, on the
// thread that owns it (the user-interface thread); each change emits what changed and publishes
// a new immutable RenderSnapshot. Drawing threads never read the Project itself, only snapshots.
//
// Usage:
//   Project project;                                   // owned by the composition place
//   project.applyTemplate(t);                          // or addLayer, setEffect, setOutput ...
//   // On any drawing thread (batch hook, player, editor preview, quorvel-cli job):
//   SnapshotDrawer drawer(textureOpener);              // one per thread: its layer objects
//   drawer.draw(*project.snapshot(), frame);           // layers, then effects
// Hold the shared_ptr while drawing; a later edit publishes a new snapshot and never changes
// the one held.
#pragma once

#include "core/Effects.h"
#include "core/SourceRecord.h"
#include "core/Template.h"
#include "layers/LayerList.h"

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace qv {

// What every drawing thread reads: the layers as records (index 0 on top) and the effect
// values of one moment. Never changed once published.
struct RenderSnapshot {
    uint64_t serial = 0;  // grows with every publication
    // Changes only when the layers (or their base folder) change, and differs between projects:
    // a drawer keeps the layer objects it built while only effect values change.
    uint64_t layersVersion = 0;
    std::vector<TemplateLayer> layers;
    QString baseFolder;  // relative picture paths are taken from here
    EffectSettings effects;

    bool anyLayerEnabled() const;
    // The absolute path of an image layer's picture (empty for the built-in picture).
    QString picturePath(const TemplateImageLayer& layer) const;
};
using SnapshotPtr = std::shared_ptr<const RenderSnapshot>;

class Project : public QObject {
    Q_OBJECT
public:
    explicit Project(QObject* parent = nullptr);

    // The files of the batch, in list order.
    const std::vector<TList_item>& files() const { return files_; }
    void setFiles(std::vector<TList_item> files);
    void addFile(TList_item file);
    void removeFile(int index);

    // The layers, index 0 on top.
    const std::vector<TemplateLayer>& layers() const { return layers_; }
    int layerCount() const { return int(layers_.size()); }
    void setLayers(std::vector<TemplateLayer> layers);
    // Puts the layer on top (index 0), as the layer list's Add does.
    void addLayer(TemplateLayer layer);
    void replaceLayer(int index, TemplateLayer layer);
    void removeLayer(int index);
    void moveLayer(int from, int to);
    void setLayerEnabled(int index, bool enabled);
    bool anyLayerEnabled() const;

    const EffectSettings& effects() const { return effects_; }
    void setEffects(const EffectSettings& effects);
    void setEffect(int kind, int32_t value);  // kind: EffectKind

    // The output window's settings; the program keeps them following the window.
    const TemplateOutput& output() const { return output_; }
    void setOutput(const TemplateOutput& output);  // outputChanged only when they differ

    // Where relative picture paths of the layers are taken from.
    const QString& baseFolder() const { return baseFolder_; }
    void setBaseFolder(const QString& folder);

    // The template file holds exactly this value without the files.
    WatermarkTemplate toTemplate() const;
    void applyTemplate(const WatermarkTemplate& t);  // one publication for the whole change

    // The latest snapshot; safe on any thread.
    SnapshotPtr snapshot() const;

signals:
    void filesChanged();
    void layersChanged();
    void effectsChanged();
    void outputChanged();
    void snapshotPublished(quint64 serial);

private:
    enum class Changed { Effects, Layers };
    void publish(Changed what);

    std::vector<TList_item> files_;
    std::vector<TemplateLayer> layers_;
    EffectSettings effects_;
    TemplateOutput output_ = defaultTemplateOutput();
    QString baseFolder_;

    mutable std::mutex snapshotMutex_;
    SnapshotPtr snapshot_;
    uint64_t serial_ = 0;
    uint64_t layersVersion_ = 0;
};

// One drawing thread's side of the snapshots: the layer objects built from the snapshot it last
// drew (rebuilt when a newer one comes) and its own effect state (random numbers, scratch
// lines, the old-film texture), since drawing writes into both. Use it on one thread only.
class SnapshotDrawer {
public:
    // Opens the old-film texture into the effects the first time a snapshot asks for old film;
    // false leaves the texture closed.
    using TextureOpener = std::function<bool(VideoEffects& effects)>;

    explicit SnapshotDrawer(TextureOpener openTexture = {});
    SnapshotDrawer(const SnapshotDrawer&) = delete;
    SnapshotDrawer& operator=(const SnapshotDrawer&) = delete;

    // Every enabled layer from the last index to 0 at the frame's time stamp, then the effects.
    void draw(const SnapshotPtr& snapshot, VideoFrame& frame);
    // The rows that draw may change in a width × height frame at time.
    HookReach reach(const SnapshotPtr& snapshot, int64_t time, int width, int height);
    // The same into a picture; not final: the editors' look (layer frames, no effects).
    void draw(const SnapshotPtr& snapshot, QImage& picture, bool final, int64_t time);

    // Builds the layers and opens the texture ahead of the first frame; false when the snapshot
    // asks for old film and the texture cannot be opened.
    bool prepare(const SnapshotPtr& snapshot);

    // The layer objects of the snapshot (built when it differs from the last one drawn).
    LayerList& layersOf(const SnapshotPtr& snapshot);
    VideoEffects& effects() { return effects_; }

private:
    void prepareEffects(const RenderSnapshot& snapshot);

    TextureOpener openTexture_;
    bool textureTried_ = false;
    SnapshotPtr built_;  // kept alive while its layers are in use
    LayerList layers_;
    VideoEffects effects_;
};

// Drawing for an engine whose hook may run on more than one thread (a thread per encoder task,
// a new one per file the player opens): each call borrows a SnapshotDrawer, so no two threads
// ever share one, and a later thread finds the layers already built. Safe on any thread.
class SnapshotDrawing {
public:
    explicit SnapshotDrawing(SnapshotDrawer::TextureOpener openTexture = {});
    ~SnapshotDrawing();
    SnapshotDrawing(const SnapshotDrawing&) = delete;
    SnapshotDrawing& operator=(const SnapshotDrawing&) = delete;

    // The snapshot draw(frame) draws from now on (a batch holds the one it started with).
    void hold(SnapshotPtr snapshot);
    SnapshotPtr held() const;

    void draw(VideoFrame& frame);                               // the held snapshot
    void draw(const SnapshotPtr& snapshot, VideoFrame& frame);  // e.g. the newest one
    // The rows draw(frame) may change in a width × height frame at time.
    HookReach reach(int64_t time, int width, int height);

    // The drawers go, with their layer objects and effect state (old film starts again from
    // the texture's first picture); a drawer still drawing is dropped when it comes back.
    void reset();

private:
    // Runs use with a drawer no other thread uses meanwhile.
    template <class Use>
    void withDrawer(Use use);
    std::unique_ptr<SnapshotDrawer> borrow();
    void giveBack(std::unique_ptr<SnapshotDrawer> drawer, uint64_t generation);

    SnapshotDrawer::TextureOpener openTexture_;
    mutable std::mutex mutex_;
    SnapshotPtr held_;
    std::vector<std::unique_ptr<SnapshotDrawer>> idle_;
    uint64_t generation_ = 0;
};

}  // namespace qv
