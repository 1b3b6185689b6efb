// The supplied gallery pictures as staged for the installer: names, counts, sizes, transparency,
// animation, and that no two are the same picture.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QSet>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// With QV_STAGE_DIR unset this becomes "/Example" at the root.
QString exampleFolder() { return qEnvironmentVariable("QV_STAGE_DIR") + "/Example"; }

// Disposal method of every frame of a GIF, read from its graphic control blocks.
std::vector<int> gifDisposals(const QByteArray& data)
{
    std::vector<int> disposals;
    const auto* b = reinterpret_cast<const uint8_t*>(data.constData());
    const qsizetype n = data.size();
    // Thirteen bytes cover the GIF header and the logical screen descriptor. Shorter data, or data
    // without the signature, gives no frames.
    if (n < 13 || !data.startsWith("GIF8")) return disposals;
    // When the flag bit 0x80 is set, the table has 2^(N+1) three-byte entries, where N is the low
    // three bits. Flags 0x87, for example, give 3 · 256 = 768 bytes.
    auto table = [](uint8_t flags) -> qsizetype { return (flags & 0x80) ? 3 * (qsizetype(2) << (flags & 7)) : 0; };
    // Walks data sub-blocks, each led by its length byte, up to the zero terminator, and returns
    // the index just past it.
    auto skip = [&](qsizetype i) {
        while (i < n && b[i] != 0) i += b[i] + 1;
        return i + 1;
    };
    // Byte 10 is the screen descriptor's packed field, which tells whether a global colour table
    // follows.
    qsizetype i = 13 + table(b[10]);
    int pending = 0;
    while (i < n) {
        if (b[i] == 0x21 && i + 1 < n) {
            // In a graphic control extension, i + 2 holds the block size, so the packed byte is at
            // i + 3, and bits 2–4 hold the disposal method.
            if (b[i + 1] == 0xF9 && i + 3 < n) pending = (b[i + 3] >> 2) & 7;
            i = skip(i + 2);
        } else if (b[i] == 0x2C && i + 9 < n) {
            // A frame takes the disposal of the last control block before it. The reset makes a
            // frame without one count as 0.
            disposals.push_back(pending);
            pending = 0;
            // Skips the 10-byte image descriptor, any local colour table, and the LZW code size
            // byte, then the image data sub-blocks.
            i = skip(i + 10 + table(b[i + 9]) + 1);
        } else {
            // The trailer, or any byte that is neither introducer, ends the walk.
            break;
        }
    }
    return disposals;
}

struct CategoryCount {
    const char* name;
    int count;
};

TEST(GalleryPictures, EveryCategoryHoldsItsNamedPictures)
{
    const CategoryCount categories[] = {{"Business", 15}, {"Cute", 20},  {"Digital", 11},
                                        {"Feature", 15},  {"Festival", 16}, {"Icon", 14},
                                        {"Life", 17},     {"Love", 13},  {"Protection", 19}};
    int total = 0;
    for (const auto& [name, count] : categories) {
        QStringList expected;
        // Names run "01.png" to the count, two digits wide, and the listing sorted by name must
        // match exactly.
        for (int n = 1; n <= count; ++n) expected << QStringLiteral("%1.png").arg(n, 2, 10, QLatin1Char('0'));
        EXPECT_EQ(QDir(exampleFolder() + "/" + name).entryList(QDir::Files, QDir::Name), expected) << name;
        total += count;
    }
    QStringList gifs;
    for (int n = 1; n <= 73; ++n) gifs << QStringLiteral("0%1.gif").arg(n);  // "01.gif" … "09.gif", "010.gif" …
    gifs.sort();
    EXPECT_EQ(QDir(exampleFolder() + "/Animated").entryList(QDir::Files, QDir::Name), gifs);
    EXPECT_TRUE(gifs.contains("09.gif") && gifs.contains("010.gif") && gifs.contains("073.gif"));
    // The nine categories hold 140 pictures, plus 73 animated ones.
    EXPECT_EQ(total + 73, 213);
    // "User" is made empty; the staged program run by hand may have added pictures since.
    EXPECT_TRUE(QDir(exampleFolder() + "/User").exists());
}

TEST(GalleryPictures, EachIsATransparentPictureOfItsOwn)
{
    QSet<QByteArray> digests;
    int animatedWithClearing = 0, files = 0;
    QDir example(exampleFolder());
    for (const QString& category : example.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // User is skipped because it may hold pictures added since staging.
        if (category == "User") continue;
        for (const QFileInfo& info : QDir(example.filePath(category)).entryInfoList(QDir::Files)) {
            SCOPED_TRACE(info.filePath().toStdString());
            ++files;
            QFile file(info.filePath());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            // The same SHA-256 of the bytes in any two files fails, wherever the files sit.
            EXPECT_FALSE(digests.contains(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256)));
            digests.insert(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256));

            QImageReader reader(info.filePath());
            QImage first;
            ASSERT_TRUE(reader.read(&first));
            EXPECT_GE(std::min(first.width(), first.height()), 96);
            EXPECT_LE(std::max(first.width(), first.height()), 400);
            // A hard stop, since the alpha checks below mean nothing without an alpha channel.
            ASSERT_TRUE(first.hasAlphaChannel());
            const QImage argb = first.convertToFormat(QImage::Format_ARGB32);
            EXPECT_EQ(qAlpha(argb.pixel(0, 0)), 0) << "corners stay clear";
            int opaque = 0, soft = 0;
            for (int y = 0; y < argb.height(); ++y)
                for (int x = 0; x < argb.width(); ++x) {
                    const int a = qAlpha(argb.pixel(x, y));
                    opaque += a == 255;
                    soft += a > 0 && a < 255;
                }
            // More than a twentieth of the pixels must be fully opaque.
            EXPECT_GT(opaque, argb.width() * argb.height() / 20) << "something to see";
            if (category == "Animated") {
                EXPECT_EQ(reader.format(), "gif");
                const std::vector<int> disposals = gifDisposals(bytes);
                EXPECT_GE(disposals.size(), 6u);
                EXPECT_LE(disposals.size(), 30u);
                EXPECT_EQ(QImageReader(info.filePath()).loopCount(), -1) << "loops for ever";
                // Counts GIFs whose every frame uses disposal 2. The checks at the end require
                // some, but not all, to do so.
                if (std::count(disposals.begin(), disposals.end(), 2) == int(disposals.size())) ++animatedWithClearing;
            } else {
                EXPECT_GT(soft, 0) << "soft edges";
            }
        }
    }
    EXPECT_EQ(files, 213);
    EXPECT_GT(animatedWithClearing, 0);
    EXPECT_LT(animatedWithClearing, 73) << "some keep the last frame";
}

}  // namespace
