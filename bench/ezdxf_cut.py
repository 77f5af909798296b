#!/usr/bin/env python3
"""The measure kestrel-batch's whole job is held against: the same cut written with ezdxf.

    ezdxf_cut.py make N FILE     a drawing of N lines and 1000 references of one block (40 x 25
                                 cells of 100 x 100, four lines through each reference, the rest
                                 beside it), as bench/batch_bench.cpp makes it
    ezdxf_cut.py cut IN OUT      every line that crosses a reference's box cut back to it: the
                                 parts outside kept, a line through it split in two; written back
    ezdxf_cut.py compare N BATCH both jobs on a drawing of N lines, kestrel-batch at BATCH: the
                                 wall time of each whole run and their ratio

For measuring only: nothing builds or tests with it (ezdxf: `pip install ezdxf`).
"""

import math
import os
import subprocess
import sys
import tempfile
import time

import ezdxf
from ezdxf import bbox

COLUMNS, ROWS, CROSSING = 40, 25, 4


def make(lines, path):
    doc = ezdxf.new("R2000")
    doc.layers.add("WIRES")
    box = doc.blocks.new("BOX")
    box.add_lwpolyline([(0, 0), (2, 0), (2, 1), (0, 1)], close=True)
    box.add_circle((1, 0.5), 0.4)
    msp = doc.modelspace()
    cells = COLUMNS * ROWS
    per_cell = lines // cells
    made = 0
    for cell in range(cells):
        cx, cy = 100.0 * (cell % COLUMNS), 100.0 * (cell // COLUMNS)
        msp.add_blockref("BOX", (cx + 5, cy + 5),
                         dxfattribs={"xscale": 1.5, "yscale": 1.5, "rotation": 30})
        for j in range(per_cell):
            if made >= lines:
                break
            made += 1
            if j < CROSSING:
                y = cy + 6.0 + 0.4 * j
                msp.add_line((cx, y), (cx + 12, y + 0.2), dxfattribs={"layer": "WIRES"})
            else:
                x = cx + 3.0 * (j % 32)
                y = cy + 15.0 + 2.5 * (j // 32)
                msp.add_line((x, y), (x + 2.5, y + 0.5), dxfattribs={"layer": "WIRES"})
    doc.saveas(path)


def clip(p, q, lo, hi):
    """The parameters (t0, t1) of the segment p-q inside the box, or None (Liang-Barsky)."""
    t0, t1 = 0.0, 1.0
    d = (q[0] - p[0], q[1] - p[1])
    for axis in (0, 1):
        for pk, qk in ((-d[axis], p[axis] - lo[axis]), (d[axis], hi[axis] - p[axis])):
            if pk == 0:
                if qk < 0:
                    return None
                continue
            r = qk / pk
            if pk < 0:
                t0 = max(t0, r)
            else:
                t1 = min(t1, r)
    return (t0, t1) if t0 < t1 else None


def cut(source, target):
    start = time.perf_counter()
    doc = ezdxf.readfile(source)
    read = time.perf_counter()
    msp = doc.modelspace()
    cell = 100.0
    grid = {}
    for line in msp.query("LINE"):
        s, e = line.dxf.start, line.dxf.end
        for gx in range(math.floor(min(s.x, e.x) / cell), math.floor(max(s.x, e.x) / cell) + 1):
            for gy in range(math.floor(min(s.y, e.y) / cell),
                            math.floor(max(s.y, e.y) / cell) + 1):
                grid.setdefault((gx, gy), []).append(line)
    cache = bbox.Cache()
    cut_lines = 0
    for ref in msp.query("INSERT"):
        box = bbox.extents([ref], cache=cache)
        if not box.has_data:
            continue
        lo, hi = (box.extmin.x, box.extmin.y), (box.extmax.x, box.extmax.y)
        near = {}
        for gx in range(math.floor(lo[0] / cell), math.floor(hi[0] / cell) + 1):
            for gy in range(math.floor(lo[1] / cell), math.floor(hi[1] / cell) + 1):
                for line in grid.get((gx, gy), []):
                    if line.is_alive:
                        near[id(line)] = line
        for line in near.values():
            s, e = line.dxf.start, line.dxf.end
            inside = clip((s.x, s.y), (e.x, e.y), lo, hi)
            if inside is None:
                continue
            t0, t1 = inside
            cut_lines += 1
            if t0 <= 0 and t1 >= 1:
                msp.delete_entity(line)
                continue
            a = (s.x + (e.x - s.x) * t0, s.y + (e.y - s.y) * t0, s.z)
            b = (s.x + (e.x - s.x) * t1, s.y + (e.y - s.y) * t1, e.z)
            if t0 <= 0:
                line.dxf.start = b
            elif t1 >= 1:
                line.dxf.end = a
            else:
                piece = line.copy()
                msp.add_entity(piece)
                piece.dxf.start = b
                line.dxf.end = a
    work = time.perf_counter()
    doc.saveas(target)
    done = time.perf_counter()
    print(f"ezdxf: read {read - start:.2f} s, cut {work - read:.2f} s ({cut_lines} lines), "
          f"write {done - work:.2f} s")


def wall(command):
    start = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def compare(lines, batch):
    with tempfile.TemporaryDirectory() as folder:
        drawing = os.path.join(folder, "in.dxf")
        make(lines, drawing)
        ours = wall([batch, "cut", drawing, "-o", os.path.join(folder, "batch.dxf")])
        theirs = wall([sys.executable, __file__, "cut", drawing, os.path.join(folder, "e.dxf")])
        size = os.path.getsize(drawing) / 1e6
        print(f"{lines} lines ({size:.0f} MB): kestrel-batch {ours:.2f} s, ezdxf {theirs:.2f} s, "
              f"{theirs / ours:.1f}x")


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "make":
        make(int(sys.argv[2]), sys.argv[3])
    elif len(sys.argv) == 4 and sys.argv[1] == "cut":
        cut(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 4 and sys.argv[1] == "compare":
        compare(int(sys.argv[2]), sys.argv[3])
    else:
        sys.exit(__doc__)
