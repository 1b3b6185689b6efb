/*
 * Edits the selected text layer's font and effects live from a modal dialog, and supplies the
 * style that new layers start with. It reaches the editor only through the TextStyleHost callbacks
 * given to setHost. Most control handlers go through change, which checks acting, opens a host
 * edit through the step depth counter, writes the record and refreshes, sometimes by clicking the
 * editor's auto size box twice. showRecord sets every control under quiet_, so no handler writes
 * back. A snapshot taken on each opening lets Cancel restore the memo, the controls and the
 * layer's record.
 */
#include "editors/TextStyleDialog.h"

#include "editors/ColourSwatch.h"
#include "editors/TextEditorRules.h"

#include "layers/LayerColor.h"
#include "layers/LayerLimits.h"
#include "layers/TextLayer.h"
#include "platform/ChooserService.h"
#include "platform/WindowPlacement.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTextCursor>
#include <QToolButton>
#include <QValidator>
#include <QVBoxLayout>
#include <algorithm>

namespace qv {

// The scale and arc radius boxes are capped by these constants, which may not exceed what a layer
// record allows.
static_assert(TTEXT_setup_Form::kLargestScale <= limits::LargestScale);
static_assert(TTEXT_setup_Form::kLargestArcRadius <= limits::LargestPixels);

namespace {

constexpr int32_t kRed = 0x0000FF;
constexpr int32_t kBlack = 0x000000;
constexpr int32_t kYellow = 0x00FFFF;

// Red goes into the low byte and blue into bits 16–23, the record's layout: QColor(255, 0, 0)
// gives 0x0000FF, kRed.
int32_t recordColour(const QColor& c)
{
    return int32_t(c.red() | (c.green() << 8) | (c.blue() << 16));
}

// The size box holds a whole number of at most the largest font size, or nothing.
class FontSizeValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override
    {
        if (input.isEmpty()) return Acceptable;
        // Nine digits always fit in an int, so the toInt below cannot overflow; an empty box is
        // accepted and read elsewhere as a fallback size.
        if (input.size() > 9 || !std::all_of(input.begin(), input.end(), [](QChar c) { return c.isDigit() && c.unicode() < 128; }))
            return Invalid;
        return input.toInt() <= limits::LargestFontSize ? Acceptable : Invalid;
    }
};

QStringList installedFaces()
{
    QStringList faces = QFontDatabase::families();
    // Arial is added when missing, so the item the constructor selects is always in the list.
    if (!faces.contains(QStringLiteral("Arial"))) faces.append(QStringLiteral("Arial"));
    faces.sort(Qt::CaseInsensitive);
    return faces;
}

}  // namespace

// The stored colours start as red text, black shadow and yellow fill, the same values as
// TextStyleDefaults.
TTEXT_setup_Form::TTEXT_setup_Form(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint),
      textColour_(kRed), shadowColour_(kBlack), fillColour_(kYellow)
{
    setObjectName(QStringLiteral("TEXT_setup_Form"));
    setWindowTitle(QStringLiteral("Font"));
    setModal(true);
    createControls();
    layoutControls();
    connectHandlers();
    setFixedSize(kClientWidth, kClientHeight);
}

TTEXT_setup_Form::~TTEXT_setup_Form() = default;

QSpinBox* TTEXT_setup_Form::spin(const char* name, int low, int high, int value, int step)
{
    auto* box = new QSpinBox(this);
    box->setObjectName(QLatin1String(name));
    box->setRange(low, high);
    box->setValue(value);
    box->setSingleStep(step);
    box->setMinimumWidth(64);
    return box;
}

QToolButton* TTEXT_setup_Form::toggle(const char* name, const QString& text, const QString& tip)
{
    auto* button = new QToolButton(this);
    button->setObjectName(QLatin1String(name));
    button->setText(text);
    button->setToolTip(tip);
    button->setFixedSize(26, 24);
    return button;
}

void TTEXT_setup_Form::createControls()
{
    using namespace limits;
    checkbox16 = toggle("checkbox16", QStringLiteral("B"), QStringLiteral("Bold"));
    checkbox16->setCheckable(true);
    QFont bold = checkbox16->font();
    bold.setBold(true);
    checkbox16->setFont(bold);
    CheckBox9 = toggle("CheckBox9", QStringLiteral("I"), QStringLiteral("Italic"));
    CheckBox9->setCheckable(true);
    QFont italic = CheckBox9->font();
    italic.setItalic(true);
    CheckBox9->setFont(italic);

    SpeedButton5 = toggle("SpeedButton5", QStringLiteral("\u2261L"), QStringLiteral("Align Left"));
    SpeedButton6 = toggle("SpeedButton6", QStringLiteral("\u2261C"), QStringLiteral("Align Center"));
    SpeedButton7 = toggle("SpeedButton7", QStringLiteral("\u2261R"), QStringLiteral("Align Right"));
    // The group's ids 0, 1 and 2 are left, centre and right, the values alignClicked receives.
    alignGroup_ = new QButtonGroup(this);
    alignGroup_->setExclusive(true);
    int id = 0;
    for (QToolButton* b : {SpeedButton5, SpeedButton6, SpeedButton7}) {
        b->setCheckable(true);
        alignGroup_->addButton(b, id++);
    }
    SpeedButton5->setChecked(true);

    SpeedButton8 = toggle("SpeedButton8", QStringLiteral("\u00A9"), QStringLiteral("Add Symbol"));
    SpeedButton1 = toggle("SpeedButton1", QStringLiteral("\u00AE"), QStringLiteral("Add Symbol"));
    SpeedButton2 = toggle("SpeedButton2", QStringLiteral("\u2122"), QStringLiteral("Add Symbol"));

    font_list1 = new QComboBox(this);
    font_list1->setObjectName(QStringLiteral("font_list1"));
    font_list1->addItems(installedFaces());
    font_list1->setCurrentText(QStringLiteral("Arial"));

    fontsizeBox = new QComboBox(this);
    fontsizeBox->setObjectName(QStringLiteral("fontsizeBox"));
    fontsizeBox->setEditable(true);
    // Typed sizes never become list items; the validator and the line edit's key filter keep them
    // to digits.
    fontsizeBox->setInsertPolicy(QComboBox::NoInsert);
    fontsizeBox->addItems({"8", "9", "10", "11", "12", "14", "16", "18", "20", "22", "24", "28", "36",
                           "48", "72", "96", "128", "160", "200"});
    fontsizeBox->setValidator(new FontSizeValidator(fontsizeBox));
    fontsizeBox->setEditText(QStringLiteral("18"));
    fontsizeBox->lineEdit()->installEventFilter(this);

    Shape12 = new ColourSwatch(layerColor(textColour_, 255), this);
    Shape12->setObjectName(QStringLiteral("Shape12"));
    bsSkinSpinEdit1 = spin("bsSkinSpinEdit1", 0, LargestCharSpacing, 0, 5);
    LabeledEdit1 = spin("LabeledEdit1", -LargestLineGap, LargestLineGap, 10, 5);
    Scale_w = spin("Scale_w", 1, kLargestScale, 100, 5);
    Scale_h = spin("Scale_h", 1, kLargestScale, 100, 5);
    Scale_w->setSuffix(QStringLiteral("%"));
    Scale_h->setSuffix(QStringLiteral("%"));

    CheckBox14 = new QCheckBox(QStringLiteral("Enable"), this);
    CheckBox14->setObjectName(QStringLiteral("CheckBox14"));
    edit2 = spin("edit2", -LargestShadowOffset, LargestShadowOffset, 2);
    Shape43 = new ColourSwatch(layerColor(shadowColour_, 255), this);
    Shape43->setObjectName(QStringLiteral("Shape43"));

    TEXTStroke = new QCheckBox(QStringLiteral("Enable"), this);
    TEXTStroke->setObjectName(QStringLiteral("TEXTStroke"));
    bsSkinSpinEdit2 = spin("bsSkinSpinEdit2", 1, LargestOutlineWidth, 1);
    CheckBox2 = new QCheckBox(this);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    CheckBox2->setToolTip(QStringLiteral("Fill"));
    Shape1 = new ColourSwatch(layerColor(fillColour_, 255), this);
    Shape1->setObjectName(QStringLiteral("Shape1"));

    TEXT3D = new QCheckBox(QStringLiteral("Enable"), this);
    TEXT3D->setObjectName(QStringLiteral("TEXT3D"));
    circle_box1 = spin("circle_box1", 1, kLargestArcRadius, 100);
    circle_box2 = spin("circle_box2", 1, kLargestArcRadius, 100);
    circle_box3 = spin("circle_box3", -kLargestArcAngle, kLargestArcAngle, 0);
    // The arc boxes show 180 minus the record's angles: 0 and 359 stand for ArcFrom 180 and ArcTo
    // −179, the values newTextRecord sets.
    circle_box4 = spin("circle_box4", -kLargestArcAngle, kLargestArcAngle, 359);

    ADD_TEXT_BUTTON = new QPushButton(QStringLiteral("OK"), this);
    ADD_TEXT_BUTTON->setObjectName(QStringLiteral("ADD_TEXT_BUTTON"));
    ADD_TEXT_BUTTON->setAutoDefault(false);
    YCLButton1 = new QPushButton(QStringLiteral("Cancel"), this);
    YCLButton1->setObjectName(QStringLiteral("YCLButton1"));
    YCLButton1->setAutoDefault(false);
}

void TTEXT_setup_Form::layoutControls()
{
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(8);
    int row = 0;
    auto label = [this](const QString& text) { return new QLabel(text, this); };
    auto line = [this](std::initializer_list<QWidget*> widgets) {
        auto* box = new QHBoxLayout;
        box->setSpacing(4);
        for (QWidget* w : widgets) box->addWidget(w);
        box->addStretch(1);
        return box;
    };
    grid->addWidget(label(QStringLiteral("Font:")), row, 0);
    grid->addWidget(font_list1, row++, 1);
    grid->addWidget(label(QStringLiteral("Size:")), row, 0);
    grid->addLayout(line({fontsizeBox, checkbox16, CheckBox9, Shape12}), row++, 1);
    grid->addWidget(label(QStringLiteral("Align:")), row, 0);
    grid->addLayout(line({SpeedButton5, SpeedButton6, SpeedButton7, label(QStringLiteral(" ")),
                          SpeedButton8, SpeedButton1, SpeedButton2}),
                    row++, 1);
    grid->addWidget(label(QStringLiteral("Spacing:")), row, 0);
    grid->addLayout(line({bsSkinSpinEdit1, label(QStringLiteral("Line:")), LabeledEdit1}), row++, 1);
    grid->addWidget(label(QStringLiteral("Scale:")), row, 0);
    grid->addLayout(line({label(QStringLiteral("W")), Scale_w, label(QStringLiteral("H")), Scale_h}), row++, 1);
    grid->addWidget(label(QStringLiteral("Shadow:")), row, 0);
    grid->addLayout(line({CheckBox14, edit2, Shape43}), row++, 1);
    grid->addWidget(label(QStringLiteral("Outline:")), row, 0);
    grid->addLayout(line({TEXTStroke, bsSkinSpinEdit2, CheckBox2, Shape1}), row++, 1);
    grid->addWidget(label(QStringLiteral("Arc:")), row, 0);
    grid->addLayout(line({TEXT3D, circle_box1, circle_box2}), row++, 1);
    grid->addLayout(line({label(QStringLiteral("From")), circle_box3, label(QStringLiteral("To")), circle_box4}),
                    row++, 1);
    grid->setColumnStretch(1, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ADD_TEXT_BUTTON);
    buttons->addWidget(YCLButton1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addLayout(grid);
    layout->addStretch(1);
    layout->addLayout(buttons);
}

void TTEXT_setup_Form::connectHandlers()
{
    connect(checkbox16, &QToolButton::toggled, this, [this](bool down) {
        change(QStringLiteral("Bold"), [down](TMyTEXT_LAYER& s) { s.Bold = down; }, Then::Refresh);
    });
    connect(CheckBox9, &QToolButton::toggled, this, [this](bool down) {
        change(QStringLiteral("Italic"), [down](TMyTEXT_LAYER& s) { s.Italic = down; }, Then::Refresh);
    });
    connect(alignGroup_, &QButtonGroup::idClicked, this, &TTEXT_setup_Form::alignClicked);
    connect(font_list1, &QComboBox::currentTextChanged, this, [this](const QString& face) {
        change(QStringLiteral("Font"), [face](TMyTEXT_LAYER& s) { s.FontName = face; }, Then::AutoSizeRefresh);
    });
    connect(fontsizeBox, &QComboBox::editTextChanged, this, [this](const QString& text) {
        // An empty size box, which the validator accepts, gives size 20 here.
        const int size = sizeFromText(text, 20);
        change(QStringLiteral("Font size"), [size](TMyTEXT_LAYER& s) { s.FontSize = size; }, Then::AutoSizeRefresh);
    });
    // Both spacing boxes share this handler, which writes both values each time.
    auto spacing = [this] {
        const int gap = LabeledEdit1->value(), chars = bsSkinSpinEdit1->value();
        change(QStringLiteral("Spacing"),
               [gap, chars](TMyTEXT_LAYER& s) {
                   s.LineGap = gap;
                   s.CharSpacing = chars;
               },
               Then::AutoSizeRefresh);
    };
    connect(LabeledEdit1, &QSpinBox::valueChanged, this, spacing);
    connect(bsSkinSpinEdit1, &QSpinBox::valueChanged, this, spacing);
    connect(Scale_w, &QSpinBox::valueChanged, this, [this](int v) {
        change(QStringLiteral("Scale"), [v](TMyTEXT_LAYER& s) { s.ScaleX = v; }, Then::AutoSizeRefresh);
    });
    connect(Scale_h, &QSpinBox::valueChanged, this, [this](int v) {
        change(QStringLiteral("Scale"), [v](TMyTEXT_LAYER& s) { s.ScaleY = v; }, Then::AutoSizeRefresh);
    });
    connect(CheckBox14, &QCheckBox::toggled, this, [this](bool on) {
        change(QStringLiteral("Shadow"), [on](TMyTEXT_LAYER& s) { s.Shadow = on; }, Then::Refresh);
    });
    connect(edit2, &QSpinBox::valueChanged, this, [this](int v) {
        change(QStringLiteral("Shadow offset"), [v](TMyTEXT_LAYER& s) { s.ShadowOffset = v; }, Then::AutoSizeRefresh);
    });
    connect(TEXTStroke, &QCheckBox::toggled, this, &TTEXT_setup_Form::outlineToggled);
    connect(bsSkinSpinEdit2, &QSpinBox::valueChanged, this, [this](int v) {
        change(QStringLiteral("Outline width"), [v](TMyTEXT_LAYER& s) { s.OutlineWidth = v; }, Then::Refresh);
    });
    connect(CheckBox2, &QCheckBox::toggled, this, [this](bool on) {
        change(QStringLiteral("Outline fill"), [on](TMyTEXT_LAYER& s) { s.OutlineFill = on; }, Then::Refresh);
    });
    connect(TEXT3D, &QCheckBox::toggled, this, &TTEXT_setup_Form::arcToggled);
    auto arc = [this] {
        const int rx = circle_box1->value(), ry = circle_box2->value();
        // Example: From 0 is stored as 180 and To 359 as −179.
        const int from = 180 - circle_box3->value(), to = 180 - circle_box4->value();
        change(QStringLiteral("Arc"),
               [=](TMyTEXT_LAYER& s) {
                   s.ArcRadiusX = rx;
                   s.ArcRadiusY = ry;
                   s.ArcFrom = from;
                   s.ArcTo = to;
               },
               Then::Refresh);
    };
    for (QSpinBox* box : {circle_box1, circle_box2, circle_box3, circle_box4})
        connect(box, &QSpinBox::valueChanged, this, arc);
    // All three swatches share swatchReleased, which tells them apart by pointer.
    for (ColourSwatch* swatch : {Shape12, Shape43, Shape1})
        connect(swatch, &ColourSwatch::released, this,
                [this, swatch](Qt::MouseButton button) { swatchReleased(swatch, button); });
    connect(SpeedButton8, &QToolButton::clicked, this, [this] { appendSymbol(QStringLiteral("\u00A9")); });
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { appendSymbol(QStringLiteral("\u00AE")); });
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { appendSymbol(QStringLiteral("\u2122")); });
    connect(ADD_TEXT_BUTTON, &QPushButton::clicked, this, &TTEXT_setup_Form::ADD_TEXT_BUTTONClick);
    connect(YCLButton1, &QPushButton::clicked, this, &TTEXT_setup_Form::YCLButton1Click);
}

// --- what new layers take ---

TextStyleDefaults TTEXT_setup_Form::newLayerStyle() const
{
    // The size goes as raw text; newLayerFontSize turns it into a number, 18 for an empty box.
    return {textColour(), fontFace(), sizeText(), double(lineGap()), fillColour()};
}

int32_t TTEXT_setup_Form::textColour() const { return swatchColour(Shape12); }
int32_t TTEXT_setup_Form::fillColour() const { return swatchColour(Shape1); }
QString TTEXT_setup_Form::fontFace() const { return font_list1->currentText(); }
QString TTEXT_setup_Form::sizeText() const { return fontsizeBox->currentText(); }
int TTEXT_setup_Form::lineGap() const { return LabeledEdit1->value(); }

// Any text toInt rejects, the empty string included, gives the fallback.
int TTEXT_setup_Form::sizeFromText(const QString& text, int fallback)
{
    bool ok = false;
    const int size = text.toInt(&ok);
    return ok ? size : fallback;
}

int32_t TTEXT_setup_Form::swatchColour(const ColourSwatch* swatch) const
{
    // Any swatch other than the text and shadow swatches maps to the fill colour.
    return swatch == Shape12 ? textColour_ : swatch == Shape43 ? shadowColour_ : fillColour_;
}

void TTEXT_setup_Form::setSwatchColour(ColourSwatch* swatch, int32_t colour)
{
    (swatch == Shape12 ? textColour_ : swatch == Shape43 ? shadowColour_ : fillColour_) = colour;
    swatch->setColour(layerColor(colour, 255));
}

// --- showing a layer and writing one ---

void TTEXT_setup_Form::setFace(const QString& face)
{
    // A face this machine lacks stays the layer's (it draws with the fallback face).
    if (font_list1->findText(face, Qt::MatchFixedString | Qt::MatchCaseSensitive) < 0) {
        int at = 0;
        // The face goes before the first item that sorts after it ignoring case, so the list keeps
        // the order installedFaces gave it.
        while (at < font_list1->count() && QString::compare(font_list1->itemText(at), face, Qt::CaseInsensitive) < 0)
            ++at;
        font_list1->insertItem(at, face);
    }
    font_list1->setCurrentText(face);
}

void TTEXT_setup_Form::showLayer(const TTextLayer& layer)
{
    showRecord(layer.Settings);
}

void TTEXT_setup_Form::showRecord(const TMyTEXT_LAYER& s)
{
    // quiet_ makes every handler below return early through acting; restoring its earlier value
    // keeps putBack's own setting in force.
    const bool wasQuiet = quiet_;
    quiet_ = true;
    checkbox16->setChecked(s.Bold);
    CheckBox9->setChecked(s.Italic);
    setFace(s.FontName);
    // Setting the edit text rather than picking an item also shows sizes that are not in the list.
    fontsizeBox->setEditText(QString::number(s.FontSize));
    setSwatchColour(Shape12, s.TextColor);
    LabeledEdit1->setValue(s.LineGap);
    bsSkinSpinEdit1->setValue(s.CharSpacing);
    // The group keeps one button down; with no flag set the lines behave as left-aligned.
    (s.AlignCenter ? SpeedButton6 : s.AlignRight ? SpeedButton7 : SpeedButton5)->setChecked(true);
    Scale_w->setValue(s.ScaleX);
    Scale_h->setValue(s.ScaleY);
    CheckBox14->setChecked(s.Shadow);
    edit2->setValue(s.ShadowOffset);
    setSwatchColour(Shape43, s.ShadowColor);
    bsSkinSpinEdit2->setValue(s.OutlineWidth);
    CheckBox2->setChecked(s.OutlineFill);
    setSwatchColour(Shape1, s.FillColor);
    // Outline and arc are set under quiet_, so outlineToggled and arcToggled do not clear each
    // other; a record with both flags shows both ticked.
    TEXTStroke->setChecked(s.Outline);
    TEXT3D->setChecked(s.ArcText);
    circle_box1->setValue(s.ArcRadiusX);
    circle_box2->setValue(s.ArcRadiusY);
    circle_box3->setValue(180 - s.ArcFrom);
    circle_box4->setValue(180 - s.ArcTo);
    quiet_ = wasQuiet;
}

void TTEXT_setup_Form::writeControlsInto(TMyTEXT_LAYER& s) const
{
    s.Bold = checkbox16->isChecked();
    s.Italic = CheckBox9->isChecked();
    s.FontName = font_list1->currentText();
    // An empty or non-numeric size box gives 20.
    s.FontSize = sizeFromText(fontsizeBox->currentText(), 20);
    s.TextColor = swatchColour(Shape12);
    s.LineGap = LabeledEdit1->value();
    s.CharSpacing = bsSkinSpinEdit1->value();
    // The three flags come straight from the exclusive group, so only one of them is true.
    s.AlignLeft = SpeedButton5->isChecked();
    s.AlignCenter = SpeedButton6->isChecked();
    s.AlignRight = SpeedButton7->isChecked();
    s.ScaleX = Scale_w->value();
    s.ScaleY = Scale_h->value();
    s.Shadow = CheckBox14->isChecked();
    s.ShadowOffset = edit2->value();
    s.ShadowColor = swatchColour(Shape43);
    s.OutlineWidth = bsSkinSpinEdit2->value();
    s.OutlineFill = CheckBox2->isChecked();
    s.FillColor = swatchColour(Shape1);
    s.Outline = TEXTStroke->isChecked();
    s.ArcText = TEXT3D->isChecked();
    s.ArcRadiusX = circle_box1->value();
    s.ArcRadiusY = circle_box2->value();
    s.ArcFrom = 180 - circle_box3->value();
    s.ArcTo = 180 - circle_box4->value();
}

// --- handlers ---

bool TTEXT_setup_Form::acting() const
{
    // A host without an updating callback counts as not updating.
    return !quiet_ && !(host_.updating && host_.updating());
}

TTextLayer* TTEXT_setup_Form::selectedLayer() const
{
    return host_.selectedTextLayer ? host_.selectedTextLayer() : nullptr;
}

void TTEXT_setup_Form::beginStep(const QString& what)
{
    // Only the outermost step opens a host edit, and only its matching end closes it. Ticking
    // Outline while Arc is on opens "Outline" at depth 1; the nested arcToggled and both change
    // calls run deeper, so one edit named Outline covers both flags.
    if (stepDepth_++ == 0 && host_.beginEdit) host_.beginEdit(what);
}

void TTEXT_setup_Form::endStep()
{
    if (--stepDepth_ == 0 && host_.endEdit) host_.endEdit();
}

void TTEXT_setup_Form::change(const QString& what, const std::function<void(TMyTEXT_LAYER&)>& write, Then then)
{
    // With no selected layer, nothing is written, refreshed or opened as an edit.
    if (!acting()) return;
    TTextLayer* layer = selectedLayer();
    if (!layer) return;
    beginStep(what);
    write(layer->Settings);
    refresh(then);
    endStep();
}

void TTEXT_setup_Form::refresh(Then then)
{
    // Only AutoSizeRefresh changes consult the editor's auto size box; Refresh goes straight to
    // the preview.
    QAbstractButton* autoSize = then == Then::AutoSizeRefresh && host_.autoSizeCheck ? host_.autoSizeCheck() : nullptr;
    if (autoSize && autoSize->isChecked() && autoSize->isEnabled()) {
        // Cleared and ticked again: the editor takes the ratios from the new values and refreshes.
        autoSize->click();
        autoSize->click();
    } else if (host_.refreshPreview) {
        host_.refreshPreview();
    }
}

void TTEXT_setup_Form::alignClicked(int which)
{
    // In an exclusive group the clicked button stays down, so clicking centre sets AlignCenter and
    // clears the other two.
    const bool down = alignGroup_->button(which)->isChecked();
    change(QStringLiteral("Alignment"),
           [which, down](TMyTEXT_LAYER& s) {
               s.AlignLeft = which == 0 ? down : !down;
               s.AlignCenter = which == 1 ? down : !down;
               s.AlignRight = which == 2 ? down : !down;
           },
           Then::Refresh);
}

// Outline and arc text exclude each other here, though a layer drawn with both lets Outline win.
void TTEXT_setup_Form::outlineToggled(bool on)
{
    if (!acting()) return;
    beginStep(QStringLiteral("Outline"));
    // Clearing the arc box runs arcToggled inside this step, so both flag changes land in one
    // edit.
    if (on) TEXT3D->setChecked(false);
    change(QStringLiteral("Outline"), [on](TMyTEXT_LAYER& s) { s.Outline = on; }, Then::Refresh);
    endStep();
}

void TTEXT_setup_Form::arcToggled(bool on)
{
    if (!acting()) return;
    beginStep(QStringLiteral("Arc text"));
    // This mirrors outlineToggled: the outline box is cleared inside this step.
    if (on) TEXTStroke->setChecked(false);
    change(QStringLiteral("Arc text"), [on](TMyTEXT_LAYER& s) { s.ArcText = on; }, Then::Refresh);
    endStep();
}

void TTEXT_setup_Form::swatchReleased(ColourSwatch* swatch, Qt::MouseButton button)
{
    // The right button opens no chooser.
    if (button == Qt::RightButton || !acting()) return;
    const QColor chosen = ChooserService::instance().chooseColour(this, layerColor(swatchColour(swatch), 255));
    // An invalid colour from the chooser changes nothing and opens no step.
    if (!chosen.isValid()) return;
    const int32_t colour = recordColour(chosen);
    beginStep(QStringLiteral("Colour"));
    // The dialog keeps the colour even with no layer selected, so text and fill colours also reach
    // new layers through newLayerStyle.
    setSwatchColour(swatch, colour);
    if (TTextLayer* layer = selectedLayer()) {
        TMyTEXT_LAYER& s = layer->Settings;
        (swatch == Shape12 ? s.TextColor : swatch == Shape43 ? s.ShadowColor : s.FillColor) = colour;
    }
    refresh(Then::Refresh);
    endStep();
}

void TTEXT_setup_Form::appendSymbol(const QString& symbol)
{
    QPlainTextEdit* memo = host_.memo ? host_.memo() : nullptr;
    if (!memo || !acting()) return;
    beginStep(QStringLiteral("Symbol"));
    QTextCursor end = memo->textCursor();
    // Moving the caret to the end first means the symbol is always appended, whatever the memo's
    // selection was.
    end.movePosition(QTextCursor::End);
    memo->setTextCursor(end);
    memo->insertPlainText(symbol);  // the memo's own change handler gives the layer the text
    endStep();
}

// --- opening, OK and Cancel ---

TTEXT_setup_Form::StyleSnapshot TTEXT_setup_Form::takeSnapshot() const
{
    StyleSnapshot s;
    // Without a memo, the text and lines stay empty and Cancel keeps the layer's lines.
    if (QPlainTextEdit* memo = host_.memo ? host_.memo() : nullptr) {
        s.memoText = memo->toPlainText();
        s.lines = memoLines(s.memoText);
    }
    writeControlsInto(s.controls);
    // The typed size is kept as text because writeControlsInto turns it into a number, an empty
    // box into 20.
    s.sizeText = fontsizeBox->currentText();
    if (const TTextLayer* layer = selectedLayer()) {
        s.layer = layer;
        // record copies the layer's settings at opening, and layer lets Cancel check that the same
        // layer is still selected.
        s.record = layer->Settings;
    }
    return s;
}

void TTEXT_setup_Form::putBack(const StyleSnapshot& s)
{
    const bool wasQuiet = quiet_;
    quiet_ = true;
    if (QPlainTextEdit* memo = host_.memo ? host_.memo() : nullptr) {
        // The layer gets the lines below; the memo's own handler must not make a second change.
        const QSignalBlocker quietMemo(memo);
        memo->setPlainText(s.memoText);
    }
    showRecord(s.controls);
    // After showRecord has shown the number, the size box gets back its exact opening text, empty
    // text included.
    fontsizeBox->setEditText(s.sizeText);
    quiet_ = wasQuiet;
}

void TTEXT_setup_Form::showEvent(QShowEvent* event)
{
    // Taken at each opening only: the colour chooser takes the activation away and gives it
    // back, and Cancel must still return to what the dialog showed when it was opened.
    if (!event->spontaneous()) {
        snapshot_ = takeSnapshot();
        centreOverParent(this);
    }
    QDialog::showEvent(event);
}

void TTEXT_setup_Form::hideEvent(QHideEvent* event)
{
    // A real hide clears the snapshot, so the next opening starts from a fresh one.
    if (!event->spontaneous()) snapshot_ = StyleSnapshot{};
    QDialog::hideEvent(event);
}

bool TTEXT_setup_Form::eventFilter(QObject* watched, QEvent* event)
{
    // The size box takes typed digits only; every other typed character, backspace included,
    // is dropped. Keys that type nothing (arrows, Delete) keep their editing meaning.
    if (watched == fontsizeBox->lineEdit() && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        // Delete counts as typing nothing, so it keeps deleting.
        const bool typesSomething = !text.isEmpty() && key->key() != Qt::Key_Delete;
        const bool digits = std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
        if (typesSomething && !digits) return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TTEXT_setup_Form::ADD_TEXT_BUTTONClick()
{
    // Every change was written to the layer as it was made, so OK only closes the dialog.
    accept();
}

void TTEXT_setup_Form::YCLButton1Click()
{
    TTextLayer* layer = selectedLayer();
    if (!layer) {
        // With no layer selected the controls keep their edited state and the dialog just closes.
        QDialog::reject();
        return;
    }
    beginStep(QStringLiteral("Cancel style"));
    // The controls and the memo are restored quietly first, so the writes below take the opening
    // values.
    putBack(snapshot_);
    // A layer keeps at least one line, as the memo's own handler sees to.
    if (!snapshot_.lines.isEmpty()) layer->Lines = snapshot_.lines;
    // This writes the opening controls into the current layer; when the snapshot's record belongs
    // to this layer, the whole record then replaces it, ratios included.
    writeControlsInto(layer->Settings);
    // The dialog is modal: nothing but its own changes and the ratios they made the editor
    // recompute touched the record since it opened.
    if (snapshot_.layer == layer && snapshot_.record) layer->Settings = *snapshot_.record;
    if (host_.repaintLayerList) host_.repaintLayerList();
    if (host_.refreshPreview) host_.refreshPreview();
    endStep();
    QDialog::reject();
}

}  // namespace qv
