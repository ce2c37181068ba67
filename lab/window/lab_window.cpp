// SPDX-License-Identifier: MIT
#include "lab/window/lab_window.h"

#include "family/engine.h"
#include "family/named_rules.h"
#include "family/palette.h"
#include "lab/model/frames_export.h"
#include "lab/model/gif_export.h"
#include "lab/window/atlas_view.h"
#include "lab/window/census_plot.h"
#include "lab/window/grid_view.h"
#include "lab/window/rule_panel.h"

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <random>

#ifndef ZORVELLA_VERSION
#error "ZORVELLA_VERSION comes from the project version in CMakeLists.txt"
#endif

namespace lab {

namespace {

constexpr int MaxRecent = 8;
// The slider's last position runs as fast as the engine goes; the others from 1 to 1000
// generations a second, evenly on a logarithmic scale.
constexpr int SpeedSteps = 100;
// As fast as it goes, a job is about a frame's worth of generations.
constexpr double FrameSeconds = 1.0 / 60;

QString Text(const std::string& S)
{
    return QString::fromStdString(S);
}

// The model's names of its changes, as Undo and Redo show them; the model itself has no Qt.
constexpr const char* ChangeNames[] = {QT_TRANSLATE_NOOP("lab::LabModel", "Edit"), QT_TRANSLATE_NOOP("lab::LabModel", "Generations"),
                                       QT_TRANSLATE_NOOP("lab::LabModel", "Rule"), QT_TRANSLATE_NOOP("lab::LabModel", "New Grid"),
                                       QT_TRANSLATE_NOOP("lab::LabModel", "Open"), QT_TRANSLATE_NOOP("lab::LabModel", "Clear")};

// Falls back to the raw name when the model reports a change that is not in ChangeNames, so an
// unlisted one still shows, untranslated. The context string passed to translate has to match the
// one in QT_TRANSLATE_NOOP, since Qt looks translations up by context and source text together.
QString ChangeText(const std::string& Name)
{
    for (const char* Known : ChangeNames)
        if (Name == Known) return QCoreApplication::translate("lab::LabModel", Known);
    return Text(Name);
}

QIcon Swatch(const family::Rgb& C)
{
    QPixmap Pixmap(16, 16);
    Pixmap.fill(QColor(C.Red, C.Green, C.Blue));
    return QIcon(Pixmap);
}

// Whether a focused widget takes Key itself, so that the window's shortcut of that one key
// must wait: a box or list finds an item by its letters and moves with the arrows, a slider
// moves with the arrows, a button is pressed with Space. Keys with Ctrl or Alt stay the window's.
bool KeepsItsKey(const QObject* Focused, const QKeyEvent& Key)
{
    // Shift and the keypad flag are ignored, so Shift+D still counts as a letter for a list. Any
    // other modifier, such as Ctrl, Alt or Meta, leaves the key to the window.
    if ((Key.modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) != 0) return false;
    const int K = Key.key();
    const bool Moves = K == Qt::Key_Left || K == Qt::Key_Right || K == Qt::Key_Up || K == Qt::Key_Down || K == Qt::Key_Home ||
                       K == Qt::Key_End || K == Qt::Key_PageUp || K == Qt::Key_PageDown;
    // Space is a printable character, so a focused box or list keeps it too and Run does not
    // toggle. Return and Escape carry control characters as their text and do not count as typing.
    const bool Types = !Key.text().isEmpty() && Key.text().at(0).isPrint();
    if (qobject_cast<const QComboBox*>(Focused) != nullptr || qobject_cast<const QAbstractItemView*>(Focused) != nullptr)
        return Moves || Types;
    if (qobject_cast<const QAbstractSlider*>(Focused) != nullptr) return Moves;
    if (qobject_cast<const QAbstractButton*>(Focused) != nullptr) return K == Qt::Key_Space;
    return false;
}

} // namespace

// The order of construction matters. The model comes first because later parts read it, and the
// docks come before the actions, which collect the docks' own toggle actions for the View menu.
// The saved window state is restored once the docks and the tool bar exist under their object
// names, and ShowModel comes last because it writes to widgets from all of these steps.
LabWindow::LabWindow(QSettings& Settings, ModelOptions Options, QWidget* Parent) : QMainWindow(Parent), Settings_(Settings)
{
    // Jobs and results cross between two threads through queued connections, which need their
    // argument types registered with Qt.
    qRegisterMetaType<lab::RunJob>();
    qRegisterMetaType<lab::RunResult>();
    setWindowTitle(tr("Zorvella Lab"));
    setObjectName(QStringLiteral("LabWindow"));
    setAcceptDrops(true);
    // Read before Options is moved into the model on the next line; the runner needs the same
    // thread count afterwards.
    const int Threads = Options.Threads;
    Model_ = std::make_unique<LabModel>(family::RuleNamed("Cyclic Spirals"), std::move(Options));

    View_ = new GridView(this);
    setCentralWidget(View_);
    connect(View_, &GridView::Drawn, this, &LabWindow::Drawn);
    connect(View_, &GridView::Filled, this, &LabWindow::Filled);
    connect(View_, &GridView::Picked, this, &LabWindow::Picked);

    // Created without a parent, because Qt refuses to move an object with a parent to another
    // thread. Ownership is settled by the deleteLater connection, which frees the runner when its
    // thread finishes.
    Runner_ = new Runner(Threads);
    Runner_->moveToThread(&Thread_);
    connect(&Thread_, &QThread::finished, Runner_, &QObject::deleteLater);
    // The runner lives in Thread_, so emitting JobReady queues the job there and returns at once.
    // Finished and Failed come back the same way to the window's thread, so the slots that handle
    // them may touch widgets and the model without locks.
    connect(this, &LabWindow::JobReady, Runner_, &Runner::Run);
    connect(Runner_, &Runner::Finished, this, &LabWindow::Finished);
    connect(Runner_, &Runner::Failed, this, &LabWindow::RunFailed);
    Thread_.start();
    // What this thread computes with OpenMP (a picture after an undo, a step, a save) must not
    // leave a team waiting beside the runner's: the runner's threads would then sleep between
    // generations instead of spinning.
    if (auto* Dispatcher = QAbstractEventDispatcher::instance(thread()))
        connect(Dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [] { family::ReleaseIdleTeam(); });

    // Wakes Schedule when the next generation falls due at a limited speed. It is single shot
    // because Schedule works out a new wait every time it has nothing to submit.
    Pace_ = new QTimer(this);
    Pace_->setSingleShot(true);
    connect(Pace_, &QTimer::timeout, this, &LabWindow::Schedule);
    Ticker_ = new QTimer(this);
    Ticker_->setInterval(1000);
    connect(Ticker_, &QTimer::timeout, this, &LabWindow::Tick);
    Ticker_->start();
    TickClock_.start();

    MakeDocks();
    MakeActions();
    // Shortcut overrides go to the focused widget, which may be any of the window's.
    qApp->installEventFilter(this);
    MakeStatusBar();
    Recent_ = Settings_.value(QStringLiteral("recentFiles")).toStringList();
    ShowRecent();
    // The size for a first start. With no saved geometry the restore below does nothing and this
    // size stays.
    resize(1100, 780);
    restoreGeometry(Settings_.value(QStringLiteral("geometry")).toByteArray());
    restoreState(Settings_.value(QStringLiteral("windowState")).toByteArray());
    ShowModel();
}

// Both worker threads use objects this window owns, so they are stopped and waited for here,
// before the members are destroyed. Destroying a QThread that is still running would end the
// program.
LabWindow::~LabWindow()
{
    // The view holds a pointer to the model's grid. As a child widget it is deleted by the base
    // class destructor, after Model_ is already gone, so the pointer is cleared first.
    View_->SetCells(nullptr, {}); // the model goes before the view
    if (ExportThread_ != nullptr) {
        // The export's thread writes to members of this window until its function returns. Setting
        // the flag asks it to stop early, and wait holds the destructor until it has. The thread
        // is deleted directly since ExportEnded will not get to run.
        ExportCancel_ = true;
        ExportThread_->wait();
        delete ExportThread_;
    }
    // quit takes effect when the runner returns to its event loop, so a job that is being computed
    // is finished first and wait can last that long.
    Thread_.quit();
    Thread_.wait();
}

// Builds the menus and the tool bar from shared QAction objects, so enabling, checking or renaming
// an action shows in both places. MakeDocks must have run before, because the docks are looked up
// here among the window's children.
void LabWindow::MakeActions()
{
    QMenu* File = menuBar()->addMenu(tr("&File"));
    QAction* Open = File->addAction(tr("&Open..."), this, &LabWindow::ChooseOpen);
    Open->setShortcut(QKeySequence::Open);
    Open->setObjectName(QStringLiteral("openAction"));
    RecentMenu_ = File->addMenu(tr("Open &Recent"));
    File->addSeparator();
    QAction* SavePngAction = File->addAction(tr("&Save PNG..."), this, &LabWindow::ChooseSavePng);
    SavePngAction->setShortcut(QKeySequence::Save);
    SavePngAction->setObjectName(QStringLiteral("savePngAction"));
    QAction* SaveRleAction = File->addAction(tr("Save R&LE..."), this, &LabWindow::ChooseSaveRle);
    SaveRleAction->setShortcut(QKeySequence(tr("Ctrl+Shift+S")));
    SaveRleAction->setObjectName(QStringLiteral("saveRleAction"));
    QAction* SaveCsvAction = File->addAction(tr("Save Census &CSV..."), this, &LabWindow::ChooseSaveCsv);
    SaveCsvAction->setObjectName(QStringLiteral("saveCsvAction"));
    QAction* ExportAction = File->addAction(tr("&Export GIF..."), this, &LabWindow::ChooseExportGif);
    ExportAction->setShortcut(QKeySequence(tr("Ctrl+E")));
    ExportAction->setObjectName(QStringLiteral("exportGifAction"));
    QAction* ExportFramesAction = File->addAction(tr("Export &Frames..."), this, &LabWindow::ChooseExportFrames);
    ExportFramesAction->setShortcut(QKeySequence(tr("Ctrl+Shift+E")));
    ExportFramesAction->setObjectName(QStringLiteral("exportFramesAction"));
    QAction* Copy = File->addAction(tr("&Copy as Command Line"), this, &LabWindow::CopyCommandLine);
    Copy->setShortcut(QKeySequence(tr("Ctrl+Shift+C")));
    Copy->setObjectName(QStringLiteral("copyCommandAction"));
    File->addSeparator();
    QAction* Quit = File->addAction(tr("&Quit"), this, &QWidget::close);
    Quit->setShortcut(QKeySequence(tr("Ctrl+Q")));
    Quit->setObjectName(QStringLiteral("quitAction"));

    QMenu* Edit = menuBar()->addMenu(tr("&Edit"));
    UndoAction_ = Edit->addAction(tr("&Undo"), this, &LabWindow::Undo);
    UndoAction_->setShortcut(QKeySequence(tr("Ctrl+Z")));
    UndoAction_->setObjectName(QStringLiteral("undoAction"));
    RedoAction_ = Edit->addAction(tr("&Redo"), this, &LabWindow::Redo);
    RedoAction_->setShortcut(QKeySequence(tr("Ctrl+Shift+Z")));
    RedoAction_->setObjectName(QStringLiteral("redoAction"));
    // The tool bar's buttons keep short names (the menu says what is undone, the tip too), so
    // that the bar fits the window in every language.
    UndoAction_->setIconText(tr("Undo", "tool bar"));
    RedoAction_->setIconText(tr("Redo", "tool bar"));
    Edit->addSeparator();
    // Action groups are exclusive by default, so checking one tool unchecks the one before it.
    auto* Tools = new QActionGroup(this);
    const std::pair<QString, Tool> ToolList[] = {
        {tr("&Draw"), Tool::Draw}, {tr("&Pick State"), Tool::Pick}, {tr("&Fill Rectangle"), Tool::Fill}, {tr("Pa&n"), Tool::Pan}};
    const QString ToolButtons[] = {tr("Draw", "tool bar"), tr("Pick", "tool bar"), tr("Fill", "tool bar"), tr("Pan", "tool bar")};
    const char* ToolKeys[] = {"D", "K", "R", "H"};
    const char* ToolNames[] = {"drawTool", "pickTool", "fillTool", "panTool"};
    QToolBar* Bar = addToolBar(tr("Run"));
    Bar->setObjectName(QStringLiteral("runToolBar"));
    for (std::size_t I = 0; I < std::size(ToolList); ++I) {
        QAction* A = Edit->addAction(ToolList[I].first);
        A->setIconText(ToolButtons[I]);
        A->setToolTip(QString(ToolList[I].first).remove(QLatin1Char('&')));
        A->setCheckable(true);
        A->setShortcut(QKeySequence(QString::fromLatin1(ToolKeys[I])));
        A->setObjectName(QString::fromLatin1(ToolNames[I]));
        // The view decides which tool is checked at the start. Setting the check from code does
        // not emit triggered, so the view is not told to change its tool by this line.
        A->setChecked(ToolList[I].second == View_->CurrentTool());
        Tools->addAction(A);
        const Tool T = ToolList[I].second;
        connect(A, &QAction::triggered, this, [this, T] { View_->SetTool(T); });
    }
    Edit->addSeparator();
    QAction* Clear = Edit->addAction(tr("&Clear Grid"), this, &LabWindow::ClearGrid);
    Clear->setObjectName(QStringLiteral("clearAction"));

    QMenu* View = menuBar()->addMenu(tr("&View"));
    QAction* Fit = View->addAction(tr("&Fit to Window"), View_, &GridView::Fit);
    Fit->setShortcut(QKeySequence(tr("F")));
    Fit->setObjectName(QStringLiteral("fitAction"));
    Fit->setIconText(tr("Fit", "tool bar"));
    Fit->setToolTip(tr("Fit to Window"));
    QAction* One = View->addAction(tr("&One Cell a Pixel"), View_, &GridView::OneToOne);
    One->setShortcut(QKeySequence(tr("1")));
    One->setObjectName(QStringLiteral("oneToOneAction"));
    One->setIconText(tr("1:1", "tool bar"));
    One->setToolTip(tr("One Cell a Pixel"));
    QAction* Lines = View->addAction(tr("Cell &Grid Lines"));
    Lines->setCheckable(true);
    Lines->setShortcut(QKeySequence(tr("G")));
    Lines->setObjectName(QStringLiteral("gridLinesAction"));
    Lines->setToolTip(tr("Lines between the cells, from %n pixels a cell", nullptr, static_cast<int>(GridView::GridLinesFrom)));
    connect(Lines, &QAction::toggled, View_, &GridView::SetGridLines);
    View->addSeparator();
    for (QDockWidget* Dock : findChildren<QDockWidget*>()) View->addAction(Dock->toggleViewAction());

    QMenu* Run = menuBar()->addMenu(tr("&Run", "menu"));
    RunAction_ = Run->addAction(tr("&Run"));
    RunAction_->setCheckable(true);
    RunAction_->setShortcut(QKeySequence(Qt::Key_Space));
    RunAction_->setObjectName(QStringLiteral("runAction"));
    // toggled also fires when the check is set from code, which is why SetRunning blocks the
    // action's signals while it sets the check itself.
    connect(RunAction_, &QAction::toggled, this, &LabWindow::SetRunning);
    StepAction_ = Run->addAction(tr("&Step"), this, &LabWindow::StepOnce);
    // The right arrow is also a key that sliders, lists and boxes move with; while one of these
    // has the focus, KeepsItsKey gives it the key and no step is made.
    StepAction_->setShortcuts({QKeySequence(Qt::Key_N), QKeySequence(Qt::Key_Right)});
    StepAction_->setObjectName(QStringLiteral("stepAction"));
    QAction* Random = Run->addAction(tr("&New Random Grid"), this, &LabWindow::NewRandom);
    Random->setShortcut(QKeySequence(tr("Ctrl+N")));
    Random->setObjectName(QStringLiteral("newRandomAction"));

    QMenu* Help = menuBar()->addMenu(tr("&Help"));
    QAction* About = Help->addAction(tr("&About Zorvella Lab"), this, &LabWindow::ShowAbout);
    About->setObjectName(QStringLiteral("aboutAction"));

    Bar->addAction(RunAction_);
    Bar->addAction(StepAction_);
    SpeedSlider_ = new QSlider(Qt::Horizontal, Bar);
    SpeedSlider_->setRange(1, SpeedSteps);
    // Set before valueChanged is connected, so restoring the saved speed does not start scheduling
    // while the window is still being built. The slider clamps a stored value that is outside its
    // range.
    SpeedSlider_->setValue(Settings_.value(QStringLiteral("speed"), SpeedSteps).toInt());
    SpeedSlider_->setMaximumWidth(180);
    SpeedSlider_->setAccessibleName(tr("Speed"));
    SpeedSlider_->setToolTip(tr("From one generation a second to as fast as it goes"));
    // Pacing is counted from the last change of speed. Without the restart, 1000 generations made
    // in one second at full scale would, after a change to 1 a second, count as 999 seconds ahead,
    // and the run would seem to hang. Stopping Pace_ drops a wait that was worked out for the old
    // speed.
    connect(SpeedSlider_, &QSlider::valueChanged, this, [this] {
        RunClock_.restart();
        RunGenerations_ = 0;
        Pace_->stop();
        Schedule();
    });
    Bar->addWidget(new QLabel(tr(" Speed "), Bar));
    Bar->addWidget(SpeedSlider_);
    Bar->addSeparator();
    for (QAction* A : Tools->actions()) Bar->addAction(A);
    Bar->addSeparator();
    Bar->addAction(UndoAction_);
    Bar->addAction(RedoAction_);
    Bar->addAction(Fit);
    Bar->addAction(One);
    Bar->addAction(Lines);
    // Every action's shortcut works wherever the focus is in the window, shown in its menu.
    for (QAction* A : findChildren<QAction*>()) {
        // Adding the action to the window itself ties its shortcut to the window and not just to
        // the menu it sits in.
        addAction(A);
        if (!A->shortcut().isEmpty())
            A->setToolTip(A->text().remove(QLatin1Char('&')) + QStringLiteral(" (") + A->shortcut().toString(QKeySequence::NativeText) +
                          QStringLiteral(")"));
    }
}

// The object names given to the docks here are the keys by which saveState and restoreState
// recognise them, so renaming one loses its saved place. All docks must exist before MakeActions
// and before the state is restored.
void LabWindow::MakeDocks()
{
    auto* RuleDock = new QDockWidget(tr("Rule"), this);
    RuleDock->setObjectName(QStringLiteral("ruleDock"));
    Rules_ = new RulePanel(RuleDock);
    RuleDock->setWidget(Rules_);
    addDockWidget(Qt::LeftDockWidgetArea, RuleDock);
    connect(Rules_, &RulePanel::RuleChosen, this, &LabWindow::ChooseRule);

    auto* GridDock = new QDockWidget(tr("Grid"), this);
    GridDock->setObjectName(QStringLiteral("gridDock"));
    auto* GridPanel = new QWidget(GridDock);
    WidthBox_ = new QSpinBox(GridPanel);
    // The boxes share the limits that Start clamps to, so the sizes NewRandom reads from them are
    // within the family's range whatever was typed.
    WidthBox_->setRange(family::MinSide, family::MaxSide);
    WidthBox_->setAccessibleName(tr("Grid width"));
    HeightBox_ = new QSpinBox(GridPanel);
    HeightBox_->setRange(family::MinSide, family::MaxSide);
    HeightBox_->setAccessibleName(tr("Grid height"));
    SeedEdit_ = new QLineEdit(GridPanel);
    SeedEdit_->setAccessibleName(tr("Seed"));
    SeedEdit_->setToolTip(tr("The random states are drawn from this seed, the same as zorvella-render --seed"));
    SeedMessage_ = new QLabel(GridPanel);
    SeedMessage_->setWordWrap(true);
    SeedMessage_->setStyleSheet(QStringLiteral("color: #b00020"));
    SeedMessage_->setAccessibleName(tr("Seed message"));
    // textEdited fires for typing but not for setText, so code that puts a seed in the field does
    // not go through SeedEdited.
    connect(SeedEdit_, &QLineEdit::textEdited, this, &LabWindow::SeedEdited);
    connect(SeedEdit_, &QLineEdit::returnPressed, this, &LabWindow::NewRandom);
    auto* Dice = new QPushButton(tr("Ne&w Seed"), GridPanel);
    Dice->setAccessibleName(tr("New seed"));
    connect(Dice, &QPushButton::clicked, this, [this] {
        // Joins two 32-bit draws into one 64-bit seed: the first is multiplied by 2^32 and the
        // second fills the low half, so draws of 1 and 2 give 4294967298. The grid does not change
        // until a new random grid is asked for.
        SeedEdit_->setText(QString::number(std::random_device{}() * 4294967296ULL + std::random_device{}()));
        // setText does not trigger the check of the seed, so a message about an earlier bad entry
        // is cleared by hand.
        SeedMessage_->clear();
    });
    auto* Random = new QPushButton(tr("New &Random Grid"), GridPanel);
    Random->setAccessibleName(tr("New random grid"));
    connect(Random, &QPushButton::clicked, this, &LabWindow::NewRandom);
    auto* Clear = new QPushButton(tr("C&lear"), GridPanel);
    Clear->setAccessibleName(tr("Clear grid"));
    connect(Clear, &QPushButton::clicked, this, &LabWindow::ClearGrid);
    auto* Size = new QHBoxLayout;
    Size->addWidget(WidthBox_);
    Size->addWidget(new QLabel(QStringLiteral("x"), GridPanel));
    Size->addWidget(HeightBox_);
    auto* SeedRow = new QHBoxLayout;
    SeedRow->addWidget(SeedEdit_, 1);
    SeedRow->addWidget(Dice);
    auto* SizeLabel = new QLabel(tr("Si&ze:"), GridPanel);
    SizeLabel->setBuddy(WidthBox_);
    auto* SeedLabel = new QLabel(tr("S&eed:"), GridPanel);
    SeedLabel->setBuddy(SeedEdit_);
    auto* Form = new QFormLayout;
    Form->addRow(SizeLabel, Size);
    Form->addRow(SeedLabel, SeedRow);
    Form->addRow(SeedMessage_);
    auto* Buttons = new QHBoxLayout;
    Buttons->addWidget(Random);
    Buttons->addWidget(Clear);
    auto* GridLayout = new QVBoxLayout(GridPanel);
    GridLayout->addLayout(Form);
    GridLayout->addLayout(Buttons);
    GridLayout->addStretch();
    GridDock->setWidget(GridPanel);
    addDockWidget(Qt::LeftDockWidgetArea, GridDock);

    auto* PaletteDock = new QDockWidget(tr("Palette"), this);
    PaletteDock->setObjectName(QStringLiteral("paletteDock"));
    Palette_ = new QListWidget(PaletteDock);
    Palette_->setViewMode(QListView::IconMode);
    Palette_->setResizeMode(QListView::Adjust);
    Palette_->setMovement(QListView::Static);
    Palette_->setAccessibleName(tr("Drawing state"));
    Palette_->setToolTip(tr("The state the Draw and Fill tools paint with"));
    // The list reports row -1 when it has no current item, as it does when emptied; the drawing
    // state is then kept.
    connect(Palette_, &QListWidget::currentRowChanged, this, [this](int Row) {
        if (Row >= 0) DrawState_ = Row;
    });
    PaletteDock->setWidget(Palette_);
    addDockWidget(Qt::LeftDockWidgetArea, PaletteDock);

    CensusDock_ = new QDockWidget(tr("Census"), this);
    CensusDock_->setObjectName(QStringLiteral("censusDock"));
    Census_ = new CensusPlot(CensusDock_);
    CensusDock_->setWidget(Census_);
    addDockWidget(Qt::BottomDockWidgetArea, CensusDock_);
    // Drawn only while it shows.
    connect(CensusDock_, &QDockWidget::visibilityChanged, this, [this](bool Visible) {
        if (Visible) ShowCensus();
    });
    // ShowCensus returns at once while the plot is hidden, so changes made then cost nothing. The
    // visibility connection above catches up when the dock is shown again.
    connect(this, &LabWindow::ModelChanged, this, &LabWindow::ShowCensus);

    // The rules around the current one, from the run's seed; hidden until asked for.
    auto* AtlasDock = new QDockWidget(tr("Atlas"), this);
    AtlasDock->setObjectName(QStringLiteral("atlasDock"));
    Atlas_ = new AtlasView(0, AtlasDock);
    AtlasDock->setWidget(Atlas_);
    addDockWidget(Qt::RightDockWidgetArea, AtlasDock);
    // This is the default for a window with no saved state. restoreState runs later and can show
    // the dock again if it was open when the window was last closed.
    AtlasDock->hide();
    AtlasDock->toggleViewAction()->setObjectName(QStringLiteral("atlasAction"));
    // Set here so that the loop at the end of MakeActions finds the shortcut and adds the action
    // to the window.
    AtlasDock->toggleViewAction()->setShortcut(QKeySequence(tr("Ctrl+Shift+A")));
    connect(Atlas_, &AtlasView::RuleChosen, this, &LabWindow::ChooseRule);
    // A model whose origin has no seed, as a file without one may give, uses seed 0 for the atlas.
    connect(this, &LabWindow::ModelChanged, this, [this] { Atlas_->SetCentre(Model_->Rule(), Model_->Origin().Seed.value_or(0)); });
}

void LabWindow::MakeStatusBar()
{
    GenerationLabel_ = new QLabel(this);
    GenerationLabel_->setAccessibleName(tr("Generation"));
    RateLabel_ = new QLabel(this);
    RateLabel_->setAccessibleName(tr("Generations a second"));
    FramesLabel_ = new QLabel(this);
    FramesLabel_->setAccessibleName(tr("Frames a second"));
    statusBar()->addPermanentWidget(GenerationLabel_);
    statusBar()->addPermanentWidget(RateLabel_);
    statusBar()->addPermanentWidget(FramesLabel_);
    RateLabel_->setText(tr("%n generations/s", nullptr, 0));
    FramesLabel_->setText(tr("%n frames/s", nullptr, 0));
}

// Chooses the first grid from three sources: what the request gives wins, then the saved settings,
// then built-in defaults. It works by filling in the same fields a user would and calling
// NewRandom, so the grid, the settings and the display go through one path.
void LabWindow::Start(const StartRequest& Request)
{
    family::Rule Rule = family::RuleNamed("Cyclic Spirals");
    try {
        // The setting holds text that may have been edited or may no longer parse. Both the
        // parsing and the check report by FamilyError, and either failure leads back to the
        // default rule.
        Rule = family::RuleFromText(Settings_.value(QStringLiteral("rule"), QStringLiteral("Cyclic Spirals")).toString().toStdString());
        family::CheckRule(Rule);
    } catch (const family::FamilyError&) {
        Rule = family::RuleNamed("Cyclic Spirals");
    }
    if (Request.Rule) Rule = *Request.Rule;
    GridSize Size{Settings_.value(QStringLiteral("width"), 400).toInt(), Settings_.value(QStringLiteral("height"), 300).toInt()};
    if (Request.Size) Size = *Request.Size;
    // Settings and requests alike are brought into range. A stored width below the minimum becomes
    // the minimum, and the window starts without an error.
    Size.Width = std::clamp(Size.Width, family::MinSide, family::MaxSide);
    Size.Height = std::clamp(Size.Height, family::MinSide, family::MaxSide);
    // With no seed asked for, the clock in milliseconds gives a different grid at each start. The
    // number is shown in the seed field, so the grid can still be made again.
    const std::uint64_t Seed = Request.Seed.value_or(static_cast<std::uint64_t>(QDateTime::currentMSecsSinceEpoch()));
    try {
        // The rule has to be in the model before NewRandom, which passes on just a size and a
        // seed.
        Model_->SetRule(Rule);
    } catch (const LabError& Error) {
        ShowError(tr("The rule was not changed: %1").arg(Text(Error.what())));
    }
    WidthBox_->setValue(Size.Width);
    HeightBox_->setValue(Size.Height);
    SeedEdit_->setText(QString::number(Seed));
    NewRandom();
    // Opened last, so that the file's size and seed replace those just put in the fields.
    if (!Request.File.isEmpty()) OpenFile(Request.File);
}

// Reports an error in the status bar for ten seconds and in one message box that is kept and
// reused. A second error while the box is open replaces its text, so a series of failures does not
// pile up windows.
void LabWindow::ShowError(const QString& Message)
{
    LastError_ = Message;
    statusBar()->showMessage(Message, 10000);
    // Not modal: the window stays live behind it.
    if (ErrorBox_ == nullptr) {
        ErrorBox_ = new QMessageBox(QMessageBox::Warning, tr("Zorvella Lab"), Message, QMessageBox::Ok, this);
        ErrorBox_->setObjectName(QStringLiteral("errorBox"));
        ErrorBox_->setWindowModality(Qt::NonModal);
    }
    ErrorBox_->setText(Message);
    ErrorBox_->show();
}

// Installed on the whole application, so it sees events for every object and has to narrow them
// down: the type first, which makes the cast to QKeyEvent valid, then that the object is a widget,
// then that it belongs to this window and not to a dialog. Accepting a ShortcutOverride makes Qt
// deliver the key to the widget as an ordinary key press instead of firing the shortcut.
bool LabWindow::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Event->type() == QEvent::ShortcutOverride && Watched->isWidgetType() && static_cast<QWidget*>(Watched)->window() == this &&
        KeepsItsKey(Watched, *static_cast<QKeyEvent*>(Event))) {
        Event->accept();
        return true;
    }
    return QMainWindow::eventFilter(Watched, Event);
}

// The full refresh, for changes that can touch the rule, the grid and the history at once. Paths
// that run often, such as Finished and Drawn, update just the parts they can have changed.
void LabWindow::ShowModel()
{
    ShowPicture();
    Rules_->ShowRule(Model_->Rule());
    ShowPalette();
    ShowStatus();
    UpdateActions();
    emit ModelChanged();
}

void LabWindow::ShowPicture()
{
    // The view is given the address of the model's grid, so the model must outlive that use; the
    // destructor clears it for this reason.
    View_->SetCells(&Model_->Cells(), ColoursOf(Model_->Rule()));
}

void LabWindow::ShowPalette()
{
    const std::vector<family::Rgb> Colours = family::PaletteFor(Model_->Rule());
    if (Palette_->count() != static_cast<int>(Colours.size())) {
        // Clearing and filling the list moves its current row. Unblocked, those signals would
        // overwrite DrawState_ before it is used below.
        QSignalBlocker Blocker(Palette_);
        Palette_->clear();
        for (std::size_t I = 0; I < Colours.size(); ++I) {
            auto* Item = new QListWidgetItem(Swatch(Colours[I]), QString::number(I), Palette_);
            Item->setToolTip(tr("State %1").arg(I));
        }
    }
    // A rule with fewer states may leave the drawing state out of range: state 9 becomes 4 under a
    // rule with 5 states.
    DrawState_ = std::min(DrawState_, static_cast<int>(Colours.size()) - 1);
    QSignalBlocker Blocker(Palette_);
    Palette_->setCurrentRow(DrawState_);
}

void LabWindow::SetDrawState(int State)
{
    // A state the current rule does not have is ignored, and the previous drawing state stays.
    if (State < 0 || State >= Model_->Rule().States) return;
    DrawState_ = State;
    QSignalBlocker Blocker(Palette_);
    Palette_->setCurrentRow(State);
}

void LabWindow::ShowStatus()
{
    GenerationLabel_->setText(tr("Generation %1").arg(Model_->Generation()));
}

void LabWindow::UpdateActions()
{
    UndoAction_->setEnabled(Model_->CanUndo());
    // The name of the change is asked for only when there is one to undo; otherwise the plain text
    // is used.
    UndoAction_->setText(Model_->CanUndo() ? tr("&Undo %1").arg(ChangeText(Model_->UndoName())) : tr("&Undo"));
    RedoAction_->setEnabled(Model_->CanRedo());
    RedoAction_->setText(Model_->CanRedo() ? tr("&Redo %1").arg(ChangeText(Model_->RedoName())) : tr("&Redo"));
    for (QAction* A : {UndoAction_, RedoAction_}) A->setToolTip(QString(A->text()).remove(QLatin1Char('&')));
}

// The setting is written after the model has accepted the rule, so a refused one is not restored
// at the next start. The refresh runs in both cases: after a refusal it puts the rule panel back
// to the rule the model still has.
void LabWindow::ChooseRule(const family::Rule& R)
{
    try {
        Model_->SetRule(R);
        Settings_.setValue(QStringLiteral("rule"), Text(family::FormatRule(R)));
    } catch (const LabError& Error) {
        ShowError(tr("The rule was not changed: %1").arg(Text(Error.what())));
    }
    ShowModel();
    Schedule();
}

void LabWindow::Drawn(const std::vector<Cell>& Cells, bool Continue)
{
    try {
        // The revision tells whether the stroke changed anything. If it did not, the repaint, the
        // signal and the scheduling are skipped, which matters while the mouse is dragged over
        // cells that already have the state.
        const std::uint64_t Before = Model_->Revision();
        Model_->SetCells(Cells, DrawState_, Continue);
        if (Model_->Revision() == Before) return;
    } catch (const LabError& Error) {
        ShowError(tr("The cells were not changed: %1").arg(Text(Error.what())));
        return;
    }
    View_->update();
    UpdateActions();
    emit ModelChanged();
    Schedule();
}

// After an error the display is refreshed all the same, so the view ends up showing what the model
// holds.
void LabWindow::Filled(Cell From, Cell To)
{
    try {
        Model_->FillRectangle(From, To, DrawState_);
    } catch (const LabError& Error) {
        ShowError(tr("The cells were not changed: %1").arg(Text(Error.what())));
    }
    ShowPicture();
    UpdateActions();
    emit ModelChanged();
    Schedule();
}

void LabWindow::Picked(Cell At)
{
    SetDrawState(Model_->Cells().At(At.Row, At.Column));
    statusBar()->showMessage(tr("Drawing in state %1").arg(DrawState_), 3000);
}

// Parses the text just to find out whether it is a seed and throws the value away. NewRandom
// parses it again when the grid is made.
void LabWindow::SeedEdited(const QString& Value)
{
    try {
        ParseSeedOption(Value.toStdString());
        SeedMessage_->clear();
    } catch (const LabError& Error) {
        SeedMessage_->setText(tr("Not a seed: %1").arg(Text(Error.what())));
    }
}

void LabWindow::NewRandom()
{
    try {
        // Parsed before the model is touched, so a bad seed leaves the grid as it was. The size is
        // saved after the model has made the grid, and a refused size is therefore not remembered.
        const std::uint64_t Seed = ParseSeedOption(SeedEdit_->text().toStdString());
        Model_->NewRandom(WidthBox_->value(), HeightBox_->value(), Seed);
        Settings_.setValue(QStringLiteral("width"), WidthBox_->value());
        Settings_.setValue(QStringLiteral("height"), HeightBox_->value());
        SeedMessage_->clear();
    } catch (const LabError& Error) {
        ShowError(tr("No new grid was made: %1").arg(Text(Error.what())));
        return;
    }
    ShowModel();
    Schedule();
}

void LabWindow::ClearGrid()
{
    Model_->Clear();
    ShowModel();
    Schedule();
}

// A job may be in flight while the history moves. It carries the revision it started from, and
// Finished offers that to the model, which can then refuse a result that no longer fits; Schedule
// starts again from the restored grid.
void LabWindow::Undo()
{
    Model_->Undo();
    ShowModel();
    Schedule();
}

void LabWindow::Redo()
{
    Model_->Redo();
    ShowModel();
    Schedule();
}

// Generations a second for the slider's position, with 0 standing for no limit. Positions 1 to 99
// map to 1000^((V - 1) / 98): position 1 gives 1, position 50 gives 1000^0.5, rounded to 32, and
// position 99 gives 1000.
int LabWindow::Speed() const
{
    const int V = SpeedSlider_->value();
    if (V >= SpeedSteps) return 0;
    return static_cast<int>(std::lround(std::pow(1000.0, static_cast<double>(V - 1) / (SpeedSteps - 2))));
}

// Starts or pauses the run, whether asked by the action or by code such as StepOnce, RunFailed and
// closeEvent. Pausing does not interrupt a job in flight; its result still arrives at Finished.
void LabWindow::SetRunning(bool Run)
{
    if (Run == Running_) return;
    Running_ = Run;
    {
        // The scope ends the blocking before the text is set, so that the menu and the tool bar
        // button hear of the new text.
        QSignalBlocker Blocker(RunAction_);
        RunAction_->setChecked(Run);
    }
    RunAction_->setText(Run ? tr("&Pause") : tr("&Run"));
    // Pacing starts from zero, so the time spent paused is not counted as generations owed.
    RunClock_.restart();
    RunGenerations_ = 0;
    Pace_->stop();
    Schedule();
}

void LabWindow::StepOnce()
{
    if (Running_) SetRunning(false);
    // Counted and not just flagged, so that steps asked for while a job is in flight are made one
    // after another when it returns.
    ++StepsWanted_;
    Schedule();
}

// The one place that decides what to compute next. It may be called at any time and after any
// change: with a job in flight it does nothing, since Finished calls it again, so the runner has
// one job at a time. Wanted steps come before the run.
void LabWindow::Schedule()
{
    if (InFlight_) return;
    if (StepsWanted_ > 0) {
        Submit(1);
        return;
    }
    if (!Running_) return;
    // How many generations fit in a frame, from the time the last job took. At 0.002 s each,
    // 0.0167 / 0.002 gives 8; at 0.05 s each the quotient is below 1 and is raised to 1. Before
    // anything is measured, a batch is one generation, and 10000 is the upper limit.
    const int Batch = SecondsPerGeneration_ > 0 ? static_cast<int>(std::clamp(FrameSeconds / SecondsPerGeneration_, 1.0, 10000.0)) : 1;
    const int Wanted = Speed();
    if (Wanted == 0) {
        Submit(Batch);
        return;
    }
    // The generations due by now at the speed asked for, a frame's worth at most.
    const double Elapsed = static_cast<double>(RunClock_.nsecsElapsed()) * 1e-9;
    // The added 1 makes the first generation due at once. At 10 a second after 0.25 s, floor(2.5)
    // + 1 = 3 should exist; with 2 made, 1 is due. A run that falls behind submits a batch at a
    // time and catches up over later calls.
    const long long Due = static_cast<long long>(std::floor(Elapsed * Wanted)) + 1 - RunGenerations_;
    if (Due >= 1) {
        Submit(static_cast<int>(std::min<long long>(Due, Batch)));
        return;
    }
    // The time until the next generation is due: with 3 made at 10 a second and 0.25 s gone, 0.3 -
    // 0.25 leaves 50 ms. Rounding up avoids waking just before it is due, and at least 1 ms keeps
    // the timer from firing in a tight loop. An early wake does no harm, as Schedule works out the
    // rest of the wait anew.
    const double Wait = static_cast<double>(RunGenerations_) / Wanted - Elapsed;
    Pace_->start(std::max(1, static_cast<int>(std::ceil(Wait * 1000))));
}

void LabWindow::Submit(int Generations)
{
    RunJob Job;
    Job.Revision = Model_->Revision();
    Job.Rule = Model_->Rule();
    // Continues_ is the revision whose grid the runner already holds. While nothing else changes
    // the model, jobs go out with no cells and the runner carries on from its own; after an edit,
    // undo or new grid the revisions differ and the job takes a grid of its own, which this thread
    // cannot change under it.
    if (Job.Revision != Continues_) Job.Cells = std::make_shared<family::Grid>(Model_->Cells());
    Job.Generations = Generations;
    // Set before the signal so that any call of Schedule from here on sees the job.
    InFlight_ = true;
    emit JobReady(Job);
}

// Takes a job's result into the model. The model is handed the revision the job began from and may
// turn the result down, for instance because the user drew while it was computed. The work is then
// dropped, and the next job starts from the model's own grid.
void LabWindow::Finished(const RunResult& Result)
{
    InFlight_ = false;
    // The result has one census entry for each generation computed, so the length of Counts is the
    // number made.
    const auto Generations = static_cast<long long>(Result.Counts.size());
    // Skipped for an empty result, which would divide by zero. The measure is that of the latest
    // job alone, so the batch size follows a change of rule or grid size within one job.
    if (Generations > 0) SecondsPerGeneration_ = Result.Seconds / static_cast<double>(Generations);
    if (Model_->Advance(Result.Revision, std::move(*Result.Cells), Result.Counts)) {
        // Taken after Advance, so that the next Submit finds the runner's grid up to date and
        // sends none.
        Continues_ = Model_->Revision();
        if (StepsWanted_ > 0) --StepsWanted_;
        // Pacing counts generations of the run alone; single steps made while paused must not
        // shorten or delay it.
        if (Running_) RunGenerations_ += Generations;
        GenerationsShown_ += Generations;
        ShowPicture();
        ShowStatus();
        UpdateActions();
        emit ModelChanged();
    } else {
        // The runner's copy is of a result the model did not take.
        Continues_ = 0;
    }
    Schedule();
}

// The state is cleared before SetRunning, which calls Schedule: a step still wanted would
// otherwise submit a new job straight away, perhaps to fail again. Continues_ is reset because
// what the runner holds after a failure is not known.
void LabWindow::RunFailed(const QString& Message)
{
    InFlight_ = false;
    Continues_ = 0;
    StepsWanted_ = 0;
    SetRunning(false);
    ShowError(tr("The run stopped: %1").arg(Message));
}

void LabWindow::Tick()
{
    // The timer may come late, so rates are divided by the time that really passed: 600
    // generations in 1.2 s show as 500. The lower limit of a millisecond prevents a division by
    // zero.
    const double Seconds = std::max(1e-3, static_cast<double>(TickClock_.restart()) / 1000);
    RateLabel_->setText(tr("%n generations/s", nullptr,
                           static_cast<int>(std::lround(static_cast<double>(GenerationsShown_ - LastTickGenerations_) / Seconds))));
    FramesLabel_->setText(
        tr("%n frames/s", nullptr, static_cast<int>(std::lround(static_cast<double>(View_->Frames() - LastTickFrames_) / Seconds))));
    LastTickGenerations_ = GenerationsShown_;
    LastTickFrames_ = View_->Frames();
}

// Returns false and leaves the fields and the recent list alone when the model reports an error.
// On success the size boxes follow the file, so that a new random grid made next has the same
// size.
bool LabWindow::OpenFile(const QString& Path)
{
    try {
        Model_->Open(Path.toStdString());
    } catch (const LabError& Error) {
        ShowError(tr("Cannot open the file: %1").arg(Text(Error.what())));
        return false;
    }
    // Stored as an absolute path, so that the entry still works when the program is next started
    // from another directory.
    AddRecent(QFileInfo(Path).absoluteFilePath());
    WidthBox_->setValue(Model_->Width());
    HeightBox_->setValue(Model_->Height());
    // Without a seed in the file, the field keeps the seed it had.
    if (Model_->Origin().Seed) SeedEdit_->setText(QString::number(*Model_->Origin().Seed));
    ShowModel();
    View_->Fit();
    statusBar()->showMessage(tr("Opened %1").arg(Path), 5000);
    Schedule();
    return true;
}

bool LabWindow::SavePng(const QString& Path)
{
    return SaveWith(&LabModel::SavePng, Path);
}

bool LabWindow::SaveRle(const QString& Path)
{
    return SaveWith(&LabModel::SaveRle, Path);
}

// The saves that differ just in the model's method share their error handling here, through a
// pointer to that method. The path joins the recent list after the file has been saved.
bool LabWindow::SaveWith(void (LabModel::*Save)(const std::string&) const, const QString& Path)
{
    try {
        (*Model_.*Save)(Path.toStdString());
    } catch (const LabError& Error) {
        ShowError(tr("Cannot save the file: %1").arg(Text(Error.what())));
        return false;
    }
    AddRecent(QFileInfo(Path).absoluteFilePath());
    statusBar()->showMessage(tr("Saved %1").arg(Path), 5000);
    return true;
}

void LabWindow::CopyCommandLine()
{
    // A non-empty Reason means that no command can repeat this run, and the clipboard is then left
    // untouched.
    const CommandLine Command = Model_->CommandFor();
    if (!Command.Reason.empty()) {
        ShowError(tr("No command line repeats this run: %1.").arg(Text(Command.Reason)));
        return;
    }
    QApplication::clipboard()->setText(Text(Command.Text));
    statusBar()->showMessage(tr("Copied: %1").arg(Text(Command.Text)), 8000);
}

void LabWindow::AddRecent(const QString& Path)
{
    // Removing the path first moves a file that is already listed to the front instead of listing
    // it twice. With 8 entries, a new path makes 9 and the oldest is dropped.
    Recent_.removeAll(Path);
    Recent_.prepend(Path);
    while (Recent_.size() > MaxRecent) Recent_.removeLast();
    Settings_.setValue(QStringLiteral("recentFiles"), Recent_);
    ShowRecent();
}

void LabWindow::ShowRecent()
{
    RecentMenu_->clear();
    for (const QString& Path : Recent_) {
        QAction* A = RecentMenu_->addAction(QFileInfo(Path).fileName());
        A->setToolTip(Path);
        connect(A, &QAction::triggered, this, [this, Path] { OpenFile(Path); });
    }
    RecentMenu_->setEnabled(!Recent_.isEmpty());
}

void LabWindow::ShowCensus()
{
    // Skips building the colours and the plot after every job while nobody can see them.
    if (!Census_->isVisible()) return;
    std::vector<QColor> Colours;
    for (const family::Rgb& C : family::PaletteFor(Model_->Rule())) Colours.emplace_back(C.Red, C.Green, C.Blue);
    Census_->Show(Model_->Census(), Colours);
}

// Unlike SaveWith, it leaves the file off the recent list, whose entries are handed to OpenFile.
bool LabWindow::SaveCsv(const QString& Path)
{
    try {
        Model_->SaveCsv(Path.toStdString());
    } catch (const LabError& Error) {
        ShowError(tr("Cannot save the file: %1").arg(Text(Error.what())));
        return false;
    }
    statusBar()->showMessage(tr("Saved %1").arg(Path), 5000);
    return true;
}

void LabWindow::ChooseSaveCsv()
{
    QString Path = QFileDialog::getSaveFileName(this, tr("Save Census CSV"), QStringLiteral("zorvella.csv"), tr("CSV files (*.csv)"));
    // An empty path means the dialog was cancelled; the other file dialogs here are handled the
    // same way.
    if (!Path.isEmpty()) SaveCsv(Path);
}

bool LabWindow::ExportGif(const QString& Path, int Generations)
{
    // The lambda may hold its arguments by reference because StartExport calls it before
    // returning. Errors from the constructor are thus caught there too.
    return StartExport(Path, Generations, [&] { return std::make_unique<GifExport>(*Model_, Path.toStdString(), Generations); });
}

bool LabWindow::ExportFrames(const QString& Directory, int Generations)
{
    return StartExport(Directory, Generations,
                       [&] { return std::make_unique<FramesExport>(*Model_, Directory.toStdString(), Generations); });
}

// Runs one export at a time in a thread of its own. Progress comes back through the counter
// ExportDone_, cancelling goes in through ExportCancel_, and the outcome is left in members that
// ExportEnded reads once the thread is done.
bool LabWindow::StartExport(const QString& Path, int Generations, const std::function<std::unique_ptr<RunExport>()>& Make)
{
    // ExportThread_ doubles as the mark of a running export: it is set here and cleared in
    // ExportEnded.
    if (ExportThread_ != nullptr) {
        ShowError(tr("An export is already running."));
        return false;
    }
    try {
        // The export object is built on this thread, the one that changes the model, so its
        // constructor reads a model that is not changing.
        Export_ = Make();
    } catch (const LabError& Error) {
        ShowError(tr("Cannot export: %1").arg(Text(Error.what())));
        return false;
    }
    // Cleared before the thread starts, since it reads and writes these itself; leftovers of an
    // earlier export would cancel or misreport this one.
    ExportCancel_ = false;
    ExportDone_ = 0;
    ExportPlaced_ = false;
    ExportError_.clear();
    ExportPath_ = Path;
    // Not modal: the window stays live while the frames are made.
    ExportProgress_ = new QProgressDialog(tr("Exporting %n generations to %1", nullptr, Generations).arg(Path), tr("Cancel"), 0,
                                          std::max(1, Generations), this);
    ExportProgress_->setObjectName(QStringLiteral("exportProgress"));
    ExportProgress_->setWindowModality(Qt::NonModal);
    ExportProgress_->setMinimumDuration(0);
    // By default the dialog hides and resets itself on reaching its maximum. The export may still
    // have work to do then, so the dialog stays until ExportEnded removes it.
    ExportProgress_->setAutoClose(false);
    ExportProgress_->setAutoReset(false);
    connect(ExportProgress_, &QProgressDialog::canceled, this, [this] { ExportCancel_ = true; });
    ExportProgress_->show();
    // Export_ keeps ownership. The plain pointer stays valid in the thread because Export_ is not
    // reset before the thread has finished.
    RunExport* Job = Export_.get();
    // This runs outside the window's thread, so it touches no widget and just records the outcome.
    // A LabError has to be caught inside, as an exception leaving a thread's function ends the
    // program.
    ExportThread_ = QThread::create([this, Job] {
        try {
            ExportPlaced_ = Job->Run(ExportCancel_, ExportDone_);
        } catch (const LabError& Error) {
            ExportError_ = Text(Error.what());
        }
    });
    connect(ExportThread_, &QThread::finished, this, &LabWindow::ExportEnded);
    // The dialog is updated by reading the counter ten times a second, so the cost does not grow
    // with the number of frames made.
    ExportTimer_ = new QTimer(this);
    connect(ExportTimer_, &QTimer::timeout, this, [this] {
        if (ExportProgress_ != nullptr) ExportProgress_->setValue(ExportDone_.load());
    });
    ExportTimer_->start(100);
    ExportThread_->start();
    return true;
}

// Runs on the window's thread after the export's function has returned, so ExportError_ and
// ExportPlaced_ can be read without a lock. An error is reported first, then success; what is left
// is a cancelled export.
void LabWindow::ExportEnded()
{
    // Deleted later because it is the sender of the signal being handled. Clearing the pointers
    // allows the next export and tells the destructor that there is nothing to wait for.
    ExportThread_->deleteLater();
    ExportThread_ = nullptr;
    ExportTimer_->deleteLater();
    ExportTimer_ = nullptr;
    ExportProgress_->deleteLater();
    ExportProgress_ = nullptr;
    Export_.reset();
    if (!ExportError_.isEmpty())
        ShowError(tr("Cannot export: %1").arg(ExportError_));
    else if (ExportPlaced_)
        statusBar()->showMessage(tr("Exported %1").arg(ExportPath_), 5000);
    else
        statusBar()->showMessage(tr("Export cancelled; nothing was written"), 5000);
}

void LabWindow::ChooseExportGif()
{
    bool Ok = false;
    const int Generations =
        QInputDialog::getInt(this, tr("Export GIF"), tr("Generations to export after this one:"), 100, 1, 1000000, 1, &Ok);
    // Ok tells a cancelled dialog from an accepted one; the number returned cannot, since
    // cancelling gives the starting value of 100.
    if (!Ok) return;
    const QString Path = QFileDialog::getSaveFileName(this, tr("Export GIF"), QStringLiteral("zorvella.gif"), tr("GIF animations (*.gif)"));
    if (!Path.isEmpty()) ExportGif(Path, Generations);
}

void LabWindow::ChooseExportFrames()
{
    bool Ok = false;
    const int Generations =
        QInputDialog::getInt(this, tr("Export Frames"), tr("Generations to export after this one:"), 100, 1, 1000000, 1, &Ok);
    if (!Ok) return;
    const QString Directory = QFileDialog::getExistingDirectory(this, tr("Export Frames"));
    if (!Directory.isEmpty()) ExportFrames(Directory, Generations);
}

void LabWindow::ChooseOpen()
{
    const QString Path =
        QFileDialog::getOpenFileName(this, tr("Open"), QString(), tr("Pictures and patterns (*.png *.rle);;All files (*)"));
    if (!Path.isEmpty()) OpenFile(Path);
}

void LabWindow::ChooseSavePng()
{
    QString Path = QFileDialog::getSaveFileName(this, tr("Save PNG"), QStringLiteral("zorvella.png"), tr("PNG pictures (*.png)"));
    if (!Path.isEmpty()) SavePng(Path);
}

void LabWindow::ChooseSaveRle()
{
    QString Path = QFileDialog::getSaveFileName(this, tr("Save RLE"), QStringLiteral("zorvella.rle"), tr("RLE patterns (*.rle)"));
    if (!Path.isEmpty()) SaveRle(Path);
}

void LabWindow::ShowAbout()
{
    auto* Box = new QMessageBox(QMessageBox::Information, tr("About Zorvella Lab"),
                                tr("<p><b>Zorvella Lab %1</b></p><p>The whole family of cyclic cellular automata, live: watch, "
                                   "touch and record.</p><p>Licensed under the MIT licence.</p>")
                                    .arg(QStringLiteral(ZORVELLA_VERSION)),
                                QMessageBox::Ok, this);
    Box->setObjectName(QStringLiteral("aboutBox"));
    // A new box is made each time and frees itself when closed, unlike the error box, which is
    // kept.
    Box->setAttribute(Qt::WA_DeleteOnClose);
    Box->setWindowModality(Qt::NonModal);
    Box->show();
}

// Stores what the constructor and MakeActions read back at the next start. The run is paused first
// so that it stops feeding the runner with new batches while the window goes away.
void LabWindow::closeEvent(QCloseEvent* Event)
{
    SetRunning(false);
    Settings_.setValue(QStringLiteral("geometry"), saveGeometry());
    Settings_.setValue(QStringLiteral("windowState"), saveState());
    Settings_.setValue(QStringLiteral("speed"), SpeedSlider_->value());
    Settings_.sync();
    Event->accept();
}

void LabWindow::dragEnterEvent(QDragEnterEvent* Event)
{
    // Decides by the first item alone, and takes local files but not web addresses, since OpenFile
    // needs a path on disk.
    if (Event->mimeData()->hasUrls() && !Event->mimeData()->urls().isEmpty() && Event->mimeData()->urls().front().isLocalFile())
        Event->acceptProposedAction();
}

void LabWindow::dropEvent(QDropEvent* Event)
{
    // Of several files dropped together, the first is opened and the rest are ignored.
    const QList<QUrl> Urls = Event->mimeData()->urls();
    if (Urls.isEmpty() || !Urls.front().isLocalFile()) return;
    Event->acceptProposedAction();
    OpenFile(Urls.front().toLocalFile());
}

} // namespace lab
