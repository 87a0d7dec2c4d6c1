// The interfaces through which the shell's core reaches the platform, one per role: the event
// loop, files and folders, and the desktop (windows, views, menus and dialogs).
//
// Everything the shell decides lives in the core (Reader and the plain functions beside it);
// an adapter implements the roles with the toolkit's own calls and turns the toolkit's signals
// into calls on Reader. The interfaces are abstract so they can be mocked out for tests: the
// core tests drive Reader with a recording substitute.
//
// Identities, not toolkit pointers, cross this seam: WindowId and ViewId are opaque values
// that the adapter hands out and maps back to its own objects.
//
// Coordinates are screen points with the origin at the top-left of the screen, y growing
// downwards (an adapter on a platform with another origin converts).
#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "rendering.h"

namespace tarvo {

struct WindowId {
    std::uint64_t value = 0;
    auto operator<=>(const WindowId&) const = default;
};

struct ViewId {
    std::uint64_t value = 0;
    auto operator<=>(const ViewId&) const = default;
};

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};

struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};

struct Rect {
    Point origin;  // top-left corner
    Size size;
    bool operator==(const Rect&) const = default;
};

// A page load as the core wants it made.
struct Request {
    enum class Cache {
        protocolDefault,     // the protocol's own caching rules
        reloadIgnoringCache  // always fetched from the server, never from a local cache
    };
    std::string url;
    Cache cache = Cache::protocolDefault;
    double timeoutSeconds = 60;
    std::vector<std::pair<std::string, std::string>> headers;
};

// How a new web view is configured.
struct Configuration {
    // Share the configuration (and with it the script message handlers) of this view, as a
    // window opened by a page does. Absent: a fresh configuration.
    std::optional<ViewId> relatedTo;
    // Script message names to register on a fresh configuration.
    std::vector<std::string> messageHandlers;
};

// Where a window goes and how big it is, in logical pixels; also what is kept of a window's
// frame across runs. The size is the window's inside (its menu bar, if it has one, and its web
// view) without the frame the desktop draws; the origin is the window's top-left corner.
struct Placement {
    std::optional<Point> origin;  // absent where window positions cannot be set
    Size size;
    bool maximised = false;
    bool operator==(const Placement&) const = default;
};

// A window's frame as it is kept across runs: whole logical pixels, each value possibly missing
// (kept_frame.h says what is kept and how it is read back).
struct KeptFrame {
    std::optional<long> x;  // the top-left corner; absent where positions cannot be set
    std::optional<long> y;
    std::optional<long> width;
    std::optional<long> height;
    bool maximised = false;
    bool operator==(const KeptFrame&) const = default;
};

struct WindowSpec {
    std::string title;
};

struct WindowAndView {
    WindowId window;
    ViewId view;
    // The height the window's menu bar takes above the web view, in logical pixels (0 where
    // the menu bar is not inside the window): the window is that much taller than its view.
    double menuBarHeight = 0;
};

// An open window as the windows menu lists it.
struct ListedWindow {
    WindowId window;
    std::string title;
    bool operator==(const ListedWindow&) const = default;
};

// The editing commands of the edit menu, carried out on the focused web view.
enum class EditCommand { cut, copy, paste, selectAll };

// Menu commands. Each goes to the controller (Reader::perform), which carries it out with the
// desktop's operations below.
enum class Action {
    about,
    hide,
    quit,
    newChart,
    tools,
    closeWindow,
    minimize,
    cut,
    copy,
    paste,
    selectAll,
};

struct MenuItem {
    std::string title;
    Action action;
    char key = 0;  // one lowercase letter with the platform's default modifier; 0 for none
};

struct Menu {
    std::string title;
    std::vector<MenuItem> items;
    bool windowsMenu = false;  // the platform lists the open windows below its items
};

using MenuBar = std::vector<Menu>;

// The texts of a file panel: its title, its accept button and its cancel button.
struct PanelTexts {
    std::string title;
    std::string accept;
    std::string cancel;
};

struct FileFilter {
    std::string name;
    std::vector<std::string> mimeTypes;
    std::vector<std::string> patterns;
};

// ---- the three roles an adapter plays ----
//
// The core asks for work on the main thread through EventLoop, for its folders and files
// through Files, and for everything the user sees through Desktop. One adapter object usually
// plays all three (Platform below); parts of the core that need only one role take only that.

// The main thread's event loop.
class EventLoop {
  public:
    virtual ~EventLoop() = default;
    // Runs fn on the main thread, after the work queued before it. Callable from any thread.
    virtual void postToMain(std::function<void()> fn) = 0;
    // Runs fn once on the main thread, not earlier than the given number of seconds from now.
    virtual void after(double seconds, std::function<void()> fn) = 0;
};

// Folders, files and what is kept across runs.
class Files {
  public:
    virtual ~Files() = default;
    // The per-user folder for application data: absolute, no trailing "/". The core adds its
    // own folder name below it.
    virtual std::string userDataFolder() = 0;
    // The folder that holds the shell's resources (the service script below it).
    virtual std::string resourcesFolder() = 0;
    // Writes the bytes to the path atomically and durably: the target is replaced whole or
    // left as it was. Nothing on success, the system's reason on failure (it names no file:
    // the core says which file could not be written).
    virtual std::optional<std::string> writeAtomically(const std::string& path,
                                                       const std::vector<unsigned char>& bytes) = 0;
    // The values kept under the name (by this run or an earlier one) as they were read, each
    // absent when missing or not a number; nothing when nothing is kept under the name.
    virtual std::optional<KeptFrame> savedFrame(const std::string& name) = 0;
    // Keeps the frame's values under the name for later windows and later runs, replacing
    // those given and leaving the others as they were. A failed write loses only this frame.
    virtual void saveFrame(const std::string& name, const KeptFrame& frame) = 0;
};

// What the user sees and uses: the application, its menus, windows, web views and dialogs.
class Desktop {
  public:
    virtual ~Desktop() = default;

    // ---- application ----
    virtual void installMenus(const MenuBar& bar) = 0;
    // Brings the application to the front with this window, even when another application is
    // active.
    virtual void activate(WindowId front) = 0;
    // Quits the application. The adapter calls Reader::applicationWillTerminate() before the
    // event loop ends. Safe to call more than once; later calls do nothing.
    virtual void terminate() = 0;
    // A modal alert with one button, over the parent window when there is one. Returns at
    // once; dismissed runs later on the main thread, once, when the button has been pressed or
    // the alert closed in any other way.
    virtual void alert(std::optional<WindowId> parent, const std::string& messageText,
                       const std::string& informativeText, const std::string& button,
                       std::function<void()> dismissed) = 0;
    // A modal alert for an error, with the error's text and one button. Returns at once.
    virtual void errorAlert(std::optional<WindowId> parent, const std::string& title,
                            const std::string& errorText, const std::string& button) = 0;
    // The application's About window, naming it.
    virtual void about(std::optional<WindowId> parent, const std::string& name) = 0;
    // The windows menu of every window lists these, in this order.
    virtual void listWindows(const std::vector<ListedWindow>& windows) = 0;

    // ---- screens and windows ----
    // The usable part of the screen that new windows open on, in logical pixels, or nothing
    // when there is none.
    virtual std::optional<Rect> visibleScreen() = 0;
    // False where a program can neither set nor read where its windows are (Wayland): there
    // the compositor places them.
    virtual bool canPositionWindows() = 0;
    // How much wider and taller a shell window is than its inside (its menu bar and web
    // view): the title bar and borders the desktop adds. Measured on an open window where
    // there is one, else the adapter's estimate for this desktop.
    virtual Size windowChrome() = 0;
    // Makes a window holding the menu bar and one web view. Nothing is shown or loaded yet.
    // From then on the adapter reports the window's frame and state to
    // Reader::windowFrameChanged and its keyboard focus to Reader::windowDidFocus and
    // Reader::windowDidLoseFocus.
    virtual WindowAndView makeWindow(const WindowSpec& shape, const Configuration& config) = 0;
    // The smallest size the user may give the window (its inside, as in Placement).
    virtual void setMinimumSize(WindowId window, Size minimum) = 0;
    // Sizes the window, moves it to the origin when there is one, and maximises it when asked
    // (the size then stays its unmaximised size).
    virtual void place(WindowId window, const Placement& placement) = 0;
    // Shows a new window, gives it keyboard focus and brings it to the front.
    virtual void show(WindowId window) = 0;
    // Brings an open window to the front with keyboard focus, restoring it when minimised, as
    // the user's latest action (or the application's activation) allows.
    virtual void raise(WindowId window) = 0;
    virtual void setTitle(WindowId window, const std::string& title) = 0;
    virtual void minimize(WindowId window) = 0;
    // Takes the window off the screen (withdrawn, not minimised), keeping its size, place and
    // page.
    virtual void withdraw(WindowId window) = 0;
    // Puts a withdrawn window back on the screen as it was, without asking for the focus
    // (raise() does that).
    virtual void unwithdraw(WindowId window) = 0;
    // Closes the window as its close button does (the adapter then reports
    // Reader::windowWillClose).
    virtual void close(WindowId window) = 0;

    // ---- web views ----
    virtual void load(ViewId view, const Request& request) = 0;
    virtual void stopLoading(ViewId view) = 0;
    // The page title the web view reports; nothing when it reports none.
    virtual std::optional<std::string> title(ViewId view) = 0;
    // Loads the view's current page again (after its web process ended).
    virtual void reload(ViewId view) = 0;
    // Goes back to the page shown before the current one, if there is one.
    virtual void restorePreviousPage(ViewId view) = 0;
    virtual void edit(ViewId view, EditCommand command) = 0;
    // What the display can tell about rendering, asked once at launch, before any view.
    virtual DisplayFacts displayFacts() = 0;
    // Sets the web engine up for every view to come; called once, before the first view is
    // made. The check behind webProcessesSandboxed may start here and run meanwhile.
    virtual void prepareWebViews(const RenderingPlan& plan) = 0;
    // Whether the web views' content processes run in a sandbox: answer runs on the main
    // thread, at once when that is known, else once the check ends, while the loop keeps
    // running (the check starts a process, which can take long on a busy machine). Asked
    // before the first page is loaded; no page is loaded when the answer is false.
    virtual void webProcessesSandboxed(std::function<void(bool sandboxed)> answer) = 0;
    // Whether those sandboxed processes can reach the display the shell runs on; asked, like
    // the sandbox, before the first view.
    virtual bool webProcessesReachDisplay() = 0;

    // ---- the outside world ----
    // Hands a URL to the system, which opens it in the user's default browser; from is the
    // window whose page asked.
    virtual void openInBrowser(const std::string& url, std::optional<WindowId> from) = 0;

    // ---- panels (window-modal; the completion runs later on the main thread) ----
    // A save panel with the name filled in; completion gets the chosen path, or nothing.
    virtual void savePanel(WindowId window, const PanelTexts& texts, const std::string& name,
                           std::function<void(std::optional<std::string>)> completion) = 0;
    // An open panel for exactly one file, no folders, restricted to the filter; completion
    // gets the chosen path, or nothing.
    virtual void openPanel(WindowId window, const PanelTexts& texts, const FileFilter& filter,
                           std::function<void(std::optional<std::string>)> completion) = 0;
};

// All three roles in one object, as the adapter and the tests' recording platform provide them.
class Platform : public EventLoop, public Files, public Desktop {};

}  // namespace tarvo
