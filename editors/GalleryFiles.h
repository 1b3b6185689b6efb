// The gallery's files: which names count as pictures, what a category folder lists, where the
// user's own pictures live and what a newly added one is called.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace qv {

// The open dialog's filter, as the picture files were always offered; also the text in which
// the picture test looks for a name's extension.
extern const QString PictureFilterText;

// The same filter in Qt's form: one "Description (*.a;*.b) (*.a *.b)" entry per kind of picture.
QStringList pictureDialogNameFilters();

// The extension of a file name as typed, with its dot ("" when the name has none).
QString fileExtension(const QString& fileName);

// True when the name's extension in lower case, with its dot and a ";" after it, occurs in the
// filter text. A name without extension gives ";", which always occurs.
bool passesPictureTest(const QString& fileName, const QString& filterText = PictureFilterText);

// The regular files of folder (no folders, pipes, devices or sockets: reading one of those
// could wait for ever) that pass the picture test, as full paths in the order the file system
// lists them.
QStringList listPictureFiles(const QString& folder);

// The category names in the order of their buttons.
const QStringList& galleryCategories();

// The folder of the "User" category: the one beside the supplied pictures when the user may
// write there, else the same path inside the user's data folder.
QString userCategoryFolder(const QString& exampleFolder, const QString& userDataFolder, bool exampleUserWritable);
// Whether the user may write into exampleFolder's "User" folder (or create it).
bool exampleUserWritable(const QString& exampleFolder);

// The name a picture added to "User" gets: the folder's file count + 1 as two or more digits,
// then the chosen file's extension as typed; numbers already taken are skipped.
QString userPictureName(int fileCount, const QString& extension, const std::function<bool(const QString&)>& taken);

}  // namespace qv
