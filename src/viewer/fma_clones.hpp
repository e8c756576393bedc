#pragma once
// Loops that run once per frame over up to every entry of the draw list or
// the DRC result are built twice where the compiler can: for processors
// with fused multiply-add, where Viewport::world_to_screen's std::fma is one
// instruction, and for the rest, where it is a library call. The program
// picks the clone when it starts.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define QEL_FMA_CLONES __attribute__((target_clones("fma", "default")))
#else
#define QEL_FMA_CLONES
#endif
