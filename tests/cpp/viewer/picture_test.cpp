// Pictures without a window: the PNG encoder (decoded back with zlib), the
// raster painter's pixel coverage against the centre-sampling rule, the SVG
// painter's output, and a picture of a hierarchy painted through the
// viewer's canvas code (recorded).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include <zlib.h>

#include "design/design.hpp"
#include "library/library.hpp"
#include "viewer/picture.hpp"
#include "viewer/png_encode.hpp"
#include "viewer/raster_painter.hpp"
#include "viewer/recording_painter.hpp"
#include "viewer/svg_painter.hpp"

using namespace qel::viewer;
using qel::design::Design;
using qel::geo::Orientation;
using qel::geo::Rectangle;
using qel::library::Cell;
using qel::library::Instance;
using qel::library::Library;
using qel::tech::FillStyle;
using qel::tech::LayerStyle;
using qel::tech::Technology;
using qel::viewer::testing::OpKind;
using qel::viewer::testing::RecordingPainter;

namespace {

// Reads the 32-bit big-endian value at byte offset `at`. PNG stores chunk lengths, CRCs and the
// IHDR width and height this way. The caller must keep `at + 3` inside the buffer.
uint32_t be32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

// The pixels of a PNG as encode_png writes it (one IDAT, filters none and up).
std::vector<uint32_t> decode(const std::vector<uint8_t>& png, int& width, int& height) {
    // Only bytes 1 to 3 of the 8-byte signature are checked; the other signature bytes are skipped
    // unread.
    EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
    std::vector<uint8_t> idat;
    // Each chunk is a 4-byte length, a 4-byte type, `length` data bytes and a 4-byte CRC, hence
    // the step of 12 + length. The walk ends once fewer than 12 bytes remain.
    for (size_t at = 8; at + 12 <= png.size();) {
        const uint32_t length = be32(png, at);
        const std::string type(png.begin() + static_cast<long>(at) + 4, png.begin() + static_cast<long>(at) + 8);
        // The CRC covers the type and the data but not the length field, so it starts 4 bytes into
        // the chunk and spans length + 4 bytes.
        const uint32_t crc = static_cast<uint32_t>(crc32(0, png.data() + at + 4, length + 4));
        EXPECT_EQ(crc, be32(png, at + 8 + length)) << type;
        if (type == "IHDR") {
            width = static_cast<int>(be32(png, at + 8));
            height = static_cast<int>(be32(png, at + 12));
            // Bit depth 8 and colour type 6 (RGBA), which is what makes the 4-bytes-per-pixel
            // stride below valid.
            EXPECT_EQ(png[at + 16], 8);
            EXPECT_EQ(png[at + 17], 6);
        }
        // Only the last IDAT seen is kept, so this decoder depends on the encoder writing all
        // image data in a single chunk.
        if (type == "IDAT") idat.assign(png.begin() + static_cast<long>(at) + 8, png.begin() + static_cast<long>(at + 8 + length));
        at += 12 + length;
    }
    // Every scanline starts with one filter byte before its 4 bytes per pixel; a width of 7 gives
    // a stride of 29.
    const size_t stride = static_cast<size_t>(width) * 4 + 1;
    std::vector<uint8_t> raw(stride * static_cast<size_t>(height));
    uLongf size = raw.size();
    EXPECT_EQ(uncompress(raw.data(), &size, idat.data(), idat.size()), Z_OK);
    std::vector<uint32_t> out;
    for (int y = 0; y < height; ++y) {
        const uint8_t filter = raw[static_cast<size_t>(y) * stride];
        for (int x = 0; x < width; ++x) {
            uint32_t p = 0;
            for (int c = 0; c < 4; ++c) {
                uint8_t v = raw[static_cast<size_t>(y) * stride + 1 + static_cast<size_t>(x) * 4 + static_cast<size_t>(c)];
                // Filter 2 (up) adds the same byte of the pixel one row above, read back from the
                // already decoded `out`. Any filter other than 0 or 2 fails the test. Byte c of a
                // pixel goes to bits 8c, so the first stored byte becomes the lowest byte of the
                // packed value.
                if (filter == 2) v = static_cast<uint8_t>(v + ((out[out.size() - static_cast<size_t>(width)] >> (8 * c)) & 0xFF));
                else EXPECT_EQ(filter, 0);
                p |= uint32_t{v} << (8 * c);
            }
            out.push_back(p);
        }
    }
    return out;
}

// Random pixels from a fixed seed, so a failure repeats. The 1x1 case exercises the smallest image
// and 64x40 a larger one.
TEST(PngEncode, DecodesToTheSamePixels) {
    std::mt19937 rng(5);
    for (const auto [w, h] : {std::pair{1, 1}, std::pair{7, 3}, std::pair{64, 40}}) {
        std::vector<uint32_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h));
        for (uint32_t& p : pixels) p = rng();
        int dw = 0, dh = 0;
        const std::vector<uint32_t> back = decode(encode_png(w, h, pixels), dw, dh);
        EXPECT_EQ(dw, w);
        EXPECT_EQ(dh, h);
        EXPECT_EQ(back, pixels);
    }
    // Both a zero width and a pixel vector shorter than width * height (3 < 4) make encode_png
    // return no bytes.
    EXPECT_TRUE(encode_png(0, 5, {}).empty());
    EXPECT_TRUE(encode_png(2, 2, std::vector<uint32_t>(3)).empty());  // too few pixels
}

// Every raster starts cleared to this colour; painted() counts any pixel that differs from it as
// drawn.
constexpr Color kBg = Color::rgb(10, 20, 30);

// Which pixels of a raster differ from the background.
std::vector<std::pair<int, int>> painted(const RasterPainter& p) {
    // Collected row by row, y outer and x inner, so the result can be compared directly with
    // expected lists built in the same order.
    std::vector<std::pair<int, int>> out;
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x)
            if (p.pixels()[static_cast<size_t>(y * p.width() + x)] != kBg.packed()) out.emplace_back(x, y);
    return out;
}

TEST(RasterPainter, FillsThePixelsWhoseCentresAreInside) {
    // [x0, x1) x [y0, y1) in pixel centres i + 0.5.
    struct Case {
        ScreenRect rect;
        int x0, y0, x1, y1;
    };
    const Case cases[] = {
        {{{1.0f, 1.0f}, {3.0f, 2.0f}}, 1, 1, 3, 2},
        {{{0.6f, 0.4f}, {2.5f, 2.6f}}, 1, 0, 2, 3},  // a centre on the right edge is outside
        {{{-5.0f, -5.0f}, {100.0f, 1.2f}}, 0, 0, 8, 1},  // clipped
        {{{2.2f, 2.2f}, {2.4f, 2.4f}}, 0, 0, 0, 0},   // no centre inside
    };
    for (const Case& c : cases) {
        RasterPainter p(8, 6, kBg);
        // An empty stroke, so only the fill can mark pixels.
        p.rect(c.rect, Color::rgb(200, 0, 0), {});
        std::vector<std::pair<int, int>> expected;
        for (int y = c.y0; y < c.y1; ++y)
            for (int x = c.x0; x < c.x1; ++x) expected.emplace_back(x, y);
        EXPECT_EQ(painted(p), expected);
    }
}

TEST(RasterPainter, TrianglesOfOnePolygonCoverEachPixelOnce) {
    // A translucent quadrilateral cut into two triangles along a diagonal:
    // every covered pixel gets the one blended colour, as one polygon would.
    const std::vector<Pos2> v{{1.3f, 0.7f}, {17.8f, 2.1f}, {15.2f, 13.9f}, {0.4f, 11.6f}};
    // Both triangles share the diagonal from vertex 0 to vertex 2. A pixel whose centre lies on it
    // must be filled by only one of them; otherwise the translucent colour would blend twice and
    // differ from the single convex_polygon result.
    const std::vector<uint32_t> tris{0, 1, 2, 0, 2, 3};
    const Color translucent{60, 30, 0, 128};
    RasterPainter mesh(20, 16, kBg), whole(20, 16, kBg);
    mesh.triangle_mesh(v, tris, translucent);
    whole.convex_polygon(v, translucent);
    EXPECT_EQ(mesh.pixels(), whole.pixels());
    const auto covered = painted(whole);
    // Requiring more than 150 covered pixels guards against an empty result passing trivially.
    // Pixel (8, 8) lies well inside the shape and serves as the reference blended colour.
    EXPECT_GT(covered.size(), 150u);
    for (const auto& [x, y] : covered) EXPECT_EQ(whole.pixels()[static_cast<size_t>(y * 20 + x)], whole.pixels()[static_cast<size_t>(8 * 20 + 8)]);
}

TEST(RasterPainter, ThinLinesLeaveOnePixelPerRowOrColumn) {
    RasterPainter p(10, 10, kBg);
    // A width-1 line along y = 4 spans 3.5 to 4.5. Only row 3's centre (3.5, on the included top
    // edge) is inside. The 0.2-wide vertical line, widened to 1, spans 6.0 to 7.0 and takes column
    // 6.
    p.line_segment({0.0f, 4.0f}, {10.0f, 4.0f}, {1.0f, kWhite});
    p.line_segment({6.5f, 0.0f}, {6.5f, 10.0f}, {0.2f, kWhite});  // widened to a pixel
    std::vector<std::pair<int, int>> expected;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            if (y == 3 || x == 6) expected.emplace_back(x, y);
    EXPECT_EQ(painted(p), expected);
}

// Bytes 1 to 255 include a newline and sequences that are not valid UTF-8. Text anchored by its
// left-bottom corner at (10, 90) must stay right of x = 10 and within three 12 px lines plus 2 px
// above y = 90.
TEST(RasterPainter, TextOfAnyBytesStaysInItsBox) {
    std::string all;
    for (int c = 1; c < 256; ++c) all.push_back(static_cast<char>(c));
    RasterPainter p(400, 100, kBg);
    p.text({10.0f, 90.0f}, Anchor::LeftBottom, FontFamily::Monospace, 12.0f, kWhite, "X: 1.5 \xC2\xB5m\n" + all);
    const auto px = painted(p);
    ASSERT_FALSE(px.empty());
    for (const auto& [x, y] : px) {
        EXPECT_GE(x, 10);
        EXPECT_LE(y, 90);
        EXPECT_GE(y, 90 - 3 * 12 - 2);  // three lines: `all` holds a newline too
    }
}

// A 2x2 source stretched over 4x4 pixels gives each source pixel a 2x2 block. The second source
// pixel packs to 0, is fully transparent, and leaves the background showing in the top-right
// block.
TEST(RasterPainter, ImagesAreStretchedOverTheirRectangle) {
    const std::vector<uint32_t> quad{Color::rgb(255, 0, 0).packed(), 0u, Color::rgb(0, 0, 255).packed(),
                                     Color{0, 255, 0, 255}.packed()};
    RasterPainter p(4, 4, kBg);
    p.image({{0.0f, 0.0f}, {4.0f, 4.0f}}, {0, 1, 2, 2, quad});
    const auto at = [&](int x, int y) { return Color::from_packed(p.pixels()[static_cast<size_t>(y * 4 + x)]); };
    EXPECT_EQ(at(1, 1), Color::rgb(255, 0, 0));
    EXPECT_EQ(at(3, 0), kBg);  // transparent
    EXPECT_EQ(at(0, 3), Color::rgb(0, 0, 255));
    EXPECT_EQ(at(2, 2), Color::rgb(0, 255, 0));
}

TEST(SvgPainter, WritesWellFormedNumbersTextsAndImages) {
    SvgPainter svg(100, 50, kBg);
    // NaN must be written as 0 and ±1e30 clamped to ±10000000, as checked below; neither may print
    // as "nan" or "inf".
    svg.line_segment({NAN, 1e30f}, {-1e30f, 2.25f}, {1.0f, kWhite});
    // The quote, ampersand and angle bracket must be XML-escaped. The control byte after the
    // newline must come out as the replacement bytes checked below, so one text call yields two
    // text elements.
    svg.text({1.0f, 2.0f}, Anchor::RightBottom, FontFamily::Proportional, 12.0f, kWhite, "a<b & \"c\"\n\x01");
    const std::vector<uint32_t> pixels{Color::rgb(1, 2, 3).packed()};
    svg.image({{0.0f, 0.0f}, {100.0f, 50.0f}}, {0, 1, 1, 1, pixels});
    // Scaling by 0.5 gives alpha 128, written as fill-opacity 128/255 ≈ 0.502.
    svg.rect({{1.0f, 1.0f}, {5.0f, 5.0f}}, scale_color(Color::rgb(200, 100, 50), 0.5f), {});
    const std::string out = svg.finish();
    EXPECT_NE(out.find("width=\"100\" height=\"50\" viewBox=\"0 0 100 50\""), std::string::npos);
    EXPECT_NE(out.find("<line x1=\"0\" y1=\"10000000\" x2=\"-10000000\" y2=\"2.2\""), std::string::npos) << out;
    EXPECT_NE(out.find(">a&lt;b &amp; &quot;c&quot;</text>"), std::string::npos);
    EXPECT_NE(out.find(">\xEF\xBF\xBD</text>"), std::string::npos);
    EXPECT_NE(out.find("text-anchor=\"end\""), std::string::npos);
    EXPECT_NE(out.find("href=\"data:image/png;base64,iVBORw0KGgo"), std::string::npos);  // the PNG signature
    EXPECT_NE(out.find("fill-opacity=\"0.502\""), std::string::npos) << out;
    EXPECT_EQ(out.find("nan"), std::string::npos);
    EXPECT_EQ(out.find("inf"), std::string::npos);
}

// A leaf with one rectangle placed twice under `top`, and `top`'s own shape.
Design hierarchy(qel::ids::CellId& top) {
    Technology tech;
    tech.add_layer_def({1, 0}, "M1", LayerStyle::from_rgb(40, 90, 220, true, FillStyle::Solid, "M1"));
    Library lib("pics");
    Cell leaf("leaf");
    leaf.add_shape_unchecked({1, 0}, Rectangle({0, 0}, {100, 50}));
    const auto leaf_id = lib.add_cell(std::move(leaf));
    Cell t("top");
    t.add_shape_unchecked({1, 0}, Rectangle({0, 200}, {300, 250}));
    t.add_instance(Instance{"a", leaf_id, {0, 0, Orientation::R0}}, lib);
    t.add_instance(Instance{"b", leaf_id, {200, 100, Orientation::R0}}, lib);
    top = lib.add_cell(std::move(t));
    return Design(std::move(tech), std::move(lib));
}

TEST(Picture, PaintsTheHierarchyIntoTheWindowWithoutFrameTime) {
    qel::ids::CellId top;
    Design design = hierarchy(top);
    PictureOptions options;
    options.width = 400;
    options.height = 300;
    // With a 400x300 picture this gives screen y = 300 − world y, which yields the corner values
    // worked out below.
    options.window = qel::geo::AABB{{0, 0}, {400, 300}};  // one pixel per DBU
    RecordingPainter rec;
    paint_picture(design, top, options, rec);
    std::vector<std::pair<float, float>> m1;
    for (const auto& op : rec.of(OpKind::Rect))
        if (op.color == Color::rgb(40, 90, 220)) m1.emplace_back(op.points[0].x, op.points[0].y);
    std::sort(m1.begin(), m1.end());
    // Top-left corners: top's own (0, 250 -> y 50), instances a (0, 50 -> 250) and b (200, 150 -> 150).
    const std::vector<std::pair<float, float>> expected{{0.0f, 50.0f}, {0.0f, 250.0f}, {200.0f, 150.0f}};
    EXPECT_EQ(m1, expected);
    EXPECT_TRUE(rec.texts_containing("Frame Time").empty());
    EXPECT_FALSE(rec.texts_containing("top").empty());

    // Hidden layers and a cell the library lacks paint no shape.
    options.only_layers = std::vector<qel::ids::LayerId>{{2, 0}};
    RecordingPainter hidden;
    paint_picture(design, top, options, hidden);
    for (const auto& op : hidden.of(OpKind::Rect)) EXPECT_NE(op.color, Color::rgb(40, 90, 220));
    RecordingPainter none;
    // Id 999 was never added to the library, so nothing is painted at all, not even a label.
    paint_picture(design, qel::ids::CellId::Id(999), options, none);
    EXPECT_TRUE(none.ops.empty());
}

TEST(Picture, DefaultWindowFitsTheCellAndStylesOverrideTheTechnology) {
    qel::ids::CellId top;
    Design design = hierarchy(top);
    PictureOptions options;
    options.width = 200;
    options.height = 200;
    // Overrides layer 1/0 with green and no fill; the technology's blue must not appear.
    options.styles = {{{1, 0}, LayerStyle::from_rgb(0, 255, 0, true, FillStyle::NoFill, "green")}};
    RecordingPainter rec;
    paint_picture(design, top, options, rec);
    const auto rects = rec.with_color(Color::rgb(0, 255, 0));
    // Three rectangles: top's own shape plus one per instance of the leaf.
    ASSERT_EQ(rects.size(), 3u);
    for (const auto& op : rects) {
        EXPECT_TRUE(op.fill.is_transparent());  // NoFill
        for (const Pos2& p : op.points) {
            // The strict bounds show the fitted default window leaves a margin around the cell
            // inside the 200x200 picture.
            EXPECT_GT(p.x, 0.0f);
            EXPECT_LT(p.x, 200.0f);
            EXPECT_GT(p.y, 0.0f);
            EXPECT_LT(p.y, 200.0f);
        }
    }
}

}  // namespace
