"""The Debian package: CPack builds it from the build tree into a scratch folder, then its control
fields, its files and what lintian, man and appstreamcli say about them are checked, so the
package a user installs cannot rot unnoticed.

Usage: package_test.py --cpack CPACK --build BUILD_DIR --source SOURCE_DIR --version VERSION
       [unittest arguments]
"""

import gzip
import io
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

CPACK = BUILD = SOURCE = VERSION = None  # from the command line
PACKAGE = "tarvo-markets"
APP_ID = "com.tarvomarkets.Tarvodesk"

# Besides what dpkg-shlibdeps finds in the binaries, what the programs cannot work without: each
# entry is one Depends group, its alternatives in order.
NEEDED_GROUPS = [
    ["python3"],                              # the service's interpreter
    ["ca-certificates"],                      # every fetch is verified against it
    ["fonts-noto-cjk", "fonts-wqy-microhei"],  # the Chinese interface text
    ["bubblewrap"],                           # the web process's sandbox
    ["xdg-dbus-proxy"],                       # and its D-Bus filter
]
# Libraries the binaries link: the scan must have run and found them.
LINKED = ["libc6", "libcurl4", "libsimdjson14", "libgtk-3-0", "libwebkit2gtk-4.1-0"]


def run(*args, **kwargs):
    return subprocess.run(list(args), capture_output=True, text=True, timeout=120, **kwargs)


def depends_groups(field):
    """A Depends-style field as a list of groups, each the package names of its alternatives."""
    groups = []
    for group in field.split(","):
        names = [re.sub(r"\s*\(.*\)\s*$", "", alt).strip() for alt in group.split("|")]
        groups.append([n for n in names if n])
    return [g for g in groups if g]


def files_under(root):
    out = set()
    for folder, _, files in os.walk(root):
        out.update(os.path.relpath(os.path.join(folder, f), root) for f in files)
    return out


class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="tarvo-package-")
        out = os.path.join(cls.tmp.name, "out")
        # -B keeps CPack's staging folder and the package out of the build tree.
        done = run(CPACK, "-G", "DEB", "--config", os.path.join(BUILD, "CPackConfig.cmake"),
                   "-B", out, cwd=cls.tmp.name)
        debs = [f for f in os.listdir(out) if f.endswith(".deb")] if os.path.isdir(out) else []
        if done.returncode != 0 or len(debs) != 1:
            cls.tmp.cleanup()
            raise AssertionError(f"cpack failed:\n{done.stdout}{done.stderr}")
        cls.deb = os.path.join(out, debs[0])
        cls.root = os.path.join(cls.tmp.name, "root")
        extracted = run("dpkg-deb", "-x", cls.deb, cls.root)
        if extracted.returncode != 0:
            cls.tmp.cleanup()
            raise AssertionError(extracted.stderr)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def field(self, name):
        done = run("dpkg-deb", "-f", self.deb, name)
        self.assertEqual(done.returncode, 0, done.stderr)
        return done.stdout.rstrip("\n")

    def shipped(self, *parts):
        return os.path.join(self.root, "usr", *parts)

    def test_control_fields(self):
        arch = run("dpkg", "--print-architecture").stdout.strip()
        self.assertEqual(os.path.basename(self.deb), f"{PACKAGE}_{VERSION}_{arch}.deb")
        self.assertEqual((self.field("Package"), self.field("Version"),
                          self.field("Architecture")), (PACKAGE, VERSION, arch))
        self.assertRegex(self.field("Maintainer"), r"^[^<>]+ <[^<>@\s]+@[^<>@\s]+>$")
        depends = depends_groups(self.field("Depends"))
        for group in NEEDED_GROUPS:
            with self.subTest(needed=group):
                self.assertIn(group, depends)
        names = {name for group in depends for name in group}
        for library in LINKED:
            with self.subTest(linked=library):
                self.assertIn(library, names)
        # Nothing the programs need may be left to a recommendation, which an install without
        # recommends drops.
        recommended = {n for g in depends_groups(self.field("Recommends")) for n in g}
        self.assertEqual(recommended & {n for g in NEEDED_GROUPS for n in g}, set())

    def test_description_says_what_both_programs_do(self):
        synopsis, _, extended = self.field("Description").partition("\n")
        self.assertLessEqual(len(synopsis), 80)
        self.assertFalse(synopsis.endswith("."))
        lines = extended.split("\n")
        self.assertGreaterEqual(len(lines), 2)
        for line in lines:
            with self.subTest(line=line):
                self.assertTrue(line.startswith(" ") and len(line) <= 80)
        text = " ".join(line.strip() for line in lines)
        self.assertIn("Tarvodesk", text)
        self.assertIn("Mervane", text)

    def test_file_list(self):
        expected = {
            "usr/bin/mervane",
            "usr/bin/tarvodesk",
            f"usr/share/applications/{APP_ID}.desktop",
            f"usr/share/metainfo/{APP_ID}.metainfo.xml",
            "usr/share/icons/hicolor/scalable/apps/tarvodesk.svg",
            "usr/share/man/man1/mervane.1.gz",
            "usr/share/man/man1/tarvodesk.1.gz",
            f"usr/share/doc/{PACKAGE}/copyright",
            f"usr/share/doc/{PACKAGE}/changelog.gz",
        }
        resources = os.path.join(SOURCE, "shell", "resources")
        expected |= {os.path.join("usr/share/tarvodesk", f) for f in files_under(resources)
                     if "__pycache__" not in f.split(os.sep)}
        with tarfile.open(fileobj=self.data_archive()) as data:
            members = data.getmembers()
        files = {m.name.removeprefix("./"): m for m in members if not m.isdir()}
        self.assertEqual(set(files), expected)
        for name, member in sorted(files.items()):
            with self.subTest(file=name):
                self.assertTrue(member.isfile())
                self.assertEqual((member.uname, member.gname), ("root", "root"))
                mode = 0o755 if name.startswith("usr/bin/") else 0o644
                self.assertEqual(member.mode & 0o7777, mode)

    def data_archive(self):
        """The package's data.tar, as a file object (dpkg-deb unpacks whatever compression)."""
        done = subprocess.run(["dpkg-deb", "--fsys-tarfile", self.deb], capture_output=True,
                              timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        return io.BytesIO(done.stdout)

    def test_programs_are_hardened(self):
        for program in ("mervane", "tarvodesk"):
            with self.subTest(program=program):
                path = self.shipped("bin", program)
                header = run("readelf", "-h", path).stdout
                self.assertRegex(header, r"Type:\s+DYN")  # position-independent
                segments = run("readelf", "-lW", path).stdout
                self.assertIn("GNU_RELRO", segments)
                dynamic = run("readelf", "-dW", path).stdout
                self.assertTrue(re.search(r"\(BIND_NOW\)|\(FLAGS_1\).*\bNOW\b", dynamic),
                                "symbols are not bound at start (-z now)")
                symbols = run("readelf", "--dyn-syms", "-W", path).stdout
                self.assertIn("__stack_chk_fail", symbols)
                sections = run("readelf", "-SW", path).stdout
                self.assertNotIn(".debug_info", sections)  # stripped

    def test_compressed_files_are_reproducible_and_maximal(self):
        for name in ("share/man/man1/mervane.1.gz", "share/man/man1/tarvodesk.1.gz",
                     f"share/doc/{PACKAGE}/changelog.gz"):
            with self.subTest(file=name):
                with open(self.shipped(name), "rb") as f:
                    head = f.read(10)
                self.assertEqual(head[:3], b"\x1f\x8b\x08")
                flags, mtime, extra = head[3], head[4:8], head[8]
                self.assertEqual((flags & 0x08, mtime), (0, b"\0\0\0\0"))  # no name, no time
                self.assertEqual(extra, 2)  # the best compression

    def test_man_pages_render_without_warnings(self):
        for page, sections in (
                ("mervane", ["SYNOPSIS", "DESCRIPTION", "OUTPUT", "LIMITS", "EXIT STATUS",
                             "ENVIRONMENT", "EXAMPLES"]),
                ("tarvodesk", ["SYNOPSIS", "DESCRIPTION", "KEYS", "FILES", "EXIT STATUS"])):
            with self.subTest(page=page):
                path = self.shipped("share", "man", "man1", f"{page}.1.gz")
                env = dict(os.environ, MANWIDTH="80", LANG="C.UTF-8", MAN_KEEP_FORMATTING="")
                done = run("man", "--warnings", "-E", "UTF-8", "-l", path, env=env)
                self.assertEqual((done.returncode, done.stderr), (0, ""))
                headings = set(re.findall(r"^([A-Z][A-Z ]+)$", done.stdout, re.M))
                self.assertLessEqual(set(sections), headings)
                with gzip.open(path, "rt", encoding="utf-8") as f:
                    self.assertRegex(f.readline(), rf'^\.TH {page.upper()} 1 \S+ "Tarvo Markets '
                                                   rf'{re.escape(VERSION)}"')

    def test_changelog_names_this_version(self):
        done = run("dpkg-parsechangelog", "-l", self.shipped("share", "doc", PACKAGE,
                                                            "changelog.gz"))
        self.assertEqual(done.returncode, 0, done.stderr)
        fields = dict(re.findall(r"^(\w+): (.*)$", done.stdout, re.M))
        self.assertEqual((fields["Source"], fields["Version"]), (PACKAGE, VERSION))

    def test_copyright_carries_the_repository_licence(self):
        with open(self.shipped("share", "doc", PACKAGE, "copyright"), encoding="utf-8") as f:
            copyright_text = f.read()
        self.assertTrue(copyright_text.startswith(
            "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"))
        paragraphs = copyright_text.split("\n\n")
        files = [p for p in paragraphs if p.startswith("Files: *\n")]
        self.assertEqual(len(files), 1)
        self.assertIn("Copyright: 2026 Tarvo Markets developers", files[0])
        self.assertIn("License: Expat", files[0])
        # The licence text shipped is the one at the top of the repository, word for word.
        licence = [p for p in paragraphs if p.startswith("License: Expat\n")]
        self.assertEqual(len(licence), 1)
        shipped_words = " ".join(line.strip() for line in licence[0].split("\n")[1:]
                                 if line.strip() != ".").split()
        with open(os.path.join(SOURCE, "LICENSE"), encoding="utf-8") as f:
            repo = f.read()
        self.assertIn("Copyright (c) 2026 Tarvo Markets developers", repo)
        body = repo[repo.index("Permission is hereby granted"):]
        self.assertEqual(shipped_words, body.split())

    def test_store_metadata(self):
        path = self.shipped("share", "metainfo", f"{APP_ID}.metainfo.xml")
        done = run("appstreamcli", "validate", "--no-net", path)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        root = ElementTree.parse(path).getroot()
        self.assertEqual((root.tag, root.get("type")), ("component", "desktop-application"))
        self.assertEqual(root.findtext("id"), APP_ID)
        # The launchable is the desktop entry the package ships, and every program on PATH is
        # provided.
        launchable = root.find("launchable")
        self.assertEqual(launchable.get("type"), "desktop-id")
        self.assertTrue(os.path.isfile(self.shipped("share", "applications", launchable.text)))
        self.assertEqual(sorted(b.text for b in root.iter("binary")),
                         sorted(os.listdir(self.shipped("bin"))))
        for tag in ("name", "summary", "description", "categories", "screenshots",
                    "content_rating"):
            with self.subTest(tag=tag):
                self.assertIsNotNone(root.find(tag))
        self.assertEqual(root.find("content_rating").get("type"), "oars-1.1")
        self.assertEqual([r.get("version") for r in root.iter("release")][:1], [VERSION])

    def test_lintian_reports_no_error_or_warning(self):
        done = run("lintian", "--no-cfg", "--fail-on", "error,warning", self.deb)
        complaints = [line for line in done.stdout.splitlines() if re.match(r"^[EW]: ", line)]
        self.assertEqual(complaints, [], done.stdout)
        # Status 0 also says lintian itself ran to the end (it gives 2 when it cannot).
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)


def main():
    global CPACK, BUILD, SOURCE, VERSION
    args = sys.argv[1:]
    options = {}
    while len(args) >= 2 and args[0] in ("--cpack", "--build", "--source", "--version"):
        options[args[0]] = args[1]
        args = args[2:]
    if len(options) != 4:
        sys.exit(__doc__)
    CPACK = options["--cpack"]
    BUILD = os.path.abspath(options["--build"])
    SOURCE = os.path.abspath(options["--source"])
    VERSION = options["--version"]
    missing = [t for t in ("dpkg-deb", "dpkg-shlibdeps", "file", "readelf", "lintian", "man",
                           "appstreamcli", "dpkg-parsechangelog") if shutil.which(t) is None]
    if missing:
        sys.exit(f"missing tools (scripts/setup.sh installs them): {' '.join(missing)}")
    unittest.main(argv=[sys.argv[0], *args])


if __name__ == "__main__":
    main()
