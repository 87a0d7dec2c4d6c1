"""The Debian packages, one per program: CPack builds them from the build tree into a scratch
folder, then their control fields, their files and what lintian, man and appstreamcli say about
them are checked, so the packages a user installs cannot rot unnoticed.

Usage: package_test.py --cpack CPACK --build BUILD_DIR --source SOURCE_DIR --version VERSION
       --programs "mervane;tarvodesk" [--instrumented] [unittest arguments]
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
PROGRAMS = []  # the programs this build made, one package each
# A sanitizer or fuzz build: its packages link the sanitizers' runtimes and, since the checked
# functions do not mix with the sanitizers, no _FORTIFY_SOURCE.
INSTRUMENTED = False
SOURCE_PACKAGE = "tarvo-markets"
APP_ID = "com.tarvomarkets.Tarvodesk"

# The product icon's fixed-size renditions, one folder per size ("48x48"), as committed.
ICON_SIZES = sorted(d for d in os.listdir(os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                       os.pardir, "icons"))
                    if re.fullmatch(r"\d+x\d+", d))

# What each package must hold and depend on. "needed": Depends groups besides what
# dpkg-shlibdeps finds in the binary, alternatives in order (apt takes the first); "linked":
# libraries the scan must have found; "never": packages it must not pull in, the other
# program's among them.
PACKAGES = {
    "mervane": {
        "needed": [["ca-certificates"]],  # every fetch is verified against it
        "linked": ["libc6", "libcurl4", "libsimdjson14"],
        "never": ["python3", "fonts-wqy-microhei", "fonts-noto-cjk", "bubblewrap",
                  "xdg-dbus-proxy", "libgtk-3-0", "libwebkit2gtk-4.1-0", "tarvodesk"],
        "words": ["Mervane", "JSON"],
    },
    "tarvodesk": {
        "needed": [
            ["python3"],                              # the service's interpreter
            ["fonts-wqy-microhei", "fonts-noto-cjk"],  # the Chinese interface text, small first
            ["bubblewrap"],                           # the web process's sandbox
            ["xdg-dbus-proxy"],                       # and its D-Bus filter
        ],
        "linked": ["libc6", "libgtk-3-0", "libwebkit2gtk-4.1-0"],
        "never": ["libcurl4", "libsimdjson14", "ca-certificates", "mervane"],
        "words": ["Tarvodesk", "WebKitGTK"],
    },
}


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


def expected_files(package):
    """Every file the package ships, as paths without the leading "./"."""
    files = {
        f"usr/bin/{package}",
        f"usr/share/man/man1/{package}.1.gz",
        f"usr/share/doc/{package}/copyright",
        f"usr/share/doc/{package}/changelog.gz",
    }
    if package == "tarvodesk":
        files |= {
            f"usr/share/applications/{APP_ID}.desktop",
            f"usr/share/metainfo/{APP_ID}.metainfo.xml",
            "usr/share/icons/hicolor/scalable/apps/tarvodesk.svg",
            *(f"usr/share/icons/hicolor/{size}/apps/tarvodesk.png" for size in ICON_SIZES),
            "usr/share/lintian/overrides/tarvodesk",
            "usr/lib/tarvodesk/web-extensions/libtarvo-request-guard.so",
        }
        resources = os.path.join(SOURCE, "shell", "resources")
        files |= {os.path.join("usr/share/tarvodesk", f) for f in files_under(resources)
                  if "__pycache__" not in f.split(os.sep)}
    return files


class Packages(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="tarvo-package-")
        out = os.path.join(cls.tmp.name, "out")
        # -B keeps CPack's staging folder and the packages out of the build tree.
        done = run(CPACK, "-G", "DEB", "--config", os.path.join(BUILD, "CPackConfig.cmake"),
                   "-B", out, cwd=cls.tmp.name)
        debs = sorted(f for f in os.listdir(out) if f.endswith(".deb")) if os.path.isdir(out) \
            else []
        if done.returncode != 0:
            cls.tmp.cleanup()
            raise AssertionError(f"cpack failed:\n{done.stdout}{done.stderr}")
        cls.debs = {name.split("_")[0]: os.path.join(out, name) for name in debs}
        cls.roots = {}
        for package, deb in cls.debs.items():
            root = os.path.join(cls.tmp.name, "root-" + package)
            extracted = run("dpkg-deb", "-x", deb, root)
            if extracted.returncode != 0:
                cls.tmp.cleanup()
                raise AssertionError(extracted.stderr)
            cls.roots[package] = root

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def packages(self):
        """Each package with its subtest, in a stable order."""
        for package in sorted(self.debs):
            with self.subTest(package=package):
                yield package

    def field(self, package, name):
        done = run("dpkg-deb", "-f", self.debs[package], name)
        self.assertEqual(done.returncode, 0, done.stderr)
        return done.stdout.rstrip("\n")

    def shipped(self, package, *parts):
        return os.path.join(self.roots[package], "usr", *parts)

    def test_one_package_per_program(self):
        arch = run("dpkg", "--print-architecture").stdout.strip()
        self.assertEqual(sorted(self.debs), sorted(PROGRAMS))
        for package in self.packages():
            self.assertEqual(os.path.basename(self.debs[package]),
                             f"{package}_{VERSION}_{arch}.deb")
            self.assertEqual([self.field(package, f) for f in
                              ("Package", "Version", "Architecture", "Source")],
                             [package, VERSION, arch, SOURCE_PACKAGE])
            self.assertRegex(self.field(package, "Maintainer"), r"^[^<>]+ <[^<>@\s]+@[^<>@\s]+>$")

    def test_depends_on_what_its_program_needs_and_nothing_of_the_other(self):
        for package in self.packages():
            wanted = PACKAGES[package]
            depends = depends_groups(self.field(package, "Depends"))
            for group in wanted["needed"]:
                self.assertIn(group, depends)
            names = {name for group in depends for name in group}
            self.assertLessEqual(set(wanted["linked"]), names)
            self.assertEqual(names & set(wanted["never"]), set())
            # Beyond the groups above, only the libraries the scan found (a sanitizer build's
            # runtimes pull in more, which no shipped package has).
            extra = names - {n for g in wanted["needed"] for n in g}
            if not INSTRUMENTED:
                self.assertEqual({n for n in extra if not n.startswith("lib")}, set(), extra)
            # Nothing the program needs may be left to a recommendation, which an install
            # without recommends drops.
            recommended = {n for g in depends_groups(self.field(package, "Recommends")) for n in g}
            self.assertEqual(recommended & {n for g in wanted["needed"] for n in g}, set())
            self.assertEqual(recommended & set(wanted["never"]), set())

    def test_description_says_what_the_program_does(self):
        for package in self.packages():
            synopsis, _, extended = self.field(package, "Description").partition("\n")
            self.assertLessEqual(len(synopsis), 80)
            self.assertFalse(synopsis.endswith("."))
            lines = extended.split("\n")
            self.assertGreaterEqual(len(lines), 2)
            for line in lines:
                self.assertTrue(line.startswith(" ") and len(line) <= 80, line)
            text = " ".join(line.strip() for line in lines)
            for word in PACKAGES[package]["words"]:
                self.assertIn(word, text)

    def test_file_list(self):
        for package in self.packages():
            with tarfile.open(fileobj=self.data_archive(package)) as data:
                members = data.getmembers()
            files = {m.name.removeprefix("./"): m for m in members if not m.isdir()}
            self.assertEqual(set(files), expected_files(package))
            for name, member in sorted(files.items()):
                self.assertTrue(member.isfile(), name)
                self.assertEqual((member.uname, member.gname), ("root", "root"), name)
                mode = 0o755 if name.startswith("usr/bin/") else 0o644
                self.assertEqual(member.mode & 0o7777, mode, name)

    def data_archive(self, package):
        """The package's data.tar, as a file object (dpkg-deb unpacks whatever compression)."""
        done = subprocess.run(["dpkg-deb", "--fsys-tarfile", self.debs[package]],
                              capture_output=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        return io.BytesIO(done.stdout)

    def test_programs_are_hardened(self):
        for package in self.packages():
            path = self.shipped(package, "bin", package)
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
            self.assertNotIn(".comment", sections)     # and the compiler's notes gone

    def test_compressed_files_are_reproducible_and_maximal(self):
        for package in self.packages():
            for name in (f"share/man/man1/{package}.1.gz", f"share/doc/{package}/changelog.gz"):
                with open(self.shipped(package, name), "rb") as f:
                    head = f.read(10)
                self.assertEqual(head[:3], b"\x1f\x8b\x08", name)
                flags, mtime, extra = head[3], head[4:8], head[8]
                self.assertEqual((flags & 0x08, mtime), (0, b"\0\0\0\0"), name)  # no name, time
                self.assertEqual(extra, 2, name)  # the best compression

    def test_man_pages_render_without_warnings(self):
        sections = {
            "mervane": ["SYNOPSIS", "DESCRIPTION", "OUTPUT", "LIMITS", "EXIT STATUS",
                        "ENVIRONMENT", "FILES", "EXAMPLES", "SEE ALSO"],
            "tarvodesk": ["SYNOPSIS", "DESCRIPTION", "KEYS", "FILES", "EXIT STATUS", "SEE ALSO"],
        }
        for package in self.packages():
            path = self.shipped(package, "share", "man", "man1", f"{package}.1.gz")
            env = dict(os.environ, MANWIDTH="80", LANG="C.UTF-8", MAN_KEEP_FORMATTING="")
            done = run("man", "--warnings", "-E", "UTF-8", "-l", path, env=env)
            self.assertEqual((done.returncode, done.stderr), (0, ""))
            headings = set(re.findall(r"^([A-Z][A-Z ]+)$", done.stdout, re.M))
            self.assertLessEqual(set(sections[package]), headings)
            with gzip.open(path, "rt", encoding="utf-8") as f:
                source = f.read()
            self.assertRegex(source.partition("\n")[0], rf'^\.TH {package.upper()} 1 \S+ '
                                                         rf'"Tarvo Markets {re.escape(VERSION)}"')
            # A page named in SEE ALSO is installed with the package or one it depends on.
            see_also = source[source.index(".SH SEE ALSO"):]
            named = set(re.findall(r"^\.BR (\S+) \(\d\)", see_also.replace("\\-", "-"), re.M))
            self.assertEqual(named, SEE_ALSO[package])

    def test_fetcher_page_names_the_trust_store_it_uses(self):
        if "mervane" not in self.debs:
            self.skipTest("no fetcher in this build")
        with gzip.open(self.shipped("mervane", "share", "man", "man1", "mervane.1.gz"), "rt",
                       encoding="utf-8") as f:
            files = f.read().split(".SH FILES", 1)[1].split(".SH ", 1)[0]
        # The hashed folder first, the bundle otherwise: the order the program tries them in.
        folder, bundle = files.find("/etc/ssl/certs/\n"), files.find("ca\\-certificates.crt")
        self.assertTrue(0 <= folder < bundle, files)

    def test_changelog_names_this_version(self):
        for package in self.packages():
            done = run("dpkg-parsechangelog", "-l", self.shipped(package, "share", "doc", package,
                                                                 "changelog.gz"))
            self.assertEqual(done.returncode, 0, done.stderr)
            fields = dict(re.findall(r"^(\w+): (.*)$", done.stdout, re.M))
            self.assertEqual((fields["Source"], fields["Version"]), (SOURCE_PACKAGE, VERSION))

    def test_copyright_carries_the_repository_licence(self):
        with open(os.path.join(SOURCE, "LICENSE"), encoding="utf-8") as f:
            repo = f.read()
        self.assertIn("Copyright (c) 2026 Tarvo Markets developers", repo)
        body = repo[repo.index("Permission is hereby granted"):]
        for package in self.packages():
            with open(self.shipped(package, "share", "doc", package, "copyright"),
                      encoding="utf-8") as f:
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
            self.assertEqual(shipped_words, body.split())

    def test_store_metadata(self):
        if "tarvodesk" not in self.debs:
            self.skipTest("no shell in this build")
        path = self.shipped("tarvodesk", "share", "metainfo", f"{APP_ID}.metainfo.xml")
        done = run("appstreamcli", "validate", "--pedantic", "--no-net", path)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        # The one pedantic note is about the id, which is the application's D-Bus name and the
        # desktop entry's: changing its case would change the program's identity.
        notes = [line for line in done.stdout.splitlines() if re.match(r"^[EWIP]: ", line)]
        self.assertEqual(notes, [f"P: {APP_ID}:4: cid-contains-uppercase-letter {APP_ID}"])
        root = ElementTree.parse(path).getroot()
        self.assertEqual((root.tag, root.get("type")), ("component", "desktop-application"))
        self.assertEqual(root.findtext("id"), APP_ID)
        # The launchable is the desktop entry the package ships, and the one program on PATH is
        # provided.
        launchable = root.find("launchable")
        self.assertEqual(launchable.get("type"), "desktop-id")
        self.assertTrue(os.path.isfile(self.shipped("tarvodesk", "share", "applications",
                                                    launchable.text)))
        self.assertEqual([b.text for b in root.iter("binary")],
                         os.listdir(self.shipped("tarvodesk", "bin")))
        for tag in ("name", "summary", "description", "categories", "content_rating"):
            self.assertIsNotNone(root.find(tag), tag)
        # There is no public site: no address is given that would lead nowhere.
        self.assertEqual([e.tag for e in root.iter() if e.tag in ("url", "screenshots")], [])
        self.assertEqual(root.find("content_rating").get("type"), "oars-1.1")
        self.assertEqual([r.get("version") for r in root.iter("release")][:1], [VERSION])

    def test_lintian_is_silent_even_pedantic(self):
        for package in self.packages():
            suppressed = ["--suppress-tags", "hardening-no-fortify-functions"] if INSTRUMENTED \
                else []
            done = run("lintian", "--no-cfg", "--display-info", "--pedantic", "--fail-on",
                       "error,warning,info,pedantic", *suppressed, self.debs[package])
            complaints = [line for line in done.stdout.splitlines()
                          if re.match(r"^[EWIPX]: ", line)]
            self.assertEqual(complaints, [], done.stdout)
            # Status 0 also says lintian itself ran to the end (it gives 2 when it cannot).
            self.assertEqual(done.returncode, 0, done.stdout + done.stderr)


# The pages each man page names in SEE ALSO, each installed by the package's dependencies.
SEE_ALSO = {
    "mervane": {"update-ca-certificates"},  # ca-certificates
    "tarvodesk": {"bwrap", "python3"},      # bubblewrap, python3
}


def main():
    global CPACK, BUILD, SOURCE, VERSION, PROGRAMS, INSTRUMENTED
    args = sys.argv[1:]
    if "--instrumented" in args:
        args.remove("--instrumented")
        INSTRUMENTED = True
    options = {}
    while len(args) >= 2 and args[0] in ("--cpack", "--build", "--source", "--version",
                                         "--programs"):
        options[args[0]] = args[1]
        args = args[2:]
    if len(options) != 5:
        sys.exit(__doc__)
    PROGRAMS = [p for p in options["--programs"].split(";") if p]
    CPACK = options["--cpack"]
    BUILD = os.path.abspath(options["--build"])
    SOURCE = os.path.abspath(options["--source"])
    VERSION = options["--version"]
    missing = [t for t in ("dpkg-deb", "dpkg-shlibdeps", "file", "readelf", "lintian", "man",
                           "appstreamcli", "dpkg-parsechangelog") if shutil.which(t) is None]
    if missing:
        sys.exit(f"missing tools (scripts/test.sh installs them): {' '.join(missing)}")
    unittest.main(argv=[sys.argv[0], *args])


if __name__ == "__main__":
    main()
