// SPDX-License-Identifier: MIT
#pragma once
// Forms and the application object over Qt Widgets: the window with its stored layout, the
// message loop, the message pump for handlers that run long, and the default exception report.

#include "toolkit/qt/controls.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QApplication;
class QMargins;
class QPoint;
class TFormWindow;

enum TCloseAction { caNone, caHide, caFree, caMinimize };
enum TFormStyle { fsNormal, fsStayOnTop };
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable };
enum TPosition { poDesigned, poDesktopCenter };

using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;

class TForm : public TComponent {
public:
    // ClassName is the class the layout's root object must name; Layout is the layout's file,
    // a Qt resource path.
    TForm(std::string ClassName, std::string Layout);
    ~TForm() override;

    const std::string& ClassName() const { return FClassName; }

    // Position and size of the outer frame, title bar included.
    int Left() const;
    int Top() const;
    int Width() const;
    int Height() const;
    void SetLeft(int Value);
    void SetTop(int Value);
    void SetWidth(int Value);
    void SetHeight(int Value);
    int ClientWidth() const;
    int ClientHeight() const;
    void SetClientWidth(int Value);
    void SetClientHeight(int Value);

    std::string Caption() const;
    void SetCaption(const std::string& Value);
    TFormStyle FormStyle() const { return FFormStyle; }
    void SetFormStyle(TFormStyle Value);
    bool DoubleBuffered() const { return FDoubleBuffered; }
    // Qt paints every widget through a back buffer already; the flag is kept for what it says.
    void SetDoubleBuffered(bool Value) { FDoubleBuffered = Value; }

    TNotifyEvent OnCreate;
    TCloseEvent OnClose;

    void Show();
    // As the user's close button: OnClose, then, unless it says caNone, the end of the
    // application's message loop for the main form. The window is not hidden first.
    void Close();
    // True once the form has been closed; from then on no event reaches its handlers.
    bool Closed() const { return FClosed; }

    // The one dispatch point: runs Handler unless the form is closed, and hands any exception
    // to the application's report instead of letting it unwind through Qt. False when the
    // handler did not run to its end.
    bool Dispatch(const std::function<void()>& Handler);

    const std::vector<std::unique_ptr<TControl>>& Controls() const { return FControls; }
    QWidget* Widget() const;

    // Used by the form reader.
    void SetProperty(const TFormProperty& Property);
    TControl& AddControl(std::unique_ptr<TControl> Control);
    bool BindField(const std::string& Name, TControl& Control);
    std::vector<std::string> UnboundFields() const;
    TNotifyEvent NotifyMethod(const std::string& Name) const;
    TCloseEvent CloseMethod(const std::string& Name) const;
    // Reads the layout, then Loaded, then fires OnCreate. Called once, by TApplication::CreateForm.
    void Load();
    // Once the layout has been read: every caption fits its control in the font at hand, and an
    // edit box beside a label is named by it for assistive technology.
    void Loaded();

protected:
    // The form class makes its fields and handlers known by name, so that the layout can bind them.
    template <class TField>
    void PublishField(const std::string& Name, TField*& Field)
    {
        FFields[Name] = [&Field](TControl* Control) {
            if (Control == nullptr) return Field != nullptr;
            auto* Typed = dynamic_cast<TField*>(Control);
            if (Typed == nullptr) return false;
            Field = Typed;
            return true;
        };
    }
    void PublishMethod(const std::string& Name, TNotifyEvent Method) { FNotifyMethods[Name] = std::move(Method); }
    void PublishMethod(const std::string& Name, TCloseEvent Method) { FCloseMethods[Name] = std::move(Method); }

private:
    friend class TFormWindow;
    void ApplyWindowFlags();
    void ResizeClient(int NewWidth, int NewHeight);
    QPoint CentredFramePosition(const QMargins& Frame) const;
    QMargins KnownFrame() const;
    void NameEditsByTheirLabels();
    void HandleCloseRequest();

    std::string FClassName;
    std::string FLayout;
    std::unique_ptr<TFormWindow> FWindow;
    std::vector<std::unique_ptr<TControl>> FControls;
    std::map<std::string, std::function<bool(TControl*)>> FFields;
    std::map<std::string, TNotifyEvent> FNotifyMethods;
    std::map<std::string, TCloseEvent> FCloseMethods;
    TFont FFont;
    TFormStyle FFormStyle = fsNormal;
    TFormBorderStyle FBorderStyle = bsSizeable;
    TPosition FPosition = poDesigned;
    bool FSystemMenu = true;
    bool FMinimize = true;
    bool FMaximize = true;
    bool FDoubleBuffered = false;
    bool FShown = false;
    bool FClosed = false;
};

class TApplication : public TComponent {
public:
    // Qt sees only the program's name, and the display platform chosen by PlatformFor: the
    // program reads no command line.
    TApplication(int argc, char** argv);

    // The display platform to ask Qt for when the user has named none in QT_QPA_PLATFORM: in a
    // Wayland session, X11 through XWayland first, since a Wayland client can neither place its
    // window nor keep it in front, and Wayland itself where there is no X server; empty
    // elsewhere, which leaves the choice to Qt. Lookup gives an environment variable's value or
    // nullptr.
    static std::string PlatformFor(const std::function<const char*(const char*)>& Lookup);
    ~TApplication() override;

    void Initialize() {}
    // Makes a form of class T: Reference is set before the layout is read and OnCreate fires;
    // the first form made is the main form.
    template <class T>
    void CreateForm(T*& Reference)
    {
        auto* Form = new T;
        Reference = Form;
        FForms.push_back(Form);
        if (FMainForm == nullptr) FMainForm = Form;
        Form->Load();
    }
    // Shows the main form and handles messages until it is closed.
    void Run();
    // Handles every message already pending, then returns at once.
    void ProcessMessages();
    void Terminate();

    TForm* MainForm() const { return FMainForm; }
    // The program file's name without its directory and without everything from its first ".",
    // in lower case but for the first character, unless set otherwise.
    std::string Title() const { return FTitle; }
    static std::string TitleOf(const std::string& ProgramFile);

    // The default report: a modal box with the stop icon, one OK button and the message.
    void HandleException(const std::string& Message);
    // The report's text: the message, completed with a full stop where it ends in a letter or
    // anything above '.'.
    static std::string ReportText(const std::string& Message);

    // Forms tell the application when they go.
    void FormDestroyed(TForm* Form);

private:
    int FArgc = 1;
    std::vector<char*> FArgv;
    std::string FPlatformOption = "-platform", FPlatform;
    std::unique_ptr<QApplication> FQt;
    std::vector<TForm*> FForms; // owned; a form deleted elsewhere says so first
    TForm* FMainForm = nullptr;
    std::string FTitle;
    bool FRunning = false;
};

extern TApplication* Application;
