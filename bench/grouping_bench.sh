#!/bin/sh
# Builds and runs the overlap-grouping benchmark against the engine library
# of an existing build (run `make build` first).
# Usage: bench/grouping_bench.sh [--quick]
set -e
cd "$(dirname "$0")/.."
mkdir -p build/bench
g++ -std=c++23 -O2 -DNDEBUG -Isrc/core -Itests/cpp bench/grouping_bench.cpp build/libqel_core.a \
    $(pkg-config --libs polyclipping) -lfmt -o build/bench/grouping_bench
exec build/bench/grouping_bench "$@"
