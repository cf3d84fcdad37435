#!/usr/bin/env python3
"""Writes the sources of a large synthetic Cortex-M program for load benchmarks.

Every unit includes one big shared header (emitted into each unit's debug
information, as vendor headers are in real programs) and adds its own types,
globals and functions that call across units. With --inlines each unit also
has that many static inline functions, each called from many of its
functions, so that an optimised build holds about as many inline expansions
as functions. The output is deterministic.
"""
import argparse
import os

from genutil import write_if_changed
import random

BASE_TYPES = ["uint8_t", "int8_t", "uint16_t", "int16_t", "uint32_t", "int32_t",
              "float", "uint64_t", "char", "_Bool"]


def shared_header(rng, shared_types):
    out = ["/* Generated: shared peripheral-style types. */",
           "#ifndef LARGE_COMMON_H", "#define LARGE_COMMON_H", "#include <stdint.h>", ""]
    for t in range(shared_types):
        out.append(f"#define PERIPH{t}_BASE 0x{0x40000000 + t * 0x100:08X}u")
        out.append(f"#define PERIPH{t}_CTRL_EN_MASK 0x{1 << (t % 32):08X}u")
        members = []
        for m in range(rng.randint(6, 14)):
            ty = rng.choice(BASE_TYPES)
            if rng.random() < 0.15:
                members.append(f"  volatile {ty} REG{m}[{rng.randint(2, 8)}];")
            elif rng.random() < 0.2 and ty.startswith("uint") and ty != "uint64_t":
                members.append(f"  {ty} FIELD{m}_A : {rng.randint(1, 4)};")
                members.append(f"  {ty} FIELD{m}_B : {rng.randint(1, 4)};")
            else:
                members.append(f"  volatile {ty} REG{m};")
        if t > 0 and rng.random() < 0.3:
            members.append(f"  struct periph{rng.randrange(t)}_regs *link;")
        out.append(f"typedef struct periph{t}_regs {{")
        out.extend(members)
        out.append(f"}} PERIPH{t}_Type;")
        out.append(f"typedef enum {{ P{t}_MODE_OFF, P{t}_MODE_ON, P{t}_MODE_AUTO = {t + 3} }} periph{t}_mode_t;")
        out.append("")
    out += ["static inline uint32_t lg_mix(uint32_t x)",
            "{", "  x ^= x >> 15;", "  x *= 0x2C1B3C6Du;", "  x ^= x >> 12;", "  return x;", "}", "",
            "static inline int32_t lg_clamp(int32_t v, int32_t lo, int32_t hi)",
            "{", "  return v < lo ? lo : (v > hi ? hi : v);", "}", "", "#endif", ""]
    return "\n".join(out)


def inline_helpers(rng, u, inlines):
    """Small static inline functions of one unit; some call the shared ones,
    so that expansions nest."""
    out = []
    for k in range(inlines):
        out.append(f"static inline uint32_t u{u}_in{k}(uint32_t x, int32_t y)")
        out.append("{")
        out.append(f"  x ^= x >> {rng.randint(3, 17)};")
        out.append(f"  x *= 0x{rng.randrange(1 << 31) | 1:08X}u;")
        if rng.random() < 0.5:
            out.append(f"  if (y & {1 << rng.randint(0, 5)})")
            out.append(f"    x += (uint32_t)lg_clamp(y, -{rng.randint(10, 99)}, {rng.randint(100, 999)});")
        else:
            out.append(f"  x += (uint32_t)y * {rng.randint(3, 99)}u;")
        out.append(f"  s_u{u}_state += x & 0x{rng.randint(1, 255):02X}u;")
        out.append("  return x;")
        out.append("}")
        out.append("")
    return out


def inline_calls(rng, u, inlines):
    """Statements of one function that call a few of the unit's inline functions."""
    out = []
    for k in rng.sample(range(inlines), min(inlines, rng.randint(1, 3))):
        out.append(f"  acc = u{u}_in{k}(acc, b + {rng.randint(0, 9)});")
    return out


def unit_source(rng, u, units, funcs, local_types, inlines=0):
    out = [f"/* Generated unit {u}. */", '#include "large_common.h"', ""]
    for t in range(local_types):
        out.append(f"struct u{u}_t{t} {{")
        out.append("  uint32_t m0;")
        for m in range(1, rng.randint(4, 10)):
            ty = rng.choice(BASE_TYPES)
            if rng.random() < 0.2:
                out.append(f"  {ty} m{m}[{rng.randint(2, 6)}];")
            else:
                out.append(f"  {ty} m{m};")
        if t > 0:
            out.append(f"  struct u{u}_t{t - 1} *prev;")
        out.append("};")
        out.append(f"typedef struct u{u}_t{t} u{u}_t{t}_t;")
        out.append(f"u{u}_t{t}_t g_u{u}_v{t}[{rng.randint(1, 4)}];")
    out.append(f"static uint32_t s_u{u}_state = {u}u;")
    out.append("")
    callees = [(rng.randrange(units), rng.randrange(funcs)) for _ in range(funcs)]
    declared = sorted(set(callees) | {(u, f) for f in range(funcs)})
    for cu, cf in declared:
        out.append(f"uint32_t u{cu}_f{cf}(uint32_t a, int32_t b);")
    out.append("")
    if inlines:
        out.extend(inline_helpers(rng, u, inlines))
    for f in range(funcs):
        name = f"u{u}_f{f}"
        t = rng.randrange(local_types)
        out.append(f"uint32_t {name}(uint32_t a, int32_t b)")
        out.append("{")
        out.append(f"  struct u{u}_t{t} local;")
        out.append("  uint32_t acc = a;")
        out.append("  int32_t i;")
        out.append(f"  for (i = 0; i < (b & {rng.randint(3, 15)}); ++i) {{")
        out.append("    acc = lg_mix(acc + (uint32_t)i);")
        out.append(f"    if (acc & {1 << rng.randint(0, 7)}u)")
        out.append(f"      acc ^= (uint32_t)lg_clamp(b, -{rng.randint(10, 99)}, {rng.randint(100, 999)});")
        out.append("  }")
        if inlines:
            out.extend(inline_calls(rng, u, inlines))
        out.append(f"  local.m0 = ({rng.choice(['uint8_t', 'uint16_t', 'uint32_t'])})acc;")
        out.append(f"  switch (acc % {rng.randint(3, 6)}u) {{")
        for c in range(3):
            out.append(f"  case {c}u:")
            out.append(f"    acc += {rng.randint(1, 1 << 20)}u * (uint32_t)local.m0;")
            out.append("    break;")
        out.append("  default:")
        out.append(f"    s_u{u}_state ^= acc;")
        out.append("    break;")
        out.append("  }")
        if rng.random() < 0.5 and f + 1 < funcs:
            out.append(f"  if ((acc & 0xFFu) == {rng.randint(0, 255)}u)")
            out.append(f"    acc += u{u}_f{f + 1}(acc, b - 1);")
        callee_unit, callee_func = callees[f]
        if (callee_unit, callee_func) != (u, f):
            out.append(f"  if (b > {rng.randint(50, 100)})")
            out.append(f"    acc += u{callee_unit}_f{callee_func}(acc, b / 2);")
        out.append(f"  g_u{u}_v{t}[0].m0 = ({rng.choice(['uint8_t', 'uint16_t', 'uint32_t'])})local.m0;")
        out.append("  return acc;")
        out.append("}")
        out.append("")
    return "\n".join(out)


def main_source(units, funcs):
    out = ['#include "large_common.h"', ""]
    for u in range(units):
        out.append(f"uint32_t u{u}_f0(uint32_t a, int32_t b);")
    out += ["", "volatile uint32_t g_large_result;", "", "int main(void)", "{", "  uint32_t acc = 1u;"]
    for u in range(units):
        out.append(f"  acc += u{u}_f0(acc, {u % 17});")
    out += ["  g_large_result = acc;", "  for (;;) {", "  }", "}", ""]
    return "\n".join(out)


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--out", required=True)
    ap.add_argument("--units", type=int, default=250)
    ap.add_argument("--funcs", type=int, default=26)
    ap.add_argument("--local-types", type=int, default=12)
    ap.add_argument("--shared-types", type=int, default=260)
    ap.add_argument("--inlines", type=int, default=0,
                    help="static inline functions per unit, each called from many functions")
    ap.add_argument("--seed", type=int, default=20261212)
    args = ap.parse_args()

    os.makedirs(args.out, exist_ok=True)
    rng = random.Random(args.seed)
    write_if_changed(os.path.join(args.out, "large_common.h"), shared_header(rng, args.shared_types))
    for u in range(args.units):
        write_if_changed(os.path.join(args.out, f"large_{u:03d}.c"),
                         unit_source(rng, u, args.units, args.funcs, args.local_types, args.inlines))
    write_if_changed(os.path.join(args.out, "large_main.c"), main_source(args.units, args.funcs))


if __name__ == "__main__":
    main()
