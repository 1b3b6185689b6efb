// "Save Template..." and "Load Template..." of the real main window: the file written is the
// project's value, which holds the output window's settings as the user leaves them and the
// layers the editors made; a loaded template saves back unchanged.
#include "app/Composition.h"

#include "MainWindowTestFakes.h"
#include "app/MainWindow.h"
#include "core/BatchRunTestFakes.h"
#include "core/Profiles.h"
#include "core/Template.h"
#include "layers/SignLayer.h"
#include "output/OutputForm.h"
#include "output/TemplateMenu.h"
#include "platform/PromptService.h"
#include "platform/Services.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QTimer>
#include <gtest/gtest.h>

namespace qv {
namespace {

// Yields an empty array when the file cannot be opened, so a missing file later parses to an empty
// JSON object and fails the comparison.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Invalid JSON or a top-level array gives an empty object. Comparing objects instead of bytes
// ignores key order and spacing.
QJsonObject jsonOf(const QByteArray& bytes) { return QJsonDocument::fromJson(bytes).object(); }

class TemplateCommandsTest : public ::testing::Test {
protected:
    // The window is built with the scripted engine. The output window is looked up after
    // makeRunEvents and must be a TOutPut_form. The templates folder under the world's temporary
    // folder is created for the dialogs to write into.
    void SetUp() override
    {
        MainWindowSetup setup = world.setup();
        setup.loadEngine = [this](const QString&, QString*) -> IEngine* { return &engine; };
        form = std::make_unique<TForm1>(setup);
        ASSERT_TRUE(form->created());
        makeRunEvents(*form, nullptr);
        output = qobject_cast<TOutPut_form*>(form->windows().output.data());
        ASSERT_NE(output, nullptr);
        folder = world.temp.filePath(QStringLiteral("templates"));
        ASSERT_TRUE(QDir().mkpath(folder));
    }

    // Runs a template command, answering its file dialog with path.
    void runWithFile(QAction* command, const QString& path)
    {
        bool answered = false;
        // trigger() blocks in the modal file dialog's event loop, so this zero-delay timer fires
        // while that dialog is active. It chooses path and accepts. When no file dialog is active,
        // answered stays false and the expectation below fails.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            answered = true;
            dialog->selectFile(path);
            static_cast<QDialog*>(dialog)->accept();  // the dialog's own accept: as its button
        });
        command->trigger();
        EXPECT_TRUE(answered);
        // Any prompt means the command reported a problem; the first one's text is printed with
        // the failure.
        EXPECT_TRUE(prompts.shown.empty()) << (prompts.shown.empty() ? "" : prompts.shown[0].text.toStdString());
    }

    test::MainWindowWorld world;
    test::ScriptedEngine engine;
    FakeServices services;
    FakePromptService prompts;
    std::unique_ptr<TForm1> form;
    TOutPut_form* output = nullptr;
    QString folder;
};

TEST_F(TemplateCommandsTest, SaveWritesTheProjectWithTheOutputWindowsSettingsAndTheEditorsLayers)
{
    // The output window is set as a user would leave it: MKV profile, AVC1 encoder, VBR ticked and
    // a folder inside the templates folder.
    output->profileBox->setCurrentIndex(ProfileMkv);
    output->videoEncoderBox->setCurrentText("AVC1");
    output->vbrCheck->click();
    output->folderEdit->setText(folder + "/out");
    form->layers().Add(new TSignLayer(ShapeCircle));  // as an editor leaves it
    const QString saved = folder + "/saved.json";
    runWithFile(form->menu().saveTemplate, saved);

    // The project's output value must equal what templateOutput reads from the output window at
    // the time of saving.
    EXPECT_TRUE(form->project().output() == templateOutput(*output));
    ASSERT_EQ(form->project().layerCount(), 1);
    // The written file must match the project's template serialized relative to folder.
    EXPECT_EQ(jsonOf(readAll(saved)), jsonOf(templateJson(form->project().toTemplate(), folder)));
    WatermarkTemplate read;
    QString error;
    ASSERT_TRUE(loadTemplate(saved, read, error)) << error.toStdString();
    EXPECT_EQ(read.output.profile, outputProfile(ProfileMkv).item);
    EXPECT_EQ(read.output.videoEncoder, "AVC1");
    EXPECT_TRUE(read.output.vbr);
    // The folder was set to folder + "/out" and reads back as "out", stored relative to the
    // template's own folder.
    EXPECT_EQ(read.output.folder, "out");
    ASSERT_EQ(read.layers.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<TemplateShapeLayer>(read.layers[0]));
}

TEST_F(TemplateCommandsTest, TheShippedTemplateLoadedAndSavedAgainIsTheSameValue)
{
    // QV_SOURCE_DIR must name the source tree. The shipped template and its logo are copied side
    // by side into the templates folder.
    const QString data = qEnvironmentVariable("QV_SOURCE_DIR") + "/data/";
    const QString given = folder + "/demo.json", again = folder + "/again.json";
    ASSERT_TRUE(QFile::copy(data + "demo-template.json", given));
    ASSERT_TRUE(QFile::copy(data + "demo-logo.png", folder + "/demo-logo.png"));
    // The output window's folder is changed before loading; after the load the project's output
    // must equal the loaded template's output.
    output->folderEdit->setText(folder + "/the-windows-own");

    runWithFile(form->menu().loadTemplate, given);
    WatermarkTemplate loaded;
    QString error;
    ASSERT_TRUE(loadTemplate(given, loaded, error)) << error.toStdString();
    EXPECT_TRUE(form->project().output() == loaded.output);
    EXPECT_EQ(output->profileBox->currentText(), loaded.output.profile);

    runWithFile(form->menu().saveTemplate, again);
    // A load followed by a save must give the same JSON object as the file that was loaded.
    EXPECT_EQ(jsonOf(readAll(again)), jsonOf(readAll(given)));
}

}  // namespace
}  // namespace qv
