/*
 * Adds up a weight for each tiled text or picture layer of a list and checks one layer against
 * limits::TiledLayerBudget. A text layer counts as tiled when its settings or any non-null key has
 * Tile on, and a picture layer when limits::anyTiled says so. roomForTiling leaves the layer out
 * of the sum before adding its own weight, so a layer that is already tiled is not counted twice.
 */
#include "editors/TiledLayers.h"

#include "layers/ImageLayer.h"
#include "layers/LayerLimits.h"
#include "layers/LayerList.h"
#include "layers/TextLayer.h"

#include <algorithm>

namespace qv {
namespace {

bool tiled(const TLayer& layer)
{
    if (layer.Kind == KindText) {
        const auto& text = static_cast<const TTextLayer&>(layer);
        return text.Settings.Tile ||
               std::any_of(text.Keys.begin(), text.Keys.end(), [](const auto& key) { return key && key->Tile; });
    }
    if (layer.Kind == KindImage) {
        const auto& image = static_cast<const TImageLayer&>(layer);
        return limits::anyTiled(image.Settings, image.Keys);
    }
    // Layers of any other kind never count, whatever their settings.
    return false;
}

}  // namespace

static int tiledWeight(const TLayer& layer)
{
    // Any kind other than a picture weighs as a text, including the kinds that tiled never counts.
    return layer.Kind == KindImage ? limits::TiledPictureWeight : limits::TiledTextWeight;
}

int tiledWeightBut(const LayerList& layers, const TLayer* except)
{
    int weight = 0;
    for (int i = 0; i < layers.Count(); ++i)
        if (layers.At(i) != except && tiled(*layers.At(i))) weight += tiledWeight(*layers.At(i));
    return weight;
}

bool roomForTiling(const LayerList& layers, const TLayer* layer)
{
    return tiledWeightBut(layers, layer) + tiledWeight(*layer) <= limits::TiledLayerBudget;
}

QString tooManyTiledLayersMessage()
{
    // The number of texts shown is the budget divided by a text's weight, using integer division.
    return QStringLiteral("This watermark has as many tiled layers as a template can take (%1 tiled "
                          "texts, or one tiled picture): each covers the whole video. Turn Tile off "
                          "on another text or picture layer first.")
        .arg(limits::TiledLayerBudget / limits::TiledTextWeight);
}

}  // namespace qv
