/*
 * Tests that a Design keeps the technology it is given and installs it into its own copy of the
 * library, that asking for a missing technology raises InternalError, and how a Library resolves
 * layer names and abbreviations through whatever technology it holds.
 */
#include <gtest/gtest.h>

#include "design/design.hpp"
#include "errors/internal_error.hpp"

using namespace qel::library;
using qel::ids::CellId;
using qel::ids::LayerId;
using qel::design::Design;
using qel::tech::Technology;

namespace {

// Builds an otherwise default Technology told apart only by its name, so a test can see which
// technology ended up where.
Technology named(const char* name) {
    Technology t;
    t.set_name(name);
    return t;
}

TEST(Design, HoldsTheGivenTechnologyAndLibrary) {
    Library lib = Library::with_technology("L", named("old"));
    lib.create_cell("A");
    // The library already carries "old"; the design is expected to replace it with "new" in its
    // own copy, keeping the name, cells and id counter.
    const Design design(named("new"), lib);
    EXPECT_EQ(design.technology().name(), "new");
    ASSERT_TRUE(design.library().technology.has_value());
    EXPECT_EQ(design.library().technology->name(), "new");
    EXPECT_EQ(design.library().name, "L");
    EXPECT_EQ(design.library().get_id_by_name("A"), CellId::Id(0));
    // One created cell leaves the counter at 1, so cell ids are issued from 0.
    EXPECT_EQ(design.library().next_id(), 1u);
    // The library was taken by value.
    EXPECT_EQ(lib.technology->name(), "old");
}

TEST(Design, MissingTechnologyIsAnInternalError) {
    Design design(named("t"), Library("L"));
    // The constructor always installs a technology, so it is removed afterwards to reach the error
    // path.
    design.library().technology.reset();
    try {
        (void)design.technology();
        FAIL() << "no exception";
    } catch (const qel::InternalError& e) {
        // The message is compared byte for byte, so any change to its wording breaks this test.
        EXPECT_STREQ(e.what(), "Design has no technology — use Design::new(tech, lib)");
    }
}

TEST(Library, TechnologyAndLayerNames) {
    Library lib("L");
    EXPECT_FALSE(lib.technology.has_value());
    EXPECT_EQ(lib.layer_id_by_name("M1"), std::nullopt);
    // With no technology installed, every name, even the empty one, resolves to nothing.
    EXPECT_EQ(lib.layer_id_by_name(""), std::nullopt);

    Technology tech;
    tech.add_layer_def(LayerId{31, 0}, "M1", {});
    // The abbreviation is a second name for the same layer, and lookup accepts either form.
    tech.set_layer_abbrev(LayerId{31, 0}, "m1");
    lib.set_technology(tech);
    EXPECT_EQ(lib.layer_id_by_name("M1"), (LayerId{31, 0}));
    EXPECT_EQ(lib.layer_id_by_name("m1"), (LayerId{31, 0}));
    EXPECT_EQ(lib.layer_id_by_name("M2"), std::nullopt);

    // Replacing the technology discards the old one.
    lib.set_technology(Technology{});
    // Names resolve only through the current technology, so an empty replacement leaves "M1"
    // unknown.
    EXPECT_EQ(lib.layer_id_by_name("M1"), std::nullopt);
    const Library with = Library::with_technology("W", tech);
    EXPECT_EQ(with.name, "W");
    EXPECT_EQ(with.layer_id_by_name("m1"), (LayerId{31, 0}));
    // with_technology starts a library with no cells and its id counter at 0.
    EXPECT_EQ(with.next_id(), 0u);
    EXPECT_TRUE(with.cells().empty());
}

}  // namespace
