// The service supervisor with real child processes: the handshake in its forms, the ends of
// the service, launch failures, the token line, the exact process set-up and the quit.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "service_scene.h"
#include "supervisor-posix.h"

namespace tarvo {
namespace {

using testing::readFile;
using testing::ServiceScene;
using testing::TempDir;
using testing::writeFile;

// The expected texts come from the same linuxFailureTexts() that ServiceScene hands to
// Reader::create, so these tests check which of the failures is reported; the wording itself is
// checked in the tests of the texts.
const std::string cannotStart = linuxFailureTexts().cannotStart;
const std::string timedOut = linuxFailureTexts().startTimedOut;
const std::string stopped = linuxFailureTexts().serviceStopped;

// Only the budget differs from the defaults. The interpreter stays the default one, so
// ServiceScene still checks that it is there before the case starts.
Reader::Settings shortBudget() {
    Reader::Settings settings;
    settings.startupBudgetSeconds = 1;
    return settings;
}

// Services whose first output is not the ready line but which keep running: never loaded,
// the budget runs out.
TEST(Handshake, AnythingButTheReadyLineInOneWriteTimesOut) {
    struct Case {
        const char* what;
        // In these strings a single-escaped line feed ends a Python statement, while a
        // double-escaped one reaches Python as the escape inside its own bytes literal.
        const char* output;  // Python statements writing to descriptor 1
    };
    const Case cases[] = {
        // The line feed goes out only once the shell has read what came before it (the pipe
        // is empty again), so the shell's one read sees "ready" alone however slow it is.
        {"ready, then the line feed in a second write",
         "os.write(1, b'ready')\n"
         "while struct.unpack('i', fcntl.ioctl(1, termios.FIONREAD, bytes(4)))[0]:\n"
         "    time.sleep(0.01)\n"
         "os.write(1, b'\\n')"},
        {"ready line and more", "os.write(1, b'ready\\nlisten 127.0.0.1:18784\\n')"},
        {"carriage return", "os.write(1, b'ready\\r\\n')"},
        {"something else", "os.write(1, b'starting\\n')"},
    };
    for (const auto& c : cases) {
        // The script reads the token line first and, after its output, blocks on its input. It
        // therefore stays alive until the shell closes that input, and the alert can only come
        // from the budget, not from the service ending.
        ServiceScene scene(
            "import fcntl, os, struct, sys, termios, time\n"
            "sys.stdin.buffer.readline()\n" +
                std::string(c.output) + "\nsys.stdin.buffer.read()\n",
            shortBudget());
        scene.reader->applicationDidFinishLaunching();
        ASSERT_TRUE(scene.platform.runUntil([&] { return !scene.platform.alerts.empty(); }))
            << c.what;
        EXPECT_EQ(scene.platform.alerts[0].informativeText, timedOut) << c.what;
        EXPECT_TRUE(scene.platform.loads.empty()) << c.what;
        // Still running when the alert appears: this is what tells a timeout from a stopped
        // service. The scene's destructor then ends the child.
        EXPECT_TRUE(scene.reader->serviceRunning()) << c.what;
    }
}

TEST(Handshake, ServiceThatEndsIsReportedAsStoppedNotAsTimeout) {
    struct Case {
        const char* what;
        const char* script;
    };
    // The cases differ in how far the service gets. One that exits without reading may be gone
    // before the token line is written, and writing to a pipe with no reader raises SIGPIPE or
    // fails with EPIPE, so the test process has to survive that too. For the one that dies after
    // the ready line no claim is made about loads, since its output and its end arrive close
    // together.
    const Case cases[] = {
        {"nothing written", "import sys\nsys.stdin.buffer.readline()\n"},
        {"ends at once without reading", "pass\n"},
        {"dies an instant after ready",
         "import os, sys\nsys.stdin.buffer.readline()\nos.write(1, b'ready\\n')\nos._exit(3)\n"},
        {"killed", "import os, signal\nos.kill(os.getpid(), signal.SIGKILL)\n"},
    };
    for (const auto& c : cases) {
        ServiceScene scene(c.script, shortBudget());
        scene.reader->applicationDidFinishLaunching();
        // The wait is for the end of the service, not for the alert. The assertion right after it
        // therefore also demands that the alert has been raised by the time serviceRunning() turns
        // false.
        ASSERT_TRUE(scene.platform.runUntil([&] { return !scene.reader->serviceRunning(); }))
            << c.what;
        ASSERT_EQ(scene.platform.alerts.size(), 1u) << c.what;
        EXPECT_EQ(scene.platform.alerts[0].informativeText, stopped) << c.what;
        scene.platform.fireTimers();  // the budget finds the failure reported
        EXPECT_EQ(scene.platform.alerts.size(), 1u) << c.what;
        // The service's end and the budget can both report a failure, but the application must be
        // asked to terminate once, not once for each.
        EXPECT_EQ(scene.platform.terminations, 1) << c.what;
    }
}

TEST(Handshake, ServiceEndingAfterASuccessfulStartIsReported) {
    // The half second of sleep leaves time for the load and the finished navigation to be handled
    // before the service ends, so the end counts as one after a good start.
    ServiceScene scene(R"(
import os, sys, time
sys.stdin.buffer.readline()
os.write(1, b"ready\n")
time.sleep(0.5)
)");
    ASSERT_TRUE(scene.launchUntilLoaded());
    // The test itself reports the first page as finished. It must do so before firing the timers,
    // or the budget would still find a start in progress.
    scene.reader->didFinishNavigation(scene.firstView());
    scene.platform.fireTimers();  // after the first page the budget says nothing
    EXPECT_TRUE(scene.platform.alerts.empty());
    ASSERT_TRUE(scene.platform.runUntil([&] { return !scene.platform.alerts.empty(); }));
    EXPECT_EQ(scene.platform.alerts[0].informativeText, stopped);
    EXPECT_EQ(scene.platform.terminations, 1);
}

TEST(LaunchFailure, MissingInterpreterOrUnusableDataFolder) {
    {
        Reader::Settings settings;
        // Because this path is not the default, the check in ServiceScene's constructor lets it
        // through and the failure happens at launch, where it is wanted.
        settings.interpreter = "/nonexistent/bin/python3";
        ServiceScene scene(testing::wellBehavedService, settings);
        scene.reader->applicationDidFinishLaunching();
        // There is no runUntil before this: a launch failure has to be reported before
        // applicationDidFinishLaunching returns.
        ASSERT_EQ(scene.platform.alerts.size(), 1u);
        EXPECT_EQ(scene.platform.alerts[0].informativeText, cannotStart);
        EXPECT_TRUE(scene.platform.timerDelays().empty());  // no budget armed
        EXPECT_FALSE(scene.reader->serviceRunning());
        EXPECT_EQ(scene.platform.terminations, 1);
        // Running the loop a little longer gives a late callback from the failed launch the chance
        // to show up as a second alert or a pending post.
        scene.platform.runFor(std::chrono::milliseconds(200));
        EXPECT_EQ(scene.platform.pendingPosts(), 0u);
        EXPECT_EQ(scene.platform.alerts.size(), 1u);
    }
    {
        // The interpreter is there but is no program.
        TempDir dir;
        // Mode 0644 has no execute bit at all, so executing the file is refused even for root,
        // which needs at least one such bit.
        writeFile(dir.path() + "/python3", "not a program");
        ::chmod((dir.path() + "/python3").c_str(), 0644);
        Reader::Settings settings;
        settings.interpreter = dir.path() + "/python3";
        ServiceScene scene(testing::wellBehavedService, settings);
        scene.reader->applicationDidFinishLaunching();
        ASSERT_EQ(scene.platform.alerts.size(), 1u);
        EXPECT_EQ(scene.platform.alerts[0].informativeText, cannotStart);
        EXPECT_TRUE(scene.platform.timerDelays().empty());
    }
    {
        // A regular file where a parent folder should be: no folder can be made, even as root.
        ServiceScene scene(R"(
open("started", "w").close()
)");
        // ServiceScene's constructor creates only the resources folder, so the support path is
        // still free for a plain file. It has to be written before the launch, which is when the
        // data folder is needed.
        writeFile(scene.dir.path() + "/support", "a file, not a folder");
        scene.reader->applicationDidFinishLaunching();
        ASSERT_EQ(scene.platform.alerts.size(), 1u);
        EXPECT_EQ(scene.platform.alerts[0].informativeText, cannotStart);
        EXPECT_TRUE(scene.platform.timerDelays().empty());
        EXPECT_FALSE(scene.reader->serviceRunning());
        // The first window was on screen before the start failed.
        EXPECT_EQ(scene.platform.log.front(), "installMenus");
        EXPECT_EQ(scene.platform.windows.size(), 1u);
    }
}

TEST(DataFolder, CreatedWithParentsAt0700ExistingOnesKeptAsTheyAre) {
    TempDir dir;
    // With this umask a plain mkdir with 0700 gives 0700 & ~0277 = 0500. The owner could not write
    // there, and without root the next folder down could not be made.
    const mode_t previous = ::umask(0277);  // a umask that would take the owner's bits
    const std::string folder = dir.path() + "/a/b/Tarvo Markets Public";
    // The result is kept and asserted only after the umask is restored, because a failed ASSERT
    // returns at once and the umask belongs to the whole process.
    const bool made = makeDataFolder(folder);
    ::umask(previous);
    ASSERT_TRUE(made);
    for (const std::string& path : {dir.path() + "/a", dir.path() + "/a/b", folder}) {
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        // The mask 07777 takes in the set-id and sticky bits as well, so an extra one of those
        // fails the comparison too.
        EXPECT_EQ(info.st_mode & 07777, 0700u) << path;
    }

    const std::string existing = dir.path() + "/open";
    // The umask can narrow the mode given to mkdir, for example to 0700 under 077, so the chmod
    // that follows sets 0755 for certain.
    ASSERT_EQ(::mkdir(existing.c_str(), 0755), 0);
    ::chmod(existing.c_str(), 0755);
    // An existing folder is accepted with or without a trailing slash, and neither call may
    // tighten its mode.
    EXPECT_TRUE(makeDataFolder(existing + "/"));
    EXPECT_TRUE(makeDataFolder(existing));
    struct stat info {};
    ASSERT_EQ(::stat(existing.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0755u);

    // Three refusals: a plain file at the path itself, a plain file as its parent, and a path that
    // is not absolute.
    writeFile(dir.path() + "/plain", "x");
    EXPECT_FALSE(makeDataFolder(dir.path() + "/plain"));
    EXPECT_FALSE(makeDataFolder(dir.path() + "/plain/sub"));
    EXPECT_FALSE(makeDataFolder("relative/path"));
}

TEST(TokenLine, SixtyFiveBytesThatMatchTheFirstLoadsHeader) {
    ServiceScene scene(R"(
import os, sys
line = sys.stdin.buffer.readline()
with open("token-line", "wb") as f:
    f.write(line)
os.write(1, b"ready\n")
sys.stdin.buffer.read()
)");
    // The script closes its file before it writes the ready line, so once the first load is made
    // the file is complete.
    ASSERT_TRUE(scene.launchUntilLoaded());
    const std::string line = scene.serviceFile("token-line");
    ASSERT_EQ(line.size(), 65u);
    const auto& headers = scene.platform.loads.at(0).request.headers;
    ASSERT_EQ(headers.size(), 1u);
    EXPECT_EQ(headers[0].first, "X-Tarvo-Launch");
    EXPECT_EQ(line, headers[0].second + "\n");
    // The first character that is not a lower-case hex digit is at index 64, the line feed: 64
    // digits and the line feed make the 65 bytes.
    EXPECT_EQ(line.find_first_not_of("0123456789abcdef"), 64u);

    // Another run, another token.
    ServiceScene other;
    ASSERT_TRUE(other.launchUntilLoaded());
    EXPECT_NE(other.platform.loads.at(0).request.headers.at(0).second, headers[0].second);
}

TEST(ProcessSetUp, ExactArgumentsEnvironmentFolderAndDescriptors) {
    ServiceScene scene(R"(
import os, sys
sys.stdin.buffer.readline()
# List the open descriptors before anything else opens one; the listing's own is gone after.
names = os.listdir("/proc/self/fd")
fds = []
for name in names:
    try:
        os.fstat(int(name))
        fds.append(int(name))
    except OSError:
        pass
links = {fd: os.readlink("/proc/self/fd/%d" % fd) for fd in fds}
with open("/proc/self/cmdline", "rb") as f:
    cmdline = f.read()
with open("/proc/self/environ", "rb") as f:
    environ = f.read()
with open("setup", "w") as out:
    out.write(repr({"fds": sorted(fds), "links": links, "cwd": os.getcwd()}) + "\n")
with open("cmdline", "wb") as out:
    out.write(cmdline)
with open("environ", "wb") as out:
    out.write(environ)
os.write(1, b"ready\n")
sys.stdin.buffer.read()
)");
    // A descriptor some library left inheritable must not reach the service either.
    const int inheritable = ::open("/dev/null", O_RDONLY);
    // Numbers 0 to 2 are the service's own streams, so a descriptor landing there would prove
    // nothing. Opened without O_CLOEXEC, this one survives an exec unless the supervisor closes
    // it.
    ASSERT_GE(inheritable, 3);
    const bool loaded = scene.launchUntilLoaded();
    ::close(inheritable);
    ASSERT_TRUE(loaded);
    const std::string script = scene.resources() + "/reader/reader.py";
    // The kernel ends each argument with a null byte, the last one too. The nulls are added as
    // single characters because a string literal converted to std::string would stop at the first
    // one.
    const std::string argv = std::string("/usr/bin/python3") + '\0' + "-I" + '\0' + "-B" + '\0' +
                             "-S" + '\0' + "-u" + '\0' + script + '\0';
    EXPECT_EQ(scene.serviceFile("cmdline"), argv);
    // The whole environment is compared, order included, so a variable leaking in from the test's
    // own environment fails here.
    const std::string env = "HOME=" + scene.dataFolder() + '\0' +
                            "PATH=/usr/bin:/bin:/usr/sbin:/sbin" + '\0' + "LANG=en_US.UTF-8" + '\0';
    EXPECT_EQ(scene.serviceFile("environ"), env);

    const std::string setup = scene.serviceFile("setup");
    EXPECT_NE(setup.find("'fds': [0, 1, 2]"), std::string::npos) << setup;
    EXPECT_NE(setup.find("2: '/dev/null'"), std::string::npos) << setup;
    EXPECT_NE(setup.find("0: 'pipe:["), std::string::npos) << setup;
    EXPECT_NE(setup.find("1: 'pipe:["), std::string::npos) << setup;
    EXPECT_NE(setup.find("'cwd': '" + scene.dataFolder() + "'"), std::string::npos) << setup;
}

TEST(ProcessSetUp, SignalsStartUnblockedAndAtTheirDefaults) {
    // Whoever started the shell may have blocked or ignored signals; the service must still
    // hear the request to terminate.
    sigset_t usr1, previousMask;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    // Blocked signals and ignored ones both pass through fork and exec, so they are set before the
    // launch and undone straight after it, ahead of any assertion that could leave the test.
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &usr1, &previousMask), 0);
    struct sigaction ignore {
    }, previousTerm{};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGTERM, &ignore, &previousTerm), 0);
    ServiceScene scene(R"(
import os, sys
sys.stdin.buffer.readline()
with open("/proc/self/status") as f:
    fields = dict(line.split(":", 1) for line in f if line.startswith(("SigBlk", "SigIgn")))
with open("signals", "w") as out:
    out.write(fields["SigBlk"].strip() + " " + fields["SigIgn"].strip())
os.write(1, b"ready\n")
sys.stdin.buffer.read()
)");
    const bool loaded = scene.launchUntilLoaded();
    ::sigaction(SIGTERM, &previousTerm, nullptr);
    ::pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    ASSERT_TRUE(loaded);
    const std::string signals = scene.serviceFile("signals");
    const auto space = signals.find(' ');
    ASSERT_NE(space, std::string::npos) << signals;
    EXPECT_EQ(std::stoull(signals.substr(0, space), nullptr, 16), 0u) << signals;
    // In these hex masks signal n is bit n - 1, so SIGTERM, 15 on Linux, is 0x4000. Only that bit
    // is tested because Python itself ignores some signals, such as SIGPIPE, when it starts.
    const auto ignored = std::stoull(signals.substr(space + 1), nullptr, 16);
    EXPECT_EQ(ignored & (1ull << (SIGTERM - 1)), 0u) << signals;
}

TEST(Quit, ClosesTheServicesInputAndAsksItToTerminate) {
    // An input at its end stays readable, so select in the handler sees it whether or not the read
    // has already returned. The closing loop waits up to 200 times 0.02 seconds, four seconds, for
    // the handler's file, so the script does not exit before the request arrives.
    ServiceScene scene(R"(
import os, select, signal, sys, time
def term(number, frame):
    # Was the end of input already there when the request to terminate came?
    ready, _, _ = select.select([0], [], [], 0)
    with open("term", "w") as out:
        out.write("eof-first" if ready else "no-eof")
signal.signal(signal.SIGTERM, term)
sys.stdin.buffer.readline()
os.write(1, b"ready\n")
rest = sys.stdin.buffer.read()
with open("eof", "w") as out:
    out.write(repr(rest))
for _ in range(200):
    if os.path.exists("term"):
        break
    time.sleep(0.02)
)");
    ASSERT_TRUE(scene.launchUntilLoaded());
    scene.reader->applicationWillTerminate();
    // Both files are read only after the process has ended, so neither can be caught half written.
    ASSERT_TRUE(scene.platform.runUntil([&] { return !scene.reader->serviceRunning(); }));
    EXPECT_EQ(scene.serviceFile("eof"), "b''");  // nothing after the token line, then the end
    EXPECT_EQ(scene.serviceFile("term"), "eof-first");
    // An end that the quit asked for is not a failure and raises no alert.
    EXPECT_TRUE(scene.platform.alerts.empty());
}

TEST(Quit, NoTerminateRequestToAServiceThatHasEnded) {
    ServiceScene scene("pass\n");
    scene.reader->applicationDidFinishLaunching();
    ASSERT_TRUE(scene.platform.runUntil([&] { return !scene.reader->serviceRunning(); }));
    // The scene's destructor makes the same call again, so it has to be harmless when repeated.
    scene.reader->applicationWillTerminate();  // nothing left to signal, no second alert
    EXPECT_EQ(scene.platform.alerts.size(), 1u);
}

}  // namespace
}  // namespace tarvo
