/*
 * Builds the shape editor's controls in one grid and wires each of them to the selected shape's
 * record. Every change goes through write, which skips while the host reports that the window is
 * writing its controls and when no shape is selected, and otherwise hands the change to
 * host_.edit. The kind radios enable only the options of the checked kind, and style reads the
 * same controls as the next shape's style. Colours travel as 0x00BBGGRR integers between the
 * swatches and the records.
 */
#include "editors/ShapeControls.h"

#include "editors/ColourSwatch.h"
#include "layers/LayerColor.h"
#include "layers/LayerLimits.h"
#include "platform/ChooserService.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <cmath>

namespace qv {

namespace {

// Gives the widget an object name and returns the same pointer, so creation and naming fit in one
// expression.
template <typename T>
T* named(T* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// Arrow sizes and the line width share this 1..1000 range; a value outside it is clamped by the
// spin box.
QSpinBox* sizeBox(QWidget* parent, const char* name, int value)
{
    auto* box = named(new QSpinBox(parent), name);
    box->setRange(1, 1000);
    box->setValue(value);
    return box;
}

// Hidden boxes still emit valueChanged, so showPosition setting them reaches write like a typed
// value.
QDoubleSpinBox* positionBox(QWidget* parent, const char* name, double value)
{
    auto* box = named(new QDoubleSpinBox(parent), name);
    box->setRange(-limits::LargestPosition, limits::LargestPosition);
    box->setDecimals(6);
    box->setValue(value);
    box->hide();
    return box;
}

int32_t rounded(double v) { return int32_t(std::nearbyint(v)); }

}  // namespace

QColor swatchColour(int32_t value) { return layerColor(value, 255); }

// Red takes the low byte, green the next, blue the third; alpha is dropped. Example: pure red
// (255, 0, 0) gives 0x0000FF, pure blue gives 0xFF0000.
int32_t recordColour(const QColor& colour)
{
    return int32_t(colour.red() | (colour.green() << 8) | (colour.blue() << 16));
}

// build must run first because every connect step uses its widgets. line_radio was checked before
// connectKinds existed, so the final call enables the line options by hand.
ShapeControls::ShapeControls(ShapeControlsHost host, QWidget* parent) : QWidget(parent), host_(std::move(host))
{
    build();
    connectKinds();
    connectLineOptions();
    connectOtherOptions();
    connectColours();
    enableKindOptions(ShapeLine);
}

void ShapeControls::build()
{
    ADD_Sign_BUTTON = named(new QPushButton(tr("Add"), this), "ADD_Sign_BUTTON");
    line_radio = named(new QRadioButton(tr("Lines"), this), "line_radio");
    BZ_RADIO = named(new QRadioButton(tr("Curve"), this), "BZ_RADIO");
    R_RADIO = named(new QRadioButton(tr("Rectangle"), this), "R_RADIO");
    CIR_RADIO = named(new QRadioButton(tr("Circle"), this), "CIR_RADIO");
    // The group lets only one of the four kinds be checked at a time.
    auto* kinds = new QButtonGroup(this);
    for (QRadioButton* r : {line_radio, BZ_RADIO, R_RADIO, CIR_RADIO}) kinds->addButton(r);
    line_radio->setChecked(true);

    line_arrow = named(new QCheckBox(tr("Arrow"), this), "line_arrow");
    line_arrow_size = sizeBox(this, "line_arrow_size", 8);
    line_close = named(new QCheckBox(tr("Close"), this), "line_close");
    line_fill = named(new QCheckBox(tr("Fill"), this), "line_fill");
    line_color = named(new ColourSwatch(Qt::yellow, this), "line_color");
    curve_arrow = named(new QCheckBox(tr("Arrow"), this), "curve_arrow");
    curve_arrow_size = sizeBox(this, "curve_arrow_size", 8);
    R_FILL = named(new QCheckBox(tr("Fill"), this), "R_FILL");
    R_FILLCOLOR = named(new ColourSwatch(Qt::yellow, this), "R_FILLCOLOR");
    CIR_FILL = named(new QCheckBox(tr("Fill"), this), "CIR_FILL");
    CIR_FILLCOLOR = named(new ColourSwatch(Qt::yellow, this), "CIR_FILLCOLOR");
    DRAW_COLOR = named(new ColourSwatch(Qt::red, this), "DRAW_COLOR");
    LINE_WIDTH = sizeBox(this, "LINE_WIDTH", 2);
    sign_x = positionBox(this, "sign_x", 10);
    sign_y = positionBox(this, "sign_y", 50);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(3);
    grid->addWidget(ADD_Sign_BUTTON, 0, 0, 1, 2);
    grid->addWidget(line_radio, 1, 0);
    grid->addWidget(line_arrow, 1, 1);
    grid->addWidget(line_arrow_size, 1, 2);
    grid->addWidget(line_close, 2, 1);
    grid->addWidget(line_fill, 2, 2);
    grid->addWidget(line_color, 2, 3);
    grid->addWidget(BZ_RADIO, 3, 0);
    grid->addWidget(curve_arrow, 3, 1);
    grid->addWidget(curve_arrow_size, 3, 2);
    grid->addWidget(R_RADIO, 4, 0);
    grid->addWidget(R_FILL, 4, 1);
    grid->addWidget(R_FILLCOLOR, 4, 3);
    grid->addWidget(CIR_RADIO, 5, 0);
    grid->addWidget(CIR_FILL, 5, 1);
    grid->addWidget(CIR_FILLCOLOR, 5, 3);
    grid->addWidget(new QLabel(tr("Line colour"), this), 6, 0);
    grid->addWidget(DRAW_COLOR, 6, 3);
    grid->addWidget(new QLabel(tr("Line width"), this), 7, 0);
    grid->addWidget(LINE_WIDTH, 7, 2);
    grid->setRowStretch(8, 1);
}

ShapeStyle ShapeControls::style() const
{
    ShapeStyle s;
    // Rectangle, circle and curve are tested in turn; with none of them checked the kind is a
    // line.
    s.ShapeKind = R_RADIO->isChecked() ? ShapeRectangle
                  : CIR_RADIO->isChecked() ? ShapeCircle
                  : BZ_RADIO->isChecked() ? ShapeCurve
                                          : ShapeLine;
    s.LineColor = recordColour(DRAW_COLOR->colour());
    s.LineWidth = LINE_WIDTH->value();
    // Only the checked kind's options are copied, and the other fields keep the values ShapeStyle
    // starts with.
    switch (s.ShapeKind) {
    case ShapeLine:
        s.Arrow = line_arrow->isChecked();
        s.Closed = line_close->isChecked();
        s.ArrowSize = line_arrow_size->value();
        s.Filled = line_fill->isChecked();
        s.FillColor = recordColour(line_color->colour());
        break;
    case ShapeCurve:
        s.Arrow = curve_arrow->isChecked();
        s.ArrowSize = curve_arrow_size->value();
        break;
    case ShapeRectangle:
        s.Filled = R_FILL->isChecked();
        s.FillColor = recordColour(R_FILLCOLOR->colour());
        break;
    default:
        s.Filled = CIR_FILL->isChecked();
        s.FillColor = recordColour(CIR_FILLCOLOR->colour());
        break;
    }
    return s;
}

void ShapeControls::showPosition(double x, double y)
{
    // Each setValue emits on its own: x is written while y still holds its old value, then y
    // follows. Outside Updating this makes two Position writes, the first pairing the new x with
    // the old y.
    sign_x->setValue(x);
    sign_y->setValue(y);
}

void ShapeControls::showValues(const TMySign_LAYER& r, int32_t shapeKind)
{
    showPosition(r.X, r.Y);
    DRAW_COLOR->setColour(swatchColour(r.LineColor));
    LINE_WIDTH->setValue(r.LineWidth);
    // radios is indexed by the kind value, so its order has to match the kind values
    // ShapeLine..ShapeCircle; any other kind checks no radio and shows only the shared values.
    QRadioButton* radios[] = {line_radio, BZ_RADIO, R_RADIO, CIR_RADIO};
    // Checking a radio emits toggled, whose handler enables that kind's options.
    if (shapeKind >= ShapeLine && shapeKind <= ShapeCircle) radios[shapeKind]->setChecked(true);
    switch (shapeKind) {
    case ShapeLine:
        line_arrow->setChecked(r.Arrow);
        line_arrow_size->setValue(r.ArrowSize);
        line_close->setChecked(r.Closed);
        line_fill->setChecked(r.Filled);
        line_color->setColour(swatchColour(r.FillColor));
        break;
    case ShapeCurve:
        curve_arrow->setChecked(r.Arrow);
        curve_arrow_size->setValue(r.ArrowSize);
        break;
    case ShapeRectangle:
        R_FILL->setChecked(r.Filled);
        R_FILLCOLOR->setColour(swatchColour(r.FillColor));
        break;
    case ShapeCircle:
        CIR_FILL->setChecked(r.Filled);
        CIR_FILLCOLOR->setColour(swatchColour(r.FillColor));
        break;
    default:
        break;
    }
}

void ShapeControls::enableKindOptions(int32_t shapeKind)
{
    // Each inner list sits at the index equal to its kind's value. Only the list matching
    // shapeKind is enabled, and a kind outside the four disables them all.
    const std::vector<std::vector<QWidget*>> options = {
        {line_arrow, line_arrow_size, line_close, line_fill, line_color},
        {curve_arrow, curve_arrow_size},
        {R_FILL, R_FILLCOLOR},
        {CIR_FILL, CIR_FILLCOLOR}};
    for (size_t kind = 0; kind < options.size(); ++kind)
        for (QWidget* w : options[kind]) w->setEnabled(int32_t(kind) == shapeKind);
}

void ShapeControls::write(const QString& what, const std::function<void(TSignLayer&)>& change, bool evenWhileUpdating)
{
    // evenWhileUpdating lets a write through while the window is writing its controls.
    if (!evenWhileUpdating && host_.updating && host_.updating()) return;
    // Returns when the host gives no selectedShape or no edit, or when no shape is selected.
    if (!host_.selectedShape || !host_.selectedShape() || !host_.edit) return;
    host_.edit(what, change);
}

void ShapeControls::connectKinds()
{
    const std::pair<QRadioButton*, int32_t> kinds[] = {
        {line_radio, ShapeLine}, {BZ_RADIO, ShapeCurve}, {R_RADIO, ShapeRectangle}, {CIR_RADIO, ShapeCircle}};
    for (const auto& [radio, kind] : kinds)
        connect(radio, &QRadioButton::toggled, this, [this, kind](bool checked) {
            // Only the newly checked radio acts; the unchecked one emits toggled(false) and
            // changes nothing.
            if (checked) enableKindOptions(kind);
        });
}

// Arrow and close exclude each other: a closed polyline has no end for an arrow head. Checking
// one unchecks the other, in the box and in the record, as one change.
void ShapeControls::connectLineOptions()
{
    connect(line_arrow, &QCheckBox::toggled, this, [this](bool checked) {
        if (checked) {
            // The blocker keeps line_close's own handler from writing a separate Close step. The
            // record's Closed is cleared inside the same change below instead.
            const QSignalBlocker quiet(line_close);
            line_close->setChecked(false);
            line_arrow_size->setEnabled(true);
            line_fill->setEnabled(false);
            line_color->setEnabled(false);
        }
        // Unchecking the arrow writes only Arrow = false and leaves the enabled state of the other
        // options as it was.
        write(tr("Arrow"), [checked](TSignLayer& s) {
            s.Settings.Arrow = checked;
            if (checked) s.Settings.Closed = false;
        });
    });
    connect(line_close, &QCheckBox::toggled, this, [this](bool checked) {
        if (checked) {
            const QSignalBlocker quiet(line_arrow);
            line_arrow->setChecked(false);
            line_arrow_size->setEnabled(false);
            line_fill->setEnabled(true);
            line_color->setEnabled(true);
        }
        write(tr("Close"), [checked](TSignLayer& s) {
            s.Settings.Closed = checked;
            if (checked) s.Settings.Arrow = false;
        });
    });
    connect(line_fill, &QCheckBox::toggled, this, [this](bool checked) {
        // Passing true makes this write even during Updating, so showValues setting line_fill
        // writes Filled into the selected shape.
        write(tr("Fill"), [checked](TSignLayer& s) { s.Settings.Filled = checked; }, true);
    });
    // Both size boxes write the same ArrowSize field; the shape's kind decides which box the user
    // sees enabled.
    for (QSpinBox* size : {line_arrow_size, curve_arrow_size})
        connect(size, &QSpinBox::valueChanged, this, [this](int value) {
            write(tr("Arrow size"), [value](TSignLayer& s) { s.Settings.ArrowSize = value; });
        });
}

void ShapeControls::connectOtherOptions()
{
    connect(curve_arrow, &QCheckBox::toggled, this, [this](bool checked) {
        write(tr("Arrow"), [checked](TSignLayer& s) { s.Settings.Arrow = checked; });
    });
    for (QCheckBox* fill : {R_FILL, CIR_FILL})
        connect(fill, &QCheckBox::toggled, this, [this](bool checked) {
            write(tr("Fill"), [checked](TSignLayer& s) { s.Settings.Filled = checked; });
        });
    connect(LINE_WIDTH, &QSpinBox::valueChanged, this, [this](int value) {
        TSignLayer* shape = host_.selectedShape ? host_.selectedShape() : nullptr;
        const bool updating = host_.updating && host_.updating();
        // The budget is asked only when a shape is selected and the window is not updating; with
        // no roomForLineWidth check, the width is accepted.
        if (shape && !updating && host_.roomForLineWidth && !host_.roomForLineWidth(rounded(value))) {
            // Refused: the box shows the shape's own width again.
            const QSignalBlocker block(LINE_WIDTH);
            LINE_WIDTH->setValue(shape->Settings.LineWidth);
            return;
        }
        write(tr("Line width"), [value](TSignLayer& s) { s.Settings.LineWidth = rounded(value); });
    });
    for (QDoubleSpinBox* box : {sign_x, sign_y})
        connect(box, &QDoubleSpinBox::valueChanged, this, [this] {
            // Both boxes are read together, so each write carries the full position whichever box
            // changed.
            const double x = sign_x->value(), y = sign_y->value();
            write(tr("Position"), [x, y](TSignLayer& s) {
                s.Settings.X = x;
                s.Settings.Y = y;
            });
        });
}

void ShapeControls::connectColours()
{
    connect(DRAW_COLOR, &ColourSwatch::released, this,
            [this](Qt::MouseButton b) { chooseInto(DRAW_COLOR, b, tr("Line colour"), false); });
    // The three fill swatches write FillColor; DRAW_COLOR alone writes LineColor.
    for (ColourSwatch* swatch : {line_color, R_FILLCOLOR, CIR_FILLCOLOR})
        connect(swatch, &ColourSwatch::released, this,
                [this, swatch](Qt::MouseButton b) { chooseInto(swatch, b, tr("Fill colour"), true); });
}

// The swatch also sets the colour of the next shape, so the chooser opens with or without a
// selected shape; only the record's write needs one.
void ShapeControls::chooseInto(ColourSwatch* swatch, Qt::MouseButton button, const QString& what, bool fill)
{
    // A right click opens no chooser, and nothing opens while the window is writing its controls.
    if (button == Qt::RightButton || (host_.updating && host_.updating())) return;
    const QColor chosen = ChooserService::instance().chooseColour(window(), swatch->colour());
    // An invalid colour from the chooser leaves both the swatch and the record as they were.
    if (!chosen.isValid()) return;
    swatch->setColour(chosen);
    const int32_t value = recordColour(chosen);
    // fill picks which record field takes the colour.
    write(what, [value, fill](TSignLayer& s) { (fill ? s.Settings.FillColor : s.Settings.LineColor) = value; });
}

}  // namespace qv
