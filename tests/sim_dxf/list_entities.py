#!/usr/bin/env python3
"""Lists the layers and entities of a DXF file, one line each, read by ezdxf.

The Kestrel tests list the same drawing from their own side and compare the two lists, so both
use the same line format: numbers with 17 significant digits, entities the host does not model
by their type only.
"""
import sys

from ezdxf import recover


def num(v):
    return "%.17g" % v


def pt(p):
    return " ".join(num(c) for c in (p[0], p[1], p[2] if len(p) > 2 else 0.0))


def describe(e):
    t = e.dxftype()
    d = e.dxf
    head = "%s layer=%s color=%d linetype=%s visible=%d" % (
        t, d.layer, d.get("color", 256), d.get("linetype", "ByLayer"), 0 if d.get("invisible", 0) else 1)
    if t == "LINE":
        return "%s %s %s" % (head, pt(d.start), pt(d.end))
    if t == "CIRCLE":
        return "%s %s %s" % (head, pt(d.center), num(d.radius))
    if t == "ARC":
        return "%s %s %s %s %s" % (head, pt(d.center), num(d.radius), num(d.start_angle), num(d.end_angle))
    if t == "LWPOLYLINE":
        vertices = " ".join("%s %s" % (num(x), num(y)) for x, y in e.get_points("xy"))
        return "%s closed=%d elevation=%s %s" % (head, 1 if e.closed else 0, num(d.get("elevation", 0.0)), vertices)
    if t == "TEXT":
        return "%s %s %s %s" % (head, pt(d.insert), num(d.height), d.text)
    if t == "INSERT":
        return "%s %s %s %s %s %s %s attributes=%d" % (
            head, d.name, pt(d.insert), num(d.xscale), num(d.yscale), num(d.zscale), num(d.rotation),
            len(e.attribs))
    if t == "ATTDEF":
        return "%s %s %s %s|%s|%s constant=%d" % (
            head, pt(d.insert), num(d.height), d.tag, d.get("prompt", ""), d.text, 1 if d.flags & 2 else 0)
    return t


def main():
    sys.stdout.reconfigure(encoding="utf-8")
    doc, auditor = recover.readfile(sys.argv[1])
    for error in auditor.errors:
        print("error", error.message)
    for layer in doc.layers:
        print("layer %s on=%d frozen=%d color=%d linetype=%s" % (
            layer.dxf.name, 1 if layer.is_on() else 0, 1 if layer.is_frozen() else 0,
            abs(layer.dxf.color), layer.dxf.linetype))
    for e in doc.modelspace():
        print("*Model_Space", describe(e))
    for e in doc.layouts.active_layout():
        print("*Paper_Space", e.dxftype())
    for block in doc.blocks:
        if block.name.lower().startswith(("*model_space", "*paper_space")):
            continue
        print("block", block.name, pt(block.block.dxf.base_point))
        for e in block:
            print(block.name, describe(e))


if __name__ == "__main__":
    main()
