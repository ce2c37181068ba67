// SPDX-License-Identifier: MIT
#include "toolkit/qt/x11_window.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

// xcb hands out replies that the caller frees with free().
template <class T>
using TReply = std::unique_ptr<T, decltype(&std::free)>;

template <class T>
TReply<T> Owned(T* Reply)
{
    return TReply<T>(Reply, &std::free);
}

xcb_connection_t* Connection()
{
    auto* X11 = qGuiApp == nullptr ? nullptr : qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return X11 == nullptr ? nullptr : X11->connection();
}

xcb_atom_t Atom(xcb_connection_t* C, const char* Name)
{
    const auto Reply = Owned(xcb_intern_atom_reply(C, xcb_intern_atom(C, 0, static_cast<std::uint16_t>(std::strlen(Name)), Name), nullptr));
    return Reply == nullptr ? xcb_atom_t{XCB_ATOM_NONE} : Reply->atom;
}

// The 32-bit items of a property, empty when it is not set or of another type.
std::vector<std::uint32_t> Property(xcb_connection_t* C, xcb_window_t W, xcb_atom_t Name, xcb_atom_t Type)
{
    const auto Reply = Owned(xcb_get_property_reply(C, xcb_get_property(C, 0, W, Name, Type, 0, 1024), nullptr));
    if (Reply == nullptr || Reply->format != 32 || Reply->type != Type) return {};
    const auto* Items = static_cast<const std::uint32_t*>(xcb_get_property_value(Reply.get()));
    return {Items, Items + xcb_get_property_value_length(Reply.get()) / 4};
}

xcb_window_t RootOf(xcb_connection_t* C, xcb_window_t W)
{
    const auto Reply = Owned(xcb_query_tree_reply(C, xcb_query_tree(C, W), nullptr));
    return Reply == nullptr ? xcb_window_t{XCB_WINDOW_NONE} : Reply->root;
}

// An EWMH window manager names its check window on the root, and the window names itself.
bool WindowManagerRuns(xcb_connection_t* C, xcb_window_t Root)
{
    const xcb_atom_t Check = Atom(C, "_NET_SUPPORTING_WM_CHECK");
    const auto OnRoot = Property(C, Root, Check, XCB_ATOM_WINDOW);
    if (OnRoot.empty()) return false;
    const auto OnItself = Property(C, OnRoot[0], Check, XCB_ATOM_WINDOW);
    return !OnItself.empty() && OnItself[0] == OnRoot[0];
}

bool Supports(xcb_connection_t* C, xcb_window_t Root, xcb_atom_t What)
{
    const auto Supported = Property(C, Root, Atom(C, "_NET_SUPPORTED"), XCB_ATOM_ATOM);
    return std::find(Supported.begin(), Supported.end(), What) != Supported.end();
}

// A client message to the window manager about W, as the window-manager conventions send it.
void SendToRoot(xcb_connection_t* C, xcb_window_t Root, xcb_window_t W, xcb_atom_t Type, std::initializer_list<std::uint32_t> Data)
{
    xcb_client_message_event_t Event;
    std::memset(&Event, 0, sizeof Event);
    Event.response_type = XCB_CLIENT_MESSAGE;
    Event.format = 32;
    Event.window = W;
    Event.type = Type;
    std::copy(Data.begin(), Data.end(), Event.data.data32);
    xcb_send_event(C, 0, Root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&Event));
    xcb_flush(C);
}

} // namespace

namespace X11Window {

bool Active()
{
    return QGuiApplication::platformName() == QLatin1String("xcb") && Connection() != nullptr;
}

QMargins FrameExtents(QWidget& Window, int TimeoutMs)
{
    xcb_connection_t* C = Connection();
    if (C == nullptr) return {};
    const auto W = static_cast<xcb_window_t>(Window.winId());
    const xcb_window_t Root = RootOf(C, W);
    if (Root == XCB_WINDOW_NONE || !WindowManagerRuns(C, Root)) return {};
    const xcb_atom_t Request = Atom(C, "_NET_REQUEST_FRAME_EXTENTS");
    const xcb_atom_t Extents = Atom(C, "_NET_FRAME_EXTENTS");
    if (!Supports(C, Root, Request)) return {};
    SendToRoot(C, Root, W, Request, {});
    // The answer is a property on the window; reading it does not touch the events Qt is waiting
    // for, so it is polled, briefly.
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
    for (;;) {
        const auto Items = Property(C, W, Extents, XCB_ATOM_CARDINAL);
        if (Items.size() == 4) // left, right, top, bottom
            return {static_cast<int>(Items[0]), static_cast<int>(Items[2]), static_cast<int>(Items[1]), static_cast<int>(Items[3])};
        if (std::chrono::steady_clock::now() >= Deadline) return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void StateAboveWhileUnmanaged(QWidget& Window, bool Above)
{
    xcb_connection_t* C = Connection();
    if (C == nullptr) return;
    const auto W = static_cast<xcb_window_t>(Window.winId());
    // A window manager that has taken the window on says so in WM_STATE (0 is withdrawn).
    const xcb_atom_t WmState = Atom(C, "WM_STATE");
    const auto Managed = Property(C, W, WmState, WmState);
    if (!Managed.empty() && Managed[0] != 0) return;
    const xcb_atom_t State = Atom(C, "_NET_WM_STATE");
    const xcb_atom_t StateAbove = Atom(C, "_NET_WM_STATE_ABOVE");
    auto States = Property(C, W, State, XCB_ATOM_ATOM);
    States.erase(std::remove(States.begin(), States.end(), StateAbove), States.end());
    if (Above) States.push_back(StateAbove);
    xcb_change_property(C, XCB_PROP_MODE_REPLACE, W, State, XCB_ATOM_ATOM, 32, static_cast<std::uint32_t>(States.size()), States.data());
    xcb_flush(C);
}

} // namespace X11Window
