/*
 * Turns test steps into xdotool command chains and finds windows through xcb. Each hand action
 * ends in act(), which runs the chain through runXdotool() and throws when that reports failure;
 * xdotool() answers the output alone and ignores failure. On the UI thread the wait for xdotool
 * keeps handling events, on other threads it blocks. The xcb helpers share Qt's own connection, so
 * they need a QGuiApplication on X. ElsewhereWindow and WindowManager hold the child processes
 * they start and wait in their constructors for these to show on the screen.
 */
#include "QarvoMac/ScreenInput.h"

#include "ChildProcess.h"
#include "Platform/Process.h"
#include "QarvoMac/WindowTestSupport.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QRect>
#include <QScreen>
#include <QThread>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>
#include <xcb/xcb.h>

namespace qarvo::test {

namespace {

QStringList point(const QPoint& global) {
    return {QString::number(global.x()), QString::number(global.y())};
}

bool onUIThread() {
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

struct Outcome {
    bool succeeded = false;
    std::string output;
};

// Found once, so a test may narrow PATH to its own programs.
const std::string& xdotoolProgram() {
    static const std::string program = findProgram("xdotool").string();
    return program;
}

// The clicks xdotool makes arrive as events of this program, so the UI thread must not block here:
// it polls the process inside waitUntil(), for at most 30 seconds. Another thread leaves the UI
// thread free and can simply wait.
Outcome runXdotool(const QStringList& arguments) {
    if (onUIThread()) {
        QProcess process;
        process.start(QString::fromStdString(xdotoolProgram()), arguments);
        waitUntil([&] { return process.state() == QProcess::NotRunning; }, 30000);
        return {process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
                process.readAllStandardOutput().toStdString()};
    }
    std::vector<std::string> argv{xdotoolProgram()};
    for (const QString& argument : arguments)
        argv.push_back(argument.toStdString());
    const auto result = Process::run(argv, {.timeLimit = std::chrono::seconds(30)});
    return {result.launched && result.exitCode == 0, result.output};
}

// An action of the hands, which must take place.
void act(const QStringList& arguments) {
    if (!runXdotool(arguments).succeeded)
        throw std::runtime_error("xdotool failed: " + arguments.join(' ').toStdString());
}

// Null without an application or when Qt runs on another platform than X11; the connection stays
// Qt's and must not be closed here.
xcb_connection_t* xConnection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// Whether the root window names a window manager's check window, as every EWMH manager does.
bool windowManagerRuns() {
    xcb_connection_t* c = xConnection();
    if (!c) return false;
    const char* name = "_NET_SUPPORTING_WM_CHECK";
    // The 1 asks for the atom only if it exists already. An unknown name gives atom 0, the
    // property request then fails, and the null reply counts as no manager.
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 1, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    if (!atom) return false;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_get_property_reply_t* property =
        xcb_get_property_reply(c, xcb_get_property(c, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
    // A window id is 32 bits, so a property that holds one is 4 bytes long; one that is absent or
    // of another type gives length 0.
    const bool found = property && xcb_get_property_value_length(property) == 4;
    std::free(property);
    std::free(atom);
    return found;
}

// xcb allocates replies with malloc and leaves them to the caller, hence free() as the deleter.
template <class Reply> using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

struct Tree {
    xcb_window_t root = XCB_WINDOW_NONE;
    xcb_window_t parent = XCB_WINDOW_NONE;
    std::vector<xcb_window_t> children;
};

std::optional<Tree> treeOf(xcb_connection_t* c, xcb_window_t window) {
    Owned<xcb_query_tree_reply_t> reply(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr),
                                        &std::free);
    if (!reply) return std::nullopt;
    const xcb_window_t* children = xcb_query_tree_children(reply.get());
    return Tree{reply->root, reply->parent,
                std::vector<xcb_window_t>(children, children + xcb_query_tree_children_length(reply.get()))};
}

bool viewable(xcb_connection_t* c, xcb_window_t window) {
    Owned<xcb_get_window_attributes_reply_t> reply(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr), &std::free);
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

std::vector<xcb_window_t> viewableChildren(xcb_connection_t* c, xcb_window_t window) {
    std::vector<xcb_window_t> shown;
    if (const auto tree = treeOf(c, window))
        for (xcb_window_t child : tree->children)
            if (viewable(c, child)) shown.push_back(child);
    return shown;
}

// A window's rectangle on the screen.
std::optional<QRect> screenRect(xcb_connection_t* c, xcb_window_t window, xcb_window_t root) {
    Owned<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr),
                                             &std::free);
    // The geometry's own x and y are relative to the parent, so the window's corner (0, 0) is
    // translated to the root instead.
    Owned<xcb_translate_coordinates_reply_t> origin(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, root, 0, 0), nullptr),
        &std::free);
    if (!geometry || !origin) return std::nullopt;
    return QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
}

} // namespace

std::optional<QPoint> ScreenInput::minimiseButtonOf(const QWidget& window) {
    xcb_connection_t* c = xConnection();
    if (!c) return std::nullopt;
    // The frame: the window manager's window around the program's, a child of the root.
    xcb_window_t frame = static_cast<xcb_window_t>(window.winId());
    // Climbs until the parent is the root. For a program's window directly inside its frame, the
    // first pass moves up to the frame and the next check stops there. A window that vanishes on
    // the way ends the climb with no tree.
    std::optional<Tree> tree = treeOf(c, frame);
    for (; tree && tree->parent != tree->root; tree = treeOf(c, frame))
        frame = tree->parent;
    if (!tree) return std::nullopt;
    // openbox's title bar is the frame's window with the most windows shown in it: the label, the
    // square icon and buttons in the layout "NLIMC" (the minimise button the third square from the
    // right) and the thin grips at its corners.
    std::vector<xcb_window_t> parts;
    for (xcb_window_t child : viewableChildren(c, frame))
        if (auto shown = viewableChildren(c, child); shown.size() > parts.size()) parts = std::move(shown);
    std::vector<QRect> squares;
    for (xcb_window_t part : parts)
        if (auto rect = screenRect(c, part, tree->root);
            rect && rect->width() == rect->height() && rect->width() > 4)
            squares.push_back(*rect);
    if (squares.size() < 3) return std::nullopt;
    // The server lists children by stacking order, so they are sorted from left to right first.
    // Four squares, N, I, M and C, then give index 4 - 3 = 1, the I.
    std::sort(squares.begin(), squares.end(), [](const QRect& a, const QRect& b) { return a.x() < b.x(); });
    return squares[squares.size() - 3].center();
}

bool ScreenInput::available() {
    return QGuiApplication::platformName() == "xcb" && !xdotoolProgram().empty();
}

std::string ScreenInput::xdotool(const QStringList& arguments) {
    return runXdotool(arguments).output;
}

void ScreenInput::pause(int milliseconds) {
    if (onUIThread())
        waitUntil([] { return false; }, milliseconds);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void ScreenInput::moveTo(const QPoint& global) {
    act(QStringList{"mousemove"} << point(global) << "sleep"
                                 << "0.2");
}

void ScreenInput::click(const QPoint& global, int button) {
    act(QStringList{"mousemove"} << point(global) << "sleep"
                                 << "0.2"
                                 << "click" << QString::number(button) << "sleep"
                                 << "0.2");
}

void ScreenInput::doubleClick(const QPoint& global) {
    act(QStringList{"mousemove"} << point(global) << "sleep"
                                 << "0.2"
                                 << "click"
                                 << "--repeat"
                                 << "2"
                                 << "--delay"
                                 << "80"
                                 << "1"
                                 << "sleep"
                                 << "0.3");
}

// One chain holds the press, twelve moves and the release, with about 2 seconds of sleeps in all
// (0.3 + 12 x 0.1 + 0.5).
void ScreenInput::drag(const QPoint& from, const QPoint& to) {
    QStringList script = QStringList{"mousemove"} << point(from) << "sleep"
                                                  << "0.3"
                                                  << "mousedown"
                                                  << "1";
    // Multiplying before dividing makes the last step land exactly on `to`: from x 100 to 110,
    // step 1 gives 100 + 10 / 12 = 100, step 6 gives 105 and step 12 gives 110.
    for (int step = 1; step <= 12; ++step)
        script << "mousemove" << QString::number(from.x() + (to.x() - from.x()) * step / 12)
               << QString::number(from.y() + (to.y() - from.y()) * step / 12) << "sleep"
               << "0.1";
    script << "sleep"
           << "0.5"
           << "mouseup"
           << "1";
    act(script);
}

// Reads the widget's geometry, so it belongs on the UI thread, as do clickOn() and clickAt();
// ScreenUser reads places there first and passes plain points.
QPoint ScreenInput::centreOf(const QWidget& widget) {
    return widget.mapToGlobal(widget.rect().center());
}

void ScreenInput::clickOn(const QWidget& widget) {
    click(centreOf(widget));
}

void ScreenInput::clickAt(const QWidget& widget, const QPoint& local) {
    click(widget.mapToGlobal(local));
}

void ScreenInput::keys(const QStringList& names) {
    // Each name is its own run, so a failing one throws and the names after it are not pressed.
    // Modifiers still held are released for the key.
    for (const QString& name : names)
        act({"key", "--clearmodifiers", "--delay", "60", name});
    pause(150);
}

// At 40 ms a character, about 750 characters use up the 30 seconds that runXdotool() allows.
void ScreenInput::type(const QString& text) {
    // "type" takes every word after it as text: nothing may follow it in the chain.
    act({"type", "--delay", "40", text});
    pause(150);
}

bool ScreenInput::saveScreen(const std::filesystem::path& file) {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen && screen->grabWindow(0).save(QString::fromStdString(file.string()), "PNG");
}

ElsewhereWindow::ElsewhereWindow(const std::string& copied)
    : process_(std::make_unique<ChildProcess>(
          copied.empty()
              ? std::vector<std::string>{python3, std::string(QARVO_TEST_FIXTURES) + "/elsewhere_window.py"}
              : std::vector<std::string>{python3, std::string(QARVO_TEST_FIXTURES) + "/elsewhere_window.py",
                                         copied},
          ChildProcess::Options{})) {
    // A search before the window is up gives empty output and is simply repeated. If none ever
    // appears, window_ stays empty and focus() does nothing.
    waitUntil([&] {
        window_ = ScreenInput::xdotool({"search", "--onlyvisible", "--name", "^qarvo elsewhere$"});
        return !window_.empty();
    });
    // xdotool prints one window id per line; the first is kept.
    window_ = window_.substr(0, window_.find('\n'));
}

// Defined here because unique_ptr needs the complete ChildProcess, which the header only declares.
ElsewhereWindow::~ElsewhereWindow() = default;

void ElsewhereWindow::focus() {
    if (window_.empty()) return;
    ScreenInput::xdotool({"windowactivate", "--sync", QString::fromStdString(window_)});
    ScreenInput::xdotool(
        {"mousemove", "--window", QString::fromStdString(window_), "60", "60", "click", "1", "sleep", "0.3"});
    waitUntil([] { return QGuiApplication::focusWindow() == nullptr; }, 3000);
}

// With a manager already there or no openbox found, process_ stays null and the destructor has
// nothing to stop. running() needs Qt's X connection, so the application must exist first.
WindowManager::WindowManager() {
    if (running() || findProgram("openbox").empty()) return;
    process_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{findProgram("openbox").string(), "--sm-disable"}, ChildProcess::Options{});
    waitUntil(running, 10000);
}

WindowManager::~WindowManager() = default;

bool WindowManager::running() {
    return windowManagerRuns();
}

} // namespace qarvo::test
