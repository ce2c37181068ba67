// SPDX-License-Identifier: MIT
#include "toolkit/qt/forms.h"

#include "toolkit/qt/application_start.h"
#include "toolkit/qt/formreader.h"
#include "toolkit/qt/x11_window.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QMessageBox>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

TApplication* Application = nullptr;

using namespace FormValues;

namespace {
// How long the first show waits for the window manager to say how large the frame will be; one
// that answers at all does so within a few milliseconds.
constexpr int FrameExtentsTimeoutMs = 200;

} // namespace

// The form's top-level widget; a close request goes to the form instead of hiding the window.
class TFormWindow : public QWidget {
public:
    explicit TFormWindow(TForm& Owner) : FOwner(Owner) {}

protected:
    void closeEvent(QCloseEvent* Event) override
    {
        Event->ignore();
        FOwner.HandleCloseRequest();
    }

private:
    TForm& FOwner;
};

// Assistive technology meets the form as a top-level window named by its caption (a frame, to
// AT-SPI), not as a nameless pane.
static QAccessibleInterface* FormWindowAccessible(const QString&, QObject* Object)
{
    auto* Window = dynamic_cast<TFormWindow*>(Object);
    return Window == nullptr ? nullptr : new QAccessibleWidget(Window, QAccessible::Window);
}

// ---- TForm

TForm::TForm(std::string ClassName, std::string Layout)
    : FClassName(std::move(ClassName)), FLayout(std::move(Layout)), FWindow(std::make_unique<TFormWindow>(*this))
{
    ApplyWindowFlags();
}

TForm::~TForm()
{
    FControls.clear();
    if (Application != nullptr) Application->FormDestroyed(this);
}

QWidget* TForm::Widget() const
{
    return FWindow.get();
}

int TForm::Left() const
{
    return FWindow->x();
}
int TForm::Top() const
{
    return FWindow->y();
}
int TForm::Width() const
{
    return FWindow->frameGeometry().width();
}
int TForm::Height() const
{
    return FWindow->frameGeometry().height();
}
int TForm::ClientWidth() const
{
    return FWindow->width();
}
int TForm::ClientHeight() const
{
    return FWindow->height();
}
void TForm::SetLeft(int Value)
{
    FWindow->move(Value, FWindow->y());
}
void TForm::SetTop(int Value)
{
    FWindow->move(FWindow->x(), Value);
}

void TForm::SetWidth(int Value)
{
    SetClientWidth(Value - (FWindow->frameGeometry().width() - FWindow->width()));
}

void TForm::SetHeight(int Value)
{
    SetClientHeight(Value - (FWindow->frameGeometry().height() - FWindow->height()));
}

void TForm::SetClientWidth(int Value)
{
    ResizeClient(std::max(0, Value), FWindow->height());
}
void TForm::SetClientHeight(int Value)
{
    ResizeClient(FWindow->width(), std::max(0, Value));
}

// A fixed frame: the user can move the window but not resize it; the program still can.
void TForm::ResizeClient(int NewWidth, int NewHeight)
{
    if (FBorderStyle == bsSingle)
        FWindow->setFixedSize(NewWidth, NewHeight);
    else
        FWindow->resize(NewWidth, NewHeight);
}

std::string TForm::Caption() const
{
    return FWindow->windowTitle().toStdString();
}
void TForm::SetCaption(const std::string& Value)
{
    FWindow->setWindowTitle(QString::fromStdString(Value));
}

void TForm::SetFormStyle(TFormStyle Value)
{
    if (Value == FFormStyle) return;
    FFormStyle = Value;
    ApplyWindowFlags();
}

void TForm::ApplyWindowFlags()
{
    Qt::WindowFlags Flags = Qt::Window | Qt::CustomizeWindowHint;
    if (FBorderStyle == bsNone) {
        Flags |= Qt::FramelessWindowHint;
    } else {
        Flags |= Qt::WindowTitleHint;
        if (FSystemMenu) Flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if (FSystemMenu && FMinimize) Flags |= Qt::WindowMinimizeButtonHint;
        if (FSystemMenu && FMaximize && FBorderStyle == bsSizeable) Flags |= Qt::WindowMaximizeButtonHint;
    }
    if (FFormStyle == fsStayOnTop) Flags |= Qt::WindowStaysOnTopHint;
    if (FWindow->windowFlags() == Flags) return;
    QWindow* Native = FWindow->windowHandle();
    if (Native == nullptr) {
        FWindow->setWindowFlags(Flags); // no native window yet, so nothing is replaced
        return;
    }
    // Qt would destroy and re-create the native window of a widget whose flags change, and
    // whatever holds on to the window (a task bar, a screen recorder) would lose it. The window
    // that is there takes the change instead (on X11 Qt asks the window manager for
    // _NET_WM_STATE_ABOVE on it); the widget is only told.
    FWindow->overrideWindowFlags(Flags);
    Native->setFlags(Flags);
    if (X11Window::Active()) X11Window::StateAboveWhileUnmanaged(*FWindow, FFormStyle == fsStayOnTop);
}

// The outer frame's position centred on the desktop, for a frame of the given margins round the
// client area: halves with the remainder dropped, never left of or above the desktop.
QPoint TForm::CentredFramePosition(const QMargins& Frame) const
{
    const QScreen* Screen = QGuiApplication::primaryScreen();
    if (Screen == nullptr) return FWindow->pos();
    const QRect Desktop = Screen->virtualGeometry();
    const QSize Outer = FWindow->size().grownBy(Frame);
    return {Desktop.x() + std::max(0, (Desktop.width() - Outer.width()) / 2),
            Desktop.y() + std::max(0, (Desktop.height() - Outer.height()) / 2)};
}

QMargins TForm::KnownFrame() const
{
    const QRect Client = FWindow->geometry(), Outer = FWindow->frameGeometry();
    return {Client.left() - Outer.left(), Client.top() - Outer.top(), Outer.right() - Client.right(), Outer.bottom() - Client.bottom()};
}

// Centred by the outer size, frame and title bar included. On X11 the frame is not known before
// the window is first mapped; the window manager is asked for it then, so that the window appears
// in its place at once rather than jumping there. Asking needs the native window, which Qt from
// then on positions by its client area (static gravity): the frame goes round the client where
// it stands. Without a window manager there is no frame and the client area is the whole window.
// Elsewhere a top-level widget's position is its frame's, known once the window is shown.
void TForm::Show()
{
    const bool First = !FShown && FPosition == poDesktopCenter;
    FShown = true;
    const bool X11 = X11Window::Active();
    if (First && X11) {
        const QMargins Frame = X11Window::FrameExtents(*FWindow, FrameExtentsTimeoutMs);
        FWindow->move(CentredFramePosition(Frame) + QPoint(Frame.left(), Frame.top()));
    } else if (First) {
        FWindow->move(CentredFramePosition(KnownFrame()));
    }
    FWindow->show();
    if (First && !X11 && !KnownFrame().isNull()) FWindow->move(CentredFramePosition(KnownFrame()));
    FWindow->activateWindow();
    // With nothing focused, the first control in tab order takes the keyboard.
    if (FWindow->focusWidget() == nullptr) {
        QWidget* Next = FWindow->nextInFocusChain();
        while (Next != FWindow.get() && (Next->focusPolicy() & Qt::TabFocus) == 0) Next = Next->nextInFocusChain();
        if (Next != FWindow.get()) Next->setFocus(Qt::TabFocusReason);
    }
}

void TForm::Close()
{
    HandleCloseRequest();
}

void TForm::HandleCloseRequest()
{
    if (FClosed) return;
    TCloseAction Action = caHide;
    if (OnClose && !Dispatch([&] { OnClose(this, Action); })) return;
    if (Action == caNone) return;
    if (Application != nullptr && Application->MainForm() == this) {
        FClosed = true;
        Application->Terminate();
    } else if (Action == caMinimize) {
        FWindow->showMinimized();
    } else {
        FWindow->hide();
    }
}

bool TForm::Dispatch(const std::function<void()>& Handler)
{
    if (FClosed) return false;
    try {
        Handler();
        return true;
    } catch (const Exception& E) {
        Application->HandleException(E.Message());
    } catch (const std::exception& E) {
        Application->HandleException(E.what());
    } catch (...) {
        Application->HandleException("Unknown exception");
    }
    return false;
}

void TForm::SetProperty(const TFormProperty& Property)
{
    const std::string& Name = Property.Name;
    if (Name == "Left") {
        SetLeft(Integer(Property));
    } else if (Name == "Top") {
        SetTop(Integer(Property));
    } else if (Name == "ClientWidth") {
        SetClientWidth(Integer(Property));
    } else if (Name == "ClientHeight") {
        SetClientHeight(Integer(Property));
    } else if (Name == "Caption") {
        SetCaption(String(Property));
    } else if (Name == "BorderStyle") {
        FBorderStyle = Enumerated<TFormBorderStyle>(Property, {{"bsSingle", bsSingle}, {"bsSizeable", bsSizeable}, {"bsNone", bsNone}});
        const QSize Size = FWindow->size();
        FWindow->setMinimumSize(0, 0);
        FWindow->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        ResizeClient(Size.width(), Size.height());
        ApplyWindowFlags();
    } else if (Name == "BorderIcons") {
        Flags(Property, {{"biSystemMenu", &FSystemMenu}, {"biMinimize", &FMinimize}, {"biMaximize", &FMaximize}});
        ApplyWindowFlags();
    } else if (Name == "Color") {
        if (Ident(Property) != "clBtnFace") BadValue(Property);
        QPalette Palette = FWindow->palette();
        Palette.setColor(QPalette::Window, QApplication::palette().color(QPalette::Button));
        FWindow->setPalette(Palette);
        FWindow->setAutoFillBackground(true);
    } else if (Name.rfind("Font.", 0) == 0 && FFont.SetProperty(Name.substr(5), Property)) {
        FFont.ApplyTo(*FWindow);
    } else if (Name == "Icon") {
        // Only the program's own resources: the layout names no file outside the program.
        const std::string Path = String(Property);
        if (Path.rfind(":/", 0) != 0 || !QFile::exists(QString::fromStdString(Path))) BadValue(Property);
        FWindow->setWindowIcon(QIcon(QString::fromStdString(Path)));
    } else if (Name == "OldCreateOrder") {
        if (Boolean(Property)) BadValue(Property); // OnCreate fires once the whole form is built
    } else if (Name == "Position") {
        FPosition = Enumerated<TPosition>(Property, {{"poDesktopCenter", poDesktopCenter}, {"poDesigned", poDesigned}});
    } else if (Name == "FormStyle") {
        SetFormStyle(Enumerated<TFormStyle>(Property, {{"fsNormal", fsNormal}, {"fsStayOnTop", fsStayOnTop}}));
    } else if (Name == "DoubleBuffered") {
        SetDoubleBuffered(Boolean(Property));
    } else if (Name == "PixelsPerInch" || Name == "TextHeight") {
        if (Integer(Property) <= 0) BadValue(Property);
    } else if (Name == "OnCreate") {
        OnCreate = NotifyMethod(Ident(Property));
    } else if (Name == "OnClose") {
        OnClose = CloseMethod(Ident(Property));
    } else {
        Unknown(Property);
    }
}

TControl& TForm::AddControl(std::unique_ptr<TControl> Control)
{
    // Windowed controls always lie in front of the graphic ones, which stack in creation order.
    if (!Control->Windowed()) {
        const auto FirstWindowed = std::find_if(FControls.begin(), FControls.end(), [](const auto& C) { return C->Windowed(); });
        if (FirstWindowed != FControls.end()) Control->Widget()->stackUnder((*FirstWindowed)->Widget());
    } else {
        Control->Widget()->raise();
    }
    if (!Control->Windowed()) Control->Widget()->setFocusPolicy(Qt::NoFocus);
    FControls.push_back(std::move(Control));
    return *FControls.back();
}

bool TForm::BindField(const std::string& Name, TControl& Control)
{
    const auto Field = FFields.find(Name);
    return Field != FFields.end() && Field->second(&Control);
}

std::vector<std::string> TForm::UnboundFields() const
{
    std::vector<std::string> Names;
    for (const auto& [Name, Bind] : FFields)
        if (!Bind(nullptr)) Names.push_back(Name);
    return Names;
}

TNotifyEvent TForm::NotifyMethod(const std::string& Name) const
{
    const auto Method = FNotifyMethods.find(Name);
    if (Method == FNotifyMethods.end()) throw Exception("Method '" + Name + "' not found in " + FClassName);
    return Method->second;
}

TCloseEvent TForm::CloseMethod(const std::string& Name) const
{
    const auto Method = FCloseMethods.find(Name);
    if (Method == FCloseMethods.end()) throw Exception("Close method '" + Name + "' not found in " + FClassName);
    return Method->second;
}

void TForm::Load()
{
    QFile File(QString::fromStdString(FLayout));
    const std::string FileName = QFileInfo(File).fileName().toStdString();
    if (!File.open(QIODevice::ReadOnly)) throw Exception("Cannot read the layout " + FileName);
    ReadForm(*this, FileName, File.readAll().toStdString());
    Loaded();
    if (OnCreate) Dispatch([&] { OnCreate(this); });
}

void TForm::Loaded()
{
    for (const auto& Control : FControls) Control->FitText();
    NameEditsByTheirLabels();
}

// A screen reader names an edit box by the label that describes it: the nearest label on its row
// that ends where the box begins or before. A box named otherwise keeps its name.
void TForm::NameEditsByTheirLabels()
{
    for (const auto& Control : FControls) {
        auto* Edit = dynamic_cast<TEdit*>(Control.get());
        if (Edit == nullptr || !Edit->Widget()->accessibleName().isEmpty()) continue;
        TLabel* Nearest = nullptr;
        for (const auto& Other : FControls) {
            auto* Label = dynamic_cast<TLabel*>(Other.get());
            if (Label == nullptr || Label->FocusControl() != nullptr) continue;
            const bool SameRow = Label->Top() < Edit->Top() + Edit->Height() && Edit->Top() < Label->Top() + Label->Height();
            const int Right = Label->Left() + Label->Width();
            if (SameRow && Right <= Edit->Left() && (Nearest == nullptr || Right > Nearest->Left() + Nearest->Width())) Nearest = Label;
        }
        if (Nearest != nullptr) Nearest->SetFocusControl(Edit);
    }
}

// ---- TApplication

std::string TApplication::TitleOf(const std::string& ProgramFile)
{
    QString Name = QFileInfo(QString::fromStdString(ProgramFile)).fileName();
    if (Name.indexOf('.') >= 0) Name = Name.left(Name.indexOf('.'));
    return (Name.left(1) + Name.mid(1).toLower()).toStdString();
}

std::string TApplication::PlatformFor(const std::function<const char*(const char*)>& Lookup)
{
    const auto Set = [&](const char* Name) {
        const char* Value = Lookup(Name);
        return Value != nullptr && *Value != '\0';
    };
    if (Set("QT_QPA_PLATFORM")) return {};
    const char* Session = Lookup("XDG_SESSION_TYPE");
    const bool Wayland = (Session != nullptr && std::string(Session) == "wayland") || Set("WAYLAND_DISPLAY");
    return Wayland ? "xcb;wayland" : "";
}

TApplication::TApplication(int argc, char** argv)
{
    FArgv = {argc > 0 ? argv[0] : const_cast<char*>("zorvella"), nullptr};
    FPlatform = PlatformFor(std::getenv);
    if (!FPlatform.empty()) {
        FArgv = {FArgv[0], FPlatformOption.data(), FPlatform.data(), nullptr};
        FArgc = 3;
    }
    FQt = StartApplication(FArgc, FArgv.data(), "zorvella");
    QAccessible::installFactory(FormWindowAccessible);
    Application = this;
    FTitle = TitleOf(QCoreApplication::applicationFilePath().toStdString());
}

TApplication::~TApplication()
{
    while (!FForms.empty()) delete FForms.back();
    QAccessible::removeFactory(FormWindowAccessible);
    FQt.reset();
    Application = nullptr;
}

void TApplication::FormDestroyed(TForm* Form)
{
    FForms.erase(std::remove(FForms.begin(), FForms.end(), Form), FForms.end());
    if (FMainForm == Form) FMainForm = nullptr;
}

void TApplication::Run()
{
    if (FMainForm == nullptr || FMainForm->Closed()) return;
    FMainForm->Show();
    FRunning = true;
    QApplication::exec();
    FRunning = false;
}

void TApplication::ProcessMessages()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TApplication::Terminate()
{
    // Qt refuses every later event loop once told to quit, so only a running loop is told.
    if (FRunning) QCoreApplication::exit(0);
}

std::string TApplication::ReportText(const std::string& Message)
{
    if (Message.empty() || static_cast<unsigned char>(Message.back()) <= '.') return Message;
    return Message + ".";
}

void TApplication::HandleException(const std::string& Message)
{
    QMessageBox Box(QMessageBox::Critical, QString::fromStdString(FTitle), QString::fromStdString(ReportText(Message)), QMessageBox::Ok);
    Box.setWindowModality(Qt::ApplicationModal);
    Box.exec();
}
