"""KavriGameClient.exe as shipped: GUI subsystem, no DLLs beyond Windows' own, the application manifest as
resource 24/1 and icon group 101 with seven 32-bit square frames, all read back from the binary itself."""

import os
import re
import struct
import subprocess
import unittest
import xml.etree.ElementTree as ElementTree
from pathlib import Path

EXE = Path(os.environ["KAVRI_EXE"])
OBJDUMP = os.environ.get("KAVRI_OBJDUMP") or "x86_64-w64-mingw32-objdump"
ICO = Path(os.environ["KAVRI_ICO"])

RT_ICON, RT_GROUP_ICON, RT_MANIFEST = 3, 14, 24
WINDOWS_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "ole32.dll", "shell32.dll", "msvcrt.dll", "advapi32.dll",
                "oleaut32.dll", "shlwapi.dll", "ucrtbase.dll",
                "iphlpapi.dll",  # the network's address changes, for the failure page's retry
                "ws2_32.dll"}  # the failure page's connection check of the game's server (a KnownDLL)


def read_resources(path):
    """{(type, name): bytes} from the PE resource directory (first language of each)."""
    data = path.read_bytes()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    assert data[pe:pe + 4] == b"PE\0\0"
    sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
    optional = pe + 24
    assert struct.unpack_from("<H", data, optional)[0] == 0x20B, "a 64-bit image"
    resource_rva = struct.unpack_from("<I", data, optional + 112 + 2 * 8)[0]
    table = optional + optional_size
    spans = []
    for index in range(sections):
        virtual_size, rva, raw_size, raw_offset = struct.unpack_from("<IIII", data, table + 40 * index + 8)
        spans.append((rva, max(virtual_size, raw_size), raw_offset))

    def offset(rva):
        for start, length, raw in spans:
            if start <= rva < start + length:
                return raw + rva - start
        raise ValueError(hex(rva))

    base = offset(resource_rva)

    def entries(directory):
        named, numbered = struct.unpack_from("<HH", data, base + directory + 12)
        for index in range(named + numbered):
            name, target = struct.unpack_from("<II", data, base + directory + 16 + 8 * index)
            if name & 0x80000000:
                name_offset = base + (name & 0x7FFFFFFF)
                length = struct.unpack_from("<H", data, name_offset)[0]
                name = data[name_offset + 2:name_offset + 2 + 2 * length].decode("utf-16-le")
            yield name, target

    resources = {}
    for type_id, type_dir in entries(0):
        for name, name_dir in entries(type_dir & 0x7FFFFFFF):
            _, leaf = next(entries(name_dir & 0x7FFFFFFF))
            rva, length = struct.unpack_from("<II", data, base + leaf)
            resources[(type_id, name)] = data[offset(rva):offset(rva) + length]
    return resources


def frame_format(image):
    """(width, height, bits per pixel, bits per channel) of one icon image, PNG or DIB."""
    if image[:8] == b"\x89PNG\r\n\x1a\n":
        width, height, depth, colour = struct.unpack_from(">IIBB", image, 16)
        channels = {6: 4, 2: 3, 0: 1, 4: 2}.get(colour, 0)
        return width, height, depth * channels, depth
    _, width, height, _, bits = struct.unpack_from("<IiiHH", image, 0)
    return width, height // 2, bits, 8 if bits == 32 else bits  # a DIB icon stores image and mask heights


class ExeResources(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.resources = read_resources(EXE)

    def test_gui_program_without_foreign_dlls(self):
        headers = subprocess.run([OBJDUMP, "-p", str(EXE)], capture_output=True, text=True, check=True).stdout
        self.assertRegex(headers, r"Subsystem\s+00000002\s+\(Windows GUI\)")
        dlls = {name.lower() for name in re.findall(r"DLL Name: (\S+)", headers)}
        self.assertTrue(dlls, "imports found")
        # Statically linked: no libstdc++, libgcc or libwinpthread to carry beside the exe.
        self.assertLessEqual(dlls, WINDOWS_DLLS)

    def test_manifest(self):
        self.assertIn((RT_MANIFEST, 1), self.resources)
        root = ElementTree.fromstring(self.resources[(RT_MANIFEST, 1)])
        found = {element.tag.split("}")[1]: element for element in root.iter()}
        level = found["requestedExecutionLevel"]
        self.assertEqual(level.get("level"), "asInvoker")
        self.assertEqual(level.get("uiAccess"), "false")
        # PerMonitorV2 first, per-monitor v1 behind it (1607); dpiAware is all that Windows 10 before 1607 reads.
        self.assertEqual([mode.strip() for mode in found["dpiAwareness"].text.split(",")], ["PerMonitorV2", "PerMonitor"])
        self.assertEqual(found["dpiAware"].tag, "{http://schemas.microsoft.com/SMI/2005/WindowsSettings}dpiAware")
        self.assertEqual(found["dpiAware"].text.strip().lower(), "true/pm")
        self.assertEqual(found["longPathAware"].text.strip().lower(), "true")
        ids = {element.get("Id").lower() for element in root.iter() if element.tag.endswith("}supportedOS")}
        self.assertEqual(ids, {"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}", "{4f476546-937d-4f8e-83c3-9ffcbcefe7e8}"})

    def test_icon_group_101_has_seven_32_bit_frames(self):
        self.assertIn((RT_GROUP_ICON, 101), self.resources)
        group = self.resources[(RT_GROUP_ICON, 101)]
        reserved, kind, count = struct.unpack_from("<HHH", group, 0)
        self.assertEqual((reserved, kind, count), (0, 1, 7))
        sizes = []
        for index in range(count):
            width, height, _, _, planes, bits, length, icon_id = struct.unpack_from("<BBBBHHIH", group,
                                                                                  6 + 14 * index)
            self.assertEqual(bits, 32, f"frame {index} declares 32 bits")
            image = self.resources[(RT_ICON, icon_id)]
            self.assertEqual(len(image), length)
            image_width, image_height, image_bits, channel_bits = frame_format(image)
            self.assertEqual((image_width, image_height), (width or 256, height or 256))
            self.assertEqual((image_bits, channel_bits), (32, 8), f"{image_width} px frame: 8-bit RGBA")
            sizes.append(image_width)
        self.assertEqual(sorted(sizes), [16, 24, 32, 48, 64, 128, 256])

    def test_committed_ico_is_what_the_exe_carries(self):
        # The .ico in resources/ is the one made by scripts/make-icon; the exe must carry exactly its images.
        ico = ICO.read_bytes()
        _, _, count = struct.unpack_from("<HHH", ico, 0)
        images = set()
        for index in range(count):
            length, image_offset = struct.unpack_from("<II", ico, 6 + 16 * index + 8)
            images.add(ico[image_offset:image_offset + length])
        carried = {image for (kind, _), image in self.resources.items() if kind == RT_ICON}
        self.assertEqual(images, carried)


if __name__ == "__main__":
    unittest.main(verbosity=2)
