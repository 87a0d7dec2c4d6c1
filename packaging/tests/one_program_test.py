"""A build of one program alone, on a machine that lacks GoogleTest: it configures without the
other program's libraries, builds, installs only its own program's files, and its test list says
in one failing test what is missing instead of failing to configure.

The fetcher alone is configured, built and installed in a scratch folder; the shell alone only
configured (building it takes minutes; its install rules are the component the layout test
installs on its own). GoogleTest, and for the shell simdjson, are hidden from the configure.
Each case runs only where this build has its program: a build of one program has only that
program's libraries, and the other case could not configure there.

Usage: one_program_test.py --cmake CMAKE --ctest CTEST --source SOURCE_DIR --generator GEN
       --compiler CXX --programs "mervane;tarvodesk" [unittest arguments]
"""

import os
import re
import subprocess
import sys
import tempfile
import unittest

CMAKE = CTEST = SOURCE = GENERATOR = COMPILER = None  # from the command line
PROGRAMS = []  # the programs this build made
HIDE_GTEST = "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON"


def run(*args, timeout=120):
    return subprocess.run(list(args), capture_output=True, text=True, timeout=timeout)


def cache(build):
    """The configured cache as a dict of name to value."""
    with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as f:
        return dict(re.findall(r"^([A-Za-z_][\w.-]*):\w+=(.*)$", f.read(), re.M))


def test_names(build):
    done = run(CTEST, "--test-dir", build, "-N")
    return re.findall(r"Test\s+#\d+: (\S+)", done.stdout)


def files_under(root):
    out = set()
    for folder, _, files in os.walk(root):
        out.update(os.path.relpath(os.path.join(folder, f), root) for f in files)
    return out


class OneProgram(unittest.TestCase):
    def setUp(self):
        tmp = tempfile.TemporaryDirectory(prefix="tarvo-one-program-")
        self.addCleanup(tmp.cleanup)
        self.tmp = tmp.name

    def configure(self, *options):
        build = os.path.join(self.tmp, "build")
        done = run(CMAKE, "-S", SOURCE, "-B", build, "-G", GENERATOR,
                   f"-DCMAKE_CXX_COMPILER={COMPILER}", HIDE_GTEST, *options)
        return build, done

    def require_program(self, program):
        if program not in PROGRAMS:
            self.skipTest(f"this build has no {program}, so not its libraries either")

    def assert_gtest_missing_test(self, build, program):
        names = test_names(build)
        self.assertIn(f"{program}.unit.GoogleTestMissing", names)
        done = run(CTEST, "--test-dir", build, "-R", f"^{program}\\.unit\\.GoogleTestMissing$",
                   "--output-on-failure")
        self.assertNotEqual(done.returncode, 0)
        self.assertIn("GoogleTest is missing (apt-get install libgtest-dev libgmock-dev)",
                      done.stdout)
        return names

    def test_fetcher_alone_builds_and_installs_only_its_files(self):
        self.require_program("mervane")
        build, done = self.configure("-DTARVO_SHELL=OFF")
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        values = cache(build)
        # The shell's libraries were never looked up.
        self.assertEqual([k for k in values if re.match(r"^(GTK3|WEBKITGTK|WAYLAND)_", k)], [])
        names = self.assert_gtest_missing_test(build, "fetcher")
        self.assertEqual([n for n in names if n.startswith(("shell.", "service."))], [])
        built = run(CMAKE, "--build", build, "-j", str(os.cpu_count() or 2), timeout=900)
        self.assertEqual(built.returncode, 0, built.stdout[-4000:] + built.stderr)
        prefix = os.path.join(self.tmp, "prefix")
        installed = run(CMAKE, "--install", build, "--prefix", prefix)
        self.assertEqual(installed.returncode, 0, installed.stdout + installed.stderr)
        self.assertEqual(files_under(prefix),
                         {"bin/mervane", "share/man/man1/mervane.1.gz",
                          "share/doc/mervane/copyright", "share/doc/mervane/changelog.gz"})

    def test_shell_alone_configures_without_the_fetchers_libraries(self):
        self.require_program("tarvodesk")
        build, done = self.configure("-DTARVO_FETCHER=OFF",
                                     "-DCMAKE_DISABLE_FIND_PACKAGE_simdjson=ON")
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        values = cache(build)
        self.assertEqual([k for k in values if re.match(r"^(CURL|simdjson)_", k)], [])
        names = self.assert_gtest_missing_test(build, "shell")
        self.assertEqual([n for n in names if n.startswith("fetcher.")], [])
        with open(os.path.join(build, "CPackConfig.cmake"), encoding="utf-8") as f:
            self.assertIn('set(CPACK_COMPONENTS_ALL "tarvodesk")', f.read())

    def test_neither_program_is_refused_in_one_line(self):
        _, done = self.configure("-DTARVO_FETCHER=OFF", "-DTARVO_SHELL=OFF")
        self.assertNotEqual(done.returncode, 0)
        self.assertIn("TARVO_FETCHER and TARVO_SHELL are both OFF", done.stderr)


def main():
    global CMAKE, CTEST, SOURCE, GENERATOR, COMPILER, PROGRAMS
    args = sys.argv[1:]
    options = {}
    while len(args) >= 2 and args[0] in ("--cmake", "--ctest", "--source", "--generator",
                                         "--compiler", "--programs"):
        options[args[0]] = args[1]
        args = args[2:]
    if len(options) != 6:
        sys.exit(__doc__)
    PROGRAMS = [p for p in options["--programs"].split(";") if p]
    CMAKE, CTEST, GENERATOR, COMPILER = (options[k] for k in ("--cmake", "--ctest",
                                                             "--generator", "--compiler"))
    SOURCE = os.path.abspath(options["--source"])
    unittest.main(argv=[sys.argv[0], *args])


if __name__ == "__main__":
    main()
