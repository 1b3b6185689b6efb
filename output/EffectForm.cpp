#include "output/EffectForm.h"

#include "core/BackwardSearch.h"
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

const char* const kEffectCaptions[9] = {"Lightness", "Contrast", "Saturation", "Mosaic", "Blur",
                                        "Sharpen",   "Emboss",   "Noise",      "Old Film"};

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

int effectValueFromKnob(int kind, int left)
{
    if (centredKnob(kind)) return roundedRatio(left - kValueKnobCentre, 255, 208);
    return roundedRatio(left - kValueKnobMin, scaleOf(kind).maxValue, 416);
}

int knobFromEffectValue(int kind, int value)
{
    const KnobScale s = scaleOf(kind);
    if (centredKnob(kind)) return roundedRatio(value, s.knobSpan, s.maxValue) + kValueKnobCentre;
    return roundedRatio(value, s.knobSpan, s.maxValue) + kValueKnobMin;
}

int restingKnob(int kind) { return centredKnob(kind) ? kValueKnobCentre : kValueKnobMin; }

// ---- the window ----

namespace {

enum class Glyph { Play, Pause, Stop };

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

QPushButton* makeButton(QWidget* parent, const char* name, const QString& text, QRect geometry)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setGeometry(geometry);
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}

}  // namespace

Teffect_form::Teffect_form(IEngine& engine, Project& project, QWidget* parent, const std::string& texturePath)
    : Teffect_form(engine, ownEffects_, parent, texturePath)
{
    project_ = &project;
}

Teffect_form::Teffect_form(IEngine& engine, VideoEffects& effects, QWidget* parent,
                           const std::string& texturePath)
    : QDialog(parent), engine_(engine), effects_(effects)
{
    buildControls();
    effects_.setPreviewTarget([this](const QImage& result) { Image->setPicture(result); });

    effects_.settings = EffectSettings{};
    effects_.rebuildScratchLines(0, 0);
    if (!effects_.openTexture(engine_.CreateDecoder(), texturePath)) {
        prompt(this, QStringLiteral("Tips"),
               QStringLiteral("Can not find required files, please reinstall!"));
        Timer2->start();
    }
}

Teffect_form::~Teffect_form()
{
    effects_.setPreviewTarget(nullptr);
    effects_.closeTexture();
}

void Teffect_form::buildControls()
{
    setObjectName(QStringLiteral("effect_form"));
    setWindowTitle(QStringLiteral("Effect"));
    setFixedSize(644, 443);
    setModal(true);

    Image32 = new PictureBox(this);
    Image32->setObjectName(QStringLiteral("Image32"));
    Image32->setGeometry(0, 0, 322, 240);
    Image = new PictureBox(this);
    Image->setObjectName(QStringLiteral("Image"));
    Image->setGeometry(324, 0, 320, 240);

    auto* track = new QWidget(this);
    track->setGeometry(kPositionBarLeft, 251, 583, 6);
    track->setStyleSheet(QStringLiteral("background:#c8ccd4;border-radius:3px"));
    JD_WIDTH = new QWidget(this);
    JD_WIDTH->setObjectName(QStringLiteral("JD_WIDTH"));
    JD_WIDTH->setStyleSheet(QStringLiteral("background:#3a78c8;border-radius:3px"));
    JD_Button = new DragKnob(this);
    JD_Button->setObjectName(QStringLiteral("JD_Button"));
    JD_Button->resize(14, 18);
    setPositionKnob(kPositionBarLeft);

    Play_Button = makeButton(this, "Play_Button", {}, {8, 268, 36, 26});
    Play_Button->setIcon(glyphIcon(Glyph::Play));
    Pause_Button = makeButton(this, "Pause_Button", {}, {8, 268, 36, 26});
    Pause_Button->setIcon(glyphIcon(Glyph::Pause));
    Pause_Button->hide();
    Stop_Button = makeButton(this, "Stop_Button", {}, {48, 268, 36, 26});
    Stop_Button->setIcon(glyphIcon(Glyph::Stop));

    for (int i = 0; i < 9; ++i) {
        YCLButton[i] = makeButton(this, "", QString::fromLatin1(kEffectCaptions[i]),
                                  {8 + 70 * i, 304, 66, 26});
        YCLButton[i]->setObjectName(QStringLiteral("YCLButton%1").arg(i));
        YCLButton[i]->setProperty("Tag", i);
        connect(YCLButton[i], &QPushButton::clicked, this, &Teffect_form::YCLButtonClick);
    }

    auto* valueTrack = new QWidget(this);
    valueTrack->setGeometry(kValueKnobMin, 347, kValueKnobMax - kValueKnobMin + 12, 4);
    valueTrack->setStyleSheet(QStringLiteral("background:#c8ccd4;border-radius:2px"));
    EJD_BUTTON = new DragKnob(this);
    EJD_BUTTON->setObjectName(QStringLiteral("EJD_BUTTON"));
    EJD_BUTTON->resize(12, 22);
    setValueKnob(kValueKnobCentre);
    Label1 = new QLabel(QStringLiteral("0"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(548, 338, 80, 22);

    Image_sp1 = new ClickPicture(ClickPicture::MirrorOff, this);
    Image_sp2 = new ClickPicture(ClickPicture::MirrorOn, this);
    Image_cz1 = new ClickPicture(ClickPicture::UpsideDownOff, this);
    Image_cz2 = new ClickPicture(ClickPicture::UpsideDownOn, this);
    const std::pair<ClickPicture*, const char*> toggles[] = {
        {Image_sp1, "Image_sp1"}, {Image_sp2, "Image_sp2"}, {Image_cz1, "Image_cz1"}, {Image_cz2, "Image_cz2"}};
    for (auto [picture, name] : toggles) {
        picture->setObjectName(QString::fromLatin1(name));
        picture->setGeometry(picture == Image_sp1 || picture == Image_sp2 ? 8 : 56, 392, 40, 40);
    }
    Image_sp1->setToolTip(QStringLiteral("Mirror"));
    Image_sp2->setToolTip(QStringLiteral("Mirror"));
    Image_cz1->setToolTip(QStringLiteral("Upside down"));
    Image_cz2->setToolTip(QStringLiteral("Upside down"));
    showFlips();

    RESET_BUTTON = makeButton(this, "RESET_BUTTON", QStringLiteral("Reset"), {280, 400, 80, 28});
    RESETALL_BUTTON = makeButton(this, "RESETALL_BUTTON", QStringLiteral("Reset All"), {366, 400, 80, 28});
    OK_BUTTON = makeButton(this, "OK_BUTTON", QStringLiteral("OK"), {464, 400, 80, 28});
    CANCEL_BUTTON = makeButton(this, "CANCEL_BUTTON", QStringLiteral("Cancel"), {552, 400, 80, 28});

    PLAY_Timer = new QTimer(this);
    PLAY_Timer->setObjectName(QStringLiteral("PLAY_Timer"));
    PLAY_Timer->setInterval(30);
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(500);

    connect(Play_Button, &QPushButton::clicked, this, &Teffect_form::Play_ButtonClick);
    connect(Pause_Button, &QPushButton::clicked, this, &Teffect_form::Pause_ButtonClick);
    connect(Stop_Button, &QPushButton::clicked, this, &Teffect_form::Stop_ButtonClick);
    connect(RESET_BUTTON, &QPushButton::clicked, this, &Teffect_form::RESET_BUTTONClick);
    connect(RESETALL_BUTTON, &QPushButton::clicked, this, &Teffect_form::RESETALL_BUTTONClick);
    connect(OK_BUTTON, &QPushButton::clicked, this, &Teffect_form::OK_BUTTONClick);
    connect(CANCEL_BUTTON, &QPushButton::clicked, this, &Teffect_form::CANCEL_BUTTONClick);
    connect(Image_sp1, &ClickPicture::clicked, this, &Teffect_form::Image_sp1Click);
    connect(Image_sp2, &ClickPicture::clicked, this, &Teffect_form::Image_sp2Click);
    connect(Image_cz1, &ClickPicture::clicked, this, &Teffect_form::Image_cz1Click);
    connect(Image_cz2, &ClickPicture::clicked, this, &Teffect_form::Image_cz2Click);
    connect(PLAY_Timer, &QTimer::timeout, this, &Teffect_form::PLAY_TimerTimer);
    connect(Timer2, &QTimer::timeout, this, &Teffect_form::Timer2Timer);
    connect(EJD_BUTTON, &DragKnob::pressed, this, &Teffect_form::EJD_BUTTONMouseDown);
    connect(EJD_BUTTON, &DragKnob::dragged, this, &Teffect_form::EJD_BUTTONMouseMove);
    connect(EJD_BUTTON, &DragKnob::released, this, &Teffect_form::EJD_BUTTONMouseUp);
    connect(JD_Button, &DragKnob::pressed, this, &Teffect_form::JD_ButtonMouseDown);
    connect(JD_Button, &DragKnob::dragged, this, &Teffect_form::JD_ButtonMouseMove);
    connect(JD_Button, &DragKnob::released, this, &Teffect_form::JD_ButtonMouseUp);
}

void Teffect_form::setPreviewFile(const QString& fileName) { previewFile_ = fileName; }

void Teffect_form::setPreviewDecoder(TFFDecoder* decoder) { previewDecoder_ = decoder; }

TFFDecoder* Teffect_form::decoder()
{
    if (previewDecoder_) return previewDecoder_;
    if (!ownDecoder_) ownDecoder_ = engine_.CreateDecoder();
    return ownDecoder_.get();
}

void Teffect_form::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (!e->spontaneous()) FormActivate();
}

void Teffect_form::FormActivate()
{
    if (project_) effects_.settings = project_->effects();
    effects_.rewindTexture();
    setPositionKnob(kPositionBarLeft);
    selectEffect(EffectLightness);
    backup_ = effects_.settings;
    showFlips();
    PLAY_Timer->stop();
    Play_Button->show();
    Pause_Button->hide();

    frame_ = QImage();
    TFFDecoder* d = decoder();
    const bool opened = d && d->LoadFile(previewFile_.toStdString()) && decodeIntoFrame();
    if (!opened) {
        if (d) d->CloseFile();
        Image32->setPicture({});
        Image->setPicture({});
        Timer2->start();
        return;
    }
    refreshPictures();
}

void Teffect_form::done(int result)
{
    PLAY_Timer->stop();
    Play_Button->show();
    Pause_Button->hide();
    QDialog::done(result);
}

void Teffect_form::selectEffect(int kind)
{
    current_ = std::clamp(kind, int(EffectLightness), int(EffectOldFilm));
    for (int i = 0; i < 9; ++i) YCLButton[i]->setEnabled(i != current_);
    const int value = effectValue(effects_.settings, current_);
    setValueKnob(knobFromEffectValue(current_, value));
    Label1->setText(QString::number(value));
}

void Teffect_form::showFlips()
{
    const bool h = effects_.settings.FlipHorizontal != 0, v = effects_.settings.FlipVertical != 0;
    Image_sp1->setVisible(!h);
    Image_sp2->setVisible(h);
    Image_cz1->setVisible(!v);
    Image_cz2->setVisible(v);
}

void Teffect_form::setPositionKnob(int left)
{
    JD_Button->move(left, 245);
    JD_WIDTH->setGeometry(kPositionBarLeft, 251, std::max(0, left - kPositionBarLeft), 6);
}

void Teffect_form::setValueKnob(int left) { EJD_BUTTON->move(left, 338); }

bool Teffect_form::decodeIntoFrame()
{
    TFFDecoder* d = decoder();
    if (!d || !d->FileLoaded() || !d->Decode() || !d->CopyToBitmap(frameBuffer_)) return false;
    if (frameBuffer_.width <= 0 || frameBuffer_.height <= 0) return false;
    frame_ = QImage(frameBuffer_.pixels.data(), frameBuffer_.width, frameBuffer_.height,
                    frameBuffer_.stride, QImage::Format_RGB32)
                 .copy();
    return true;
}

bool Teffect_form::seekAndDecode(int64_t timeUs)
{
    TFFDecoder* d = decoder();
    return d && d->Seek(SeekAccurate, timeUs) && decodeIntoFrame() && d->FramePTS() >= 0;
}

// The values go to the project at once: a preview playing behind the window shows them.
void Teffect_form::valuesChanged()
{
    if (project_) project_->setEffects(effects_.settings);
}

void Teffect_form::refreshPictures()
{
    if (frame_.isNull()) return;
    Image32->setPicture(frame_);
    effects_.ApplyEffects(frame_, false);
}

// ---- buttons ----

void Teffect_form::YCLButtonClick()
{
    if (auto* b = qobject_cast<QPushButton*>(sender())) selectEffect(b->property("Tag").toInt());
}

void Teffect_form::RESET_BUTTONClick()
{
    effectValue(effects_.settings, current_) = 0;
    valuesChanged();
    setValueKnob(restingKnob(current_));
    Label1->setText(QStringLiteral("0"));
    refreshPictures();
}

void Teffect_form::RESETALL_BUTTONClick()
{
    effects_.settings = EffectSettings{};
    valuesChanged();
    setValueKnob(restingKnob(current_));
    Label1->setText(QStringLiteral("0"));
    showFlips();
    refreshPictures();
}

void Teffect_form::Image_sp1Click()
{
    effects_.settings.FlipHorizontal = 1;
    valuesChanged();
    showFlips();
    refreshPictures();
}

void Teffect_form::Image_sp2Click()
{
    effects_.settings.FlipHorizontal = 0;
    valuesChanged();
    showFlips();
    refreshPictures();
}

void Teffect_form::Image_cz1Click()
{
    effects_.settings.FlipVertical = 1;
    valuesChanged();
    showFlips();
    refreshPictures();
}

void Teffect_form::Image_cz2Click()
{
    effects_.settings.FlipVertical = 0;
    valuesChanged();
    showFlips();
    refreshPictures();
}

void Teffect_form::OK_BUTTONClick() { accept(); }

void Teffect_form::CANCEL_BUTTONClick()
{
    effects_.settings = backup_;
    valuesChanged();
    reject();
}

// ---- playback ----

void Teffect_form::Play_ButtonClick()
{
    PLAY_Timer->start();
    Play_Button->hide();
    Pause_Button->show();
}

void Teffect_form::Pause_ButtonClick()
{
    PLAY_Timer->stop();
    Pause_Button->hide();
    Play_Button->show();
}

void Teffect_form::Stop_ButtonClick()
{
    setPositionKnob(kPositionBarLeft);
    PLAY_Timer->stop();
    Pause_Button->hide();
    Play_Button->show();
    if (seekAndDecode(0)) refreshPictures();
}

void Teffect_form::PLAY_TimerTimer()
{
    if (effects_.EffectBusy()) return;
    TFFDecoder* d = decoder();
    if (!d || !d->FileLoaded()) return;
    if (!decodeIntoFrame() && !seekAndDecode(0)) return;  // at the end: loop
    if (EJD_BUTTON->dragging()) return;
    const int64_t duration = d->StreamRecords().Duration;
    int left = kPositionKnobMin;
    if (duration > 0) left = int((571 * std::max<int64_t>(d->FramePTS(), 0)) / duration) + 37;
    setPositionKnob(std::clamp(left, kPositionKnobMin, kPositionKnobMax));
    refreshPictures();
}

void Teffect_form::Timer2Timer()
{
    Timer2->stop();
    prompt(this, QStringLiteral("Tips"), QStringLiteral("Open File Error!"));
    close();
}

// ---- knobs ----

void Teffect_form::pauseForDrag()
{
    resumeAfterDrag_ = PLAY_Timer->isActive();
    PLAY_Timer->stop();
}

void Teffect_form::resumeAfterDrag()
{
    if (resumeAfterDrag_) PLAY_Timer->start();
    resumeAfterDrag_ = false;
}

void Teffect_form::EJD_BUTTONMouseDown() { pauseForDrag(); }

void Teffect_form::EJD_BUTTONMouseMove(int wantedLeft)
{
    const int left = std::clamp(wantedLeft, kValueKnobMin, kValueKnobMax);
    setValueKnob(left);
    const int value = effectValueFromKnob(current_, left);
    effectValue(effects_.settings, current_) = value;
    valuesChanged();
    Label1->setText(QString::number(value));
    if (current_ == EffectOldFilm) effects_.rebuildScratchLines(value, frame_.width());
    refreshPictures();
}

void Teffect_form::EJD_BUTTONMouseUp() { resumeAfterDrag(); }

void Teffect_form::JD_ButtonMouseDown() { pauseForDrag(); }

void Teffect_form::JD_ButtonMouseMove(int wantedLeft)
{
    const int left = std::clamp(wantedLeft, kPositionKnobMin, kPositionKnobMax);
    setPositionKnob(left);
    TFFDecoder* d = decoder();
    if (!d || !d->FileLoaded()) return;
    const int64_t duration = d->StreamRecords().Duration;
    const int64_t step = int64_t(std::nearbyint(double(std::max<int64_t>(duration, 0)) / 570));
    const int64_t time = std::max<int64_t>(0, (left - kPositionBarLeft) * step);
    if (!seekAndDecode(time))
        searchBackFrom(duration, [this](int64_t t) { return seekAndDecode(t); });
    refreshPictures();
}

void Teffect_form::JD_ButtonMouseUp() { resumeAfterDrag(); }

}  // namespace qv
