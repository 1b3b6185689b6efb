/*
 * Decides which files the gallery treats as pictures and where the user's own pictures go. One
 * pipe-separated filter text serves twice: it is split into Qt's dialog filters, and it is
 * searched directly by the extension test that listPictureFiles applies to each regular file of a
 * folder. The User category folder depends on exampleUserWritable's answer, and userPictureName
 * numbers a new file in it, asking the caller which names are taken.
 */
#include "editors/GalleryFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace qv {

// Alternates a description and its semicolon-separated patterns; the picture test depends on the
// ";" that follows each pattern.
const QString PictureFilterText = QStringLiteral(
    "All Pictures (*.tif;*.gif;*.jpg;*.pcx;*.bmp;*.ico;*.cur;*.png;*.dcm;*.wmf;*.emf;*.tga;*.pxm;*.wbmp;*.jp2;"
    "*.j2k;*.dcx;*.crw;*.psd;*.iev)|*.tif;*.gif;*.jpg;*.pcx;*.bmp;*.ico;*.cur;*.png;*.dcm;*.wmf;*.emf;*.tga;*.pxm;"
    "*.wbmp;*.jp2;*.j2k;*.dcx;*.crw;*.psd;*.iev|Portable Network Graphics (*.png)|*.png|CompuServe Bitmap "
    "(*.gif)|*.gif|JPEG Bitmap (*.jpg;*.jpeg;*.jpe;*.jif)|*.jpg;*.jpeg;*.jpe;*.jif|PaintBrush (*.pcx)|*.pcx|"
    "Windows Bitmap (*.bmp;*.dib;*.rle)|*.bmp;*.dib;*.rle|Windows Icon (*.ico)|*.ico|Windows Cursor (*.cur)|*.cur|"
    "TIFF Bitmap (*.tif;*.tiff;*.fax;*.g3n;*.g3f;*.xif)|*.tif;*.tiff;*.fax;*.g3n;*.g3f;*.xif|DICOM Bitmap "
    "(*.dcm;*.dic;*.dicom)|*.dcm;*.dic;*.dicom|Windows Metafile (*.wmf)|*.wmf|Enhanced Windows Metafile (*.emf)|"
    "*.emf|Targa Bitmap (*.tga;*.targa;*.vda;*.icb;*.vst;*.pix)|*.tga;*.targa;*.vda;*.icb;*.vst;*.pix|Portable "
    "Pixmap, GrayMap, BitMap (*.pxm;*.ppm;*.pgm;*.pbm)|*.pxm;*.ppm;*.pgm;*.pbm|Wireless Bitmap (*.wbmp)|*.wbmp|"
    "JPEG2000 (*.jp2)|*.jp2|JPEG2000 Code Stream (*.j2k;*.jpc;*.j2c)|*.j2k;*.jpc;*.j2c|Multipage PCX (*.dcx)|"
    "*.dcx|Camera RAW (*.crw;*.cr2;*.nef;*.raw;*.pef;*.raf;*.x3f;*.bay;*.orf;*.srf;*.mrw;*.dcr;*.sr2)|*.crw;*.cr2;"
    "*.nef;*.raw;*.pef;*.raf;*.x3f;*.bay;*.orf;*.srf;*.mrw;*.dcr;*.sr2|Photoshop PSD (*.psd)|*.psd|Vectorial "
    "objects (*.iev)|*.iev");

QStringList pictureDialogNameFilters()
{
    // Pairs of "Description (*.a;*.b)" and "*.a;*.b". Qt reads the patterns, apart by spaces, from
    // the last brackets, and with its details hidden shows the description as it stands.
    const QStringList parts = PictureFilterText.split(QLatin1Char('|'));
    QStringList filters;
    // Steps over description/pattern pairs; i + 1 < size drops an unpaired last part. Example:
    // "Portable Network Graphics (*.png)" and "*.png" give "Portable Network Graphics (*.png)
    // (*.png)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        filters << parts[i] + QStringLiteral(" (") + QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' ')) +
                       QLatin1Char(')');
    return filters;
}

QString fileExtension(const QString& fileName)
{
    // Only a dot after the last slash starts an extension: "a.b/c" gives "", "a/b.PNG" gives
    // ".PNG".
    const qsizetype slash = fileName.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot > slash ? fileName.mid(dot) : QString();
}

bool passesPictureTest(const QString& fileName, const QString& filterText)
{
    // Example: "photo.PNG" becomes ".png;", which occurs in the filter text, so it passes.
    return filterText.contains(fileExtension(fileName).toLower() + QLatin1Char(';'));
}

QStringList listPictureFiles(const QString& folder)
{
    QStringList files;
    // Hidden files are listed like any other; System would add pipes, sockets and devices.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QString path = it.next();
        // isFile() follows symbolic links, so a link is listed only when its target is a regular
        // file.
        if (it.fileInfo().isFile() && passesPictureTest(path)) files << path;
    }
    return files;
}

const QStringList& galleryCategories()
{
    // Built once on first call and shared by every caller.
    static const QStringList names = {"Protection", "Business", "Love",  "Festival", "Icon", "Feature",
                                      "Digital",    "Cute",     "Life",  "Animated", "User"};
    return names;
}

QString userCategoryFolder(const QString& exampleFolder, const QString& userDataFolder, bool exampleUserWritable)
{
    // Example: not writable, data folder "D" gives "D/Example/User"; writable gives
    // "<exampleFolder>/User".
    const QString base = exampleUserWritable ? exampleFolder : QDir(userDataFolder).filePath(QStringLiteral("Example"));
    return QDir(base).filePath(QStringLiteral("User"));
}

bool exampleUserWritable(const QString& exampleFolder)
{
    const QFileInfo user(QDir(exampleFolder).filePath(QStringLiteral("User")));
    // An existing User folder decides by itself; otherwise the example folder must allow creating
    // one.
    if (user.exists()) return user.isDir() && user.isWritable();
    const QFileInfo example(exampleFolder);
    return example.isDir() && example.isWritable();
}

QString userPictureName(int fileCount, const QString& extension, const std::function<bool(const QString&)>& taken)
{
    // Example: 4 files and ".jpg" try "05.jpg", then "06.jpg" if that is taken; 123 files give
    // "124.jpg", since 2 is only the minimum width.
    for (int n = fileCount + 1;; ++n) {
        const QString name = QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')) + extension;
        if (!taken(name)) return name;
    }
}

}  // namespace qv
