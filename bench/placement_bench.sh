#!/bin/sh
# Builds and runs the interaction-cache and placement benchmark against the
# engine library of an existing build (run `make build` first).
# Usage: bench/placement_bench.sh [--quick]
set -e
cd "$(dirname "$0")/.."
mkdir -p build/bench
g++ -std=c++23 -O2 -DNDEBUG -Isrc/core bench/placement_bench.cpp build/libqel_core.a \
    $(pkg-config --libs polyclipping) -lfmt -o build/bench/placement_bench
build/bench/placement_bench "$@"
n=10000
[ "$1" = "--quick" ] && n=2000
exec .venv/bin/python bench/bench_place_relative.py $n
