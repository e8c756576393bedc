// Merging a layer into its region: reads rectangles (int32 x0 y0 x1 y1,
// little endian) from a file, pushes them into a Boundary and times
// Boundary::merged() (each group of touching shapes united on its own) and,
// when asked, the documented one-shot compact() (one union per box
// cluster). Prints one JSON line. Run by bench/bench_regions.py.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "geo/boundary.hpp"

using namespace qel::geo;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: region_merge FILE [--compact]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    int32_t q[4];
    Boundary b;
    while (in.read(reinterpret_cast<char*>(q), sizeof q)) b.push(Shape(Rectangle({q[0], q[1]}, {q[2], q[3]})));
    const bool compact = argc > 2 && std::strcmp(argv[2], "--compact") == 0;
    const auto t0 = std::chrono::steady_clock::now();
    const Boundary m = b.merged();
    const double merged_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    double compact_s = -1.0;
    size_t compact_n = 0;
    if (compact) {
        Boundary c = b;
        const auto t1 = std::chrono::steady_clock::now();
        c.compact();
        compact_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count();
        compact_n = c.size();
    }
    std::printf("{\"n\": %zu, \"merged_s\": %.6f, \"pieces\": %zu, \"compact_s\": %.6f, \"compact_pieces\": %zu}\n",
                b.size(), merged_s, m.size(), compact_s, compact_n);
    return 0;
}
