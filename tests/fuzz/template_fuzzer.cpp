// libFuzzer target for the two readers that take files from outside: the template reader
// (and, for templates it accepts, drawing their layers on a small frame) and the picture reading
// path of the image layer. The first byte chooses which (or QV_FUZZ_KIND); see
// tests/fuzz/run_template_fuzzer.sh.
#include "core/Template.h"
#include "layers/ImagePictureFrames.h"
#include "layers/LayerList.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <cstdint>
#include <cstdlib>

namespace {

// Relative pictures in fuzzed templates are taken from here (the seed corpus's pictures).
QString pictureFolder()
{
    const char* folder = std::getenv("QV_FUZZ_PICTURES");
    return QString::fromLocal8Bit(folder ? folder : ".");
}

void fuzzTemplate(const QByteArray& json)
{
    qv::WatermarkTemplate t;
    QString error;
    if (!qv::parseTemplate(json, pictureFolder(), t, error)) return;
    qv::LayerList layers;
    qv::buildLayers(t, layers);
    QImage frame(96, 64, QImage::Format_RGB32);
    frame.fill(Qt::darkGray);
    layers.Composite(frame, true, 1'000'000);
    layers.Composite(frame, false, 3'000'000);
    // What was accepted must save and read back.
    qv::WatermarkTemplate again;
    if (!qv::parseTemplate(qv::templateJson(t, pictureFolder()), pictureFolder(), again, error))
        std::abort();
}

void fuzzPicture(const QByteArray& bytes)
{
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    for (int frame = 0; frame < 8; ++frame) {
        QImage image;
        QString reason;
        if (!qv::readLayerPicture(reader, image, reason)) return;
        qv::WorkBitmap picture, mask;
        qv::splitPictureAndMask(image, picture, mask);
        if (!reader.supportsAnimation()) return;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const QByteArray rest(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    // QV_FUZZ_KIND "template" or "picture" keeps to one reader whatever the first byte says.
    static const QByteArray kind = qgetenv("QV_FUZZ_KIND");
    const bool picture = kind == "picture" || (kind != "template" && data[0] == 'P');
    if (picture) fuzzPicture(rest);
    else fuzzTemplate(rest);
    return 0;
}
