// SPDX-License-Identifier: MIT
#include "toolkit/qt/controls.h"

#include "toolkit/core/stretch.h"
#include "toolkit/qt/forms.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>

namespace FormValues {

[[noreturn]] void Unknown(const TFormProperty& Property)
{
    throw Exception("Unknown property '" + Property.Name + "'");
}

[[noreturn]] void BadValue(const TFormProperty& Property)
{
    throw Exception("Invalid value for property '" + Property.Name + "'");
}

std::int32_t Integer(const TFormProperty& Property)
{
    if (Property.Value.Kind != TFormValue::vaInteger || Property.Value.Integer < INT32_MIN || Property.Value.Integer > INT32_MAX)
        BadValue(Property);
    return static_cast<std::int32_t>(Property.Value.Integer);
}

std::string String(const TFormProperty& Property)
{
    if (Property.Value.Kind != TFormValue::vaString) BadValue(Property);
    return Property.Value.Text;
}

bool Boolean(const TFormProperty& Property)
{
    if (Property.Value.Kind == TFormValue::vaIdent) {
        if (Property.Value.Text == "True") return true;
        if (Property.Value.Text == "False") return false;
    }
    BadValue(Property);
}

std::string Ident(const TFormProperty& Property)
{
    if (Property.Value.Kind != TFormValue::vaIdent) BadValue(Property);
    return Property.Value.Text;
}

void Flags(const TFormProperty& Property, std::initializer_list<std::pair<const char*, bool*>> Members)
{
    if (Property.Value.Kind != TFormValue::vaSet) BadValue(Property);
    for (const auto& [Name, Flag] : Members) *Flag = false;
    for (const std::string& Item : Property.Value.Items) {
        const auto Member = std::find_if(Members.begin(), Members.end(), [&](const auto& M) { return Item == M.first; });
        if (Member == Members.end()) BadValue(Property);
        *Member->second = true;
    }
}

} // namespace FormValues

using namespace FormValues;

bool TFont::SetProperty(const std::string& Which, const TFormProperty& Property)
{
    if (Which == "Charset") {
        if (Ident(Property) != "DEFAULT_CHARSET") BadValue(Property);
    } else if (Which == "Color") {
        if (Ident(Property) != "clWindowText") BadValue(Property);
    } else if (Which == "Height") {
        Height = Integer(Property);
        if (Height == 0 || Height < -200 || Height > 200) BadValue(Property);
    } else if (Which == "Name") {
        Name = String(Property);
    } else if (Which == "Style") {
        Flags(Property, {{"fsBold", &Bold}, {"fsItalic", &Italic}, {"fsUnderline", &Underline}});
    } else {
        return false;
    }
    return true;
}

std::function<bool(const std::string& Family)> TFont::Installed = [](const std::string& Family) {
    return QFontDatabase::hasFamily(QString::fromStdString(Family));
};

namespace {

// The classic dialog font is rarely installed; fonts made to its metrics stand in for it, the
// best first. Without any of them the system's sans serif font is taken, and the controls shrink
// their captions to fit (TControl::FitText).
const char* const ClassicSans = "MS Sans Serif";
const char* const MetricCompatible[] = {"Liberation Sans", "Arimo", "Arial"};

// The family to ask Qt for, or empty for the system's sans serif font.
std::string Family(const std::string& Name)
{
    if (TFont::Installed(Name)) return Name;
    if (Name == ClassicSans)
        for (const char* Candidate : MetricCompatible)
            if (TFont::Installed(Candidate)) return Candidate;
    return {};
}

constexpr int SmallestLegiblePixels = 7;

// Gives Widget a font of the same family and style whose pixel size is the largest, down to a
// legible minimum, at which Text measures no more than Room; the font is kept when it fits.
void FitFont(QWidget& Widget, const std::string& Text, int Room)
{
    const QString Caption = QString::fromStdString(Text);
    QFont Font = Widget.font();
    if (Font.pixelSize() <= 0 || QFontMetrics(Font).horizontalAdvance(Caption) <= Room) return;
    while (Font.pixelSize() > SmallestLegiblePixels && QFontMetrics(Font).horizontalAdvance(Caption) > Room)
        Font.setPixelSize(Font.pixelSize() - 1);
    Widget.setFont(Font);
}

} // namespace

void TFont::ApplyTo(QWidget& Widget) const
{
    QFont Font;
    const std::string Chosen = Family(Name);
    if (Chosen.empty()) {
        Font.setFamily("sans-serif");
        Font.setStyleHint(QFont::SansSerif);
    } else {
        Font.setFamily(QString::fromStdString(Chosen));
    }
    // A negative height is the character height without the internal leading, as pixels.
    Font.setPixelSize(Height < 0 ? -Height : Height);
    Font.setBold(Bold);
    Font.setItalic(Italic);
    Font.setUnderline(Underline);
    Widget.setFont(Font);
}

// ---- TControl

TControl::TControl(TForm& Owner, QWidget* Widget) : FOwner(Owner), FWidget(Widget) {}

TControl::~TControl()
{
    delete FWidget;
}

int TControl::Left() const
{
    return FWidget->x();
}
int TControl::Top() const
{
    return FWidget->y();
}
int TControl::Width() const
{
    return FWidget->width();
}
int TControl::Height() const
{
    return FWidget->height();
}
void TControl::SetLeft(int Value)
{
    FWidget->move(Value, FWidget->y());
}
void TControl::SetTop(int Value)
{
    FWidget->move(FWidget->x(), Value);
}
void TControl::SetWidth(int Value)
{
    FWidget->resize(Value, FWidget->height());
}
void TControl::SetHeight(int Value)
{
    FWidget->resize(FWidget->width(), Value);
}

void TControl::SetProperty(const TFormProperty& Property)
{
    const std::string& Name = Property.Name;
    if (Name == "Left")
        SetLeft(Integer(Property));
    else if (Name == "Top")
        SetTop(Integer(Property));
    else if (Name == "Width")
        SetWidth(std::max(0, Integer(Property)));
    else if (Name == "Height")
        SetHeight(std::max(0, Integer(Property)));
    else if (Name == "TabOrder" && Windowed())
        FTabOrder = std::max(0, Integer(Property));
    else
        Unknown(Property);
}

void TControl::Fire(const TNotifyEvent& Event)
{
    if (!Event) return;
    FOwner.Dispatch([&] { Event(this); });
}

// ---- TLabel

TLabel::TLabel(TForm& Owner) : TControl(Owner, new QLabel(Owner.Widget()))
{
    auto* Label = static_cast<QLabel*>(FWidget);
    Label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label->setTextFormat(Qt::PlainText);
}

std::string TLabel::Caption() const
{
    return static_cast<QLabel*>(FWidget)->text().toStdString();
}

void TLabel::SetCaption(const std::string& Value)
{
    static_cast<QLabel*>(FWidget)->setText(QString::fromStdString(Value));
    if (FAutoSize) FWidget->adjustSize();
    if (FFocusControl != nullptr) FFocusControl->Widget()->setAccessibleName(QString::fromStdString(Value));
}

void TLabel::SetFocusControl(TControl* Value)
{
    FFocusControl = Value;
    static_cast<QLabel*>(FWidget)->setBuddy(Value == nullptr ? nullptr : Value->Widget());
    if (Value != nullptr) Value->Widget()->setAccessibleName(QString::fromStdString(Caption()));
}

// A label sizes itself to its text; the text has the room up to the next control on its row, or
// up to the window's edge.
void TLabel::FitText()
{
    int Room = FOwner.ClientWidth() - Left();
    for (const auto& Other : FOwner.Controls()) {
        const bool SameRow = Other->Top() < Top() + Height() && Top() < Other->Top() + Other->Height();
        if (Other.get() != this && SameRow && Other->Left() > Left()) Room = std::min(Room, Other->Left() - Left());
    }
    FitFont(*FWidget, Caption(), Room);
    if (FAutoSize) FWidget->adjustSize();
}

void TLabel::SetAutoSize(bool Value)
{
    FAutoSize = Value;
    if (FAutoSize) FWidget->adjustSize();
}

void TLabel::SetProperty(const TFormProperty& Property)
{
    if (Property.Name == "Caption")
        SetCaption(String(Property));
    else if (Property.Name == "AutoSize")
        SetAutoSize(Boolean(Property));
    else
        TControl::SetProperty(Property);
}

// ---- TImage

// Paints the picture's bitmap, stretched without smoothing. A 32-bit picture is stretched by hand,
// in device pixels, so that it is sharp at any device pixel ratio: where the painter paints into
// an image of the window's in the picture's own pixel layout, as it does on every raster
// platform, straight into that image and only where it is being repainted; elsewhere into an
// image of the control's size, which then goes on the screen one to one.
class TImageWidget : public QWidget {
public:
    TImageWidget(TImage& Owner, QWidget* Parent) : QWidget(Parent), FOwner(Owner) {}

protected:
    void paintEvent(QPaintEvent* Event) override
    {
        TBitmap* Bitmap = FOwner.FPicture.Bitmap();
        if (Bitmap->Width() == 0 || Bitmap->Height() == 0) return;
        QPainter Painter(this);
        if (FOwner.FStretch && Bitmap->PixelFormat() == pfDevice) {
            const qreal Ratio = devicePixelRatioF();
            const QSize Size(qRound(width() * Ratio), qRound(height() * Ratio));
            const TConstPixels32 Source{reinterpret_cast<const std::uint32_t*>(Bitmap->ScanLine(0)), Bitmap->Width(), Bitmap->Height(),
                                        Bitmap->BytesPerLine() / 4};
            if (StretchIntoWindow(Painter, *Event, Source, Size)) return;
            if (FStretched.size() != Size) FStretched = QImage(Size, QImage::Format_RGB32);
            StretchNearest(Source, {reinterpret_cast<std::uint32_t*>(FStretched.bits()), Size.width(), Size.height(),
                                    static_cast<int>(FStretched.bytesPerLine() / 4)});
            FStretched.setDevicePixelRatio(Ratio);
            Painter.drawImage(0, 0, FStretched);
            return;
        }
        const QImage View(Bitmap->ScanLine(0), Bitmap->Width(), Bitmap->Height(), Bitmap->BytesPerLine(),
                          Bitmap->PixelFormat() == pf24bit ? QImage::Format_BGR888 : QImage::Format_RGB32);
        if (FOwner.FStretch)
            Painter.drawImage(rect(), View);
        else
            Painter.drawImage(0, 0, View);
    }

    // The stretched picture, of Size device pixels, written into the image the painter paints
    // into, within the area being repainted; false where that image is not one to write into.
    static bool StretchIntoWindow(QPainter& Painter, const QPaintEvent& Event, const TConstPixels32& Source, QSize Size)
    {
        QPaintEngine* Engine = Painter.paintEngine();
        if (Engine == nullptr || Engine->type() != QPaintEngine::Raster) return false;
        QPaintDevice* Device = Engine->paintDevice();
        if (Device == nullptr || Device->devType() != QInternal::Image) return false;
        auto* Window = static_cast<QImage*>(Device);
        // Blue, green, red and an opaque fourth byte: the picture's pixels as they are.
        if (Window->format() != QImage::Format_RGB32 && Window->format() != QImage::Format_ARGB32_Premultiplied) return false;
        const QTransform& ToDevice = Painter.deviceTransform();
        if (ToDevice.type() > QTransform::TxScale) return false;
        // Where the one-to-one drawing of the stretched image would put its top-left pixel.
        const QPointF Corner = ToDevice.map(QPointF(0, 0));
        const QPoint Origin(qRound(Corner.x()), qRound(Corner.y()));
        if (!qFuzzyCompare(Corner.x() + 1, Origin.x() + 1) || !qFuzzyCompare(Corner.y() + 1, Origin.y() + 1)) return false;
        const QRegion Clip = Engine->systemClip();
        QRegion Area = Clip.isEmpty() ? ToDevice.map(Event.region()) : Clip;
        Area &= QRect(Origin, Size) & Window->rect();
        const auto Stride = static_cast<int>(Window->bytesPerLine() / 4);
        auto* Bits = reinterpret_cast<std::uint32_t*>(Window->bits());
        for (const QRect& Part : Area)
            StretchNearest(Source, TStretchPart{Size.width(), Size.height(), Part.left() - Origin.x(), Part.top() - Origin.y(),
                                                Part.right() + 1 - Origin.x(), Part.bottom() + 1 - Origin.y(),
                                                Bits + static_cast<std::ptrdiff_t>(Part.top()) * Stride + Part.left(), Stride});
        return true;
    }

    void mouseDoubleClickEvent(QMouseEvent* Event) override
    {
        if (Event->button() == Qt::LeftButton) FOwner.Fire(FOwner.OnDblClick);
    }

private:
    TImage& FOwner;
    QImage FStretched;
};

TImage::TImage(TForm& Owner) : TControl(Owner, new TImageWidget(*this, Owner.Widget()))
{
    FPicture.OnChange = [this](TObject*) { FWidget->update(); };
}

void TImage::SetStretch(bool Value)
{
    FStretch = Value;
    // A stretched picture covers the whole control, so nothing behind it needs painting first.
    FWidget->setAttribute(Qt::WA_OpaquePaintEvent, Value);
    FWidget->update();
}

void TImage::SetProperty(const TFormProperty& Property)
{
    if (Property.Name == "Stretch")
        SetStretch(Boolean(Property));
    else if (Property.Name == "OnDblClick")
        OnDblClick = FOwner.NotifyMethod(Ident(Property));
    else
        TControl::SetProperty(Property);
}

// ---- TEdit

TEdit::TEdit(TForm& Owner) : TControl(Owner, new QLineEdit(Owner.Widget())) {}

std::string TEdit::Text() const
{
    return static_cast<QLineEdit*>(FWidget)->text().toStdString();
}
void TEdit::SetText(const std::string& Value)
{
    static_cast<QLineEdit*>(FWidget)->setText(QString::fromStdString(Value));
}

void TEdit::SetProperty(const TFormProperty& Property)
{
    if (Property.Name == "Text")
        SetText(String(Property));
    else
        TControl::SetProperty(Property);
}

// ---- TButton

namespace {

// A focused push button is pressed with Enter, Return or the keypad's, as well as with Space, as
// in the classic toolkit; the press is a click, through the same signal. A key held down presses
// it once.
class TButtonWidget : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void keyPressEvent(QKeyEvent* Event) override
    {
        const bool Enter = Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter;
        if (Enter && (Event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            Event->accept();
            if (!Event->isAutoRepeat()) click();
            return;
        }
        QPushButton::keyPressEvent(Event);
    }
};

} // namespace

TButton::TButton(TForm& Owner) : TControl(Owner, new TButtonWidget(Owner.Widget()))
{
    QObject::connect(static_cast<QPushButton*>(FWidget), &QPushButton::clicked, [this] { Fire(OnClick); });
}

std::string TButton::Caption() const
{
    return static_cast<QPushButton*>(FWidget)->text().toStdString();
}
void TButton::SetCaption(const std::string& Value)
{
    static_cast<QPushButton*>(FWidget)->setText(QString::fromStdString(Value));
}

void TButton::SetProperty(const TFormProperty& Property)
{
    const std::string& Name = Property.Name;
    if (Name == "Caption") {
        SetCaption(String(Property));
    } else if (Name == "OnClick") {
        OnClick = FOwner.NotifyMethod(Ident(Property));
    } else if (Name == "ParentFont") {
        // The widget takes its parent's font until it is given one of its own.
        if (Boolean(Property)) FWidget->setFont(QFont());
    } else if (Name.rfind("Font.", 0) == 0 && FFont.SetProperty(Name.substr(5), Property)) {
        FFont.ApplyTo(*FWidget);
    } else {
        TControl::SetProperty(Property);
    }
}

// ---- TCheckBox

TCheckBox::TCheckBox(TForm& Owner) : TControl(Owner, new QCheckBox(Owner.Widget()))
{
    // A window of its own: it paints its background rather than showing what lies behind.
    FWidget->setAutoFillBackground(true);
    QObject::connect(static_cast<QCheckBox*>(FWidget), &QCheckBox::toggled, [this] { Fire(OnClick); });
}

std::string TCheckBox::Caption() const
{
    return static_cast<QCheckBox*>(FWidget)->text().toStdString();
}
void TCheckBox::SetCaption(const std::string& Value)
{
    static_cast<QCheckBox*>(FWidget)->setText(QString::fromStdString(Value));
}
bool TCheckBox::Checked() const
{
    return static_cast<QCheckBox*>(FWidget)->isChecked();
}
void TCheckBox::SetChecked(bool Value)
{
    static_cast<QCheckBox*>(FWidget)->setChecked(Value);
}

void TCheckBox::FitText()
{
    // The caption has what the box and the gap before it leave.
    QStyleOptionButton Option;
    Option.initFrom(FWidget);
    const QStyle* Style = FWidget->style();
    const int Room = FWidget->width() - Style->pixelMetric(QStyle::PM_IndicatorWidth, &Option, FWidget) -
                     Style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &Option, FWidget);
    FitFont(*FWidget, Caption(), Room);
}

void TCheckBox::SetProperty(const TFormProperty& Property)
{
    if (Property.Name == "Caption")
        SetCaption(String(Property));
    else if (Property.Name == "Checked")
        SetChecked(Boolean(Property));
    else if (Property.Name == "OnClick")
        OnClick = FOwner.NotifyMethod(Ident(Property));
    else
        TControl::SetProperty(Property);
}
