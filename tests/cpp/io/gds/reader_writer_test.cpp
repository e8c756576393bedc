// GDSII elements <-> layout database: the element mapping, orientations,
// instance naming, units, duplicate names, cycles and round trips.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "stream_builder.hpp"
#include "io/gds/gds_reader.hpp"
#include "io/gds/gds_writer.hpp"
#include "io/gds/stream_decoder.hpp"
#include "io/gds/stream_encoder.hpp"
#include "util/warning_sink.hpp"

using namespace qel;
using namespace qel::io::gds;
using namespace gds_test;
using geo::Orientation;
using geo::Vertex;
using ids::CellId;
using ids::LayerId;

namespace {

// Decodes the bytes into a GdsLibrary value, then converts that value into cells. Failures are
// recorded with EXPECT, so callers pass streams that both decode and convert.
GdsReadResult read_bytes(const Bytes& bytes) {
    auto gds = decode_stream(bytes);
    EXPECT_TRUE(gds.has_value()) << gds.error().message();
    auto lib = GdsReader::convert_library(*gds);
    EXPECT_TRUE(lib.has_value());
    return std::move(*lib);
}

// Throws instead of asserting because gtest's ASSERT macros can only be used in functions
// returning void. gtest reports the exception as a test failure.
const geo::Shape& only_shape(const library::Cell& cell, LayerId id) {
    const library::Layer* layer = cell.layer(id);
    if (layer == nullptr || layer->shapes().size() != 1) throw std::runtime_error("expected one shape");
    return layer->shapes()[0];
}

std::string temp_path(const char* name) { return ::testing::TempDir() + name; }

// The file-reading path decodes straight into cells; convert_library goes
// through the library value. Both must build the same cells.
void expect_same_libraries(const library::Library& a, const library::Library& b) {
    // Shapes are compared only by bounding box and by which variant they hold, not by every
    // vertex. Each name in a must then map to the same id in b.
    EXPECT_EQ(a.name, b.name);
    ASSERT_EQ(a.cells().size(), b.cells().size());
    for (const auto& [id, cell] : a.cells()) {
        const library::Cell* other = b.get_cell(id);
        ASSERT_NE(other, nullptr) << id.debug_string();
        EXPECT_EQ(cell.name, other->name);
        EXPECT_EQ(cell.id, other->id);
        EXPECT_EQ(cell.instances(), other->instances());
        EXPECT_EQ(cell.version(), other->version());
        ASSERT_EQ(cell.layers().size(), other->layers().size());
        for (const auto& [layer_id, layer] : cell.layers()) {
            const library::Layer* ol = other->layer(layer_id);
            ASSERT_NE(ol, nullptr);
            ASSERT_EQ(layer.shapes().size(), ol->shapes().size());
            for (std::size_t i = 0; i < layer.shapes().size(); ++i) {
                EXPECT_EQ(layer.shapes()[i].aabb(), ol->shapes()[i].aabb());
                EXPECT_EQ(layer.shapes()[i].value().index(), ol->shapes()[i].value().index());
            }
        }
    }
    for (const auto& [name, id] : a.names()) EXPECT_EQ(b.get_id_by_name(name), id) << name;
}

// Writes the bytes to a temporary file and loads them with read_file, the path that decodes
// straight into cells.
GdsReadResult read_through_file(const Bytes& bytes, const char* name) {
    const std::string path = temp_path(name);
    EXPECT_TRUE(write_file_bytes(path, bytes).has_value());
    auto r = GdsReader::read_file(path);
    EXPECT_TRUE(r.has_value()) << r.error().message();
    return std::move(*r);
}

TEST(GdsReader, ShapeElements) {
    // Structure A holds one boundary, four paths that differ in PATHTYPE and WIDTH, a box, a
    // boundary with layer -1 and datatype -25536, a text, a node and an AREF.
    const Bytes elements = cat({
        boundary(1, 0, {0, 0, 10, 0, 10, 20, 0, 20, 0, 0}),
        cat({none(RecordType::Path), i16(RecordType::Layer, {2}), i16(RecordType::Datatype, {0}),
             i16(RecordType::PathType, {2}), i32(RecordType::Width, {10}), i32(RecordType::BgnExtn, {3}),
             i32(RecordType::Xy, {0, 0, 100, 0}), none(RecordType::EndEl)}),
        cat({none(RecordType::Path), i16(RecordType::Layer, {2}), i16(RecordType::Datatype, {1}),
             i16(RecordType::PathType, {4}), i32(RecordType::Xy, {0, 0, 0, 50}), none(RecordType::EndEl)}),
        cat({none(RecordType::Path), i16(RecordType::Layer, {2}), i16(RecordType::Datatype, {2}),
             i32(RecordType::Width, {6}), i32(RecordType::Xy, {0, 0, 0, 50}), none(RecordType::EndEl)}),
        cat({none(RecordType::Path), i16(RecordType::Layer, {2}), i16(RecordType::Datatype, {3}),
             i16(RecordType::PathType, {1}), i32(RecordType::Width, {4}), i32(RecordType::Xy, {0, 0, 0, 50}),
             none(RecordType::EndEl)}),
        cat({none(RecordType::Box), i16(RecordType::Layer, {3}), i16(RecordType::BoxType, {7}),
             i32(RecordType::Xy, {5, 9, -5, 9, -5, -1, 5, -1, 5, 9}), none(RecordType::EndEl)}),
        // Layer and datatype numbers above 32767 are taken bit for bit.
        boundary(-1, -25536, {0, 0, 1, 0, 1, 1}),
        cat({none(RecordType::Text), i16(RecordType::Layer, {1}), i16(RecordType::TextType, {0}),
             i32(RecordType::Xy, {0, 0}), str(RecordType::String, "label"), none(RecordType::EndEl)}),
        cat({none(RecordType::Node), i16(RecordType::Layer, {1}), i16(RecordType::NodeType, {0}),
             i32(RecordType::Xy, {0, 0}), none(RecordType::EndEl)}),
        cat({none(RecordType::Aref), str(RecordType::Sname, "A"), i16(RecordType::ColRow, {2, 2}),
             i32(RecordType::Xy, {0, 0, 20, 0, 0, 20}), none(RecordType::EndEl)}),
    });
    const Bytes bytes = stream(structure("A", elements));
    GdsReadResult r = read_bytes(bytes);
    // The same bytes are read both through a file and through the decoded value, and the two
    // results must agree.
    expect_same_libraries(r.library, read_through_file(bytes, "shapes.gds").library);
    const library::Cell* a = r.library.get_cell_by_name("A");
    ASSERT_NE(a, nullptr);
    // The seven layers are (1,0), (2,0) to (2,3), (3,7) and (65535,40000).
    EXPECT_EQ(a->layers().size(), 7u);  // TEXT and NODE add no layer
    EXPECT_TRUE(a->instances().empty());  // AREF dropped

    const geo::Polygon* poly = only_shape(*a, {1, 0}).polygon();
    ASSERT_NE(poly, nullptr);
    // The closing point repeated in the BOUNDARY's XY is kept, giving five vertices.
    EXPECT_EQ(poly->vertices(), (std::vector<Vertex>{{0, 0}, {10, 0}, {10, 20}, {0, 20}, {0, 0}}));

    struct PathCase { uint16_t datatype; int32_t width; geo::EndStyle style; };
    // A missing WIDTH reads as 0 and a missing PATHTYPE as Butt. PATHTYPE 4 also gives Butt,
    // PATHTYPE 1 gives Round, and the BGNEXTN on datatype 0 leaves its PATHTYPE 2 end as Square.
    const PathCase paths[] = {{0, 10, geo::EndStyle::Square}, {1, 0, geo::EndStyle::Butt},
                              {2, 6, geo::EndStyle::Butt}, {3, 4, geo::EndStyle::Round}};
    for (const PathCase& c : paths) {
        const geo::Path* p = only_shape(*a, {2, c.datatype}).path();
        ASSERT_NE(p, nullptr) << c.datatype;
        EXPECT_EQ(p->width(), c.width) << c.datatype;
        EXPECT_EQ(p->end_style(), c.style) << c.datatype;
        EXPECT_EQ(p->vertices().size(), 2u);
    }

    const geo::Rectangle* box = only_shape(*a, {3, 7}).rectangle();
    ASSERT_NE(box, nullptr);
    // The BOX's XY starts at (5,9) and goes round the corners. The rectangle is rebuilt from the
    // least and greatest coordinates, (-5,-1) and (5,9), with BOXTYPE 7 taking the place of the
    // datatype.
    EXPECT_EQ(box->lower_left, (Vertex{-5, -1}));
    EXPECT_EQ(box->upper_right, (Vertex{5, 9}));

    // Read as unsigned 16-bit values, -1 is 65535 and -25536 is 65536 - 25536 = 40000.
    EXPECT_NE(a->layer({65535, 40000}), nullptr);
    // The expected 7 equals the number of shapes kept: two boundaries, four paths and the box.
    EXPECT_EQ(a->version(), 7u);
}

TEST(GdsReader, OrientationFromStrans) {
    struct Case { std::optional<uint16_t> strans; std::optional<double> angle; Orientation want; };
    const uint16_t refl = kStransReflection;
    // By these cases, only angles near 0, 90, 180 or 270 turn the instance (90.9 still gives R90).
    // 45, -90, 360 and 1e300 give R0, and with reflection, 45 gives R0 as well. A NaN angle with
    // reflection gives MX, as if no angle were given. The absolute-angle and absolute-mag bits do
    // not change the result.
    const Case cases[] = {
        {std::nullopt, 90.0, Orientation::R0},  // ANGLE without STRANS means nothing
        {0, std::nullopt, Orientation::R0},     {0, 90.0, Orientation::R90},
        {0, 180.0, Orientation::R180},          {0, 270.0, Orientation::R270},
        {refl, std::nullopt, Orientation::MX},  {refl, 0.0, Orientation::MX},
        {refl, 90.0, Orientation::MX90},        {refl, 180.0, Orientation::MX180},
        {refl, 270.0, Orientation::MX270},      {0, 45.0, Orientation::R0},
        {0, -90.0, Orientation::R0},            {0, 360.0, Orientation::R0},
        {refl, 45.0, Orientation::R0},          {0, 90.9, Orientation::R90},
        {refl, NAN, Orientation::MX},           {0, 1e300, Orientation::R0},
        {kStransAbsoluteAngle | kStransAbsoluteMag, 180.0, Orientation::R180},
    };
    for (const Case& c : cases) {
        // -1 in the failure message marks a value that is absent.
        EXPECT_EQ(GdsReader::orientation_of(c.strans, c.angle), c.want)
            << (c.strans ? *c.strans : -1) << " " << (c.angle ? *c.angle : -1);
    }
}

TEST(GdsReader, ReferencesBecomeNamedInstances) {
    // TOP holds two references to INV (the second with STRANS, MAG 3 and ANGLE 90), one to a
    // structure that is never defined, and one to NAND.
    const Bytes top = cat({
        sref("INV", 1, 2),
        sref("INV", 3, 4, cat({i16(RecordType::Strans, {0x8000}, 1), real(RecordType::Mag, {3.0}),
                               real(RecordType::Angle, {90.0})})),
        sref("MISSING", 0, 0),
        sref("NAND", -5, 7, i16(RecordType::Strans, {0}, 1)),
    });
    GdsReadResult r =
        read_bytes(stream(cat({structure("INV", {}), structure("NAND", {}), structure("TOP", top)})));
    // Cell ids follow file order: INV 0, NAND 1, TOP 2.
    EXPECT_EQ(r.library.get_id_by_name("INV"), CellId::Id(0));
    EXPECT_EQ(r.library.get_id_by_name("TOP"), CellId::Id(2));
    const library::Cell* t = r.library.get_cell_by_name("TOP");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->id, CellId::Id(2));
    // The reference to MISSING is dropped. Names are the target's name plus the index among the
    // kept instances, so NAND, the fourth SREF, becomes NAND_2.
    ASSERT_EQ(t->instances().size(), 3u);
    EXPECT_EQ(t->instances()[0], (library::Instance{"INV_0", CellId::Id(0), {1, 2, Orientation::R0}}));
    // The second reference reads as MX90, and MAG 3 leaves no trace in the instance.
    EXPECT_EQ(t->instances()[1], (library::Instance{"INV_1", CellId::Id(0), {3, 4, Orientation::MX90}}));
    EXPECT_EQ(t->instances()[2], (library::Instance{"NAND_2", CellId::Id(1), {-5, 7, Orientation::R0}}));
}

TEST(GdsReader, ForwardReferencesAndCycles) {
    // TOP refers to a structure defined after it; A and B refer to each
    // other and A to itself. Reading and flattening must both finish.
    const Bytes bytes = stream(cat({
        structure("TOP", sref("A", 0, 0)),
        structure("A", cat({boundary(1, 0, {0, 0, 10, 0, 10, 10, 0, 10, 0, 0}), sref("B", 100, 0), sref("A", 0, 100)})),
        structure("B", sref("A", 0, 0)),
    }));
    GdsReadResult r = read_bytes(bytes);
    expect_same_libraries(r.library, read_through_file(bytes, "cycles.gds").library);
    const library::Cell* top = r.library.get_cell_by_name("TOP");
    ASSERT_NE(top, nullptr);
    ASSERT_EQ(top->instances().size(), 1u);
    // A is defined after TOP yet is still found, and it gets id 1 from its place in the file.
    EXPECT_EQ(top->instances()[0].cell_id, CellId::Id(1));
    // A keeps both its reference to B and its reference to itself.
    EXPECT_EQ(r.library.get_cell_by_name("A")->instances().size(), 2u);
    // Flattening TOP, id 0, goes through the A-B cycle and must still end and hold A's boundary on
    // layer (1,0).
    auto flat = r.library.flatten(CellId::Id(0));
    ASSERT_TRUE(flat.has_value());
    EXPECT_GE(flat->layer({1, 0})->shapes().size(), 1u);
}

TEST(GdsReader, DuplicateStructureNames) {
    const Bytes bytes = stream(cat({
        structure("A", boundary(1, 0, {0, 0, 1, 0, 1, 1, 0, 0})),
        structure("TOP", cat({sref("A", 0, 0), sref("B", 0, 0)})),
        structure("A", boundary(2, 0, {0, 0, 1, 0, 1, 1, 0, 0})),
        structure("B", {}),
    }));
    GdsReadResult r = read_bytes(bytes);
    expect_same_libraries(r.library, read_through_file(bytes, "duplicates.gds").library);
    // Both structures named A become cells, so there are four cells with ids 0 to 3 in file order.
    ASSERT_EQ(r.library.cells().size(), 4u);
    // The name A resolves to id 2, the later structure.
    EXPECT_EQ(r.library.get_id_by_name("A"), CellId::Id(2));
    // A reference to a shared name means the last structure of that name,
    // wherever it stands in the file.
    const library::Cell* top = r.library.get_cell_by_name("TOP");
    ASSERT_EQ(top->instances().size(), 2u);
    EXPECT_EQ(top->instances()[0].cell_id, CellId::Id(2));
    // B is defined after TOP and still resolves; the empty translate is the default R0 at the
    // origin.
    EXPECT_EQ(top->instances()[1], (library::Instance{"B_1", CellId::Id(3), {}}));
    const library::Cell* first = r.library.get_cell(CellId::Id(0));
    const library::Cell* second = r.library.get_cell(CellId::Id(2));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Each structure keeps its own identifier (file order); the name
    // resolves to the later one and neither content is lost.
    EXPECT_EQ(first->name, "A");
    EXPECT_EQ(second->name, "A");
    EXPECT_NE(first->layer({1, 0}), nullptr);
    EXPECT_EQ(first->layer({2, 0}), nullptr);
    EXPECT_NE(second->layer({2, 0}), nullptr);
    EXPECT_EQ(second->layer({1, 0}), nullptr);
    EXPECT_EQ(first->id, CellId::Id(0));
}

TEST(GdsReader, ScaleCountsDatabaseUnitsPerMicrometre) {
    struct Case { double meters; uint32_t scale; };
    // The scale is 1e-6 m divided by the unit size, then rounded. For example, 2.5e-10 gives 4000,
    // and 2e-6 gives 0.5, which rounds to 1.
    const Case cases[] = {{1e-9, 1000}, {1e-8, 100}, {1e-6, 1}, {5e-10, 2000}, {2.5e-10, 4000},
                          {2e-6, 1}};  // 0.5 rounds half away from zero
    for (const Case& c : cases) {
        GdsLibrary gds;
        gds.meters_per_dbu = c.meters;
        EXPECT_EQ(GdsReader::checked_scale_of(gds), c.scale) << c.meters;
    }
    // The stream is built with user units 0.01 and 1e-8 m per unit, which gives 1e-6 / 1e-8 = 100.
    EXPECT_EQ(read_bytes(stream({}, 0.01, 1e-8)).scale, 100u);
    // A stream built with no arguments yields the library name LIB.
    EXPECT_EQ(read_bytes(stream({})).library.name, "LIB");
}

TEST(GdsReader, InvalidUnitsAreReadErrorsNotSaturatedScales) {
    struct Case { double user, meters; const char* reason; };
    // A unit size or user unit that is zero or negative is refused. So is a ratio that rounds
    // outside the uint32 range: 1e-20 gives 1e14, and 4e-6 gives 0.25, which rounds to 0 (unlike
    // 0.5). Neither is clamped to the nearest bound.
    const Case cases[] = {
        {0.001, 0.0, "invalid UNITS (0.001, 0): the size of a database unit must be positive"},
        {0.001, -1e-9, "invalid UNITS (0.001, -1e-09): the size of a database unit must be positive"},
        {0.0, 1e-9, "invalid UNITS (0, 1e-09): the size of a database unit must be positive"},
        {0.001, 1e-20, "invalid UNITS (0.001, 1e-20): a database unit of 1e-20 m gives 100000000000000 database units "
                       "per micrometre, outside 1..4294967295"},
        {0.001, 4e-6, "invalid UNITS (0.001, 4e-06): a database unit of 4e-06 m gives 0.25 database units "
                      "per micrometre, outside 1..4294967295"},
    };
    const std::string path = temp_path("bad_units.gds");
    for (const Case& c : cases) {
        const Bytes bytes = stream(structure("A", {}), c.user, c.meters);
        ASSERT_TRUE(write_file_bytes(path, bytes).has_value());
        auto read = GdsReader::read_file(path);
        ASSERT_FALSE(read.has_value()) << c.meters;
        // read_file adds a read prefix and convert_library adds a conversion prefix, but both
        // carry the same reason text.
        EXPECT_EQ(read.error().message(), std::string("GDS read failed: Failed to load GDS file: ") + c.reason);
        auto gds = decode_stream(bytes);
        // Decoding accepts these UNITS, so the refusal comes from the conversion.
        ASSERT_TRUE(gds.has_value());
        auto converted = GdsReader::convert_library(*gds);
        ASSERT_FALSE(converted.has_value());
        EXPECT_EQ(converted.error().message(), std::string("GDS conversion error: ") + c.reason);
    }
}

TEST(GdsReader, ReadFileErrors) {
    // The path is relative and does not exist, so opening fails and the system's message ends the
    // text.
    auto missing = GdsReader::read_file("missing.gds");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().message(),
              "GDS read failed: Failed to load GDS file: cannot open missing.gds: No such file or directory");
    EXPECT_TRUE(missing.error().is<io::GdsRead>());

    const std::string path = temp_path("truncated.gds");
    Bytes bytes = stream(structure("A", {}));
    // Dropping the last 3 bytes cuts off the final record. rfind with position 0 checks that the
    // message starts with the truncated-file prefix.
    bytes.resize(bytes.size() - 3);
    ASSERT_TRUE(write_file_bytes(path, bytes).has_value());
    auto truncated = GdsReader::read_file(path);
    ASSERT_FALSE(truncated.has_value());
    EXPECT_EQ(truncated.error().message().rfind("GDS read failed: Failed to load GDS file: truncated", 0), 0u)
        << truncated.error().message();
}

TEST(GdsReader, CorruptedFilesReadLikeTheirDecoding) {
    // Flipped bytes in a stream with hierarchy: reading the file (which
    // decodes straight into cells) fails exactly when decoding fails, and
    // otherwise builds what convert_library builds from the decoded value.
    const Bytes bytes = stream(cat({
        structure("LEAF", cat({boundary(1, 0, {0, 0, 10, 0, 10, 10, 0, 10, 0, 0}),
                               cat({none(RecordType::Box), i16(RecordType::Layer, {2}), i16(RecordType::BoxType, {0}),
                                    i32(RecordType::Xy, {0, 0, 5, 0, 5, 5, 0, 5, 0, 0}), none(RecordType::EndEl)})})),
        structure("TOP", cat({sref("LEAF", 1, 2, i16(RecordType::Strans, {0x8000}, 1)), sref("TOP", 0, 0),
                              sref("LEAF", 3, 4)})),
    }));
    // The fixed seed makes the 400 rounds the same on every run.
    std::mt19937 rng(5);
    const std::string path = temp_path("corrupt.gds");
    int decoded = 0;
    for (int round = 0; round < 400; ++round) {
        Bytes b = bytes;
        // Each round replaces one to three bytes at random places with random values; a new value
        // can equal the old one.
        const int flips = 1 + static_cast<int>(rng() % 3);
        for (int f = 0; f < flips; ++f) b[rng() % b.size()] = static_cast<uint8_t>(rng());
        ASSERT_TRUE(write_file_bytes(path, b).has_value());
        auto via_file = GdsReader::read_file(path);
        auto gds = decode_stream(b);
        // A flip may also spoil UNITS, which both paths refuse.
        auto via_value = gds ? GdsReader::convert_library(*gds) : std::unexpected(io::IoError(io::GdsRead{}));
        ASSERT_EQ(via_file.has_value(), via_value.has_value()) << "round " << round;
        if (!via_value) continue;
        ++decoded;
        expect_same_libraries(via_file->library, via_value->library);
        EXPECT_EQ(via_file->scale, via_value->scale);
    }
    // At least one corrupted stream must still decode, or the comparison loop would have checked
    // nothing.
    EXPECT_GT(decoded, 0);
}

// Builds a design whose technology has the given database units per micrometre, 1000 unless
// stated.
design::Design make_design(library::Library lib, uint32_t dbu_per_um = 1000) {
    tech::Technology tech;
    tech.set_dbu_per_um(dbu_per_um);
    return design::Design(std::move(tech), std::move(lib));
}

TEST(GdsWriter, ElementsAndUnits) {
    library::Library lib("WLIB");
    library::Cell child("CHILD");
    child.add_shape_unchecked(1, 0, geo::Shape(geo::Rectangle({0, 0}, {10, 20})));
    child.add_shape_unchecked(1, 0, geo::Shape(geo::Polygon(std::vector<Vertex>{{0, 0}, {5, 0}, {5, 5}, {0, 5}})));
    child.add_shape_unchecked(1, 0, geo::Shape(geo::Polygon(std::vector<Vertex>{{0, 0}, {5, 0}, {0, 5}, {0, 0}})));
    child.add_shape_unchecked(1, 0, geo::Shape(geo::Polygon(std::vector<Vertex>{})));
    child.add_shape_unchecked(2, 5, geo::Shape(geo::Path({{0, 0}, {0, 100}}, 10, geo::EndStyle::Square)));
    const CellId child_id = lib.add_cell(std::move(child));
    library::Cell top("TOP");
    top.add_instance({"i0", child_id, {5, 7, Orientation::R0}}, lib);
    top.add_instance({"i1", child_id, {1, 2, Orientation::MX}}, lib);
    top.add_instance({"i2", child_id, {3, 4, Orientation::MX270}}, lib);
    lib.add_cell(std::move(top));

    // 1000 units per micrometre is written as 0.001 user units and 1e-9 m per unit, in a stream of
    // version 3.
    auto gds = GdsWriter::convert_library(make_design(lib), 1000);
    ASSERT_TRUE(gds.has_value()) << gds.error().message();
    EXPECT_EQ(gds->name, "WLIB");
    EXPECT_EQ(gds->version, 3);
    EXPECT_EQ(gds->user_units_per_dbu, 0.001);
    EXPECT_EQ(gds->meters_per_dbu, 1e-9);
    ASSERT_EQ(gds->structures.size(), 2u);
    const GdsStructure& c = gds->structures[0];
    EXPECT_EQ(c.name, "CHILD");
    // Four shapes on (1,0) and the path on (2,5) give five elements. The rectangle is written as a
    // boundary that goes round its corners and closes at (0,0).
    ASSERT_EQ(c.elements.size(), 5u);
    EXPECT_EQ(std::vector<Vertex>(c.points_of(c.elements[0]).begin(), c.points_of(c.elements[0]).end()),
              (std::vector<Vertex>{{0, 0}, {10, 0}, {10, 20}, {0, 20}, {0, 0}}));
    EXPECT_EQ(c.points_of(c.elements[1]).size(), 5u);  // closed once
    EXPECT_EQ(c.points_of(c.elements[2]).size(), 4u);  // already closed
    EXPECT_EQ(c.points_of(c.elements[3]).size(), 0u);  // empty stays empty
    const GdsElement& path = c.elements[4];
    EXPECT_EQ(path.kind, GdsElementKind::Path);
    EXPECT_EQ(path.layer, 2);
    EXPECT_EQ(path.type, 5);
    EXPECT_EQ(path.width, 10);
    // A Square end is written as PATHTYPE 2 without a begin extension.
    EXPECT_EQ(path.path_type, 2);
    EXPECT_FALSE(path.begin_extension.has_value());

    const GdsStructure& t = gds->structures[1];
    ASSERT_EQ(t.elements.size(), 3u);
    struct RefCase { Vertex at; uint16_t strans; std::optional<double> angle; };
    // R0 gives STRANS 0 and no ANGLE, MX gives the reflection bit and no ANGLE, and MX270 gives
    // the reflection bit with ANGLE 270.
    const RefCase refs[] = {{{5, 7}, 0, std::nullopt}, {{1, 2}, kStransReflection, std::nullopt},
                            {{3, 4}, kStransReflection, 270.0}};
    for (std::size_t i = 0; i < 3; ++i) {
        const GdsElement& e = t.elements[i];
        EXPECT_EQ(e.kind, GdsElementKind::Sref);
        // Each SREF carries only the target's name; the instance names i0 to i2 are not written.
        EXPECT_EQ(t.string_of(e), "CHILD");
        EXPECT_EQ(t.points_of(e)[0], refs[i].at);
        EXPECT_EQ(e.strans, refs[i].strans);
        EXPECT_EQ(e.angle, refs[i].angle);
        EXPECT_FALSE(e.mag.has_value());
    }
}

TEST(GdsWriter, MissingChildFailsBeforeTheFileIsCreated) {
    library::Library lib("L");
    library::Cell top("TOP");
    {
        const qel::util::CollectWarnings quiet;  // the missing child's warning
        // No cell has id 7 in this library, so the reference points nowhere.
        top.add_instance({"x", CellId::Id(7), {}}, lib);
    }
    lib.add_cell(std::move(top));
    const std::string path = temp_path("never_created.gds");
    std::filesystem::remove(path);
    // Conversion fails first, so the target file must not exist afterwards.
    auto r = GdsWriter::write_file(make_design(lib), path);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), "GDS conversion error: Referenced CellId Id(7) not found in library");
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(GdsWriter, SharedCellNameIsRefusedBeforeAnyFileIsTouched) {
    // Two structures of one name: every reader would keep only one of them.
    library::Library lib("L");
    // The library holds A, then an INV with a shape, then an empty INV with the same name.
    lib.create_cell("A");
    library::Cell second("INV");
    second.add_shape_unchecked(1, 0, geo::Shape(geo::Rectangle({0, 0}, {1, 1})));
    lib.add_cell(std::move(second));
    lib.create_cell("INV");
    const std::string path = temp_path("shared_name.gds");
    const Bytes before = stream(structure("OLD", {}));
    // An earlier file stands at the target so the test can show it is left byte for byte.
    ASSERT_TRUE(write_file_bytes(path, before).has_value());
    auto r = GdsWriter::write_file(make_design(lib), path);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), io::IoError(io::GdsConversion{
                             "two cells are named 'INV'; a GDSII library holds one structure per name"}));
    auto kept = read_file_bytes(path);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(Bytes(kept->begin(), kept->end()), before);
}

TEST(GdsWriter, CyclicHierarchyIsRefusedBeforeAnyFileIsTouched) {
    // A -> B -> A would be written as structures referencing each other.
    library::Library lib("L");
    // The two cells refer to each other, which makes a cycle of length two.
    const ids::CellId a = lib.create_cell("A"), b = lib.create_cell("B");
    lib.get_cell(a)->add_instance(library::Instance{"b", b, {}}, lib);
    lib.get_cell(b)->add_instance(library::Instance{"a", a, {}}, lib);
    const std::string path = temp_path("cyclic.gds");
    const Bytes before = stream(structure("OLD", {}));
    ASSERT_TRUE(write_file_bytes(path, before).has_value());
    auto r = GdsWriter::write_file(make_design(lib), path);
    ASSERT_FALSE(r.has_value());
    // The message names the cycle from the cell where it was found back to that cell.
    EXPECT_EQ(r.error(), io::IoError(io::GdsConversion{"the hierarchy is cyclic ('A' -> 'B' -> 'A')"}));
    auto kept = read_file_bytes(path);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(Bytes(kept->begin(), kept->end()), before);
}

TEST(GdsWriter, ZeroScaleAndBadPathAreWriteErrors) {
    library::Library lib("L");
    lib.create_cell("A");
    const std::string path = temp_path("zero_scale.gds");
    std::filesystem::remove(path);
    // A scale of 0 makes a UNITS value infinite, which cannot be encoded as a GDSII real. The
    // refusal comes before the target is created.
    auto zero = GdsWriter::write_file(make_design(lib, 0), path);
    ASSERT_FALSE(zero.has_value());
    EXPECT_EQ(zero.error().message(),
              "GDS write failed: Failed to save GDS file: UNITS value inf cannot be written as a GDSII real");
    EXPECT_FALSE(std::filesystem::exists(path));

    // The parent folder does not exist, so creating the file fails and the system's message is
    // passed on.
    auto bad = GdsWriter::write_file(make_design(lib), "/nonexistent/dir/out.gds");
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().message(),
              "GDS write failed: Failed to save GDS file: cannot create /nonexistent/dir/out.gds: No such file or "
              "directory");
}

TEST(GdsRoundTrip, WriteThenRead) {
    library::Library lib("RT");
    library::Cell leaf("LEAF");
    leaf.add_shape_unchecked(1, 0, geo::Shape(geo::Rectangle({0, 0}, {10, 20})));
    leaf.add_shape_unchecked(1, 0, geo::Shape(geo::Polygon(std::vector<Vertex>{{0, 0}, {5, 0}, {5, 5}, {0, 5}})));
    leaf.add_shape_unchecked(3, 1, geo::Shape(geo::Path({{0, 0}, {50, 0}, {50, 50}}, 10, geo::EndStyle::Square)));
    leaf.add_shape_unchecked(3, 2, geo::Shape(geo::Path({{0, 0}, {0, 9}}, 0, geo::EndStyle::Round)));
    const CellId leaf_id = lib.add_cell(std::move(leaf));
    library::Cell top("TOP");
    // There is one instance per orientation, at x = 100 * i and y = -3. The name "ignored" is
    // replaced on reading by LEAF_i.
    for (std::size_t i = 0; i < geo::kAllOrientations.size(); ++i) {
        top.add_instance({"ignored", leaf_id, {static_cast<int32_t>(100 * i), -3, geo::kAllOrientations[i]}}, lib);
    }
    lib.add_cell(std::move(top));
    lib.create_cell("EMPTY");

    const std::string path = temp_path("roundtrip.gds");
    // Writing at 2000 units per micrometre must come back as scale 2000.
    ASSERT_TRUE(GdsWriter::write_file(make_design(lib, 2000), path).has_value());
    auto back = GdsReader::read_file(path);
    ASSERT_TRUE(back.has_value()) << back.error().message();
    EXPECT_EQ(back->scale, 2000u);
    EXPECT_EQ(back->library.name, "RT");
    EXPECT_EQ(back->library.cells().size(), 3u);
    EXPECT_NE(back->library.get_cell_by_name("EMPTY"), nullptr);

    // LEAF was added first, so it is written first and read back as id 0.
    const library::Cell* l = back->library.get_cell(CellId::Id(0));
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->name, "LEAF");
    const auto& shapes = l->layer({1, 0})->shapes();
    ASSERT_EQ(shapes.size(), 2u);
    // The rectangle comes back as a closed five-point polygon, and the four-point polygon is
    // closed once on writing.
    EXPECT_EQ(shapes[0].polygon()->vertices(), (std::vector<Vertex>{{0, 0}, {10, 0}, {10, 20}, {0, 20}, {0, 0}}));
    EXPECT_EQ(shapes[1].polygon()->vertices(), (std::vector<Vertex>{{0, 0}, {5, 0}, {5, 5}, {0, 5}, {0, 0}}));
    const geo::Path* p = only_shape(*l, {3, 1}).path();
    EXPECT_EQ(p->width(), 10);
    EXPECT_EQ(p->end_style(), geo::EndStyle::Square);
    EXPECT_EQ(p->vertices(), (std::vector<Vertex>{{0, 0}, {50, 0}, {50, 50}}));
    // The zero-width Round path keeps its end style through the round trip.
    EXPECT_EQ(only_shape(*l, {3, 2}).path()->end_style(), geo::EndStyle::Round);

    const library::Cell* t = back->library.get_cell_by_name("TOP");
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->instances().size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(t->instances()[i].name, "LEAF_" + std::to_string(i));
        EXPECT_EQ(t->instances()[i].translate,
                  (geo::Translate{static_cast<int32_t>(100 * i), -3, geo::kAllOrientations[i]}));
    }

    // Writing what we read gives the same elements again (the closing
    // point is not doubled).
    auto again = GdsWriter::convert_library(back->library, back->scale);
    // The file just written is decoded again, to compare it with a second conversion of what was
    // read back.
    auto first = decode_file(path);
    ASSERT_TRUE(again.has_value() && first.has_value());
    ASSERT_EQ(again->structures.size(), first->structures.size());
    for (std::size_t i = 0; i < again->structures.size(); ++i) {
        GdsStructure a = again->structures[i];
        // The times field is copied from the decoded file so it takes no part in the comparison.
        a.times = first->structures[i].times;
        EXPECT_EQ(a, first->structures[i]) << a.name;
    }
}

}  // namespace
