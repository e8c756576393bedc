// Reading technology files from disk: naming after the file, the read errors
// with their system reasons, and the example technology shipped with the project.
#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

#include "io/techfile/reader.hpp"
#include "test_paths.hpp"

namespace qel::io::techfile {
namespace {

using ids::LayerId;
namespace fs = std::filesystem;

// Each test process gets its own directory, named after its pid, so parallel runs do not write
// over each other. TearDown removes the directory with everything written into it.
class ReaderFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("qel_techfile_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Writes in binary so that byte-order marks and non-UTF-8 bytes reach the file exactly as
    // given.
    fs::path write(const std::string& name, std::string_view bytes) {
        const fs::path p = dir_ / name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }

    fs::path dir_;
};

// Only the last extension is dropped from the file name: my.tech.tf gives my.tech. Text parsed
// with parse_str has no file, so its name stays empty.
TEST_F(ReaderFiles, NamedAfterTheFileStemParseStrStaysUnnamed) {
    const std::string text = "layerDefinitions( techLayers( ( Metal1 31 M1 ) ) )";
    auto t = TechFileReader::read_file(write("demo.tf", text));
    ASSERT_TRUE(t.has_value()) << t.error().message();
    EXPECT_EQ(t->name(), "demo");
    EXPECT_EQ(t->layer_count(), 1u);
    EXPECT_EQ(TechFileReader::parse_str(text)->name(), "");
    EXPECT_EQ(load_tech_file(write("my.tech.tf", text))->name(), "my.tech");
    // A byte-order mark some editors write is not part of the text.
    EXPECT_EQ(load_tech_file(write("bom.tf", "\xEF\xBB\xBF" + text))->layer_count(), 1u);
}

// Each case fails at a different stage of reading: a missing file, a directory, a path with an
// embedded NUL, and a file with a Latin-1 byte (0xE9) that is not valid UTF-8. Every message is
// the path followed by the reason.
TEST_F(ReaderFiles, ReadErrorsCarryPathAndReason) {
    struct Case {
        fs::path path;
        std::string message;
    };
    const fs::path missing = dir_ / "missing.tf";
    // The NUL cases use explicit lengths (12 and 61) so the string constructors keep the bytes
    // after the NUL.
    const Case cases[] = {
        {missing, "tech file read failed: " + missing.string() + ": No such file or directory"},
        {dir_, "tech file read failed: " + dir_.string() + ": Is a directory"},
        {fs::path(std::string("demo.tf\0.txt", 12)),
         std::string("tech file read failed: demo.tf\0.txt: path contains a NUL byte", 61)},
        {write("latin1.tf", "; caf\xE9\nlayerDefinitions()"),
         "tech file read failed: " + (dir_ / "latin1.tf").string() + ": stream did not contain valid UTF-8"},
    };
    for (const auto& c : cases) {
        auto r = load_tech_file(c.path);
        ASSERT_FALSE(r.has_value()) << c.path;
        EXPECT_TRUE(r.error().is<TechFileRead>());
        EXPECT_EQ(r.error().message(), c.message);
    }
}

TEST_F(ReaderFiles, ParseErrorsComeBackUnchanged) {
    auto r = load_tech_file(write("bad.tf", "layerDefinitions(\n techLayers(\n ( M1 ( ) )\n"));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), IoError(TechFileParse{"expected number in techLayers number, got OpenParen", 3}));
}

// The example technology covers every section the loader reads.
TEST(ExampleTechnology, DemoLoadsCompletely) {
    // The expected values are in DBU as the Technology reports them, and rules are checked by
    // position in t.rules().
    const fs::path path = qel::testing::repo_root() / "examples" / "tech" / "demo.tf";
    auto r = load_tech_file(path);
    ASSERT_TRUE(r.has_value()) << r.error().message();
    const tech::Technology& t = *r;
    EXPECT_EQ(t.name(), "demo");
    EXPECT_EQ(t.drc_grid_dbu(), 5u);
    EXPECT_EQ(t.layer_count(), 8u);
    const LayerId nwell{1, 0}, active{2, 0}, poly{10, 0}, cont{20, 0}, m1{31, 0}, m2{32, 0}, via1{50, 0},
        boundary{235, 0};
    EXPECT_EQ(t.layer_id("M1"), m1);
    EXPECT_EQ(t.layer_abbrev(boundary), "BOUNDARY");
    EXPECT_EQ(t.get_layer_def(cont)->kind, tech::LayerKind::make_via(poly, m1));
    EXPECT_EQ(t.get_layer_def(via1)->kind, tech::LayerKind::make_via(m1, m2));
    EXPECT_EQ(t.get_layer_def(m1)->kind, tech::LayerKind::make_function("metal"));
    EXPECT_EQ(t.get_layer_def(active)->kind, tech::LayerKind::make_function("diff"));
    EXPECT_EQ(t.get_layer_def(m1)->purpose, "pin");
    EXPECT_EQ(t.get_layer_def(boundary)->purpose, "drawing");
    EXPECT_EQ(t.rules().size(), 22u);
    EXPECT_EQ(t.rules()[9].rule.name, "M1.W.1");
    EXPECT_EQ(t.rules()[10].rule.name, "M1.S.1");
    EXPECT_EQ(t.min_width(m1), 120u);
    EXPECT_EQ(t.min_spacing(poly, active), 50u);
    EXPECT_EQ(t.min_enclosure(nwell, active), 300u);
    EXPECT_EQ(t.min_enclosure(m1, cont), 5u);
    // Scanning by name checks that the minArea rule is present without depending on where it falls
    // in the list.
    bool area_seen = false;
    for (const auto& e : t.rules())
        if (e.rule.name == "minArea.METAL2") {
            area_seen = true;
            EXPECT_EQ(e.rule.kind, rules::RuleKind::min_area(57600));
        }
    EXPECT_TRUE(area_seen);
    EXPECT_EQ(t.iter_electrical_params().size(), 5u);
    EXPECT_EQ(t.iter_vias().size(), 2u);
}

}  // namespace
}  // namespace qel::io::techfile
