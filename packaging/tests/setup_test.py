"""scripts/setup.sh as a user meets it: quiet when nothing is missing, one line and a non-zero
status when packages are missing and there is no way to install them, apt-get (through sudo
when not root) otherwise, a failed build reported as a failure, and each set (the shell's, the
fetcher's, everything with the tests' tools) asking only for its own packages.

The script runs for real, with a PATH of stand-ins for the tools it calls (id, dpkg-query,
apt-get, sudo, cmake), each of which notes its command line; nothing is installed or built.

Usage: setup_test.py --script SETUP_SH [unittest arguments]
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SCRIPT = None  # from the command line

# The real tools the script needs besides the stand-ins.
REAL_TOOLS = ("dirname", "grep", "nproc")

STANDINS = {
    "id": 'echo "$FAKE_UID"',
    # Every package is installed except those named in FAKE_MISSING ("*": none is).
    "dpkg-query": """for a in "$@"; do pkg=$a; done
for m in $FAKE_MISSING; do [ "$m" = "$pkg" ] || [ "$m" = "-all-" ] && exit 1; done
printf 'install ok installed'""",
    "apt-get": 'echo "apt-get $*" >>"$CALLS"',
    "sudo": 'echo "sudo $1" >>"$CALLS"; exec "$@"',
    # The build step speaks as ninja does of an up-to-date tree, or fails as a broken build.
    "cmake": """echo "cmake $*" >>"$CALLS"
case " $* " in *" --build "*)
  if [ -n "$FAKE_BUILD_FAILS" ]; then echo "FAILED: shell/bin/tarvodesk"; exit 1; fi
  echo "ninja: no work to do.";;
esac""",
}


class Setup(unittest.TestCase):
    def setUp(self):
        tmp = tempfile.TemporaryDirectory(prefix="tarvo-setup-")
        self.addCleanup(tmp.cleanup)
        self.tmp = tmp.name

    def run_setup(self, uid, missing=(), sudo=True, build_fails=False, args=()):
        """The script's result and the stand-ins' command lines, in order; each run is fresh."""
        run = tempfile.mkdtemp(dir=self.tmp)
        tools = os.path.join(run, "bin")
        os.mkdir(tools)
        calls_file = os.path.join(run, "calls")
        for name, body in STANDINS.items():
            if name == "sudo" and not sudo:
                continue
            path = os.path.join(tools, name)
            with open(path, "w", encoding="utf-8") as f:
                f.write("#!/bin/sh\n" + body + "\n")
            os.chmod(path, 0o755)
        for name in REAL_TOOLS:
            os.symlink(shutil.which(name), os.path.join(tools, name))
        env = {"PATH": tools, "HOME": run, "CALLS": calls_file, "FAKE_UID": str(uid),
               "FAKE_MISSING": " ".join(missing), "FAKE_BUILD_FAILS": "1" if build_fails else "",
               "BUILD_DIR": os.path.join(run, "build")}
        done = subprocess.run([shutil.which("bash"), SCRIPT, *args], env=env, capture_output=True,
                              text=True, timeout=60)
        calls = []
        if os.path.exists(calls_file):
            with open(calls_file, encoding="utf-8") as f:
                calls = f.read().splitlines()
        return done, calls

    def test_quiet_when_nothing_is_missing(self):
        for uid in (0, 1000):
            with self.subTest(uid=uid):
                done, calls = self.run_setup(uid)
                self.assertEqual((done.returncode, done.stdout, done.stderr), (0, "", ""))
                # Configured and built, nothing installed.
                self.assertEqual([c.split()[0] for c in calls], ["cmake", "cmake"])
                self.assertIn("--build", calls[1].split())

    def test_missing_packages_without_sudo_say_what_to_run_in_one_line(self):
        done, calls = self.run_setup(1000, missing=("file", "lintian"), sudo=False)
        self.assertNotEqual(done.returncode, 0)
        self.assertEqual(done.stdout, "")
        lines = done.stderr.splitlines()
        self.assertEqual(len(lines), 1, done.stderr)
        self.assertIn("file lintian", lines[0])
        self.assertIn("apt-get install --no-install-recommends file lintian", lines[0])
        self.assertEqual(calls, [])  # neither installs nor builds

    def test_missing_packages_are_installed_through_sudo_or_as_root(self):
        for uid, sudo, prefix in ((1000, True, ["sudo apt-get"]), (0, True, []),
                                  (0, False, [])):
            with self.subTest(uid=uid, sudo=sudo):
                done, calls = self.run_setup(uid, missing=("file", "lintian"), sudo=sudo)
                self.assertEqual(done.returncode, 0, done.stderr)
                installs = [c for c in calls if c.startswith("apt-get")]
                self.assertEqual(len(installs), 2)
                self.assertTrue(installs[0].startswith("apt-get update"))
                self.assertTrue(installs[1].startswith("apt-get install"))
                self.assertEqual(installs[1].split()[-2:], ["file", "lintian"])
                self.assertEqual([c for c in calls if c.startswith("sudo")], prefix * 2)
                self.assertEqual(calls[-1].split()[:2], ["cmake", "--build"])

    def test_each_set_asks_only_for_what_it_builds_and_runs(self):
        shell = {"libgtk-3-dev", "libwebkit2gtk-4.1-dev", "python3", "fonts-wqy-microhei",
                 "bubblewrap", "xdg-dbus-proxy", "cmake"}
        fetcher = {"libcurl4-openssl-dev", "libsimdjson-dev", "ca-certificates", "cmake"}
        test_tools = {"libgtest-dev", "lintian", "xvfb", "xdotool", "weston", "openbox",
                      "metacity", "clang", "python3-h2", "appstream"}
        bench_tools = {"nginx", "libnginx-mod-http-echo", "curl", "time", "debootstrap"}
        cases = [
            # set, packages it must ask for, packages it must not, the configure's options
            (["shell"], shell, fetcher - {"cmake"} | test_tools | bench_tools,
             {"-DTARVO_SHELL=ON", "-DTARVO_FETCHER=OFF", "-DBUILD_TESTING=OFF"}),
            (["fetcher"], fetcher, shell - {"cmake"} | test_tools | bench_tools,
             {"-DTARVO_SHELL=OFF", "-DTARVO_FETCHER=ON", "-DBUILD_TESTING=OFF"}),
            (["all"], shell | fetcher | test_tools, bench_tools,
             {"-DTARVO_SHELL=ON", "-DTARVO_FETCHER=ON", "-DBUILD_TESTING=ON"}),
            (["bench"], shell | fetcher | test_tools | bench_tools, set(),
             {"-DTARVO_SHELL=ON", "-DTARVO_FETCHER=ON", "-DBUILD_TESTING=ON"}),
            ([], shell | fetcher | test_tools, bench_tools,
             {"-DTARVO_SHELL=ON", "-DTARVO_FETCHER=ON", "-DBUILD_TESTING=ON"}),
        ]
        asked_by = {}
        for args, wanted, unwanted, options in cases:
            with self.subTest(args=args):
                done, calls = self.run_setup(1000, missing=("-all-",), sudo=False, args=args)
                self.assertNotEqual(done.returncode, 0)
                asked = set(done.stderr.split(" with: apt-get install --no-install-recommends ")[1]
                            .split())
                asked_by[tuple(args)] = asked
                self.assertLessEqual(wanted, asked)
                self.assertEqual(asked & unwanted, set())
                done, calls = self.run_setup(0, args=args)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertLessEqual(options, set(calls[0].split()))
        # The tests' set is the two programs' sets with the tools on top.
        self.assertLessEqual(asked_by[("shell",)] | asked_by[("fetcher",)], asked_by[("all",)])
        self.assertLessEqual(asked_by[("all",)], asked_by[("bench",)])

    def test_an_unknown_set_is_refused_in_one_line(self):
        done, calls = self.run_setup(0, args=["everything"])
        self.assertEqual(done.returncode, 2)
        self.assertEqual(len(done.stderr.splitlines()), 1, done.stderr)
        self.assertIn("shell, fetcher, all or bench", done.stderr)
        self.assertEqual(calls, [])

    def test_a_failed_build_fails_the_set_up_and_shows_why(self):
        done, _ = self.run_setup(0, build_fails=True)
        self.assertNotEqual(done.returncode, 0)
        self.assertIn("FAILED: shell/bin/tarvodesk", done.stdout + done.stderr)


def main():
    global SCRIPT
    args = sys.argv[1:]
    if len(args) < 2 or args[0] != "--script":
        sys.exit(__doc__)
    SCRIPT = os.path.abspath(args[1])
    unittest.main(argv=[sys.argv[0], *args[2:]])


if __name__ == "__main__":
    main()
