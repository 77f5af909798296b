#!/usr/bin/env python3
"""Checks the Windows download: check_package.py ZIP.

The zip holds Kestrel.exe, kestrel-probe.exe and README.txt; both programs are 64-bit Windows
programs (PE32+) that import only the system's own DLLs (no MinGW runtime beside them); Kestrel.exe
is windowed and carries its version resource, its manifest and an icon, the probe is a console
program.
"""
import struct
import sys
import zipfile

# DLLs every supported Windows has; anything else would have to ship beside the exe.
SYSTEM_DLLS = {
    "advapi32.dll", "comctl32.dll", "comdlg32.dll", "gdi32.dll", "kernel32.dll", "msvcrt.dll",
    "ole32.dll", "oleaut32.dll", "shell32.dll", "shlwapi.dll", "user32.dll", "uxtheme.dll",
    "version.dll", "ws2_32.dll", "bcrypt.dll", "rpcrt4.dll", "imm32.dll",
}
RT_ICON_GROUP, RT_VERSION, RT_MANIFEST = 14, 16, 24

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


class Pe:
    def __init__(self, data):
        self.data = data
        check(data[:2] == b"MZ", "Kestrel.exe is no DOS/PE file")
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        check(data[pe:pe + 4] == b"PE\0\0", "no PE signature")
        self.machine, sections, _, _, _, optional_size, _ = struct.unpack_from("<HHIIIHH", data, pe + 4)
        optional = pe + 24
        self.magic = struct.unpack_from("<H", data, optional)[0]
        self.subsystem = struct.unpack_from("<H", data, optional + 68)[0]
        directories = optional + 112  # PE32+ layout
        self.directory = [struct.unpack_from("<II", data, directories + 8 * i) for i in range(16)]
        self.sections = []
        for i in range(sections):
            at = optional + optional_size + 40 * i
            size, address, raw_size, raw = struct.unpack_from("<IIII", data, at + 8)
            self.sections.append((address, max(size, raw_size), raw))

    def offset(self, rva):
        for address, size, raw in self.sections:
            if address <= rva < address + size:
                return rva - address + raw
        raise ValueError(f"address {rva:#x} in no section")

    def string(self, rva):
        at = self.offset(rva)
        return self.data[at:self.data.index(b"\0", at)].decode("ascii")

    def imports(self):
        rva, _ = self.directory[1]
        names, at = [], self.offset(rva)
        while True:
            name = struct.unpack_from("<IIIII", self.data, at)[3]
            if name == 0:
                return names
            names.append(self.string(name))
            at += 20

    def resources(self):
        """{(type, name): bytes} of the resource tree's leaves (first language)."""
        root = self.offset(self.directory[2][0])

        def entries(at):
            named, numbered = struct.unpack_from("<HH", self.data, at + 12)
            for i in range(named + numbered):
                ident, target = struct.unpack_from("<II", self.data, at + 16 + 8 * i)
                yield ident, target

        found = {}
        for kind, to_names in entries(root):
            for name, to_languages in entries(root + (to_names & 0x7FFFFFFF)):
                for _, leaf in entries(root + (to_languages & 0x7FFFFFFF)):
                    rva, size = struct.unpack_from("<II", self.data, root + leaf)
                    found[(kind, name)] = self.data[self.offset(rva):self.offset(rva) + size]
                    break
        return found


def main(path):
    with zipfile.ZipFile(path) as z:
        check(sorted(z.namelist()) == ["Kestrel.exe", "README.txt", "kestrel-probe.exe"],
              f"zip holds {z.namelist()}")
        exe = z.read("Kestrel.exe")
        probe_exe = z.read("kestrel-probe.exe")
        readme = z.read("README.txt").decode("utf-8-sig")
    for needed in ("nanoCAD 5", "Kestrel.ini", "起動", "running", "kestrel-probe.exe",
                   "kestrel-probe.json"):
        check(needed in readme, f"README.txt does not mention {needed!r}")

    probe = Pe(probe_exe)
    check(probe.machine == 0x8664 and probe.magic == 0x20B, "kestrel-probe.exe is not PE32+")
    check(probe.subsystem == 3, "kestrel-probe.exe is not a console program")
    foreign = [d for d in probe.imports() if d.lower() not in SYSTEM_DLLS]
    check(not foreign, f"kestrel-probe.exe needs DLLs beside it: {foreign}")

    pe = Pe(exe)
    check(pe.machine == 0x8664 and pe.magic == 0x20B, "Kestrel.exe is not PE32+ for x64")
    check(pe.subsystem == 2, "Kestrel.exe is not a windowed program")
    foreign = [d for d in pe.imports() if d.lower() not in SYSTEM_DLLS]
    check(not foreign, f"Kestrel.exe needs DLLs beside it: {foreign}")

    resources = pe.resources()
    check((RT_ICON_GROUP, 1) in resources, "no icon")
    manifest = resources.get((RT_MANIFEST, 1), b"").decode("utf-8", "replace")
    for needed in ("PerMonitorV2", 'level="asInvoker"', "Microsoft.Windows.Common-Controls",
                   "8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a"):
        check(needed in manifest, f"manifest lacks {needed}")
    version = resources.get((RT_VERSION, 1), b"")
    fixed = version.find(struct.pack("<I", 0xFEEF04BD))
    check(fixed >= 0, "no version resource")
    if fixed >= 0:
        file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<IIII", version, fixed + 8)
        check((file_ms, file_ls, product_ms, product_ls) == (0x10000, 0, 0x10000, 0),
              "file and product version are not 1.0.0.0")
    for key, value in (("FileDescription", "Kestrel"), ("ProductName", "Kestrel"),
                       ("FileVersion", "1.0.0.0"), ("ProductVersion", "1.0.0.0")):
        at = version.find(key.encode("utf-16-le") + b"\0\0")
        check(at >= 0, f"version resource lacks {key}")
        if at >= 0:
            at += len(key) * 2 + 2
            at += (-at) % 4  # the value starts on a 32-bit boundary
            end = version.find(b"\0\0", at)
            while (end - at) % 2:
                end = version.find(b"\0\0", end + 1)
            got = version[at:end].decode("utf-16-le")
            check(got == value, f"{key} is {got!r}, not {value!r}")

    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
