// SPDX-License-Identifier: MIT
#pragma once
// The controls of a form over Qt Widgets: label, picture, edit box, push button, check box.
// Each owns one widget; its properties are those the form file and the program set.

#include "toolkit/core/formfile.h"
#include "toolkit/core/graphics.h"

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>

class QWidget;
class TForm;

class TComponent : public TObject {
public:
    std::string Name;
};

// Reads typed values out of form-file properties, refusing anything else.
namespace FormValues {
std::int32_t Integer(const TFormProperty& Property);
std::string String(const TFormProperty& Property);
bool Boolean(const TFormProperty& Property);
std::string Ident(const TFormProperty& Property);
// A set of names: each flag is set when its name is in the set, cleared otherwise; a name that is
// no member is refused.
void Flags(const TFormProperty& Property, std::initializer_list<std::pair<const char*, bool*>> Members);
[[noreturn]] void Unknown(const TFormProperty& Property);
[[noreturn]] void BadValue(const TFormProperty& Property);
// One name of an enumeration: the value whose name the property holds; any other name is refused.
template <typename TEnum>
TEnum Enumerated(const TFormProperty& Property, std::initializer_list<std::pair<const char*, TEnum>> Members)
{
    const std::string Name = Ident(Property);
    for (const auto& [MemberName, Value] : Members)
        if (Name == MemberName) return Value;
    BadValue(Property);
}
} // namespace FormValues

// The font of a form or a control: name, height in pixels (negative as stored), style, colour.
struct TFont {
    // Whether a font family is installed; tests stand in a machine without some families.
    static std::function<bool(const std::string& Family)> Installed;

    std::string Name = "MS Sans Serif";
    int Height = -11;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    // Takes "Charset", "Color", "Height", "Name" or "Style"; false for any other name.
    bool SetProperty(const std::string& Which, const TFormProperty& Property);
    void ApplyTo(QWidget& Widget) const;
};

class TControl : public TComponent {
public:
    ~TControl() override;

    int Left() const;
    int Top() const;
    int Width() const;
    int Height() const;
    void SetLeft(int Value);
    void SetTop(int Value);
    void SetWidth(int Value);
    void SetHeight(int Value);

    // A windowed control lies in front of every graphic one and can take the keyboard focus.
    virtual bool Windowed() const = 0;
    int TabOrder() const { return FTabOrder; }

    // One stored property; raises Exception for a name or value this control does not take.
    virtual void SetProperty(const TFormProperty& Property);
    // Makes the control's caption fit the room the layout leaves it, in a smaller size of its
    // font where the font at hand is wider than the one the layout was made with. Nothing for a
    // control without a caption.
    virtual void FitText() {}

    QWidget* Widget() const { return FWidget; }

protected:
    TControl(TForm& Owner, QWidget* Widget);
    // Every event reaches the program's handler through the form's one dispatch point.
    void Fire(const TNotifyEvent& Event);

    TForm& FOwner;
    QWidget* FWidget;
    int FTabOrder = -1;
};

class TLabel : public TControl {
public:
    explicit TLabel(TForm& Owner);
    bool Windowed() const override { return false; }
    std::string Caption() const;
    void SetCaption(const std::string& Value);
    // On by default: the label takes the size of its text in the font at hand.
    void SetAutoSize(bool Value);
    void SetProperty(const TFormProperty& Property) override;
    void FitText() override;
    // The control the label describes: assistive technology names it by the label's caption.
    TControl* FocusControl() const { return FFocusControl; }
    void SetFocusControl(TControl* Value);

private:
    bool FAutoSize = true;
    TControl* FFocusControl = nullptr;
};

class TImage : public TControl {
public:
    explicit TImage(TForm& Owner);
    bool Windowed() const override { return false; }
    TPicture* Picture() { return &FPicture; }
    bool Stretch() const { return FStretch; }
    void SetStretch(bool Value);
    void SetProperty(const TFormProperty& Property) override;
    TNotifyEvent OnDblClick;

private:
    friend class TImageWidget;
    TPicture FPicture;
    bool FStretch = false;
};

class TEdit : public TControl {
public:
    explicit TEdit(TForm& Owner);
    bool Windowed() const override { return true; }
    std::string Text() const;
    void SetText(const std::string& Value);
    void SetProperty(const TFormProperty& Property) override;
};

class TButton : public TControl {
public:
    explicit TButton(TForm& Owner);
    bool Windowed() const override { return true; }
    std::string Caption() const;
    void SetCaption(const std::string& Value);
    void SetProperty(const TFormProperty& Property) override;
    TNotifyEvent OnClick;

private:
    TFont FFont;
};

class TCheckBox : public TControl {
public:
    explicit TCheckBox(TForm& Owner);
    bool Windowed() const override { return true; }
    std::string Caption() const;
    void SetCaption(const std::string& Value);
    bool Checked() const;
    void SetChecked(bool Value);
    void SetProperty(const TFormProperty& Property) override;
    void FitText() override;
    // Fires whenever the ticked state changes.
    TNotifyEvent OnClick;
};
