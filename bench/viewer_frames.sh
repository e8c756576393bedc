#!/bin/sh
# Builds and runs the viewer frame-time benchmark against the libraries of
# an existing build (run `make build` first), in a virtual X server.
# Usage: bench/viewer_frames.sh [--quick]
set -e
cd "$(dirname "$0")/.."
mkdir -p build/bench
g++ -std=c++23 -O2 -DNDEBUG -Isrc/core -Isrc bench/viewer_frames.cpp build/libqel_viewer_shell.a \
    build/libqel_viewer.a build/libqel_core.a $(pkg-config --cflags --libs imgui glfw3 gl polyclipping) -lfmt -pthread \
    -o build/bench/viewer_frames
exec xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/viewer_frames "$@"
