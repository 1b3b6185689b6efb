/*
 * Checks the media file dialog made by makeMediaFileDialog, which picks several existing files
 * through eleven type filters and starts on the tenth. The test fills a temporary folder with
 * mixed-case names, then polls what the dialog offers. The folder model fills in after show(), so
 * every check of the offered names waits rather than reading them at once.
 */
#include "common/FileDialogNames.h"
#include "app/FileList.h"

#include "common/FileListTestFakes.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <memory>
#include "common/WaitUntil.h"

namespace qv {
namespace {

using test::offeredNames;

TEST(FileListDialogTest, FiltersMatchWhateverTheCaseOfTheNames)
{
    QTemporaryDir dir;
    for (const char* name : {"a.MP4", "b.mp4", "c.Avi", "d.txt", "e.dat", "f.MpEg"}) {
        QFile f(dir.filePath(QLatin1String(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    std::unique_ptr<QFileDialog> dialog(makeMediaFileDialog(nullptr));
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
    EXPECT_EQ(dialog->nameFilters().size(), 11);
    auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(types, nullptr);
    EXPECT_EQ(types->count(), 11);
    EXPECT_EQ(types->currentIndex(), 9);
    EXPECT_EQ(types->itemText(0), "AVI *.avi;*.avm;*.avs");  // the patterns are not shown twice
    dialog->setDirectory(dir.path());
    dialog->show();
    // Only d.txt is left out: under the starting filter, every other extension matches whatever
    // its case.
    const QStringList supported{"a.MP4", "b.mp4", "c.Avi", "e.dat", "f.MpEg"};
    // The file model reads the folder in the background, so the test polls until the offered names
    // match.
    ASSERT_TRUE(qv::test::waitUntil([&] { return offeredNames(*dialog) == supported; }));

    dialog->selectNameFilter(dialog->nameFilters().at(1));  // MPEG, whose "*.DAT" is upper case
    ASSERT_TRUE(qv::test::waitUntil([&] { return offeredNames(*dialog) == QStringList({"e.dat", "f.MpEg"}); }));
}

}  // namespace
}  // namespace qv
