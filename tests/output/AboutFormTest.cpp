#include "output/AboutForm.h"

#include "platform/DesktopShell.h"

#include <QLabel>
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

    QTest::mouseClick(about.supportLabel, Qt::LeftButton);
    QTest::mouseClick(about.homePageLabel, Qt::LeftButton);
    ASSERT_EQ(shell.openedUrls.size(), 2u);
    EXPECT_EQ(shell.openedUrls[0].toString().toStdString(), "mailto:help@example.org");
    EXPECT_EQ(shell.openedUrls[1].toString().toStdString(), "https://example.org/product");

    QTest::mouseClick(about.findChild<QPushButton*>("ok_BUTTON"), Qt::LeftButton);
    EXPECT_FALSE(about.isVisible());
    EXPECT_EQ(shell.openedUrls.size(), 2u);
}

}  // namespace
}  // namespace qv
