// The gallery's rules as plain functions: the picture test on the filter text, the listing of a
// category folder, the names of added pictures, where "User" lives, the thumbnail cells.
#include "common/FileDialogNames.h"
#include "common/WaitUntil.h"
#include "editors/GalleryFiles.h"
#include "editors/GalleryThumbnails.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "editors/WatermarkBrowse.h"

namespace qv {
namespace {

// Writes the bytes as they are. The default text is not a picture in any format, so it stands in
// for files that have a picture's name but that no reader decodes. A failed open ends only this
// helper, since a fatal assertion returns from the function that holds it.
void writeFile(const QString& path, const QByteArray& bytes = "not a picture")
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Fills one colour and saves in the given format rather than the one the suffix implies, so names
// such as "noextension" or "photo.jif" still get real picture bytes.
void writePicture(const QString& path, QSize size, QColor colour, const char* format = "PNG")
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(path, format));
}

TEST(GalleryPictureTest, AcceptsAndRejectsTheExtensionsByTheFilterText)
{
    const QStringList accepted = {"bay", "bmp", "cr2", "crw", "cur", "dcm", "dcr", "dcx", "dib", "dic", "emf", "fax",
                                  "g3f", "g3n", "gif", "icb", "ico", "j2k", "jp2", "jpc", "jpe", "jpeg", "jpg", "mrw",
                                  "nef", "orf", "pcx", "pef", "pgm", "png", "ppm", "psd", "pxm", "raf", "raw", "srf",
                                  "targa", "tga", "tif", "tiff", "vda", "vst", "wbmp", "wmf", "x3f"};
    const QStringList rejected = {"dicom", "iev", "j2c", "jif", "pbm", "pix", "rle", "sr2", "xif", "txt", "webp"};
    for (const QString& ext : accepted) {
        // Each extension is tried in upper case as well, so the test is blind to case.
        EXPECT_TRUE(passesPictureTest("/a/b/picture." + ext)) << ext.toStdString();
        EXPECT_TRUE(passesPictureTest("/a/b/PICTURE." + ext.toUpper())) << ext.toStdString();
    }
    for (const QString& ext : rejected) EXPECT_FALSE(passesPictureTest("/a/b/picture." + ext)) << ext.toStdString();
    // Only the text after the last dot of the file name counts. A name with no dot passes, a dot
    // in a folder is ignored, and "archive.png.zip" is judged by "zip" alone.
    EXPECT_TRUE(passesPictureTest("/a/b/no-extension"));
    EXPECT_TRUE(passesPictureTest("/a/folder.png/no-extension")) << "a dot in a folder is no extension";
    EXPECT_FALSE(passesPictureTest("/a/b/archive.png.zip"));
    // The extension keeps its dot and its case. A dot that only a folder holds gives an empty
    // extension.
    EXPECT_EQ(fileExtension("/x/logo.PNG"), ".PNG");
    EXPECT_EQ(fileExtension("/x.y/logo"), "");
}

using test::offeredNames;

TEST(GalleryPictureTest, TheOpenDialogOffersTheFilterInQtsFormWhateverTheCase)
{
    QTemporaryDir dir;
    // Four of the six names pass the picture test despite mixed case. "c.txt" and "e.jif" do not,
    // although "e.jif" matches the JPEG filter.
    for (const char* name : {"a.PNG", "b.png", "c.txt", "d.Jpg", "e.jif", "f.Pcx"}) writeFile(dir.filePath(name));
    std::unique_ptr<QFileDialog> dialog(makePictureFileDialog(nullptr));
    EXPECT_EQ(dialog->windowTitle(), "Load Watermark.");
    const QStringList filters = dialog->nameFilters();
    // The first entry's label lists the patterns with semicolons, but the parentheses at its end
    // use spaces, which is the form Qt reads its patterns from.
    ASSERT_EQ(filters.size(), 21);
    EXPECT_TRUE(filters[0].startsWith("All Pictures (*.tif;*.gif;"));
    EXPECT_TRUE(filters[0].endsWith("(*.tif *.gif *.jpg *.pcx *.bmp *.ico *.cur *.png *.dcm *.wmf *.emf *.tga *.pxm "
                                    "*.wbmp *.jp2 *.j2k *.dcx *.crw *.psd *.iev)"));
    // The combo box is looked up by object name, so this check needs the widget dialog, not a
    // native one.
    auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(types, nullptr);
    EXPECT_EQ(types->itemText(3), "JPEG Bitmap (*.jpg;*.jpeg;*.jpe;*.jif)");
    dialog->setDirectory(dir.path());
    dialog->show();
    const QStringList pictures{"a.PNG", "b.png", "d.Jpg", "f.Pcx"};
    // The dialog fills its list from the folder asynchronously, so the check polls first. The
    // EXPECT_EQ afterwards reports the difference if the wait ran out.
    test::waitUntil([&] { return offeredNames(*dialog) == pictures; });
    EXPECT_EQ(offeredNames(*dialog), pictures);
    // Changing the filter lists the folder again, now with "e.jif" and still matching "d.Jpg"
    // despite its case.
    dialog->selectNameFilter(filters[3]);  // JPEG offers jif too
    const QStringList jpegs{"d.Jpg", "e.jif"};
    test::waitUntil([&] { return offeredNames(*dialog) == jpegs; });
    EXPECT_EQ(offeredNames(*dialog), jpegs);
}

TEST(GalleryListing, RegularPictureFilesOnlyInTheFileSystemsOrder)
{
    QTemporaryDir dir;
    // "b.png" is written before "a.png", and the expected list below follows the file system's
    // unsorted order, so the listing must not sort.
    writePicture(dir.filePath("b.png"), {8, 8}, Qt::red);
    writePicture(dir.filePath("a.png"), {8, 8}, Qt::blue);
    writeFile(dir.filePath("notes.txt"));
    // This is a real JPEG, but its extension fails the picture test, so it is left out even though
    // it reads.
    writePicture(dir.filePath("photo.jif"), {8, 8}, Qt::green, "JPEG");
    writePicture(dir.filePath("noextension"), {8, 8}, Qt::green);
    writePicture(dir.filePath(".hidden.png"), {8, 8}, Qt::green);
    // Neither a folder, a named pipe nor a symbolic link is a regular file, though each has a
    // picture's extension.
    QDir(dir.path()).mkdir("folder.png");
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("pipe.png")).constData(), 0600), 0);
    // The relative target resolves inside the same folder, so the link leads to the pipe.
    ASSERT_EQ(::symlink("pipe.png", QFile::encodeName(dir.filePath("link.png")).constData()), 0);

    const QStringList files = listPictureFiles(dir.path());
    QStringList expected;
    // Hidden and System entries are listed so the raw order includes every entry. The set then
    // keeps the four regular picture files in that order.
    for (const QString& name : QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                          QDir::NoDotAndDotDot, QDir::Unsorted))
        if (QSet<QString>{"b.png", "a.png", "noextension", ".hidden.png"}.contains(name)) expected << dir.filePath(name);
    EXPECT_EQ(files, expected);
    // Guards against the expected list itself coming out short.
    EXPECT_EQ(files.size(), 4);
    // A pipe never reaches a reader that would wait on it.
    EXPECT_FALSE(readThumbnail(dir.filePath("pipe.png")).has_value());
    EXPECT_FALSE(readsAsPicture(dir.filePath("link.png")));
}

TEST(GalleryUserFolder, AddedPicturesAreNumberedAfterTheFolder)
{
    struct Case {
        int count;
        QString extension;
        QSet<QString> taken;
        QString expected;
    };
    const Case cases[] = {
        {0, ".PNG", {}, "01.PNG"},
        {2, ".png", {"01.PNG", "02.png"}, "03.png"},
        {2, ".png", {"01.PNG", "03.png"}, "04.png"},
        {2, ".gif", {"03.gif", "04.gif", "05.GIF"}, "05.gif"},
        {9, ".jpg", {}, "10.jpg"},
        {99, ".bmp", {}, "100.bmp"},
        {0, "", {"01"}, "02"},
    };
    // The name starts from count + 1, padded to at least two digits, and moves on while "taken"
    // says yes. The check is an exact, case-sensitive match. So with count 2 and {"01.PNG",
    // "03.png"}, "03.png" is taken and "04.png" results. "05.GIF" does not block "05.gif". 99
    // gives "100.bmp", and an empty extension gives a bare number.
    for (const Case& c : cases)
        EXPECT_EQ(userPictureName(c.count, c.extension, [&](const QString& n) { return c.taken.contains(n); }), c.expected)
            << c.expected.toStdString();
}

TEST(GalleryUserFolder, LivesWithTheUsersDataWhenTheProgramsFolderIsNotWritable)
{
    // When the program's folder is writable, User sits inside it. Otherwise the example folder's
    // last component, here "Example", is put under the data folder, whose trailing slash is not
    // doubled.
    EXPECT_EQ(userCategoryFolder("/opt/q/Example", "/home/u/Documents/Brindlewick/Quorvel/", true), "/opt/q/Example/User");
    EXPECT_EQ(userCategoryFolder("/opt/q/Example", "/home/u/Documents/Brindlewick/Quorvel/", false),
              "/home/u/Documents/Brindlewick/Quorvel/Example/User");
    QTemporaryDir dir;
    // A fresh folder with no User in it counts as writable.
    EXPECT_TRUE(exampleUserWritable(dir.path()));
    writeFile(dir.filePath("User"));  // a file where the folder should be
    EXPECT_FALSE(exampleUserWritable(dir.path()));
    // The superuser ignores permission bits, so the locked case below cannot fail for it.
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
    QTemporaryDir locked;
    QFile::setPermissions(locked.path(), QFile::ReadOwner | QFile::ExeOwner);
    EXPECT_FALSE(exampleUserWritable(locked.path()));
    // Write permission comes back so that QTemporaryDir can delete the folder.
    QFile::setPermissions(locked.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST(GalleryThumbnail, FitsKeepingTheAspectCentred)
{
    struct Case {
        QSize picture;
        QRect expected;
    };
    const Case cases[] = {
        {{200, 100}, {0, 16, 66, 33}}, {{100, 200}, {16, 0, 33, 66}}, {{66, 66}, {0, 0, 66, 66}},
        {{10, 10}, {0, 0, 66, 66}},    {{3, 2}, {0, 11, 66, 44}},     {{1000, 1}, {0, 32, 66, 1}},
        {{400, 97}, {0, 25, 66, 16}},  {{65, 66}, {0, 0, 65, 66}},
    };
    // The cell is 66 × 66. The longer side becomes 66, the other is scaled and truncated but kept
    // at least 1, and the free space is halved with integer division. 200 × 100 gives 66 × 33 at
    // top (66 − 33) / 2 = 16. 400 × 97 gives 66·97/400 = 16.005, so 16 high at top 25. Small
    // pictures such as 10 × 10 are enlarged.
    for (const Case& c : cases) EXPECT_EQ(fittedRect(c.picture), c.expected) << c.picture.width() << "x" << c.picture.height();
}

TEST(GalleryThumbnail, PictureOverWhiteInItsFittedPlace)
{
    QTemporaryDir dir;
    QImage image(40, 20, QImage::Format_ARGB32);
    image.fill(QColor(255, 0, 0));
    for (int x = 20; x < 40; ++x)
        for (int y = 0; y < 20; ++y) image.setPixel(x, y, qRgba(0, 0, 255, 0));  // right half clear
    ASSERT_TRUE(image.save(dir.filePath("half.png")));
    // A 40 × 20 picture fits as 66 × 33 from row 16. Its left half is red, and its right half,
    // from x = 33, is clear.
    const std::optional<QImage> cell = readThumbnail(dir.filePath("half.png"));
    ASSERT_TRUE(cell.has_value());
    ASSERT_EQ(cell->size(), QSize(66, 66));
    EXPECT_EQ(cell->pixel(10, 5), qRgb(255, 255, 255)) << "above the fitted picture";
    EXPECT_EQ(cell->pixel(10, 33), qRgb(255, 0, 0));
    EXPECT_EQ(cell->pixel(55, 33), qRgb(255, 255, 255)) << "transparency over white";
    // The bytes are text, so no thumbnail is made.
    writeFile(dir.filePath("broken.png"));
    EXPECT_FALSE(readThumbnail(dir.filePath("broken.png")).has_value());
}

TEST(GalleryThumbnail, AHugePictureIsReadScaledWithinTheReadersLimit)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("huge.jpg");
    // 9000 × 8000 in 32 bits is more than the reader's 256 MB limit.
    QProcess ffmpeg;
    // Makes one 9000 × 8000 frame of a single colour with the lavfi colour source, encoded as
    // JPEG.
    ffmpeg.start("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "color=c=0x2060C0:s=9000x8000", "-frames:v", "1",
                            "-pix_fmt", "yuvj420p", "-y", path});
    ASSERT_TRUE(ffmpeg.waitForFinished(60000));
    ASSERT_EQ(ffmpeg.exitCode(), 0);
    const std::optional<QImage> cell = readThumbnail(path);
    ASSERT_TRUE(cell.has_value());
    const QColor centre = cell->pixelColor(33, 33);
    // JPEG and its YUV conversion shift the colour slightly, hence the tolerance of 6.
    EXPECT_NEAR(centre.blue(), 0xC0, 6);
    // 9:8 fits as 66 wide and about 58 high, so a few rows at the top stay white.
    EXPECT_EQ(cell->pixel(33, 1), qRgb(255, 255, 255)) << "9:8 leaves a white band above";
}

TEST(GalleryHighlight, BlendsThroughItsMask)
{
    // Each WorkBitmap pixel stores blue, green and red in that order, as the lambda below writes
    // them.
    QImage cell(66, 66, QImage::Format_BGR888);
    cell.fill(QColor(255, 255, 100));
    WorkBitmap picture(66, 66), mask(66, 66);
    auto set = [](WorkBitmap& b, int x, int y, int blue, int green, int red) {
        uint8_t* p = b.pixel(x, y);
        p[0] = uint8_t(blue), p[1] = uint8_t(green), p[2] = uint8_t(red);
    };
    for (int x = 0; x < 66; ++x)
        for (int y = 0; y < 66; ++y) set(picture, x, y, 255, 0, 255);
    set(mask, 1, 0, 255, 255, 255);  // full
    set(mask, 2, 0, 128, 128, 128);  // half
    set(mask, 3, 0, 0, 0, 3);        // not quite black: a = 1/255
    // The weight a of each cell pixel is the mean of the mask's three channels over 255. The
    // result is the picture times a plus the cell times 1 − a, each rounded.
    blendHighlight(cell, picture, mask);
    EXPECT_EQ(cell.pixel(0, 0), qRgb(255, 255, 100)) << "black mask keeps the cell";
    EXPECT_EQ(cell.pixel(1, 0), qRgb(255, 0, 255));
    // a = 128/255: red Round(255·a) + Round(255·(1 − a)) = 128 + 127; green 0 + 127; blue
    // Round(255·a) + Round(100·(1 − a)) = 128 + 50.
    EXPECT_EQ(cell.pixel(2, 0), qRgb(255, 127, 178));
    // a = 1/255, mean of a grey that is not quite black: blue 1 + Round(99.6).
    EXPECT_EQ(cell.pixel(3, 0), qRgb(255, 254, 101));
    // A pixel the mask never set stays as the cell was.
    EXPECT_EQ(cell.pixel(0, 1), qRgb(255, 255, 100));
}

}  // namespace
}  // namespace qv
