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
    return false;
}

}  // namespace

int tiledLayersBut(const LayerList& layers, const TLayer* except)
{
    int count = 0;
    for (int i = 0; i < layers.Count(); ++i)
        if (layers.At(i) != except && tiled(*layers.At(i))) ++count;
    return count;
}

bool roomForTiling(const LayerList& layers, const TLayer* layer)
{
    return tiledLayersBut(layers, layer) < limits::MostTiledLayers;
}

QString tooManyTiledLayersMessage()
{
    return QStringLiteral("This watermark already has %1 tiled layers, as many as a template can take: "
                          "each covers the whole video. Turn Tile off on another text or picture "
                          "layer first.")
        .arg(limits::MostTiledLayers);
}

}  // namespace qv
