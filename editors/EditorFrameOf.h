// The record part of an editor's kind, for a layer class with Settings and Keys of one record
// type (TTextLayer keeps its keys behind pointers, the others by value): subclass
// EditorFrameOf<TTextLayer> and fill only the kind's controls and preview mouse.
#pragma once

#include "editors/EditorFrame.h"
#include "layers/Layer.h"

#include <algorithm>
#include <memory>
#include <type_traits>

namespace qv {

// Fills every record-level override of EditorFrame for one layer class, reading and writing the
// class's Settings and Keys directly, so a subclass adds only its own controls and preview mouse
// handling.
template <class LayerT>
class EditorFrameOf : public EditorFrame {
public:
    using EditorFrame::EditorFrame;
    using Record = std::remove_cvref_t<decltype(std::declval<LayerT&>().Settings)>;

    // A key outside 0..Keys.size()−1 falls back to the layer's own record, so −1 (the frame's "no
    // key") and a stale index past the end both land on Settings; e.g. with 3 keys, key 3 returns
    // Settings.
    static Record& recordOf(LayerT& layer, int key)
    {
        if (key < 0 || key >= int(layer.Keys.size())) return layer.Settings;
        // deref hides whether Keys holds unique_ptr or plain records, so this one line serves both
        // layouts.
        return deref(layer.Keys[size_t(key)]);
    }
    static const Record& recordOf(const LayerT& layer, int key)
    {
        if (key < 0 || key >= int(layer.Keys.size())) return layer.Settings;
        return deref(layer.Keys[size_t(key)]);
    }
    // The selected layer as this kind's class, or nullptr.
    LayerT* selectedOfKind() const { return static_cast<LayerT*>(selectedLayerOfKind()); }

protected:
    static LayerT& as(TLayer& layer) { return static_cast<LayerT&>(layer); }
    static const LayerT& as(const TLayer& layer) { return static_cast<const LayerT&>(layer); }

    int keyCount(const TLayer& layer) const override { return int(as(layer).Keys.size()); }
    int64_t keyTime(const TLayer& layer, int key) const override { return recordOf(as(layer), key).KeyTime; }
    void setKeyTime(TLayer& layer, int key, int64_t timeUs) override { recordOf(as(layer), key).KeyTime = timeUs; }
    // The key selection lives in the layer's Settings, not per key, so selecting a key never
    // touches the key records.
    int selectedKey(const TLayer& layer) const override { return as(layer).Settings.SelectedKey; }
    void setSelectedKey(TLayer& layer, int key) override { as(layer).Settings.SelectedKey = key; }
    SliderValues sliderValues(const TLayer& layer, int key) const override
    {
        const Record& r = recordOf(as(layer), key);
        return {int32_t(r.Opacity), int64_t(r.Angle), int32_t(r.TurnAngle)};
    }
    void setSliderValues(TLayer& layer, int key, const SliderValues& v) override
    {
        Record& r = recordOf(as(layer), key);
        // Clamps before narrowing to the record's own Opacity type, so 300 is stored as 255 and −5
        // as 0 rather than wrapping.
        r.Opacity = static_cast<decltype(r.Opacity)>(std::clamp(v.Opacity, 0, 255));
        r.Angle = v.Angle;
        r.TurnAngle = v.TurnAngle;
    }
    void setPosition(TLayer& layer, int key, double x, double y) override
    {
        Record& r = recordOf(as(layer), key);
        r.X = x;
        r.Y = y;
    }
    void sortKeys(TLayer& layer) override
    {
        auto& keys = as(layer).Keys;
        // Stable, so keys with equal KeyTime keep their current order; SelectedKey is not adjusted
        // here.
        std::stable_sort(keys.begin(), keys.end(),
                         [](const auto& a, const auto& b) { return deref(a).KeyTime < deref(b).KeyTime; });
    }
    void deleteKey(TLayer& layer, int key) override
    {
        auto& keys = as(layer).Keys;
        // An out-of-range key, including −1 (the layer's own record), deletes nothing.
        if (key >= 0 && key < int(keys.size())) keys.erase(keys.begin() + key);
    }
    bool pickable(const TLayer& layer, QPoint p) const override
    {
        const LayerT& l = as(layer);
        // Checked at compile time: only classes whose Settings has Tile test it, and a tiled layer
        // is never picked.
        if constexpr (requires { l.Settings.Tile; })
            if (l.Settings.Tile) return false;
        // A class's own HitTest wins; otherwise the Bounds test below is inclusive on all four
        // edges, so a point on Right or Bottom still picks.
        if constexpr (requires { l.HitTest(QPointF(p)); }) {
            return l.HitTest(QPointF(p));
        } else {
            const TRect& b = l.Settings.Bounds;
            return p.x() >= b.Left && p.x() <= b.Right && p.y() >= b.Top && p.y() <= b.Bottom;
        }
    }

private:
    // The unique_ptr overloads serve pointer-held keys; the Record overloads serve by-value keys
    // and Settings itself.
    template <class T>
    static T& deref(std::unique_ptr<T>& p) { return *p; }
    template <class T>
    static const T& deref(const std::unique_ptr<T>& p) { return *p; }
    static Record& deref(Record& r) { return r; }
    static const Record& deref(const Record& r) { return r; }
};

}  // namespace qv
