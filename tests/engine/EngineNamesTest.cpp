// Default encoder names as the option builder asks for them, and the loadable module.
#include "engine/EncoderHarness.h"
#include "common/MediaFixtures.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>

using namespace qvtest;

// Expected default encoder per file name and stream type. An empty string means no encoder is
// given.
TEST(EngineNames, GuessDefaultEncoderChecksEveryStep)
{
    struct Case {
        const char* file;
        const char* type;
        const char* encoder;
    } cases[] = {
        {"clip.avi", "video", "mpeg4"},       {"clip.avi", "audio", "libmp3lame"},
        {"clip.mp4", "video", "libx264"},     {"clip.mp4", "audio", "aac"},
        {"clip.mpg", "video", "mpeg1video"},  {"clip.mpg", "audio", "mp2"},
        {"clip.flv", "video", "flv"},         {"clip.wmv", "audio", "wmav2"},
        {"aaa.ac3", "audio", "ac3"},          {"aaa.mp3", "audio", "libmp3lame"},
        {"aaa.h264", "video", "libx264"},     {"aaa.h264", "audio", ""},
        // No muxer for these names: av_guess_format gives nothing and that is the answer.
        {"x.vcd", "video", ""},               {"aaa.mpeg4", "video", ""},
        {"noextension", "audio", ""},         {"", "video", ""},
        // 3GP's default audio is AMR-NB, which has no encoder in this FFmpeg.
        {"clip.3gp", "audio", ""},            {"clip.avi", "subtitle", ""},
    };
    // The cases cover containers, raw stream extensions, names with no muxer, no extension, an
    // empty name and the subtitle type.
    for (const Case& c : cases)
        EXPECT_EQ(testEngine().GuessDefaultEncoder(c.file, c.type), c.encoder) << c.file << " " << c.type;
    EXPECT_EQ(testEngine().AacEncoderName(), "aac");
}

TEST(EngineNames, ThreeGpWithoutItsDefaultAudioEncoderLogsTheSubstitute)
{
    LogLines log;
    // 3GP output scaled to 176x144 with mono 8 kHz audio. The encode must finish even though the
    // container's default audio encoder is absent.
    const EncodeResult r = encodeOnce({{h264Mp4(), ""}}, tempPath("fallback.3gp"), " -vf \"scale=176:144\" -ac 1 -ar 8000");
    ASSERT_TRUE(r.finished) << r.error;
    // The log names the missing encoder and the substitute, and the output's audio really is aac.
    EXPECT_TRUE(log.contains("amr_nb")) << "the log names the missing default";
    EXPECT_TRUE(log.contains("using aac"));
    EXPECT_EQ(streamOf(probe(tempPath("fallback.3gp")), "audio")["codec_name"], "aac");
}

TEST(EngineModule, LoadsFromTheDataFolderAndMakesTheComponents)
{
    // The staging folder comes from QV_STAGE_DIR, and the test stops here without it.
    const char* stage = std::getenv("QV_STAGE_DIR");
    ASSERT_NE(stage, nullptr);
    const std::string path = std::string(stage) + "/Data/libqvengine.so";
    // RTLD_NOW resolves every symbol at load, so a missing one fails here. RTLD_LOCAL keeps the
    // module's symbols out of the global scope.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << ::dlerror();
    // The entry point is looked up by name and cast to QvEngineInstanceFn before it is called.
    auto instance = reinterpret_cast<QvEngineInstanceFn>(::dlsym(module, "qvengine_instance"));
    ASSERT_NE(instance, nullptr);
    qv::IEngine* engine = instance();
    // Libraries are loaded from the Data folder, and the version text must report libavformat
    // major version 59.
    ASSERT_TRUE(engine->LoadLibraries(std::string(stage) + "/Data"));
    EXPECT_TRUE(engine->LibrariesLoaded());
    EXPECT_NE(engine->LibraryVersions().find("libavformat 59."), std::string::npos);
    auto decoder = engine->CreateDecoder();
    ASSERT_NE(decoder, nullptr);
    EXPECT_TRUE(decoder->LoadFile(noAudioMp4(), {}));
    EXPECT_NE(engine->CreateEncoder({}), nullptr);
    // A null read callback still yields an adapter object.
    EXPECT_NE(engine->CreateWaveInputAdapter(nullptr), nullptr);
    EXPECT_EQ(engine->GuessDefaultEncoder("x.mp4", "audio"), "aac");
}
