// SPDX-License-Identifier: MIT
#include "lab/window/atlas_view.h"

#include "family/engine.h"
#include "lab/model/lab_model.h"
#include "lab/window/cell_picture.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>

namespace lab {

namespace {

// Shows small running grids side by side, one a rule, with two chosen parameters of a centre rule
// varying across and down. The view stays in the window's thread and a worker computes in another;
// they exchange queued signals. One request is out at a time: Request sets InFlight_, and the
// worker's Frame or Failed clears it. Each start carries a new Epoch_ that comes back with its
// answers, so those of an earlier layout are dropped. Steps are requested only while the view is
// shown.
constexpr int DefaultTeam = 4;

QString Text(const std::string& S)
{
    return QString::fromStdString(S);
}

} // namespace

AtlasWorker::~AtlasWorker() = default;

void AtlasWorker::Restart(const AtlasStart& Start)
{
    // Taken before anything can throw, so that a failure is reported under the new start's number
    // and the view does not discard it as old.
    Epoch_ = Start.Epoch;
    try {
        if (Atlas_)
            Atlas_->Restart(Start.Layout, Start.Seed);
        else {
            AtlasOptions Options;
            Options.Threads = Threads_;
            Atlas_ = std::make_unique<Atlas>(Start.Layout, Start.Seed, Options);
        }
        Send();
    } catch (const std::exception& Error) {
        // An atlas that failed to start is not kept: the next Restart builds a new one, and a Step
        // before that reports a failure.
        Atlas_.reset();
        emit Failed(Epoch_, Text(Error.what()));
    }
}

void AtlasWorker::Step()
{
    try {
        // Caught just below and turned into Failed, since an exception must not leave a slot, and
        // the view waits for an answer to each request.
        if (!Atlas_) throw std::logic_error("no atlas to step");
        Atlas_->Step();
        Send();
    } catch (const std::exception& Error) {
        emit Failed(Epoch_, Text(Error.what()));
    }
}

void AtlasWorker::Send()
{
    // Pictures and Changed are filled in the order of the layout's rules, the order in which the
    // view made its thumbnails; it pairs them by index alone. The -1 for a fraction not yet known
    // becomes an empty note there.
    AtlasFrame Made;
    Made.Epoch = Epoch_;
    Made.Generation = Atlas_->Generation();
    for (int I = 0; I < Atlas_->Count(); ++I) {
        Made.Pictures.push_back(PictureOf(Atlas_->Cells(I), ColoursOf(Atlas_->Layout().Rules[static_cast<std::size_t>(I)])));
        // Nothing has changed before the first generation.
        Made.Changed.push_back(Atlas_->Generation() > 0 ? Atlas_->ChangedFraction(I) : -1.0);
    }
    emit Frame(Made);
}

AtlasThumbnail::AtlasThumbnail(const family::Rule& R, bool Current, QWidget* Parent) : QWidget(Parent), Rule_(R), Current_(Current)
{
    setObjectName(QStringLiteral("atlasThumbnail"));
    // Focus by Tab as well as by click, which keyPressEvent needs to be reached from the keyboard.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(tr("Rule %1").arg(Text(family::FormatRule(R))));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void AtlasThumbnail::Show(const QImage& Picture, const QString& Note, const QString& About)
{
    Picture_ = Picture;
    Note_ = Note;
    const QString RuleText = Text(family::FormatRule(Rule_));
    setToolTip(About.isEmpty() ? RuleText : RuleText + QStringLiteral("\n") + About);
    setAccessibleDescription(About);
    update();
}

QSize AtlasThumbnail::sizeHint() const
{
    return {72, 54};
}

QSize AtlasThumbnail::minimumSizeHint() const
{
    return {40, 30};
}

void AtlasThumbnail::paintEvent(QPaintEvent*)
{
    QPainter Painter(this);
    Painter.fillRect(rect(), palette().color(QPalette::Window));
    const int Inset = 3;
    const QRect Inside = rect().adjusted(Inset, Inset, -Inset, -Inset);
    if (!Inside.isValid()) return;
    // The whole grid, as large as fits, each cell a solid block (no smoothing); before the first
    // picture, the place of a thumbnail of the default size.
    const QSize Grid = Picture_.isNull() ? QSize(AtlasOptions{}.Width, AtlasOptions{}.Height) : Picture_.size();
    // The largest size of the grid's proportions that fits, then centred: a 200 x 150 grid in a
    // space of 94 x 94 becomes 94 x 70, with 12 pixels above it.
    const QSize Fit = Grid.scaled(Inside.size(), Qt::KeepAspectRatio);
    const QRect Target(Inside.left() + (Inside.width() - Fit.width()) / 2, Inside.top() + (Inside.height() - Fit.height()) / 2, Fit.width(),
                       Fit.height());
    if (!Picture_.isNull()) {
        Painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        Painter.drawImage(Target, Picture_);
    }
    if (!Note_.isEmpty()) {
        QFont Small = font();
        // A font sized in pixels reports -1 points, so the floor of 6 also keeps the size valid.
        Small.setPointSizeF(std::max(6.0, Small.pointSizeF() * 0.8));
        Painter.setFont(Small);
        const int Line = QFontMetrics(Small).height();
        // QRect's bottom is its last row, not the one after. Starting Line rows above it with a
        // height of Line + 1, the band ends exactly on the picture's last row.
        const QRect Band(Target.left(), Target.bottom() - Line, Target.width(), Line + 1);
        Painter.fillRect(Band, QColor(0, 0, 0, 150));
        Painter.setPen(Qt::white);
        Painter.drawText(Band.adjusted(3, 0, -3, 0), Qt::AlignLeft | Qt::AlignVCenter, Note_);
    }
    Painter.setBrush(Qt::NoBrush);
    if (Current_) {
        QPen Pen(palette().color(QPalette::Highlight));
        Pen.setWidth(Inset);
        Pen.setJoinStyle(Qt::MiterJoin);
        Painter.setPen(Pen);
        // Centred on the band of Inset pixels round the picture.
        const double Half = Inset / 2.0;
        // Grown by 1.5 on each side, the outline of a 3-pixel pen covers the 3 pixels just outside
        // the picture, which Inset kept free within the widget. QRectF is needed for the half
        // pixels.
        Painter.drawRect(QRectF(Target).adjusted(-Half, -Half, Half, Half));
    }
    if (hasFocus()) {
        QPen Pen(palette().color(QPalette::WindowText));
        Pen.setStyle(Qt::DotLine);
        Painter.setPen(Pen);
        // A one-pixel pen draws a rectangle one pixel wider and higher than its size, hence -2
        // against 1: the dotted line runs one pixel inside the picture on all sides.
        Painter.drawRect(Target.adjusted(1, 1, -2, -2));
    }
}

void AtlasThumbnail::mouseReleaseEvent(QMouseEvent* Event)
{
    // The release goes to the widget that was pressed, wherever the pointer is by then, so
    // dragging off the thumbnail before letting go chooses nothing.
    if (Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint())) {
        emit Chosen(Rule_);
        return;
    }
    QWidget::mouseReleaseEvent(Event);
}

void AtlasThumbnail::keyPressEvent(QKeyEvent* Event)
{
    if (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter || Event->key() == Qt::Key_Space) {
        // Returning without the base class leaves the event accepted; the base class would ignore
        // it and pass the key on to the parent.
        emit Chosen(Rule_);
        return;
    }
    QWidget::keyPressEvent(Event);
}

AtlasView::AtlasView(int Threads, QWidget* Parent) : QWidget(Parent)
{
    // A queued signal stores copies of its arguments by type, so Qt has to know both types before
    // the first one is sent.
    qRegisterMetaType<lab::AtlasStart>();
    qRegisterMetaType<lab::AtlasFrame>();
    setObjectName(QStringLiteral("atlasView"));
    XAxis_ = new QComboBox(this);
    YAxis_ = new QComboBox(this);
    for (QComboBox* Box : {XAxis_, YAxis_})
        for (AtlasAxis Axis : AtlasAxes()) Box->addItem(AxisLabel(Axis), static_cast<int>(Axis));
    XAxis_->setAccessibleName(tr("Atlas across"));
    XAxis_->setToolTip(tr("The parameter that changes from one column to the next"));
    YAxis_->setAccessibleName(tr("Atlas down"));
    YAxis_->setToolTip(tr("The parameter that changes from one row to the next"));
    XAxis_->setCurrentIndex(XAxis_->findData(static_cast<int>(AtlasAxis::Threshold)));
    YAxis_->setCurrentIndex(YAxis_->findData(static_cast<int>(AtlasAxis::States)));
    // The activated signal comes from the user's choice, not from setCurrentIndex, so the swap in
    // AxisChosen does not call it again for the other box.
    connect(XAxis_, &QComboBox::activated, this, [this] { AxisChosen(XAxis_, YAxis_); });
    connect(YAxis_, &QComboBox::activated, this, [this] { AxisChosen(YAxis_, XAxis_); });

    Status_ = new QLabel(this);
    Status_->setAccessibleName(tr("Atlas status"));
    Status_->setWordWrap(true);
    Grid_ = new QWidget(this);
    Grid_->setAccessibleName(tr("Atlas thumbnails"));
    GridLayout_ = new QGridLayout(Grid_);
    GridLayout_->setSpacing(2);
    GridLayout_->setContentsMargins(0, 0, 0, 0);

    auto* Axes = new QHBoxLayout;
    auto* AcrossLabel = new QLabel(tr("&Across:"), this);
    AcrossLabel->setBuddy(XAxis_);
    auto* DownLabel = new QLabel(tr("&Down:"), this);
    DownLabel->setBuddy(YAxis_);
    Axes->addWidget(AcrossLabel);
    Axes->addWidget(XAxis_, 1);
    Axes->addWidget(DownLabel);
    Axes->addWidget(YAxis_, 1);
    auto* Layout = new QVBoxLayout(this);
    Layout->addLayout(Axes);
    Layout->addWidget(Grid_, 1);
    Layout->addWidget(Status_);

    Timer_ = new QTimer(this);
    Timer_->setInterval(1000 / FramesPerSecond);
    connect(Timer_, &QTimer::timeout, this, &AtlasView::Request);

    // Without a number given, the team is 4 threads at most: a default of 8 gives 4, a default of
    // 2 gives 2.
    const int Team = Threads > 0 ? Threads : std::min(DefaultTeam, family::DefaultThreads());
    // Made without a parent, because an object that has one cannot move to another thread. It is
    // deleted through the thread's finished signal instead.
    Worker_ = new AtlasWorker(Team);
    Worker_->moveToThread(&Thread_);
    connect(&Thread_, &QThread::finished, Worker_, &QObject::deleteLater);
    // With sender and receiver in different threads these connections queue: an emit returns at
    // once, and the slot runs in the receiver's thread.
    connect(this, &AtlasView::StartReady, Worker_, &AtlasWorker::Restart);
    connect(this, &AtlasView::StepWanted, Worker_, &AtlasWorker::Step);
    connect(Worker_, &AtlasWorker::Frame, this, &AtlasView::Shown);
    connect(Worker_, &AtlasWorker::Failed, this, &AtlasView::WorkerFailed);
    Thread_.start();
}

AtlasView::~AtlasView()
{
    // The thread must have ended before its QThread member is destroyed. A call the worker is in
    // runs to its end first, so closing can take as long as one step.
    Thread_.quit();
    Thread_.wait();
}

QString AtlasView::AxisLabel(AtlasAxis Axis)
{
    switch (Axis) {
    case AtlasAxis::Threshold:
        return tr("Threshold");
    case AtlasAxis::Range:
        return tr("Range");
    case AtlasAxis::States:
        return tr("States");
    case AtlasAxis::Neighbourhood:
        return tr("Neighbourhood");
    }
    return {};
}

void AtlasView::SetCentre(const family::Rule& R, std::uint64_t Seed)
{
    // The same rule and seed again leave the running atlas at its generation instead of starting
    // it over.
    if (Centre_ && *Centre_ == R && Seed_ == Seed) return;
    Centre_ = R;
    Seed_ = Seed;
    Restart();
}

bool AtlasView::Stepping() const
{
    return Timer_->isActive();
}

void AtlasView::AxisChosen(QComboBox* Changed, QComboBox* Other)
{
    // The same parameter on both axes swaps them.
    if (Changed->currentData() == Other->currentData()) {
        // Layout_ still holds the axes last laid out, so it tells what the changed box showed
        // before. With Threshold across and States down, choosing States across puts Threshold
        // down.
        const AtlasAxis Was = Changed == XAxis_ ? Layout_.X : Layout_.Y;
        Other->setCurrentIndex(Other->findData(static_cast<int>(Was)));
    }
    Restart();
}

void AtlasView::Restart()
{
    // Set before the early returns: a view that is hidden or has no centre starts its atlas when
    // next shown, and until then Request asks for no steps of the old layout.
    Stale_ = true;
    if (!Centre_ || !isVisible()) return;
    const auto X = static_cast<AtlasAxis>(XAxis_->currentData().toInt());
    const auto Y = static_cast<AtlasAxis>(YAxis_->currentData().toInt());
    try {
        // When this throws, Layout_ and the thumbnails stay as they were and Stale_ stays set, so
        // the old atlas stands still under the message.
        Layout_ = LayOutAtlas(*Centre_, X, Y);
    } catch (const LabError& Error) {
        Status_->setText(Text(Error.what()));
        return;
    }
    Stale_ = false;
    Rebuild();
    // From here an answer still on its way carries an older number and is not shown. The -1 below
    // holds back steps until the new atlas has sent its first frame.
    ++Epoch_;
    Generation_ = -1;
    Status_->setText(tr("Seed %1").arg(Seed_));
    // Started once the worker has answered what it is doing: a rule changing quickly (a spin
    // box held down) starts only the latest atlas.
    StartWanted_ = true;
    Request();
}

void AtlasView::Request()
{
    // A tick that finds the worker busy is dropped, not queued, so a slow atlas runs at its own
    // pace and requests do not pile up. A waiting start goes before any step, and does not need
    // the timer.
    if (InFlight_) return;
    if (StartWanted_) {
        StartWanted_ = false;
        InFlight_ = true;
        emit StartReady({Epoch_, Layout_, Seed_});
    } else if (!Stale_ && Generation_ >= 0 && Timer_->isActive()) {
        InFlight_ = true;
        emit StepWanted();
    }
}

void AtlasView::Rebuild()
{
    // Later: a thumbnail's click may be what changed the rule, its event still being delivered.
    for (QWidget* Old : Thumbnails_) Retire(Old);
    for (QWidget* Old : AxisLabels_) Retire(Old);
    Thumbnails_.clear();
    AxisLabels_.clear();
    const auto Label = [this](const QString& Shown, int Row, int Column, int Columns, Qt::Alignment Align) {
        auto* L = new QLabel(Shown, Grid_);
        L->setAlignment(Align);
        L->setAccessibleName(Shown);
        GridLayout_->addWidget(L, Row, Column, 1, Columns);
        AxisLabels_.push_back(L);
    };
    // The across axis's name over its values, the down axis's over its own in the first column.
    Label(AxisLabel(Layout_.X) + QStringLiteral(" \u2192"), 0, 1, Layout_.Columns(), Qt::AlignCenter);
    Label(AxisLabel(Layout_.Y) + QStringLiteral(" \u2193"), 1, 0, 1, Qt::AlignRight | Qt::AlignBottom);
    for (int Column = 0; Column < Layout_.Columns(); ++Column)
        Label(Text(AxisValueText(Layout_.X, Layout_.XValues[static_cast<std::size_t>(Column)])), 1, Column + 1, 1, Qt::AlignCenter);
    for (int Row = 0; Row < Layout_.Rows(); ++Row)
        Label(Text(AxisValueText(Layout_.Y, Layout_.YValues[static_cast<std::size_t>(Row)])), Row + 2, 0, 1,
              Qt::AlignRight | Qt::AlignVCenter);
    for (int I = 0; I < static_cast<int>(Layout_.Rules.size()); ++I) {
        auto* T = new AtlasThumbnail(Layout_.Rules[static_cast<std::size_t>(I)], Layout_.Current == I, Grid_);
        T->setToolTip(Text(family::FormatRule(T->Rule())));
        connect(T, &AtlasThumbnail::Chosen, this, &AtlasView::RuleChosen);
        // Two rows and one column are taken by the labels: with 5 columns, rule 7 goes to row 3,
        // column 3.
        GridLayout_->addWidget(T, I / Layout_.Columns() + 2, I % Layout_.Columns() + 1);
        Thumbnails_.push_back(T);
    }
    // A grid of fewer rules than the last leaves its rows and columns empty, and without stretch.
    for (int Column = 0; Column < GridLayout_->columnCount(); ++Column) GridLayout_->setColumnStretch(Column, 0);
    for (int Row = 0; Row < GridLayout_->rowCount(); ++Row) GridLayout_->setRowStretch(Row, 0);
    // Only the thumbnails share the spare room; the labels' rows and columns keep their own size.
    for (int Column = 1; Column <= Layout_.Columns(); ++Column) GridLayout_->setColumnStretch(Column, 1);
    for (int Row = 2; Row < Layout_.Rows() + 2; ++Row) GridLayout_->setRowStretch(Row, 1);
}

void AtlasView::Retire(QWidget* Old)
{
    // Leaving the layout and hiding happen at once, so the new widgets can take the same cells
    // while the old one waits for the event loop to delete it.
    GridLayout_->removeWidget(Old);
    Old->hide();
    Old->deleteLater();
}

QString AtlasView::NoteFor(double Changed) const
{
    if (Changed < 0) return {};
    // Exactly zero is meant: a single changed cell gives a fraction above it and is shown as a
    // percentage.
    if (Changed == 0) return tr("fixed");
    // 0.126 is shown as 13% and 0.004 as 0.4%. Even 0.0002, shown as 0.0%, stays distinct from
    // "fixed".
    const double Percent = Changed * 100;
    // Below one in a hundred, a tenth: a rule about to freeze is told from a frozen one.
    return tr("%1%").arg(Percent < 1 ? QString::number(Percent, 'f', 1) : QString::number(std::lround(Percent)));
}

QString AtlasView::AboutFor(double Changed) const
{
    if (Changed < 0) return {};
    if (Changed == 0) return tr("Fixed: the last generation changed no cell");
    return tr("Changing: the last generation changed %1 of the cells").arg(NoteFor(Changed));
}

void AtlasView::Shown(const AtlasFrame& Frame)
{
    // Any answer frees the worker, even one of an older epoch, so this comes before the test that
    // drops it; otherwise InFlight_ would stay set and no request would go out again. A waiting
    // start then leaves at once, without a tick.
    InFlight_ = false;
    if (StartWanted_) Request();
    // The count is checked too, because the loop below indexes the frame by thumbnail.
    if (Frame.Epoch != Epoch_ || Frame.Pictures.size() != Thumbnails_.size()) return;
    Generation_ = Frame.Generation;
    for (qsizetype I = 0; I < Thumbnails_.size(); ++I)
        Thumbnails_[I]->Show(Frame.Pictures[I], NoteFor(Frame.Changed[I]), AboutFor(Frame.Changed[I]));
    Status_->setText(tr("Generation %1, seed %2").arg(Frame.Generation).arg(Seed_));
}

void AtlasView::WorkerFailed(quint64 Epoch, const QString& Message)
{
    InFlight_ = false;
    if (StartWanted_) Request();
    // A failure of an earlier start must not stop the atlas that replaced it.
    if (Epoch != Epoch_) return;
    // Ends the steps, so the message stays. A new centre, a choice of axis or showing the view
    // again tries once more.
    Stale_ = true;
    Status_->setText(Message);
}

void AtlasView::showEvent(QShowEvent* Event)
{
    QWidget::showEvent(Event);
    // The widget already counts as visible here, so Restart gets past its own test. An atlas that
    // is not stale goes on from its generation.
    if (Stale_) Restart();
    Timer_->start();
}

void AtlasView::hideEvent(QHideEvent* Event)
{
    QWidget::hideEvent(Event);
    // Only the asking stops: an answer still on its way is taken as usual, and the worker keeps
    // its atlas for the next show.
    Timer_->stop();
}

} // namespace lab
