// What an editor window is made with: the program's layers and engine, and how to ask the main
// window about the selected file and whether it is closing. Filled by the composition place.
#pragma once

#include "engine/EngineApi.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>

namespace qv {

class LayerList;

// The minutes/seconds zoom, one for the three editors: a switch in one shows in all.
class EditorZoom : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool minutesMode() const { return minutesMode_; }
    void setMinutesMode(bool on);

signals:
    void changed(bool minutesMode);

private:
    bool minutesMode_ = true;  // on when the program starts
};

struct EditorContext {
    LayerList& layers;
    IEngine& engine;                             // the preview makes its own decoder from it
    std::function<QString()> selectedFile;       // empty when no file is selected
    std::function<int64_t()> selectedDuration;   // µs, from the selected file's record
    std::function<bool()> closing;               // the main window is closing
    EditorZoom* zoom = nullptr;                  // shared by the editors; nullptr: the frame's own
};

}  // namespace qv
