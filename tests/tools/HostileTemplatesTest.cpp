// The hostile templates of tests/corpus (made by tools/make_corpus.sh) through `check`: each is
// answered with one line, never a crash or a hang; the hostile ones are refused naming the
// field and why, and the largest values a template may hold are taken.
#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>
#include <map>

namespace {

// What check must answer for each template of the corpus: the start of its refusal after the
// file's name, or nothing for a template it takes.
const std::map<QString, QString>& expectedAnswers()
{
    static const std::map<QString, QString> answers = {
        {"arc_largest_radius.json", "layers[0].keys[0].ArcRadiusX: expected a whole number from 0 to 32767"},
        {"deep_nesting.json", "not valid JSON"},
        {"effects_out_of_range.json", "effects.Mosaic: expected a whole number from 0 to 100"},
        {"empty.json", "not valid JSON"},
        {"font_size_huge.json", "layers[0].keys[0].FontSize: expected a whole number from 0 to 4096"},
        {"image_claims_30000.json", "layers[0].picture: the picture is too large: 30000×30000"},
        {"image_truncated_png.json", "layers[0].picture: the picture is damaged or incomplete"},
        {"layers_too_many_turned_tiles.json", "layers[2].settings.Tile: too many tiled layers"},
        {"layers_too_many_turned_tiles_keyed.json", "layers[2].settings.Tile: too many tiled layers"},
        {"key_time_backwards.json", "layers[0].keys[0].KeyTime: expected a whole number from 0"},
        {"nan_ratio.json", "layers[0].keys[0].FontRatio: expected a number"},
        {"negative_opacity.json", "layers[0].keys[0].Opacity: expected a whole number from 0 to 255"},
        {"no_layers_key.json", "layers: missing"},
        {"not_json.json", "not valid JSON"},
        {"position_far_out.json", "layers[0].keys[0].X: expected a number from -10000 to 10000"},
        {"wrong_types.json", "layers: expected a list"},
        // Taken: the largest scale, a layer without keys, and one of each mode.
        {"scale_20000.json", ""},
        {"keys_empty.json", ""},
        {"image_builtin.json", ""},
        {"image_small_png.json", ""},
        {"shape_circle.json", ""},
        {"shape_closed_filled.json", ""},
        {"shape_curve.json", ""},
        {"shape_line.json", ""},
        {"shape_rectangle_keys.json", ""},
        {"text_arc.json", ""},
        {"text_outline_turned.json", ""},
        {"text_plain.json", ""},
        {"text_scroll.json", ""},
        {"text_tile.json", ""},
    };
    return answers;
}

}  // namespace

TEST(HostileTemplates, CheckRefusesEachNamingTheFieldAndTakesTheLargestValues)
{
    const QDir dir(qEnvironmentVariable("QV_SOURCE_DIR") + "/tests/corpus/templates");
    const QStringList names = dir.entryList({"*.json"}, QDir::Files, QDir::Name);
    ASSERT_GE(names.size(), 10) << "run tools/make_corpus.sh";
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const auto expected = expectedAnswers().find(name);
        ASSERT_NE(expected, expectedAnswers().end()) << "a corpus template without an expected answer";
        QProcess process;
        process.start(qEnvironmentVariable("QV_STAGE_DIR") + "/quorvel-cli", {"check", dir.filePath(name)});
        ASSERT_TRUE(process.waitForFinished(120000)) << "check did not end";
        ASSERT_EQ(process.exitStatus(), QProcess::NormalExit) << "check crashed";
        const QString error = QString::fromUtf8(process.readAllStandardError());
        if (expected->second.isEmpty()) {
            EXPECT_EQ(process.exitCode(), 0) << error.toStdString();
            continue;
        }
        EXPECT_EQ(process.exitCode(), 2);
        EXPECT_TRUE(error.contains(name + ": " + expected->second)) << error.toStdString();
    }
}
