/*
 * Tests for the about dialog, driven through a fake desktop shell that records each address it is
 * asked to open. The first test checks the title and version label, then clicks the support and
 * home-page labels and checks the opened addresses. The second test checks that the logo, library
 * list and licence boxes appear only when those are given.
 */
#include "output/AboutForm.h"

#include "platform/DesktopShell.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(AboutFormTest, ShowsTheVersionAndOpensTheAddressesWhenClicked)
{
    FakeDesktopShell shell;
    TABOUT_Form about(shell, {"help@example.org", "https://example.org/product", "Made by us"});
    EXPECT_EQ(about.windowTitle().toStdString(), "About");
    EXPECT_EQ(about.findChild<QLabel*>("ver")->text().toStdString(), "5.1");
    about.show();

    // The support address gains a mailto scheme, while the home-page address is opened exactly as
    // given.
    QTest::mouseClick(about.supportLabel, Qt::LeftButton);
    QTest::mouseClick(about.homePageLabel, Qt::LeftButton);
    ASSERT_EQ(shell.openedUrls.size(), 2u);
    EXPECT_EQ(shell.openedUrls[0].toString().toStdString(), "mailto:help@example.org");
    EXPECT_EQ(shell.openedUrls[1].toString().toStdString(), "https://example.org/product");

    // Pressing OK hides the form, and the count check below shows that it opens no further
    // address.
    QTest::mouseClick(about.findChild<QPushButton*>("ok_BUTTON"), Qt::LeftButton);
    EXPECT_FALSE(about.isVisible());
    EXPECT_EQ(shell.openedUrls.size(), 2u);
}

TEST(AboutFormTest, ShowsLogoLibrariesAndLicenceWhenGiven)
{
    FakeDesktopShell shell;
    QPixmap logo(64, 32);
    logo.fill(Qt::red);
    TABOUT_Form about(shell, {"help@example.org", "https://example.org", "Made by us", logo, "Licence text\n",
                              "libavcodec 59.37.100\nQt 6.4.2\n"});
    EXPECT_EQ(about.findChild<QLabel*>("nameLabel")->text().toStdString(), "Quorvel");
    ASSERT_NE(about.findChild<QLabel*>("logoLabel"), nullptr);
    EXPECT_EQ(about.findChild<QLabel*>("logoLabel")->pixmap().size(), QSize(64, 32));
    // The trailing newline of the given library text is dropped from the box, and the licence box
    // shows the same.
    EXPECT_EQ(about.findChild<QPlainTextEdit*>("librariesBox")->toPlainText().toStdString(),
              "libavcodec 59.37.100\nQt 6.4.2");
    EXPECT_EQ(about.findChild<QPlainTextEdit*>("licenceBox")->toPlainText().toStdString(), "Licence text");
    EXPECT_TRUE(about.findChild<QPlainTextEdit*>("licenceBox")->isReadOnly());

    // Built with only three entries, the form creates no logo or licence child at all, so
    // findChild finds nothing.
    TABOUT_Form plain(shell, {"help@example.org", "https://example.org", "Made by us"});
    EXPECT_EQ(plain.findChild<QLabel*>("logoLabel"), nullptr);
    EXPECT_EQ(plain.findChild<QPlainTextEdit*>("licenceBox"), nullptr);
}

}  // namespace
}  // namespace qv
