#!/usr/bin/env python3
"""The .deb as a player gets it: its contents pass Debian's validators, `apt-get install ./…deb` puts the client on
the machine, the desktop entry starts it under Xvfb and the game shows, an edited /etc config survives a reinstall
and an unattended upgrade told how to answer dpkg's conffile question,
`apt-get remove` takes the program away. A brand folder with another address, title and icon gives a package whose
client shows that title and icon. The package is purged at the end, so the machine is left as it was.

Environment: KAVRI_BUILD_DIR (the Linux build tree, where cpack runs), KAVRI_SOURCE_DIR, KAVRI_VERSION.
"""

import gzip
import io
import os
import re
import shlex
import shutil
import subprocess
import sys
import tarfile
import unittest
from pathlib import Path
from xml.etree import ElementTree

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "e2e"))
import kavri_e2e  # noqa: E402
from kavri_e2e import DEMO, E2ETestCase, RecordingServer, Rect, Started, main, near, not_black, wait_until  # noqa: E402

BUILD = Path(os.environ.get("KAVRI_BUILD_DIR", "build/linux")).resolve()
SOURCE = Path(os.environ.get("KAVRI_SOURCE_DIR", ".")).resolve()
VERSION = os.environ.get("KAVRI_VERSION", "")
BRAND_FIXTURE = Path(__file__).resolve().parent / "brand"
# The settings a newer build of the operator ships.
UPGRADE_CONFIG = Path(__file__).resolve().parent / "fixtures/upgrade-config.ini"
# The brand build also takes its version from the command line, as an operator's release does.
BRAND_VERSION = "2.3.4"

PACKAGE = "kavri-game-client"
APP_ID = "io.kavri.KavriGameClient"
WM_CLASS = "KavriGameClient"
LIB = Path("/usr/lib/kavri-game-client")
ETC_CONFIG = Path("/etc/kavri-game-client/config.ini")
DESKTOP_ENTRY = Path(f"/usr/share/applications/{APP_ID}.desktop")
BRAND_MAGENTA = (0xD0, 0x1C, 0x8B)
# A second operator's brand with its own AppId, installed beside ours.
SECOND_APP_ID = "NeritSecond"
SECOND_PACKAGE = "neritsecond"


def run(args, timeout=600, check=True, text=True, **kwargs):
    result = subprocess.run([str(a) for a in args], capture_output=True, text=text, timeout=timeout, **kwargs)
    if check and result.returncode != 0:
        raise AssertionError(f"{args} failed ({result.returncode}):\n{result.stdout}\n{result.stderr}")
    return result


def apt_get(*args):
    # Another apt-get may hold the lock for a while; wait for it rather than fail.
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    return run(["apt-get", "-y", "-q", "-o", "DPkg::Lock::Timeout=600", *args], env=env)


# A machine's own dpkg settings (a file under /etc/dpkg/dpkg.cfg.d/, or Dpkg::Options in apt's configuration) may
# already answer the conffile question: Docker images and managed machines often carry force-confold. The upgrade
# cases test how the package answers each option, so every run first takes back every conffile answer the machine
# may give; dpkg reads its configuration before the command line, so these come before the case's own options.
NO_CONFFILE_ANSWER = ["--refuse-confnew", "--refuse-confold", "--refuse-confdef", "--refuse-confmiss",
                      "--refuse-confask"]


def installed():
    result = run(["dpkg-query", "-W", "-f=${Status}", PACKAGE], check=False)
    return result.returncode == 0 and result.stdout.strip().endswith(" installed")


def known_to_dpkg(package=PACKAGE):
    return run(["dpkg-query", "-W", package], check=False).returncode == 0


def make_deb(build_dir, version=VERSION, package=PACKAGE):
    """Runs cpack in a build tree and returns the .deb it wrote."""
    run(["cpack", "-G", "DEB"], cwd=build_dir)
    deb = Path(build_dir) / "dist" / f"{package}_{version}_amd64.deb"
    if not deb.is_file():
        raise AssertionError(f"cpack wrote no {deb.name} in {deb.parent}")
    return deb


def desktop_fields(text):
    fields = {}
    for line in text.splitlines():
        if "=" in line and not line.startswith(("#", "[")):
            key, value = line.split("=", 1)
            fields[key.strip()] = value.strip()
    return fields


def first_icon_pixels(xprop_output):
    """(r, g, b) at the centre of the first image of _NET_WM_ICON, printed by xprop as plain numbers, and the alpha
    an eighth of the height down its middle (0 there: a wide artwork was centred, not stretched)."""
    numbers = [int(n) for n in re.findall(r"\d+", xprop_output.split("=", 1)[1])]
    width, height = numbers[0], numbers[1]
    argb = numbers[2 + (height // 2) * width + width // 2]
    top = numbers[2 + (height // 8) * width + width // 2]
    return ((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF), top >> 24


class DebTest(E2ETestCase):
    @classmethod
    def setUpClass(cls):
        if known_to_dpkg():
            raise AssertionError(f"{PACKAGE} is already known to dpkg on this machine; this test installs and purges "
                                 "it, and leaves an existing installation alone: remove it first")
        super().setUpClass()
        cls.deb = make_deb(BUILD)
        cls.server = RecordingServer(root=DEMO).start()

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        for package in (SECOND_PACKAGE, PACKAGE):
            if known_to_dpkg(package):
                apt_get("purge", package)

    def start_from_menu(self, name, entry=DESKTOP_ENTRY, output="client.out"):
        """Starts what the desktop entry's Exec names, as a menu or dock would, for a player of our own (`name`:
        the player's home; two starts with one name are one player)."""
        exec_line = desktop_fields(entry.read_text(encoding="utf-8"))["Exec"]
        args = [a for a in shlex.split(exec_line) if not re.fullmatch(r"%[fFuUick]", a)]
        program = shutil.which(args[0], path="/usr/bin")
        self.assertIsNotNone(program, f"{args[0]} of Exec= is on no PATH")
        home = self.folder / name
        self.game_requests = len(self.server.received("/h5/site/"))
        (home / "runtime").mkdir(parents=True, mode=0o700, exist_ok=True)
        env = dict(self.display.env, HOME=str(home), XDG_DATA_HOME=str(home / "data"),
                   XDG_CONFIG_HOME=str(home / ".config"), XDG_CACHE_HOME=str(home / ".cache"),
                   XDG_RUNTIME_DIR=str(home / "runtime"), NO_AT_BRIDGE="1", GTK_A11Y="none")
        with open(home / output, "wb") as out:
            proc = subprocess.Popen([program] + args[1:], env=env, cwd=home, stdout=out, stderr=subprocess.STDOUT,
                                    start_new_session=True)
        Started.add(proc, group=True)

        def window():
            if proc.poll() is not None:
                raise AssertionError(f"the client ended with {proc.returncode}: {(home / output).read_text()}")
            return next((w for w in self.display.windows_of_pid(proc.pid) if self.display.is_viewable(w)), None)
        return proc, wait_until(window, 30, "the installed client's window"), home

    def assert_game_shows(self, window, name):
        self.server.wait_for("/h5/site/", count=self.game_requests + 1)
        area = self.display.client_geometry(window)
        wait_until(lambda: self.shot(name).share(area, not_black) > 0.3, 30, "the demo game drawn in the window")

    def test_1_package_is_what_debian_accepts(self):
        fields = {name: run(["dpkg-deb", "-f", self.deb, name]).stdout.strip()
                  for name in ("Package", "Version", "Architecture", "Depends", "Maintainer")}
        self.assertEqual((fields["Package"], fields["Version"], fields["Architecture"]), (PACKAGE, VERSION, "amd64"))
        for needed in ("libwebkit2gtk-4.1-0", "libgtk-3-0", "fonts-wqy-microhei | fonts-noto-cjk",
                       "gstreamer1.0-plugins-base", "gstreamer1.0-plugins-good", "gstreamer1.0-libav"):
            self.assertIn(needed, fields["Depends"])
        unpacked = self.folder / "unpacked"
        run(["dpkg-deb", "-R", self.deb, unpacked])
        self.assertEqual((unpacked / "DEBIAN/conffiles").read_text().split(), [str(ETC_CONFIG)])
        self.assertEqual(os.readlink(unpacked / "usr/bin/kavri-game-client"), "../lib/kavri-game-client/kavri-game-client")
        self.assertEqual(os.readlink(unpacked / "usr/lib/kavri-game-client/config.ini"), str(ETC_CONFIG))
        self.assertTrue((unpacked / "usr/lib/kavri-game-client/kavri-game-client.png").is_file())
        sections = run(["readelf", "-S", unpacked / "usr/lib/kavri-game-client/kavri-game-client"]).stdout
        self.assertNotIn(".symtab", sections, "the binary is stripped")
        self.assertNotIn(".debug_info", sections)
        self.assert_hardened(unpacked / "usr/lib/kavri-game-client/kavri-game-client")
        for size in (16, 24, 32, 48, 64, 128, 256):
            self.assertTrue((unpacked / f"usr/share/icons/hicolor/{size}x{size}/apps/{APP_ID}.png").is_file())
        self.assertTrue((unpacked / f"usr/share/icons/hicolor/scalable/apps/{APP_ID}.svg").is_file())
        self.assertTrue((unpacked / "usr/share/doc/kavri-game-client/copyright").is_file())
        self.assertTrue((unpacked / "usr/share/doc/kavri-game-client/changelog.gz").is_file())

        entry = unpacked / f"usr/share/applications/{APP_ID}.desktop"
        fields = desktop_fields(entry.read_text(encoding="utf-8"))
        self.assertEqual((fields["StartupWMClass"], fields["Icon"], fields["Exec"]),
                         (WM_CLASS, APP_ID, "kavri-game-client"))
        run(["desktop-file-validate", entry])
        metainfo = unpacked / f"usr/share/metainfo/{APP_ID}.metainfo.xml"
        run(["appstreamcli", "validate", "--no-net", metainfo])
        # Our own description, and no homepage or screenshots where the brand gives none.
        component = ElementTree.parse(metainfo).getroot()
        self.assertEqual([p.text for p in component.find("description")],
                         [" ".join((SOURCE / "packaging/linux/description.txt").read_text().split())])
        self.assertEqual((component.find("url"), component.find("screenshots")), (None, None))
        lintian = run(["lintian", "--fail-on", "error", self.deb], check=False)
        self.assertEqual(lintian.returncode, 0, f"lintian:\n{lintian.stdout}{lintian.stderr}")
        self.assertNotRegex(lintian.stdout, r"(?m)^E: ")

    def assert_hardened(self, binary):
        """hardening-check passes on the packaged binary, and says yes to each hardening that matters."""
        result = run(["hardening-check", binary], check=False)
        lines = dict(line.strip().split(": ", 1) for line in result.stdout.splitlines()[1:] if ": " in line)
        # Debian 12's C start files (Scrt1.o, crti.o, crtn.o) carry no CET note, so no program linked there can
        # be marked for it, whatever its own code has; where they do, the packaged binary must be.
        crt = run(["gcc", "-print-file-name=Scrt1.o"]).stdout.strip()
        crt_has_cet = "IBT, SHSTK" in run(["readelf", "-n", crt]).stdout
        checks = ["Position Independent Executable", "Stack protected", "Fortify Source functions",
                  "Read-only relocations", "Immediate binding", "Stack clash protection"]
        if crt_has_cet:
            checks.append("Control flow integrity")
        for check in checks:
            with self.subTest(hardening=check):
                self.assertTrue(lines.get(check, "").startswith("yes"), f"{check}: {lines.get(check)}")
        options = [] if crt_has_cet else ["--nocfprotection"]
        result = run(["hardening-check", *options, binary], check=False)
        self.assertEqual(result.returncode, 0, result.stdout)

    def test_2_install_start_reinstall_remove(self):
        apt_get("install", self.deb)
        self.assertTrue(installed())
        self.assertEqual(Path("/usr/bin/kavri-game-client").resolve(), LIB / "kavri-game-client")
        self.assertEqual((LIB / "config.ini").resolve(), ETC_CONFIG)
        self.assertEqual(ETC_CONFIG.read_bytes(), (SOURCE / "resources/config.ini.example").read_bytes())

        # The player's (or the administrator's) own settings, in the conffile.
        title = "Installed from the package 安装"
        ETC_CONFIG.write_text(f"[Game]\nUrl={self.server.url('/h5/site/')}\nTitle={title}\nWidth=450\nHeight=800\n",
                              encoding="utf-8")
        proc, window, _ = self.start_from_menu("first-start")
        self.assertEqual(self.display.title(window), title)
        wm_class = self.display.run("xprop", "-id", str(window), "WM_CLASS")
        self.assertIn(f'"{WM_CLASS}"', wm_class, "the dock groups the window under StartupWMClass")
        self.assertTrue(self.display.has_icon(window))
        self.assert_game_shows(window, "installed")
        Started.stop(proc, group=True)

        edited = ETC_CONFIG.read_bytes()
        apt_get("install", "--reinstall", self.deb)
        self.assertEqual(ETC_CONFIG.read_bytes(), edited, "an edited config survives a reinstall")

        apt_get("remove", PACKAGE)
        self.assertFalse(installed())
        for gone in (Path("/usr/bin/kavri-game-client"), LIB / "kavri-game-client", DESKTOP_ENTRY,
                     Path(f"/usr/share/icons/hicolor/256x256/apps/{APP_ID}.png")):
            self.assertFalse(gone.exists() or gone.is_symlink(), f"{gone} is still there after apt-get remove")
        apt_get("purge", PACKAGE)
        self.assertFalse(ETC_CONFIG.exists())

    def test_3_brand_folder_gives_its_title_and_icon(self):
        brand = self.folder / "brand"
        shutil.copytree(BRAND_FIXTURE, brand)
        title = "Brand Test 品牌 game"
        (brand / "config.ini").write_text(
            f"[Game]\nUrl={self.server.url('/h5/site/')}\nTitle={title}\nWidth=450\nHeight=800\n", encoding="utf-8")
        build = self.folder / "build"
        run(["cmake", "-S", SOURCE, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release", "-DBUILD_TESTING=OFF",
             f"-DKAVRI_BRAND_DIR={brand}", f"-DKAVRI_VERSION={BRAND_VERSION}"])
        run(["cmake", "--build", build, "-j", "4"], timeout=900)  # a neighbour to the tests running beside it
        deb = make_deb(build, BRAND_VERSION)
        self.assertEqual(run(["dpkg-deb", "-f", deb, "Maintainer"]).stdout.strip(),
                         "Brand Test Co. <games@brand-test.example>")
        unpacked = self.folder / "brand-unpacked"
        run(["dpkg-deb", "-R", deb, unpacked])
        # -DKAVRI_VERSION is the version of everything in the package that names one.
        cases = [
            # (what, its text, what it must hold)
            ("control", (unpacked / "DEBIAN/control").read_text(), f"\nVersion: {BRAND_VERSION}\n"),
            ("changelog", gzip.decompress((unpacked / f"usr/share/doc/{PACKAGE}/changelog.gz").read_bytes()).decode(),
             f"{PACKAGE} ({BRAND_VERSION}) "),
            ("metainfo", (unpacked / f"usr/share/metainfo/{APP_ID}.metainfo.xml").read_text(),
             f'<release version="{BRAND_VERSION}" '),
            ("manual page", gzip.decompress((unpacked / f"usr/share/man/man1/{PACKAGE}.1.gz").read_bytes()).decode(),
             f'" "{BRAND_VERSION}" "User Commands"'),
        ]
        for what, text, expected in cases:
            with self.subTest(what=what):
                self.assertIn(expected, text)
        apt_get("install", deb)
        try:
            self.assertEqual(desktop_fields(DESKTOP_ENTRY.read_text(encoding="utf-8"))["Name"],
                             "Nerit Brand Test 品牌")
            self.assertIn(title, ETC_CONFIG.read_text(encoding="utf-8"))
            proc, window, _ = self.start_from_menu("brand-start")
            self.assertEqual(self.display.title(window), title)
            icon = self.display.run("xprop", "-id", str(window), "-f", "_NET_WM_ICON", "32c", " = $0+\n",
                                    "_NET_WM_ICON")
            centre, top_alpha = first_icon_pixels(icon)
            self.assertTrue(near(BRAND_MAGENTA)(centre), f"the window icon is the brand's: {centre}")
            self.assertEqual(top_alpha, 0, "the brand's wide artwork is centred on the square icon, not squashed")
            self.assert_game_shows(window, "brand")
            Started.stop(proc, group=True)
        finally:
            apt_get("purge", PACKAGE)
        self.assertFalse(DESKTOP_ENTRY.exists())

    def test_4_two_builds_in_two_folders_are_byte_identical(self):
        # scripts/package as an operator runs it, without SOURCE_DATE_EPOCH: the last commit's time is every time.
        env = {k: v for k, v in os.environ.items() if k != "SOURCE_DATE_EPOCH"}
        debs = []
        for name in ("first", "second"):
            root = self.folder / f"reproducible-{name}"
            run([SOURCE / "scripts/package", "--only", "linux", "--build", root], cwd=SOURCE, env=env, timeout=900)
            debs.append(root / "dist" / f"{PACKAGE}_{VERSION}_amd64.deb")
        self.assertEqual(debs[0].read_bytes(), debs[1].read_bytes(), "two builds of the same commit differ")
        commit_time = int(run(["git", "-C", SOURCE, "log", "-1", "--format=%ct"]).stdout)
        tar = run(["dpkg-deb", "--fsys-tarfile", debs[0]], text=False).stdout
        times = {member.mtime for member in tarfile.open(fileobj=io.BytesIO(tar))}
        self.assertEqual(times, {commit_time}, "every file in the package has the last commit's time")

    def configure(self, name, brand_ini, *options, files=None):
        """Configures a build of a brand folder whose brand.ini holds `brand_ini` (bytes), with `files` ({name:
        bytes}) beside it; returns the result."""
        brand = self.folder / f"{name}-brand"
        shutil.rmtree(brand, ignore_errors=True)
        brand.mkdir()
        (brand / "brand.ini").write_bytes(brand_ini)
        for file_name, data in (files or {}).items():
            (brand / file_name).write_bytes(data)
        return run(["cmake", "-S", SOURCE, "-B", self.folder / f"{name}-build", "-G", "Ninja", "--fresh",
                    "-DCMAKE_BUILD_TYPE=Release", "-DBUILD_TESTING=OFF", f"-DKAVRI_BRAND_DIR={brand}", *options],
                   check=False)

    def test_5_configure_refuses_brand_input_it_cannot_pass_on(self):
        # Files given by their cache variables (-DKAVRI_DESCRIPTION_FILE=, -DKAVRI_FINISH_IMAGE=).
        bad = self.folder / "bad-files"
        bad.mkdir()
        for file_name, data in (("latin-1.txt", "Sternfahrt Ödland\n".encode("latin-1")), ("blank.txt", b"\n  \n"),
                                ("bell.txt", b"Ring\x07\n"), ("finish.gif", b"GIF89a\x01\x00\x01\x00")):
            (bad / file_name).write_bytes(data)
        cases = [
            # (brand.ini, further options, what configure says)
            (b"ProductNmae=Sternfahrt\n", [], "unknown key ProductNmae="),
            ("ProductName=Sternfahrt Ödland\n".encode("latin-1"), [], "brand.ini is not UTF-8"),
            (b"ProductName=Sternfahrt: Odland\n", [], 'ProductName "Sternfahrt: Odland" becomes a file name'),
            (b"ProductName=Sternfahrt/Odland\n", [], "it cannot hold /"),
            (b'ProductName=Sternfahrt "Odland"\n', [], 'it cannot hold "'),
            (b"ProductName=Sternfahrt's\n", [], "it cannot hold '"),
            (b"ProductName=Sternfahrt.\n", [], "cannot end in a dot or a space"),
            (b"ProductName=nul\n", [], "NUL is a Windows device name"),
            (b"ProductName=Stern;fahrt\n", [], "a ; in a value cannot be passed on"),
            (b"CompanyName=Kavri\tGames\n", [], "holds a control character"),
            (b"Maintainer=ops@kavri.example\n", [], 'is not "Name <address>"'),
            (b"KeepPlayerConfig=sometimes\n", [], "is neither ON nor OFF"),
            (b"", ["-DKAVRI_PRODUCT_NAME=Stern|fahrt"], "it cannot hold |"),
            (b"AppId=Nerit Second\n", [], 'AppId "Nerit Second" is not a short ASCII name'),
            ("AppId=Ödland\n".encode("utf-8"), [], "is not a short ASCII name"),
            (b"AppId=2Nerit\n", [], "a letter first"),
            (b"", ["-DKAVRI_VERSION=1.2"], "KAVRI_VERSION=1.2 is not x.y.z"),
            (b"", ["-DKAVRI_VERSION=1.2.65536"], "KAVRI_VERSION=1.2.65536 is not x.y.z"),
            (b"Homepage=ftp://games.example/\n", [], "Homepage=ftp://games.example/ is not an http or https address"),
            (b"Homepage=games.example\n", [], "Homepage=games.example is not an http or https address"),
            (b"Homepage=https://games example/\n", [], "is not an http or https address with a host"),
            (b"Screenshots=http://games.example/1.png\n", [],
             "Screenshots: http://games.example/1.png is not an https address of an image"),
            (b"Screenshots=https://games.example/1.png https://\n", [], "Screenshots: https:// is not an https address"),
            (b"Screenshots=https://games.example/\n", [], "is not an https address of an image"),
            (b"", [f"-DKAVRI_DESCRIPTION_FILE={bad / 'latin-1.txt'}"], "latin-1.txt is not UTF-8"),
            (b"", [f"-DKAVRI_DESCRIPTION_FILE={bad / 'blank.txt'}"], "blank.txt is empty"),
            (b"", [f"-DKAVRI_DESCRIPTION_FILE={bad / 'bell.txt'}"], "bell.txt holds a control character"),
            (b"", [f"-DKAVRI_FINISH_IMAGE={bad / 'finish.gif'}"], "finish.gif is not a PNG"),
        ]
        for brand_ini, options, message in cases:
            with self.subTest(brand_ini=brand_ini, options=options):
                result = self.configure("refused", brand_ini, *options)
                self.assertNotEqual(result.returncode, 0, result.stdout)
                self.assertIn(message, " ".join((result.stdout + result.stderr).split()))
        # What an operator may write: a BOM, a non-ASCII product, an ampersand, quotes and $ in the texts.
        accepted = self.configure("accepted", "\ufeffProductName=Sternfahrt Ödland\nCompanyName=Kavri & Söhne "
                                  "\"Spiele\" ${HOME}\nMaintainer=Kavri \"Ops\" <ops@kavri.example>\n"
                                  "KeepPlayerConfig=on\n".encode("utf-8"))
        self.assertEqual(accepted.returncode, 0, accepted.stdout + accepted.stderr)
        self.assertIn('-- Brand: "Sternfahrt Ödland" (KavriGameClient, kavri-game-client) by "Kavri & Söhne "Spiele" '
                      '${HOME}"', accepted.stdout)

    def test_6_brand_texts_reach_the_package_as_written(self):
        product = "Sternfahrt Ödland ${HOME} $1 & Co"
        company = 'Kavri & Söhne "Spiele" ${HOME} \\x'
        maintainer = 'Kavri "Ops" <ops@kavri.example>'
        homepage = "https://games.example/sternfahrt?lang=de&x=1"
        screenshots = ["https://games.example/shots/1.png", "https://cdn.games.example/2.png?size=large&x=$1"]
        # A BOM, CRLF lines, markup characters, a ; and a list that follows a paragraph's line directly.
        description = ("\ufeffSternfahrt Ödland: <stars> & roads; \"quoted\" ${HOME}\r\nits second line.  \r\n\r\n\r\n"
                       "  What it has:\r\n- ships & stations\r\n- a long item\r\n  that goes on\r\n\r\nThe end.\r\n")
        result = self.configure("texts", f"ProductName={product}\nCompanyName={company}\nMaintainer={maintainer}\n"
                                f"Homepage={homepage}\nScreenshots={' '.join(screenshots)}\n".encode("utf-8"),
                                files={"description.txt": description.encode("utf-8")})
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        build = self.folder / "texts-build"
        run(["cmake", "--build", build, "-j", "4"], timeout=900)
        deb = make_deb(build)
        unpacked = self.folder / "texts-unpacked"
        run(["dpkg-deb", "-R", deb, unpacked])
        control = (unpacked / "DEBIAN/control").read_text(encoding="utf-8")
        metainfo = ElementTree.parse(unpacked / f"usr/share/metainfo/{APP_ID}.metainfo.xml").getroot()
        entry = unpacked / f"usr/share/applications/{APP_ID}.desktop"
        cases = [
            # (where, what it holds, what it must hold)
            ("Description", control, f"\nDescription: desktop client for the HTML5 game {product}\n {product} in a"),
            ("Maintainer", control, f"\nMaintainer: {maintainer}\n"),
            ("desktop entry", entry.read_text(encoding="utf-8"), f"\nName={product}\n"),
            ("metainfo name", metainfo.findtext("name"), product),
            ("metainfo developer", metainfo.findtext("developer_name"), company),
            ("metainfo description", "\n".join(f"{e.tag}: {(e.text or '').strip()}{''.join(f'[{i.text}]' for i in e)}"
                                                for e in metainfo.find("description")),
             "p: Sternfahrt Ödland: <stars> & roads; \"quoted\" ${HOME} its second line.\np: What it has:\n"
             "ul: [ships & stations][a long item that goes on]\np: The end."),
            ("metainfo homepage", metainfo.find("url[@type='homepage']").text, homepage),
            ("metainfo screenshots", " ".join(f"{s.get('type')}={s.findtext('image')}"
                                              for s in metainfo.iter("screenshot")),
             f"default={screenshots[0]} None={screenshots[1]}"),
            ("copyright", (unpacked / f"usr/share/doc/{PACKAGE}/copyright").read_text(encoding="utf-8"),
             f"\nUpstream-Name: {product}\nUpstream-Contact: {maintainer}\n"),
            ("copyright holder", (unpacked / f"usr/share/doc/{PACKAGE}/copyright").read_text(encoding="utf-8"),
             re.compile(r"\nCopyright: \d{4} " + re.escape(company) + "\n")),
        ]
        for where, text, expected in cases:
            with self.subTest(where=where):
                if isinstance(expected, re.Pattern):
                    self.assertRegex(text, expected)
                else:
                    self.assertIn(expected, text)
        run(["desktop-file-validate", entry])
        run(["appstreamcli", "validate", "--no-net", unpacked / f"usr/share/metainfo/{APP_ID}.metainfo.xml"])

    def test_7_two_brands_with_their_own_app_ids_live_side_by_side(self):
        result = self.configure("second", f"AppId={SECOND_APP_ID}\nProductName=Nerit Second\n".encode())
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        build = self.folder / "second-build"
        run(["cmake", "--build", build, "-j", "4"], timeout=900)
        second = make_deb(build, package=SECOND_PACKAGE)
        entry = Path(f"/usr/share/applications/io.kavri.{SECOND_APP_ID}.desktop")
        etc = Path(f"/etc/{SECOND_PACKAGE}/config.ini")
        self.addCleanup(lambda: known_to_dpkg(SECOND_PACKAGE) and apt_get("purge", SECOND_PACKAGE))
        self.addCleanup(lambda: known_to_dpkg(PACKAGE) and apt_get("purge", PACKAGE))
        apt_get("install", self.deb, second)
        names = [
            # (what, ours, the second brand's)
            ("program", Path("/usr/bin/kavri-game-client"), Path(f"/usr/bin/{SECOND_PACKAGE}")),
            ("settings", ETC_CONFIG, etc),
            ("desktop entry", DESKTOP_ENTRY, entry),
            ("AppStream", Path(f"/usr/share/metainfo/{APP_ID}.metainfo.xml"),
             Path(f"/usr/share/metainfo/io.kavri.{SECOND_APP_ID}.metainfo.xml")),
            ("manual page", Path("/usr/share/man/man1/kavri-game-client.1.gz"),
             Path(f"/usr/share/man/man1/{SECOND_PACKAGE}.1.gz")),
        ]
        for what, ours, theirs in names:
            with self.subTest(what=what):
                self.assertTrue(ours.exists() and theirs.exists(), f"{ours} and {theirs}")
        self.assertEqual(desktop_fields(entry.read_text(encoding="utf-8"))["StartupWMClass"], SECOND_APP_ID)
        titles = {ETC_CONFIG: "Ours 我们的", etc: "Second brand 第二"}
        for path, title in titles.items():
            path.write_text(f"[Game]\nUrl={self.server.url('/h5/site/')}\nTitle={title}\nWidth=450\nHeight=800\n",
                            encoding="utf-8")
        # One player starts both: each is its own application, so the second start is no hand-over to the first.
        ours, our_window, home = self.start_from_menu("two-brands")
        theirs, their_window, _ = self.start_from_menu("two-brands", entry=entry, output="second.out")
        self.assertNotEqual(our_window, their_window)
        self.assertEqual((self.display.title(our_window), self.display.title(their_window)),
                         (titles[ETC_CONFIG], titles[etc]))
        self.assertIn(f'"{SECOND_APP_ID}"', self.display.run("xprop", "-id", str(their_window), "WM_CLASS"))
        Started.stop(theirs, group=True)
        Started.stop(ours, group=True)
        # Each keeps its own data folder (browser profile with the saves, the log).
        for folder in ("KavriGameClient", SECOND_APP_ID):
            with self.subTest(data_folder=folder):
                self.assertTrue((home / "data" / folder / "client.log").is_file())
        apt_get("purge", SECOND_PACKAGE)
        self.assertFalse(entry.exists() or etc.exists() or Path(f"/usr/bin/{SECOND_PACKAGE}").is_symlink())
        self.assertTrue(installed(), "removing the second brand leaves ours installed")
        self.assertTrue(DESKTOP_ENTRY.is_file() and ETC_CONFIG.is_file())
        self.assertEqual(Path("/usr/bin/kavri-game-client").resolve(), LIB / "kavri-game-client")

    def upgrade_deb(self):
        """A newer build of our package whose config.ini the operator changed (tests/package/fixtures), as an
        operator builds the release that moves the game."""
        build = self.folder / "upgrade-build"
        major, minor, patch = VERSION.split(".")
        version = f"{major}.{minor}.{int(patch) + 1}"
        run(["cmake", "-S", SOURCE, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release", "-DBUILD_TESTING=OFF",
             f"-DKAVRI_GAME_CONFIG={UPGRADE_CONFIG}", f"-DKAVRI_VERSION={version}"])
        run(["cmake", "--build", build, "-j", "4"], timeout=900)
        return make_deb(build, version), version

    def test_8_an_unattended_upgrade_answers_the_conffile_question_as_told(self):
        new_deb, new_version = self.upgrade_deb()
        example = (SOURCE / "resources/config.ini.example").read_bytes()
        upgrade = UPGRADE_CONFIG.read_bytes()
        players = "[Game]\nUrl=http://127.0.0.1:9/h5/site/\nTitle=The player's own 玩家\n".encode("utf-8")
        confdef_confold = ["--force-confdef", "--force-confold"]
        cases = [
            # (tool, dpkg options, the player edits config.ini first,
            #  then the tool's exit code, the package's status, config.ini and what lies beside it)
            ("apt-get", confdef_confold, True, 0, "installed", players, {"config.ini.dpkg-dist": upgrade}),
            ("apt-get", confdef_confold, False, 0, "installed", upgrade, {}),
            ("dpkg", confdef_confold, True, 0, "installed", players, {"config.ini.dpkg-dist": upgrade}),
            ("dpkg", confdef_confold, False, 0, "installed", upgrade, {}),
            # Either option alone keeps an edited file too: keeping it is dpkg's default answer.
            ("apt-get", ["--force-confdef"], True, 0, "installed", players, {"config.ini.dpkg-dist": upgrade}),
            ("apt-get", ["--force-confold"], True, 0, "installed", players, {"config.ini.dpkg-dist": upgrade}),
            ("apt-get", ["--force-confnew"], True, 0, "installed", upgrade, {"config.ini.dpkg-old": players}),
            # Unedited, nothing is asked: the new file replaces the old one.
            ("apt-get", [], False, 0, "installed", upgrade, {}),
            # Edited and asked without a terminal: dpkg reads the end of stdin as no answer and stops; the new
            # program is unpacked but not configured, the new config.ini waits beside the player's.
            ("apt-get", [], True, 100, "unpacked", players, {"config.ini.dpkg-new": upgrade}),
            ("dpkg", [], True, 1, "unpacked", players, {"config.ini.dpkg-new": upgrade}),
        ]
        self.addCleanup(lambda: known_to_dpkg() and apt_get("purge", PACKAGE))
        for tool, options, edit, code, status, config, beside in cases:
            with self.subTest(tool=tool, options=options, edit=edit):
                if known_to_dpkg():
                    apt_get("purge", PACKAGE)
                apt_get("install", self.deb)
                self.assertEqual(ETC_CONFIG.read_bytes(), example)
                if edit:
                    ETC_CONFIG.write_bytes(players)
                env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
                if tool == "apt-get":
                    # apt hands its Dpkg::Options to dpkg in order, the configuration's first.
                    args = ["apt-get", "install", "-y", "-q", "-o", "DPkg::Lock::Timeout=600",
                            *[w for option in NO_CONFFILE_ANSWER + options
                              for w in ("-o", f"Dpkg::Options::={option}")], new_deb]
                else:
                    args = ["dpkg", "-i", *NO_CONFFILE_ANSWER, *options, new_deb]
                # No terminal: stdin at its end, output to pipes, as in a script or a deployment tool.
                result = run(args, check=False, env=env, stdin=subprocess.DEVNULL)
                self.assertEqual(result.returncode, code, result.stdout + result.stderr)
                self.assertEqual(run(["dpkg-query", "-W", "-f=${Status} ${Version}", PACKAGE]).stdout,
                                 f"install ok {status} {new_version}")
                self.assertEqual(ETC_CONFIG.read_bytes(), config)
                self.assertEqual({p.name: p.read_bytes() for p in ETC_CONFIG.parent.iterdir() if p != ETC_CONFIG},
                                 beside)
                if status == "unpacked":
                    self.assertIn("end of file on stdin at conffile prompt", result.stdout + result.stderr)
                    # Answered afterwards, the upgrade ends as it would have with the options.
                    run(["dpkg", "--configure", *NO_CONFFILE_ANSWER, "--force-confdef", "--force-confold", PACKAGE],
                        env=env, stdin=subprocess.DEVNULL)
                    self.assertTrue(installed())
                    self.assertEqual(ETC_CONFIG.read_bytes(), players)
                    self.assertEqual((ETC_CONFIG.parent / "config.ini.dpkg-dist").read_bytes(), upgrade)
        apt_get("purge", PACKAGE)
        self.assertFalse(ETC_CONFIG.parent.exists(), "purge takes the kept and the new config.ini alike")


if __name__ == "__main__":
    main()
