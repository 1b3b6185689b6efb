// The ordered stack of watermark layers: index 0 is the top, drawn last.
#pragma once

#include "layers/Layer.h"

#include <QImage>
#include <vector>

namespace qv {

class LayerList {
public:
    LayerList() = default;
    LayerList(const LayerList&) = delete;
    LayerList& operator=(const LayerList&) = delete;
    ~LayerList();  // FreeLayer on every layer from index 0 upwards

    int Count() const { return int(layers_.size()); }
    TLayer* At(int index) const { return layers_.at(size_t(index)); }
    TLayer* Selected() const;

    // Takes ownership; the layer goes to the top and becomes selected.
    void Add(TLayer* layer);
    // FreeLayer on the selected layer; the selection is clamped, and cleared when the layer
    // now selected is not of editorKind.
    void DeleteSelected(int editorKind);
    void MoveUp();
    void MoveDown();
    void Toggle(int index);
    void Select(int index);
    void Clear();

    // Draws every enabled layer from the last index to index 0.
    void Composite(QImage& frame, bool final, int64_t time) const;
    // The rows a final Composite at time on a width × height frame may change: every enabled
    // layer's.
    RowReach rowReach(int64_t time, int width, int height) const;
    bool AnyEnabled() const;

    int SelectedLayer = -1;
    QImage PreviewFrame;

private:
    std::vector<TLayer*> layers_;
};

}  // namespace qv
