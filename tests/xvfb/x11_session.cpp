// SPDX-License-Identifier: MIT
#include "x11_session.h"

#include <X11/Xlib.h>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>

// Drives a program from outside and looks at it over a separate X connection. The session's
// methods share the one display opened in its constructor: they find a window by title, read its
// geometry, properties and pixels back from the server, and send it XTest input or client
// messages. Xlib queues requests, so methods that send input end with a flush. The server and the
// program react in their own time, so results are awaited by polling. A second class starts the
// program as a child process and collects its exit status.
extern char** environ;

void Pause(int Ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(Ms));
}

// Condition is tested before the clock, so it runs at least once even with a timeout of 0. Time
// spent inside Condition counts towards the timeout, and a test begun just before the deadline may
// finish after it.
bool WaitUntil(const std::function<bool()>& Condition, int TimeoutMs)
{
    // The steady clock keeps the wait right when the system time is changed meanwhile.
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
    for (;;) {
        if (Condition()) return true;
        if (std::chrono::steady_clock::now() >= Deadline) return false;
        Pause(20);
    }
}

// Writes a binary PPM: a short text header, then three bytes a pixel, row by row. When the file
// cannot be opened nothing is written and the caller is not told.
void TScreenshot::SavePpm(const std::string& Path) const
{
    FILE* File = std::fopen(Path.c_str(), "wb");
    if (File == nullptr) return;
    std::fprintf(File, "P6\n%d %d\n255\n", Width, Height);
    for (const std::uint32_t P : Pixels) {
        // Each cast keeps the low eight bits of the shifted value: 0xFFC896 becomes the bytes FF,
        // C8, 96.
        const unsigned char Rgb[3] = {static_cast<unsigned char>(P >> 16), static_cast<unsigned char>(P >> 8),
                                      static_cast<unsigned char>(P)};
        std::fwrite(Rgb, 1, 3, File);
    }
    std::fclose(File);
}

namespace {

// Windows come and go while they are looked at; a request on one that has just gone is no error.
int IgnoreError(Display*, XErrorEvent*)
{
    // Xlib ignores the value returned here. Its default handler would end the whole test process;
    // with this one, the failed call reports through its own result instead.
    return 0;
}

} // namespace

TX11Session::TX11Session() : FDisplay(nullptr)
{
    // A busy server may turn a connection away for a moment.
    WaitUntil([&] { return (FDisplay = XOpenDisplay(nullptr)) != nullptr; }, 5000);
    // A constructor that throws is not followed by the destructor, so XCloseDisplay never gets the
    // null pointer.
    if (FDisplay == nullptr) throw std::runtime_error("no X display (is DISPLAY set?)");
    // The handler belongs to the process, not to this connection, and stays in place after the
    // session ends.
    XSetErrorHandler(IgnoreError);
}

TX11Session::~TX11Session()
{
    XCloseDisplay(FDisplay);
}

int TX11Session::ScreenWidth() const
{
    return DisplayWidth(FDisplay, DefaultScreen(FDisplay));
}
int TX11Session::ScreenHeight() const
{
    return DisplayHeight(FDisplay, DefaultScreen(FDisplay));
}

// A window without the property, or with one of another type, gives an empty title. The length
// 1024 counts 32-bit units, so up to 4096 bytes of UTF-8 are read.
std::string TX11Session::TitleOf(TWindowId W)
{
    const Atom NetWmName = XInternAtom(FDisplay, "_NET_WM_NAME", False);
    const Atom Utf8 = XInternAtom(FDisplay, "UTF8_STRING", False);
    Atom Type;
    int Format;
    unsigned long Items, After;
    unsigned char* Data = nullptr;
    std::string Title;
    if (XGetWindowProperty(FDisplay, W, NetWmName, 0, 1024, False, Utf8, &Type, &Format, &Items, &After, &Data) == Success &&
        Data != nullptr) {
        Title.assign(reinterpret_cast<char*>(Data), Items);
        XFree(Data);
    }
    return Title;
}

// Searches depth first, testing a window before its descendants, because a window manager puts the
// program's window inside a frame of its own. Unmapped windows never match. A window that vanishes
// during the search makes XQueryTree fail and just ends that branch.
std::optional<TWindowId> TX11Session::Find(TWindowId Parent, const std::string& Title)
{
    Window Root, ParentOut;
    Window* Children = nullptr;
    unsigned Count = 0;
    if (!XQueryTree(FDisplay, Parent, &Root, &ParentOut, &Children, &Count)) return std::nullopt;
    std::optional<TWindowId> Found;
    // The loop stops through its condition rather than by a return, so that the list of children
    // is still freed below.
    for (unsigned I = 0; I < Count && !Found; ++I) {
        XWindowAttributes Attributes;
        if (XGetWindowAttributes(FDisplay, Children[I], &Attributes) && Attributes.map_state == IsViewable && TitleOf(Children[I]) == Title)
            Found = Children[I];
        else
            Found = Find(Children[I], Title);
    }
    if (Children != nullptr) XFree(Children);
    return Found;
}

std::optional<TWindowId> TX11Session::WaitForWindow(const std::string& Title, int TimeoutMs)
{
    // Only the pauses are counted, not the time the searches take. A timeout of 0 looks exactly
    // once, which the tests use to ask whether a window is up now; 10000 allows 201 looks.
    for (int Waited = 0; Waited <= TimeoutMs; Waited += 50) {
        if (auto W = Find(DefaultRootWindow(FDisplay), Title)) return W;
        Pause(50);
    }
    return std::nullopt;
}

TRect TX11Session::Geometry(TWindowId W)
{
    XWindowAttributes Attributes;
    XGetWindowAttributes(FDisplay, W, &Attributes);
    int X = 0, Y = 0;
    Window Child;
    // The position in the attributes is relative to the parent, which may be a frame, so the
    // window's own origin is translated to root coordinates.
    XTranslateCoordinates(FDisplay, W, DefaultRootWindow(FDisplay), 0, 0, &X, &Y, &Child);
    return {X, Y, Attributes.width, Attributes.height};
}

// Climbs from W to the ancestor that is a direct child of the root. That window's position is
// relative to the root, so it needs no translation. Without a frame the climb ends at W itself.
TRect TX11Session::OuterGeometry(TWindowId W)
{
    const Window RootWindow = DefaultRootWindow(FDisplay);
    Window Top = W;
    for (;;) {
        Window Root, Parent;
        Window* Children = nullptr;
        unsigned Count = 0;
        if (!XQueryTree(FDisplay, Top, &Root, &Parent, &Children, &Count)) break;
        if (Children != nullptr) XFree(Children);
        // Parent is 0 only when Top is the root, which has none.
        if (Parent == RootWindow || Parent == 0) break;
        Top = Parent;
    }
    XWindowAttributes Attributes;
    XGetWindowAttributes(FDisplay, Top, &Attributes);
    // The frame's border, if it has one, is part of what covers the screen.
    return {Attributes.x, Attributes.y, Attributes.width + 2 * Attributes.border_width, Attributes.height + 2 * Attributes.border_width};
}

namespace {

// Gives the values of a 32-bit property, or an empty vector when it is absent, has another type or
// the window has gone. Callers take empty as "not set".
std::vector<unsigned long> LongProperty(Display* D, Window W, const char* Name, Atom Type)
{
    Atom ActualType;
    int Format;
    unsigned long Items, After;
    unsigned char* Data = nullptr;
    std::vector<unsigned long> Values;
    if (XGetWindowProperty(D, W, XInternAtom(D, Name, False), 0, 1024, False, Type, &ActualType, &Format, &Items, &After, &Data) ==
            Success &&
        Data != nullptr) {
        if (Format == 32 && ActualType == Type) {
            // Xlib hands over format 32 data as an array of C longs, even where a long has 64
            // bits, so the items must be read as longs and not as 32-bit integers.
            const auto* Longs = reinterpret_cast<const unsigned long*>(Data);
            Values.assign(Longs, Longs + Items);
        }
        XFree(Data);
    }
    return Values;
}

} // namespace

TExtents TX11Session::FrameExtents(TWindowId W)
{
    const auto Values = LongProperty(FDisplay, W, "_NET_FRAME_EXTENTS", XA_CARDINAL);
    // The property holds left, right, top and bottom, in that order. Any other count, as when no
    // window manager has set it, gives default extents.
    if (Values.size() != 4) return {};
    return {static_cast<int>(Values[0]), static_cast<int>(Values[1]), static_cast<int>(Values[2]), static_cast<int>(Values[3])};
}

// Turns the state atoms into names, so that callers can compare strings such as
// _NET_WM_STATE_ABOVE.
std::vector<std::string> TX11Session::WmState(TWindowId W)
{
    std::vector<std::string> Names;
    for (const unsigned long A : LongProperty(FDisplay, W, "_NET_WM_STATE", XA_ATOM)) {
        char* Name = XGetAtomName(FDisplay, A);
        if (Name != nullptr) {
            Names.emplace_back(Name);
            XFree(Name);
        }
    }
    return Names;
}

// The root names a check window, which must carry the same property naming itself. The second look
// matters because the root's property can outlast the window manager that set it, while its window
// does not.
bool TX11Session::WindowManagerRunning()
{
    const auto OnRoot = LongProperty(FDisplay, DefaultRootWindow(FDisplay), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    if (OnRoot.empty()) return false;
    const auto OnItself = LongProperty(FDisplay, OnRoot[0], "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    return !OnItself.empty() && OnItself[0] == OnRoot[0];
}

bool TX11Session::WaitForWindowManager(int TimeoutMs)
{
    if (!WaitUntil([&] { return WindowManagerRunning(); }, TimeoutMs)) return false;
    // A window manager that has set up its check window may still be starting, and a request sent
    // before it listens is lost: one that answers a request for a window's frame is taking
    // requests. The request is repeated until then.
    const Window Scratch = XCreateSimpleWindow(FDisplay, DefaultRootWindow(FDisplay), 0, 0, 10, 10, 0, 0, 0);
    XEvent Event{};
    Event.xclient.type = ClientMessage;
    Event.xclient.window = Scratch;
    Event.xclient.message_type = XInternAtom(FDisplay, "_NET_REQUEST_FRAME_EXTENTS", False);
    Event.xclient.format = 32;
    int Waited = 0;
    const bool Answered = WaitUntil(
        [&] {
            // Polls are about 20 ms apart, so the request goes out on the first and then roughly
            // every 100 ms.
            if (Waited++ % 5 == 0) {
                XSendEvent(FDisplay, DefaultRootWindow(FDisplay), False, SubstructureNotifyMask | SubstructureRedirectMask, &Event);
                XFlush(FDisplay);
            }
            return !LongProperty(FDisplay, Scratch, "_NET_FRAME_EXTENTS", XA_CARDINAL).empty();
        },
        TimeoutMs);
    // The scratch window was never mapped, so nothing showed on the screen; it is removed whether
    // or not an answer came.
    XDestroyWindow(FDisplay, Scratch);
    XFlush(FDisplay);
    return Answered;
}

void TX11Session::Move(TWindowId W, int X, int Y)
{
    // A window manager takes the request for the frame (north-west gravity, as a pager's move).
    XEvent Event{};
    Event.xclient.type = ClientMessage;
    Event.xclient.window = W;
    Event.xclient.message_type = XInternAtom(FDisplay, "_NET_MOVERESIZE_WINDOW", False);
    Event.xclient.format = 32;
    // The low byte is the gravity, bits 8 and 9 say that x and y are given, and the 2 from bit 12
    // marks the sender as a pager: 0x2301 in all. The width and height bits stay clear, so the
    // size is kept.
    Event.xclient.data.l[0] = NorthWestGravity | (1 << 8) | (1 << 9) | (2 << 12);
    Event.xclient.data.l[1] = X;
    Event.xclient.data.l[2] = Y;
    // The message is only a request to a window manager; with none running nobody would act on it,
    // so the window is moved directly.
    if (WindowManagerRunning())
        XSendEvent(FDisplay, DefaultRootWindow(FDisplay), False, SubstructureNotifyMask | SubstructureRedirectMask, &Event);
    else
        XMoveWindow(FDisplay, W, X, Y);
    XFlush(FDisplay);
}

void TX11Session::PressKey(const std::string& Keysym)
{
    // An unknown name gives NoSymbol and hence code 0. Only the key itself is pressed, without
    // modifiers, and it goes to whichever window has the focus.
    const KeyCode Code = XKeysymToKeycode(FDisplay, XStringToKeysym(Keysym.c_str()));
    if (Code == 0) throw std::runtime_error("no key for " + Keysym);
    XTestFakeKeyEvent(FDisplay, Code, True, CurrentTime);
    XTestFakeKeyEvent(FDisplay, Code, False, CurrentTime);
    XFlush(FDisplay);
}

// All names are looked up before the first key goes down, so an unknown one throws without leaving
// keys held.
void TX11Session::PressKeys(const std::vector<std::string>& Keysyms)
{
    std::vector<KeyCode> Codes;
    for (const std::string& Name : Keysyms) {
        const KeyCode Code = XKeysymToKeycode(FDisplay, XStringToKeysym(Name.c_str()));
        if (Code == 0) throw std::runtime_error("no key for " + Name);
        Codes.push_back(Code);
    }
    for (const KeyCode Code : Codes) XTestFakeKeyEvent(FDisplay, Code, True, CurrentTime);
    // Released in reverse, so a modifier named first is held longest: for Control_L and a, the a
    // goes up before Control.
    for (auto It = Codes.rbegin(); It != Codes.rend(); ++It) XTestFakeKeyEvent(FDisplay, *It, False, CurrentTime);
    XFlush(FDisplay);
}

void TX11Session::TypeText(const std::string& Text)
{
    const KeyCode Shift = XKeysymToKeycode(FDisplay, XK_Shift_L);
    for (const char C : Text) {
        KeySym Sym = NoSymbol;
        switch (C) {
        case '/':
            Sym = XK_slash;
            break;
        case '.':
            Sym = XK_period;
            break;
        case '-':
            Sym = XK_minus;
            break;
        case '_':
            Sym = XK_underscore;
            break;
        case ' ':
            Sym = XK_space;
            break;
        default:
            // Letters and digits are their own keysym names; the punctuation above is not, and so
            // has its own cases.
            Sym = XStringToKeysym(std::string(1, C).c_str());
        }
        const KeyCode Code = Sym == NoSymbol ? 0 : XKeysymToKeycode(FDisplay, Sym);
        if (Code == 0) throw std::runtime_error(std::string("no key types '") + C + "'");
        // The key's first level is its unshifted character; anything else is typed with Shift.
        const bool Shifted = XkbKeycodeToKeysym(FDisplay, Code, 0, 0) != Sym;
        // On a US layout '_' shares its key with '-', which is the first level, so Shift is held
        // for it; '-' itself is typed without.
        if (Shifted) XTestFakeKeyEvent(FDisplay, Shift, True, CurrentTime);
        XTestFakeKeyEvent(FDisplay, Code, True, CurrentTime);
        XTestFakeKeyEvent(FDisplay, Code, False, CurrentTime);
        if (Shifted) XTestFakeKeyEvent(FDisplay, Shift, False, CurrentTime);
    }
    XFlush(FDisplay);
}

TScreenshot TX11Session::Grab(const TRect& Area)
{
    // Makes the server handle this connection's earlier requests first. It does not wait for the
    // program to react to them, so callers still poll.
    XSync(FDisplay, False);
    // Reading from the root gives what the screen shows, including anything lying over the window.
    // Area must lie within the screen, or the request fails and this throws.
    XImage* Image = XGetImage(FDisplay, DefaultRootWindow(FDisplay), Area.Left, Area.Top, static_cast<unsigned>(Area.Width),
                              static_cast<unsigned>(Area.Height), AllPlanes, ZPixmap);
    if (Image == nullptr) throw std::runtime_error("cannot read the screen");
    TScreenshot Shot;
    Shot.Width = Area.Width;
    Shot.Height = Area.Height;
    Shot.Pixels.resize(static_cast<std::size_t>(Area.Width) * Area.Height);
    // XGetPixel takes care of the image's byte order and row padding; the mask drops the bits
    // above 0x00RRGGBB so that colours compare equal.
    for (int Y = 0; Y < Area.Height; ++Y)
        for (int X = 0; X < Area.Width; ++X) Shot.Pixels[static_cast<std::size_t>(Y) * Area.Width + X] = XGetPixel(Image, X, Y) & 0xFFFFFF;
    XDestroyImage(Image);
    return Shot;
}

// Still means that two grabs in a row, QuietMs apart, are equal; a change that is undone between
// them goes unseen. Gives nothing when the picture keeps changing until the timeout.
std::optional<TScreenshot> TX11Session::GrabWhenStill(const TRect& Area, int QuietMs, int TimeoutMs)
{
    TScreenshot Last = Grab(Area);
    std::optional<TScreenshot> Still;
    WaitUntil(
        [&] {
            Pause(QuietMs);
            TScreenshot Now = Grab(Area);
            if (Now == Last)
                Still = std::move(Now);
            else
                Last = std::move(Now);
            return Still.has_value();
        },
        TimeoutMs);
    return Still;
}

void TX11Session::Click(int X, int Y)
{
    // Button events carry no position, so the pointer must be moved first. The coordinates are the
    // screen's, and -1 stands for the screen the pointer is on.
    XTestFakeMotionEvent(FDisplay, -1, X, Y, CurrentTime);
    XTestFakeButtonEvent(FDisplay, 1, True, CurrentTime);
    XTestFakeButtonEvent(FDisplay, 1, False, CurrentTime);
    XFlush(FDisplay);
}

void TX11Session::ClickButton(int X, int Y, int Button)
{
    XTestFakeMotionEvent(FDisplay, -1, X, Y, CurrentTime);
    XTestFakeButtonEvent(FDisplay, static_cast<unsigned>(Button), True, CurrentTime);
    XTestFakeButtonEvent(FDisplay, static_cast<unsigned>(Button), False, CurrentTime);
    XFlush(FDisplay);
}

void TX11Session::Wheel(int X, int Y, int Notches)
{
    // X reports each notch of a wheel as a click of button 4 (away) or 5 (towards).
    XTestFakeMotionEvent(FDisplay, -1, X, Y, CurrentTime);
    // With Notches at 0 only the pointer moves; -3 gives three clicks of button 5.
    for (int I = 0; I < std::abs(Notches); ++I) {
        XTestFakeButtonEvent(FDisplay, Notches > 0 ? 4 : 5, True, CurrentTime);
        XTestFakeButtonEvent(FDisplay, Notches > 0 ? 4 : 5, False, CurrentTime);
    }
    XFlush(FDisplay);
}

void TX11Session::Drag(int Button, int FromX, int FromY, int ToX, int ToY)
{
    XTestFakeMotionEvent(FDisplay, -1, FromX, FromY, CurrentTime);
    XTestFakeButtonEvent(FDisplay, static_cast<unsigned>(Button), True, CurrentTime);
    XFlush(FDisplay);
    constexpr int Steps = 10;
    for (int I = 1; I <= Steps; ++I) {
        // Each point is computed from the start, so rounding does not add up and the last lands
        // exactly on the target: from 0 to 25 the steps are 2, 5, 7 and so on to 25. The flush and
        // pause let the moves arrive one by one.
        XTestFakeMotionEvent(FDisplay, -1, FromX + (ToX - FromX) * I / Steps, FromY + (ToY - FromY) * I / Steps, CurrentTime);
        XFlush(FDisplay);
        Pause(10);
    }
    XTestFakeButtonEvent(FDisplay, static_cast<unsigned>(Button), False, CurrentTime);
    XFlush(FDisplay);
}

bool TX11Session::HasFocus(TWindowId W)
{
    Window Focus = 0;
    int RevertTo = 0;
    XGetInputFocus(FDisplay, &Focus, &RevertTo);
    // Up from the focused window to the root: W or one of its ancestors of the focus.
    while (Focus != 0 && Focus != PointerRoot) {
        if (Focus == W) return true;
        Window Root, Parent;
        Window* Children = nullptr;
        unsigned Count = 0;
        if (!XQueryTree(FDisplay, Focus, &Root, &Parent, &Children, &Count)) return false;
        if (Children != nullptr) XFree(Children);
        // The top-level window has been passed without meeting W, so the focus is elsewhere.
        if (Parent == Root) return false;
        Focus = Parent;
    }
    return false;
}

void TX11Session::DoubleClick(int X, int Y)
{
    Click(X, Y);
    // Short enough for both clicks to fall within a usual double-click time.
    Pause(30);
    Click(X, Y);
}

// Asks as a window manager's close button does, so the program can close down itself and return
// its own exit status. The message goes straight to the window's client and works without a window
// manager.
void TX11Session::RequestClose(TWindowId W)
{
    XEvent Event{};
    Event.xclient.type = ClientMessage;
    Event.xclient.window = W;
    Event.xclient.message_type = XInternAtom(FDisplay, "WM_PROTOCOLS", False);
    Event.xclient.format = 32;
    Event.xclient.data.l[0] = static_cast<long>(XInternAtom(FDisplay, "WM_DELETE_WINDOW", False));
    Event.xclient.data.l[1] = CurrentTime;
    XSendEvent(FDisplay, W, False, NoEventMask, &Event);
    XFlush(FDisplay);
}

TChildProgram::TChildProgram(const std::string& Path, const TEnvironment& Environment, const std::vector<std::string>& Unset,
                             const std::vector<std::string>& Arguments)
{
    // This process's environment with the given variables replaced, added or taken out.
    std::vector<std::string> Entries;
    for (char** E = environ; *E != nullptr; ++E) {
        bool Replaced = false;
        // The comparison includes the equals sign, so a name that merely begins another, such as
        // QT_SCALE beside QT_SCALE_FACTOR, does not remove it.
        for (const auto& [Name, Value] : Environment) Replaced = Replaced || std::strncmp(*E, (Name + "=").c_str(), Name.size() + 1) == 0;
        for (const std::string& Name : Unset) Replaced = Replaced || std::strncmp(*E, (Name + "=").c_str(), Name.size() + 1) == 0;
        if (!Replaced) Entries.emplace_back(*E);
    }
    for (const auto& [Name, Value] : Environment) Entries.push_back(Name + "=" + Value);
    std::vector<char*> Envp;
    // The pointers refer into Entries, which must not grow from here on, since growing could move
    // the strings.
    for (std::string& Entry : Entries) Envp.push_back(Entry.data());
    Envp.push_back(nullptr);
    // By convention the first argument is the program itself. Path is used as it stands, with no
    // search through PATH.
    std::vector<std::string> Words{Path};
    Words.insert(Words.end(), Arguments.begin(), Arguments.end());
    std::vector<char*> Argv;
    for (std::string& Word : Words) Argv.push_back(Word.data());
    Argv.push_back(nullptr);
    pid_t Pid = -1;
    if (posix_spawn(&Pid, Path.c_str(), nullptr, nullptr, Argv.data(), Envp.data()) == 0) FPid = Pid;
}

// A child not yet collected is killed, so a test that fails early leaves no window behind for the
// next. The waitpid then clears the process entry.
TChildProgram::~TChildProgram()
{
    if (FPid > 0) {
        kill(FPid, SIGKILL);
        waitpid(FPid, nullptr, 0);
    }
}

int TChildProgram::WaitForExit(int TimeoutMs)
{
    if (FPid <= 0) return -1;
    for (int Waited = 0; Waited <= TimeoutMs; Waited += 20) {
        int Result = 0;
        if (waitpid(FPid, &Result, WNOHANG) == FPid) {
            // Once collected, the process number may be given to another process, so it is
            // forgotten here; otherwise the destructor could kill a stranger.
            FPid = -1;
            FEnded = true;
            // Death by a signal is reported as a shell does it: signal 11 gives 139.
            return WIFEXITED(Result) ? WEXITSTATUS(Result) : 128 + WTERMSIG(Result);
        }
        Pause(20);
    }
    // The child is still running after the timeout and stays so until a later call collects it or
    // the destructor kills it.
    return -1;
}
