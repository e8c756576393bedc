#!/bin/sh
# Builds and runs the legalizer benchmark against the engine library of an
# existing build (run `make build` first).
# Usage: bench/legalize_bench.sh [--quick]
set -e
cd "$(dirname "$0")/.."
mkdir -p build/bench
g++ -std=c++23 -O2 -DNDEBUG -Isrc/core -Itests/cpp bench/legalize_bench.cpp build/libqel_core.a \
    $(pkg-config --libs polyclipping) -lfmt -o build/bench/legalize_bench
exec build/bench/legalize_bench "$@"
