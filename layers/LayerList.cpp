/*
 * Owns raw layer pointers in a vector whose index 0 is the top. Every removal, Clear included,
 * goes through FreeLayer. SelectedLayer is a public field, so each use checks it against Count();
 * -1 means no selection.
 */
#include "layers/LayerList.h"

#include <utility>

namespace qv {

LayerList::~LayerList() { Clear(); }

TLayer* LayerList::Selected() const
{
    if (SelectedLayer < 0 || SelectedLayer >= Count()) return nullptr;
    return layers_[size_t(SelectedLayer)];
}

void LayerList::Add(TLayer* layer)
{
    layers_.insert(layers_.begin(), layer);
    SelectedLayer = 0;
}

void LayerList::DeleteSelected(int editorKind)
{
    TLayer* layer = Selected();
    if (!layer) return;
    // The pointer leaves the vector before FreeLayer, so the list never holds a freed layer.
    layers_.erase(layers_.begin() + SelectedLayer);
    layer->FreeLayer();
    // Deleting index 2 of three layers selects index 1; deleting the only layer leaves -1.
    if (SelectedLayer > Count() - 1) SelectedLayer = Count() - 1;
    if (SelectedLayer >= 0 && layers_[size_t(SelectedLayer)]->Kind != editorKind) SelectedLayer = -1;
}

void LayerList::MoveUp()
{
    if (SelectedLayer <= 0 || SelectedLayer >= Count()) return;
    // Swapping with the entry above and following it keeps the same layer selected.
    std::swap(layers_[size_t(SelectedLayer)], layers_[size_t(SelectedLayer - 1)]);
    --SelectedLayer;
}

void LayerList::MoveDown()
{
    if (SelectedLayer < 0 || SelectedLayer >= Count() - 1) return;
    std::swap(layers_[size_t(SelectedLayer)], layers_[size_t(SelectedLayer + 1)]);
    ++SelectedLayer;
}

void LayerList::Toggle(int index)
{
    if (index < 0 || index >= Count()) return;
    layers_[size_t(index)]->Enabled = !layers_[size_t(index)]->Enabled;
}

void LayerList::Select(int index)
{
    SelectedLayer = (index >= 0 && index < Count()) ? index : -1;
}

void LayerList::Clear()
{
    for (TLayer* layer : layers_) layer->FreeLayer();
    layers_.clear();
    SelectedLayer = -1;
}

void LayerList::Composite(QImage& frame, bool final, int64_t time) const
{
    // The last index is drawn first, so index 0 is painted over all others.
    for (int i = Count() - 1; i >= 0; --i)
        if (layers_[size_t(i)]->Enabled) layers_[size_t(i)]->Draw(frame, final, time);
}

RowReach LayerList::rowReach(int64_t time, int width, int height) const
{
    RowReach reach = RowReach::none();
    for (TLayer* layer : layers_) {
        if (!layer->Enabled) continue;
        reach.add(layer->rowReach(time, width, height));
        // Once every row is reached, further layers cannot add any.
        if (reach.allRows()) break;
    }
    return reach;
}

bool LayerList::AnyEnabled() const
{
    for (TLayer* layer : layers_)
        if (layer->Enabled) return true;
    return false;
}

}  // namespace qv
