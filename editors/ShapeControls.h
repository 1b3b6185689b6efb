// The shape editor's own controls: the add button, the kind radios with each kind's options,
// the line colour and width, and the hidden position boxes. They read as the style of the
// next shape, show a shape's values, and write the selected shape's record (never its keys)
// through the host, which makes each write one undo step and draws the preview again.
#pragma once

#include "editors/ShapeEditing.h"

#include <QWidget>
#include <functional>

class QCheckBox;
class QDoubleSpinBox;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace qv {

class ColourSwatch;

struct ShapeControlsHost {
    std::function<TSignLayer*()> selectedShape;  // nullptr when the selection is not a shape
    std::function<bool()> updating;              // the window is writing its controls
    // Applies change to the selected shape as one undo step named what, then refreshes.
    std::function<void(const QString& what, const std::function<void(TSignLayer&)>& change)> edit;
    // Whether the selected shape may take this line width (the template's budget of shape
    // points); when not, the user has been told.
    std::function<bool(int width)> roomForLineWidth;
};

// Record colour values (0x00BBGGRR) to and from the swatches.
QColor swatchColour(int32_t value);
int32_t recordColour(const QColor& colour);

class ShapeControls : public QWidget {
    Q_OBJECT
public:
    ShapeControls(ShapeControlsHost host, QWidget* parent = nullptr);

    ShapeStyle style() const;
    // The values of a shape's record (its own or a key's) into the controls. The caller holds
    // Updating, so only line_fill writes back.
    void showValues(const TMySign_LAYER& record, int32_t shapeKind);
    void showPosition(double x, double y);

    QPushButton* ADD_Sign_BUTTON = nullptr;
    QRadioButton* line_radio = nullptr;
    QRadioButton* BZ_RADIO = nullptr;
    QRadioButton* R_RADIO = nullptr;
    QRadioButton* CIR_RADIO = nullptr;
    QCheckBox* line_arrow = nullptr;
    QSpinBox* line_arrow_size = nullptr;
    QCheckBox* line_close = nullptr;
    QCheckBox* line_fill = nullptr;
    ColourSwatch* line_color = nullptr;
    QCheckBox* curve_arrow = nullptr;
    QSpinBox* curve_arrow_size = nullptr;
    QCheckBox* R_FILL = nullptr;
    ColourSwatch* R_FILLCOLOR = nullptr;
    QCheckBox* CIR_FILL = nullptr;
    ColourSwatch* CIR_FILLCOLOR = nullptr;
    ColourSwatch* DRAW_COLOR = nullptr;
    QSpinBox* LINE_WIDTH = nullptr;
    QDoubleSpinBox* sign_x = nullptr;
    QDoubleSpinBox* sign_y = nullptr;

private:
    void build();
    void connectKinds();
    void connectLineOptions();
    void connectOtherOptions();
    void connectColours();
    void enableKindOptions(int32_t shapeKind);
    // Writes into the selected shape unless the window is writing its controls.
    void write(const QString& what, const std::function<void(TSignLayer&)>& change, bool evenWhileUpdating = false);
    void chooseInto(ColourSwatch* swatch, Qt::MouseButton button, const QString& what, bool fill);

    ShapeControlsHost host_;
};

}  // namespace qv
