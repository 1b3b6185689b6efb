/*
 * Maps effect values to knob positions and runs the effect dialog, which edits the project's
 * EffectSettings while previewing one file. Each change updates settings_, pushes it to the
 * project in valuesChanged and hands PreviewSource a new drawing step: a closure that copies the
 * values and applies them to decoded pictures on the source's thread through the shared
 * PreviewDrawing. Results come back through pictureReady to pictureArrived, which places the
 * position knob for played pictures and shows both images. The play timer asks for one picture per
 * tick; Cancel restores the values saved when the window showed.
 */
#include "output/EffectForm.h"

#include "core/Project.h"
#include "platform/PromptService.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

// Index i becomes button i's Tag, which effectButtonClicked hands to selectEffect as the effect
// kind.
const char* const kEffectCaptions[9] = {"Lightness", "Contrast", "Saturation", "Mosaic", "Blur",
                                        "Sharpen",   "Emboss",   "Noise",      "Old Film"};

// These three kinds have signed values with zero at the knob's middle; the others have zero at the
// left end.
bool centredKnob(int kind)
{
    return kind == EffectLightness || kind == EffectContrast || kind == EffectSaturation;
}

// value * num / den rounded to the nearest whole number, halves to even. num * value is exact,
// so halves are seen as halves.
int roundedRatio(int value, int num, int den) { return int(std::nearbyint(double(value) * num / den)); }

// The largest value of each effect and the factor of the knob-from-value direction, which
// spans 415 pixels where the other direction spans 416.
struct KnobScale {
    int maxValue;
    int knobSpan;
};
KnobScale scaleOf(int kind)
{
    switch (kind) {
    case EffectMosaic: return {100, 415};
    case EffectNoise: return {255, 415};
    case EffectBlur:
    case EffectSharpen:
    case EffectEmboss:
    case EffectOldFilm: return {10, 415};
    default: return {255, 208};
    }
}

}  // namespace

// Centred kinds map the 208 pixels on each side of 316 onto -255..255: left 524 gives
// (524-316)*255/208 = 255, left 108 gives -255. Other kinds map the 416 pixels from 108 onto
// 0..maxValue: Mosaic at 524 gives 416*100/416 = 100, at 316 gives 50.
int effectValueFromKnob(int kind, int left)
{
    if (centredKnob(kind)) return roundedRatio(left - kValueKnobCentre, 255, 208);
    return roundedRatio(left - kValueKnobMin, scaleOf(kind).maxValue, 416);
}

// Examples: Mosaic 100 gives 100*415/100 + 108 = 523; Blur 5 gives 5*415/10 = 207.5, which goes to
// the even 208, so 316; Lightness 255 gives 255*208/255 + 316 = 524.
int knobFromEffectValue(int kind, int value)
{
    const KnobScale s = scaleOf(kind);
    if (centredKnob(kind)) return roundedRatio(value, s.knobSpan, s.maxValue) + kValueKnobCentre;
    return roundedRatio(value, s.knobSpan, s.maxValue) + kValueKnobMin;
}

// Equals knobFromEffectValue(kind, 0) for every kind, since zero scales to zero.
int restingKnob(int kind) { return centredKnob(kind) ? kValueKnobCentre : kValueKnobMin; }

// ---- the window ----

namespace {

enum class Glyph { Play, Pause, Stop };

// Paints the transport symbol into a transparent 16 by 16 pixmap, filled dark blue with no
// outline.
QIcon glyphIcon(Glyph glyph)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 60, 90));
    switch (glyph) {
    case Glyph::Play: p.drawPolygon(QPolygonF({QPointF(3, 2), QPointF(14, 8), QPointF(3, 14)})); break;
    case Glyph::Pause:
        p.drawRect(QRectF(3, 2, 4, 12));
        p.drawRect(QRectF(9, 2, 4, 12));
        break;
    case Glyph::Stop: p.drawRect(QRectF(3, 3, 10, 10)); break;
    }
    return QIcon(pm);
}

// Tab focus only: a mouse click on the button does not take keyboard focus.
QPushButton* makeButton(QWidget* parent, const char* name, const QString& text, QRect geometry)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setGeometry(geometry);
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}

}  // namespace

// The preview's effects: their random numbers, scratch lines and texture. Used on the
// preview source's thread only, through the steps the window hands it.
struct Teffect_form::PreviewDrawing {
    VideoEffects effects;
    // The order counters last carried out; a drawing step acts on an order only when its own copy
    // differs from these.
    uint64_t linesDone = 0;
    uint64_t rewindDone = 0;
};

// Play and pause share one spot; only one of them is visible at a time. Members are initialised in
// their declared order, so drawing_ exists before source_.
Teffect_form::Teffect_form(IEngine& engine, Project& project, QWidget* parent, const std::string& texturePath)
    : QDialog(parent),
      sourcePicture(new PictureBox(this)),
      effectPicture(new PictureBox(this)),
      playButton(makeButton(this, "Play_Button", {}, {8, 268, 36, 26})),
      pauseButton(makeButton(this, "Pause_Button", {}, {8, 268, 36, 26})),
      stopButton(makeButton(this, "Stop_Button", {}, {48, 268, 36, 26})),
      positionKnob(new DragKnob(this)),
      positionBar(new QWidget(this)),
      valueKnob(new DragKnob(this)),
      valueLabel(new QLabel(QStringLiteral("0"), this)),
      mirrorOff(new ClickPicture(ClickPicture::MirrorOff, this)),
      mirrorOn(new ClickPicture(ClickPicture::MirrorOn, this)),
      upsideDownOff(new ClickPicture(ClickPicture::UpsideDownOff, this)),
      upsideDownOn(new ClickPicture(ClickPicture::UpsideDownOn, this)),
      resetButton(makeButton(this, "RESET_BUTTON", QStringLiteral("Reset"), {280, 400, 80, 28})),
      resetAllButton(makeButton(this, "RESETALL_BUTTON", QStringLiteral("Reset All"), {366, 400, 80, 28})),
      okButton(makeButton(this, "OK_BUTTON", QStringLiteral("OK"), {464, 400, 80, 28})),
      cancelButton(makeButton(this, "CANCEL_BUTTON", QStringLiteral("Cancel"), {552, 400, 80, 28})),
      playTimer(new QTimer(this)),
      openErrorTimer(new QTimer(this)),
      project_(project),
      drawing_(std::make_shared<PreviewDrawing>()),
      source_(std::make_unique<PreviewSource>(engine))
{
    // Neither step touches the source, so no picture can arrive before the controls exist.
    buildControls();
    connectControls();
    // A seek past the last picture steps back from the very end of the file.
    source_->setBackwardSearchOffset(0);
    connect(source_.get(), &PreviewSource::pictureReady, this, &Teffect_form::pictureArrived);

    // Nothing decodes yet: the source's thread has not been handed the drawing.
    if (!drawing_->effects.openTexture(engine.CreateDecoder(), texturePath)) {
        // A failed texture gives this prompt now and, through openErrorTimer, a second one half a
        // second later in showOpenError, which then closes the window.
        prompt(this, QStringLiteral("Tips"),
               QStringLiteral("Can not find required files, please reinstall!"));
        openErrorTimer->start();
    }
}

Teffect_form::~Teffect_form()
{
    source_.reset();  // its thread ends here: the drawing is this thread's again
    // Runs only after the reset, so no step on the source's thread can still be using the texture;
    // the steps' own shared pointers no longer matter then.
    drawing_->effects.closeTexture();
}

const VideoEffects& Teffect_form::previewEffects() const { return drawing_->effects; }

void Teffect_form::buildControls()
{
    setObjectName(QStringLiteral("effect_form"));
    setWindowTitle(QStringLiteral("Effect"));
    setFixedSize(644, 443);
    setModal(true);

    sourcePicture->setObjectName(QStringLiteral("Image32"));
    sourcePicture->setGeometry(0, 0, 322, 240);
    effectPicture->setObjectName(QStringLiteral("Image"));
    effectPicture->setGeometry(324, 0, 320, 240);

    auto* track = new QWidget(this);
    track->setGeometry(kPositionBarLeft, 251, 583, 6);
    track->setStyleSheet(QStringLiteral("background:#c8ccd4;border-radius:3px"));
    // Lowered beneath the played-part bar and the knob; the blue bar grows from x 38 to the knob's
    // left edge.
    track->lower();
    positionBar->setObjectName(QStringLiteral("JD_WIDTH"));
    positionBar->setStyleSheet(QStringLiteral("background:#3a78c8;border-radius:3px"));
    positionKnob->setObjectName(QStringLiteral("JD_Button"));
    positionKnob->resize(14, 18);
    positionKnob->raise();
    setPositionKnob(kPositionBarLeft);

    playButton->setIcon(glyphIcon(Glyph::Play));
    pauseButton->setIcon(glyphIcon(Glyph::Pause));
    pauseButton->hide();
    stopButton->setIcon(glyphIcon(Glyph::Stop));

    // Buttons 70 pixels apart from x 8: the ninth, i = 8, spans 568 to 634, inside the 644-pixel
    // window.
    for (int i = 0; i < 9; ++i) {
        effectButtons[i] = makeButton(this, "", QString::fromLatin1(kEffectCaptions[i]),
                                      {8 + 70 * i, 304, 66, 26});
        effectButtons[i]->setObjectName(QStringLiteral("YCLButton%1").arg(i));
        effectButtons[i]->setProperty("Tag", i);
    }

    auto* valueTrack = new QWidget(this);
    // Width 524 - 108 + 12 = 428 covers the knob's travel plus its own 12-pixel width.
    valueTrack->setGeometry(kValueKnobMin, 347, kValueKnobMax - kValueKnobMin + 12, 4);
    valueTrack->setStyleSheet(QStringLiteral("background:#c8ccd4;border-radius:2px"));
    valueTrack->lower();
    valueKnob->setObjectName(QStringLiteral("EJD_BUTTON"));
    valueKnob->resize(12, 22);
    valueKnob->raise();
    setValueKnob(kValueKnobCentre);
    valueLabel->setObjectName(QStringLiteral("Label1"));
    valueLabel->setGeometry(548, 338, 80, 22);

    const std::pair<ClickPicture*, const char*> toggles[] = {
        {mirrorOff, "Image_sp1"}, {mirrorOn, "Image_sp2"}, {upsideDownOff, "Image_cz1"}, {upsideDownOn, "Image_cz2"}};
    // Each pair shares one spot, x 8 for mirror and 56 for upside down; showFlips makes one of
    // each pair visible, so the visible picture shows the state and clicking it switches to the
    // other.
    for (auto [picture, name] : toggles) {
        picture->setObjectName(QString::fromLatin1(name));
        picture->setGeometry(picture == mirrorOff || picture == mirrorOn ? 8 : 56, 392, 40, 40);
    }
    mirrorOff->setToolTip(QStringLiteral("Mirror"));
    mirrorOn->setToolTip(QStringLiteral("Mirror"));
    upsideDownOff->setToolTip(QStringLiteral("Upside down"));
    upsideDownOn->setToolTip(QStringLiteral("Upside down"));
    showFlips();

    playTimer->setObjectName(QStringLiteral("PLAY_Timer"));
    playTimer->setInterval(30);
    openErrorTimer->setObjectName(QStringLiteral("Timer2"));
    openErrorTimer->setInterval(500);
}

void Teffect_form::connectControls()
{
    // All nine buttons share one slot, which reads the clicked button's Tag through sender().
    for (QPushButton* b : effectButtons) connect(b, &QPushButton::clicked, this, &Teffect_form::effectButtonClicked);
    connect(playButton, &QPushButton::clicked, this, &Teffect_form::play);
    connect(pauseButton, &QPushButton::clicked, this, &Teffect_form::pause);
    connect(stopButton, &QPushButton::clicked, this, &Teffect_form::stop);
    connect(resetButton, &QPushButton::clicked, this, &Teffect_form::reset);
    connect(resetAllButton, &QPushButton::clicked, this, &Teffect_form::resetAll);
    // OK only closes: every change already went to the project, and done stops playback and closes
    // the source.
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &Teffect_form::cancel);
    // Each picture sets its own flip to the opposite state and keeps the other flip as it is.
    connect(mirrorOff, &ClickPicture::clicked, this, [this] { setFlips(1, settings_.FlipVertical); });
    connect(mirrorOn, &ClickPicture::clicked, this, [this] { setFlips(0, settings_.FlipVertical); });
    connect(upsideDownOff, &ClickPicture::clicked, this, [this] { setFlips(settings_.FlipHorizontal, 1); });
    connect(upsideDownOn, &ClickPicture::clicked, this, [this] { setFlips(settings_.FlipHorizontal, 0); });
    connect(playTimer, &QTimer::timeout, this, &Teffect_form::playTick);
    connect(openErrorTimer, &QTimer::timeout, this, &Teffect_form::showOpenError);
    // Both knobs share the pause and resume slots, so no play tick runs during any drag.
    connect(valueKnob, &DragKnob::pressed, this, &Teffect_form::pauseForDrag);
    connect(valueKnob, &DragKnob::dragged, this, &Teffect_form::valueKnobDragged);
    connect(valueKnob, &DragKnob::released, this, &Teffect_form::resumeAfterDrag);
    connect(positionKnob, &DragKnob::pressed, this, &Teffect_form::pauseForDrag);
    connect(positionKnob, &DragKnob::dragged, this, &Teffect_form::positionKnobDragged);
    connect(positionKnob, &DragKnob::released, this, &Teffect_form::resumeAfterDrag);
}

void Teffect_form::setPreviewFile(const QString& fileName) { previewFile_ = fileName; }

void Teffect_form::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Spontaneous shows come from the window system, such as a restore from minimised; only shows
    // made by the program reload the values, so a restore keeps the edits.
    if (!e->spontaneous()) activate();
}

void Teffect_form::activate()
{
    settings_ = project_.effects();
    // The new order makes the next drawing step call rewindTexture once.
    ++rewindOrder_;
    setPositionKnob(kPositionBarLeft);
    selectEffect(EffectLightness);
    // Taken after loading from the project, so Cancel returns exactly to what the project held
    // when the window showed.
    backup_ = settings_;
    showFlips();
    playTimer->stop();
    playButton->show();
    pauseButton->hide();

    // The first picture and its effects are waited for: there is nothing to show before.
    source_->setPictureStep(drawingStep());
    // No file, or a failed open, clears both pictures and schedules the error prompt and the
    // close.
    if (previewFile_.isEmpty() || !source_->open(previewFile_, 0)) {
        sourcePicture->setPicture({});
        effectPicture->setPicture({});
        openErrorTimer->start();
        return;
    }
    showPictures();
}

// accept and reject both end here, so every way out stops playback and closes the file.
void Teffect_form::done(int result)
{
    playTimer->stop();
    playButton->show();
    pauseButton->hide();
    source_->close();
    QDialog::done(result);
}

void Teffect_form::selectEffect(int kind)
{
    // Clamps the kind to the nine effects, then disables only the selected effect's button.
    current_ = std::clamp(kind, int(EffectLightness), int(EffectOldFilm));
    for (int i = 0; i < 9; ++i) effectButtons[i]->setEnabled(i != current_);
    const int value = effectValue(settings_, current_);
    setValueKnob(knobFromEffectValue(current_, value));
    valueLabel->setText(QString::number(value));
}

void Teffect_form::showFlips()
{
    const bool h = settings_.FlipHorizontal != 0, v = settings_.FlipVertical != 0;
    mirrorOff->setVisible(!h);
    mirrorOn->setVisible(h);
    upsideDownOff->setVisible(!v);
    upsideDownOn->setVisible(v);
}

void Teffect_form::setPositionKnob(int left)
{
    positionKnob->move(left, 245);
    // Bar width is left - 38, never below 0: knob at 37 or 38 shows no played part.
    positionBar->setGeometry(kPositionBarLeft, 251, std::max(0, left - kPositionBarLeft), 6);
}

void Teffect_form::setValueKnob(int left) { valueKnob->move(left, 338); }

// ---- the preview ----

// The drawing as the values stand now, for the source's thread: each step carries its own
// copy of the values and of the one-time orders.
PreviewSource::PictureStep Teffect_form::drawingStep() const
{
    // Captures copies, not references, so later edits on the window's thread leave a step already
    // handed over unchanged; the shared pointer keeps the drawing alive while the source holds a
    // step.
    return [drawing = drawing_, values = settings_, lines = linesOrder_, lineCount = linesCount_,
            rewind = rewindOrder_](const QImage& decoded) {
        VideoEffects& effects = drawing->effects;
        // Each order runs once however many pictures pass through the same step.
        if (drawing->rewindDone != rewind) {
            effects.rewindTexture();
            drawing->rewindDone = rewind;
        }
        if (drawing->linesDone != lines) {
            // Uses the decoded picture's width, known only here on the source's thread.
            effects.rebuildScratchLines(lineCount, decoded.width());
            drawing->linesDone = lines;
        }
        effects.settings = values;
        // QImage copies on write, so the effects change this copy and the decoded picture stays as
        // it was.
        QImage result = decoded;
        effects.ApplyEffects(result, true);
        return result;
    };
}

// The values go to the project at once: a preview playing behind the window shows them.
void Teffect_form::valuesChanged()
{
    project_.setEffects(settings_);
    redrawEffects();
}

// The current picture again through the new values, on the source's thread.
void Teffect_form::redrawEffects()
{
    // The step is replaced before the reprocess, so the redraw uses the new values.
    source_->setPictureStep(drawingStep());
    source_->reprocess();
}

void Teffect_form::pictureArrived(PreviewSource::Request request, bool ok)
{
    if (!ok) return;  // nothing decodable there: the pictures stay
    if (request == PreviewSource::Request::Next) {
        // While the value knob is held, a played picture is neither placed nor shown.
        if (valueKnob->dragging()) return;
        const int64_t duration = source_->durationUs();
        int left = kPositionKnobMin;
        if (duration > 0)
            left = int((571 * std::max<int64_t>(source_->pictureTime(), 0)) / duration) + 37;
        setPositionKnob(std::clamp(left, kPositionKnobMin, kPositionKnobMax));
    }
    showPictures();
}

void Teffect_form::showPictures()
{
    sourcePicture->setPicture(source_->picture());
    effectPicture->setPicture(source_->processed());
}

// ---- buttons ----

void Teffect_form::effectButtonClicked()
{
    if (auto* b = qobject_cast<QPushButton*>(sender())) selectEffect(b->property("Tag").toInt());
}

void Teffect_form::reset()
{
    // effectValue gives a reference into settings_, so this zeroes the stored value itself.
    effectValue(settings_, current_) = 0;
    setValueKnob(restingKnob(current_));
    valueLabel->setText(QStringLiteral("0"));
    valuesChanged();
}

void Teffect_form::resetAll()
{
    settings_ = EffectSettings{};  // the scratch lines stay
    setValueKnob(restingKnob(current_));
    valueLabel->setText(QStringLiteral("0"));
    showFlips();
    valuesChanged();
}

void Teffect_form::setFlips(int horizontal, int vertical)
{
    settings_.FlipHorizontal = horizontal;
    settings_.FlipVertical = vertical;
    showFlips();
    valuesChanged();
}

void Teffect_form::cancel()
{
    // Pushed back to the project too, since every change had already been set there.
    settings_ = backup_;
    project_.setEffects(settings_);
    reject();
}

// ---- playback ----

void Teffect_form::play()
{
    playTimer->start();
    playButton->hide();
    pauseButton->show();
}

void Teffect_form::pause()
{
    playTimer->stop();
    pauseButton->hide();
    playButton->show();
}

void Teffect_form::stop()
{
    setPositionKnob(kPositionBarLeft);
    playTimer->stop();
    pauseButton->hide();
    playButton->show();
    // The knob is placed at the start first; the seek's picture arrives later through
    // pictureArrived.
    source_->seek(0);
}

void Teffect_form::playTick()
{
    // Skipping while a request is on its way keeps ticks from piling up requests.
    if (!source_->isOpen() || source_->busy()) return;
    source_->next();  // at the end the source rewinds: playing loops
}

void Teffect_form::showOpenError()
{
    // Stopped first so the prompt appears once.
    openErrorTimer->stop();
    prompt(this, QStringLiteral("Tips"), QStringLiteral("Open File Error!"));
    close();
}

// ---- knobs ----

void Teffect_form::pauseForDrag()
{
    // Remembers whether playing, so release restarts play only if it was running.
    resumeAfterDrag_ = playTimer->isActive();
    playTimer->stop();
}

void Teffect_form::resumeAfterDrag()
{
    if (resumeAfterDrag_) playTimer->start();
    resumeAfterDrag_ = false;
}

void Teffect_form::valueKnobDragged(int wantedLeft)
{
    const int left = std::clamp(wantedLeft, kValueKnobMin, kValueKnobMax);
    setValueKnob(left);
    const int value = effectValueFromKnob(current_, left);
    effectValue(settings_, current_) = value;
    valueLabel->setText(QString::number(value));
    // The Old Film value is also the scratch line count; bumping linesOrder_ makes the next step
    // rebuild the lines with it.
    if (current_ == EffectOldFilm) {
        ++linesOrder_;
        linesCount_ = value;
    }
    valuesChanged();
}

void Teffect_form::positionKnobDragged(int wantedLeft)
{
    const int left = std::clamp(wantedLeft, kPositionKnobMin, kPositionKnobMax);
    setPositionKnob(left);
    if (!source_->isOpen()) return;
    const int64_t duration = source_->durationUs();
    // Example: duration 5,700,000 us gives step 10,000, and left 323 seeks (323 - 38) * 10,000 =
    // 2,850,000; left 37 gives -10,000, held at 0.
    const int64_t step = int64_t(std::nearbyint(double(std::max<int64_t>(duration, 0)) / 570));
    source_->seek(std::max<int64_t>(0, (left - kPositionBarLeft) * step));
}

}  // namespace qv
