// SPDX-License-Identifier: MIT
#include "toolkit/qt/formreader.h"

#include "toolkit/qt/forms.h"

#include <QWidget>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

namespace {

using TControlFactory = std::function<std::unique_ptr<TControl>(TForm&)>;

// Works for a control class that can be constructed from its owning form alone; the result is
// handed on as a TControl pointer.
template <class T>
TControlFactory Factory()
{
    return [](TForm& Owner) { return std::make_unique<T>(Owner); };
}

// Built on the first call and shared afterwards. Class names match exactly, case included, and a
// new kind of control needs an entry here before a layout can use it.
const std::map<std::string, TControlFactory>& ControlClasses()
{
    static const std::map<std::string, TControlFactory> Classes = {
        {"TLabel", Factory<TLabel>()},   {"TImage", Factory<TImage>()},       {"TEdit", Factory<TEdit>()},
        {"TButton", Factory<TButton>()}, {"TCheckBox", Factory<TCheckBox>()},
    };
    return Classes;
}

[[noreturn]] void Fail(const std::string& FileName, int Line, const std::string& What)
{
    throw Exception(FileName + "(" + std::to_string(Line) + "): " + What);
}

// Properties are applied in file order, so those before a failing one have already taken effect.
// The target's own exception knows no position; it is rethrown with the file name and the
// property's line.
template <class TTarget>
void SetProperties(TTarget& Target, const std::vector<TFormProperty>& Properties, const std::string& FileName)
{
    for (const TFormProperty& Property : Properties) {
        try {
            Target.SetProperty(Property);
        } catch (const Exception& E) {
            Fail(FileName, Property.Line, E.Message());
        }
    }
}

// Keyboard focus moves through the windowed controls in the order of their TabOrder.
void ApplyTabOrder(const TForm& Form)
{
    std::vector<TControl*> Windowed;
    for (const auto& Control : Form.Controls())
        if (Control->Windowed()) Windowed.push_back(Control.get());
    // The unsigned comparison puts a control without a stored TabOrder last, since its -1 becomes
    // the largest value: orders 1, -1, 0 sort to 0, 1, -1. Equal orders keep their creation order.
    std::stable_sort(Windowed.begin(), Windowed.end(), [](const TControl* A, const TControl* B) {
        return static_cast<unsigned>(A->TabOrder()) < static_cast<unsigned>(B->TabOrder());
    });
    for (std::size_t I = 1; I < Windowed.size(); ++I) QWidget::setTabOrder(Windowed[I - 1]->Widget(), Windowed[I]->Widget());
}

} // namespace

// An exception midway undoes nothing: controls already added stay in the form.
void ReadForm(TForm& Form, const std::string& FileName, const std::string& Text)
{
    const TFormObject Root = ParseFormFile(Text, FileName);
    if (Root.ClassName != Form.ClassName())
        Fail(FileName, Root.Line, "Class '" + Root.ClassName + "' is not the form's class '" + Form.ClassName() + "'");
    Form.Name = Root.Name;
    SetProperties(Form, Root.Properties, FileName);

    // Starts with the form's own name, so no control can share it.
    std::set<std::string> Names{Root.Name};
    for (const TFormObject& Object : Root.Children) {
        const auto Class = ControlClasses().find(Object.ClassName);
        if (Class == ControlClasses().end()) Fail(FileName, Object.Line, "Class '" + Object.ClassName + "' not found");
        if (!Object.Children.empty()) Fail(FileName, Object.Children.front().Line, "A " + Object.ClassName + " cannot hold other controls");
        if (!Names.insert(Object.Name).second) Fail(FileName, Object.Line, "A component named '" + Object.Name + "' already exists");
        // The form takes ownership here, before the properties are set; the reference stays good
        // as more controls are added.
        TControl& Control = Form.AddControl(Class->second(Form));
        Control.Name = Object.Name;
        SetProperties(Control, Object.Properties, FileName);
        if (!Form.BindField(Object.Name, Control))
            Fail(FileName, Object.Line, "Field '" + Object.Name + "' of class " + Object.ClassName + " not found in " + Form.ClassName());
    }
    // The reverse check: a registered field that no object in the layout filled is an error too,
    // and the first one is reported.
    const std::vector<std::string> Unbound = Form.UnboundFields();
    if (!Unbound.empty()) Fail(FileName, Root.Line, "Field '" + Unbound.front() + "' has no component in the layout");
    // Has to wait until every control exists and its TabOrder has been read.
    ApplyTabOrder(Form);
}
