// The text and picture editors turn Tile on only while the template's tiled layers stay within
// limits::TiledLayerBudget, which the template reader holds templates to as well.
#pragma once

#include <QString>

namespace qv {

class LayerList;
class TLayer;

// The weight of the text and picture layers of the list with Tile on in their settings or in any
// key, except one.
int tiledWeightBut(const LayerList& layers, const TLayer* except);
// Whether layer may have Tile on beside the other tiled layers of the list.
bool roomForTiling(const LayerList& layers, const TLayer* layer);
// What the user is told when Tile is refused.
QString tooManyTiledLayersMessage();

}  // namespace qv
