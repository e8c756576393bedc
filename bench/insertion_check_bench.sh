#!/bin/sh
# Builds and runs the insertion-check benchmark against the engine library
# of an existing build (run `make build` first).
# Usage: bench/insertion_check_bench.sh [--quick]
set -e
cd "$(dirname "$0")/.."
mkdir -p build/bench
g++ -std=c++23 -O2 -DNDEBUG -Isrc/core bench/insertion_check_bench.cpp build/libqel_core.a \
    $(pkg-config --libs polyclipping) -lfmt -o build/bench/insertion_check_bench
exec build/bench/insertion_check_bench "$@"
