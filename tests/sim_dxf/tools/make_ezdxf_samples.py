#!/usr/bin/env python3
"""Makes the two drawings the lossless write-back tests read: one drawing, written as R12 and as
R2018, carrying what a drawing holds beyond the entities the simulated host models.

Run with a Python that has ezdxf: python3 make_ezdxf_samples.py tests/data/dxf
"""
import sys
from pathlib import Path

import ezdxf
from ezdxf import colors


def build(version):
    doc = ezdxf.new(version, setup=True)  # text styles, line types, dimension styles
    doc.header["$INSUNITS"] = 4
    doc.header["$LTSCALE"] = 2.5
    doc.header["$MEASUREMENT"] = 1
    walls = doc.layers.add("WALLS", color=3, linetype="DASHED")
    doc.layers.add("LOCKED", color=5).lock()
    doc.layers.add("HIDDEN_IN_VIEWPORT", color=6)
    if version != "R12":
        walls.dxf.lineweight = 35
        walls.rgb = (200, 100, 50)
        walls.dxf.plot = 0
    doc.appids.add("KESTREL_TEST")

    flag = doc.blocks.new("FLAG")
    flag.add_circle((0, 0), 1)
    flag.add_line((-1, 0), (1, 0))

    msp = doc.modelspace()
    attribs = {"layer": "WALLS"}
    if version != "R12":
        attribs.update(lineweight=50, true_color=colors.rgb2int((10, 20, 30)), ltscale=0.5)
    wall = msp.add_line((0, 0), (100, 0), dxfattribs=attribs)
    wall.set_xdata("KESTREL_TEST", [(1000, "wall"), (1040, 2.5)])
    if version != "R12":
        wall.new_extension_dict()
    msp.add_line((50, -20), (50, 20), dxfattribs={"layer": "LOCKED"})
    msp.add_line((0, 30), (100, 30), dxfattribs={"color": 1})
    msp.add_circle((20, 10), 3, dxfattribs={"layer": "WALLS"})
    msp.add_text("Standard text", dxfattribs={"style": "OpenSans", "height": 2.5,
                                               "rotation": 30}).set_placement((5, 40))
    msp.add_blockref("FLAG", (50, 0))
    array = msp.add_blockref("FLAG", (10, 60))
    array.grid(size=(3, 4), spacing=(5, 6))
    if version == "R12":
        msp.add_polyline2d([(0, -10), (10, -10), (10, -5)], dxfattribs={"layer": "WALLS"})
    else:
        msp.add_lwpolyline([(0, -10), (10, -10), (10, -5)], dxfattribs={"layer": "WALLS"})
    if version != "R12":
        dim = msp.add_linear_dim(base=(0, -30), p1=(0, -25), p2=(30, -25), dimstyle="EZDXF")
        dim.render()
        layout = doc.layouts.new("Plan")
        vp = layout.add_viewport(center=(100, 100), size=(150, 100), view_center_point=(50, 0),
                                 view_height=80)
        vp.frozen_layers = ["HIDDEN_IN_VIEWPORT", "LOCKED"]
    return doc


def main():
    out = Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    for version, name in (("R12", "ezdxf_properties_R12.dxf"),
                          ("R2018", "ezdxf_properties_R2018.dxf")):
        build(version).saveas(out / name)


if __name__ == "__main__":
    main()
