// SPDX-License-Identifier: MIT
#pragma once
// The lab's main window: the grid in the middle, docks for the rule, the grid and the palette,
// the run's controls in a tool bar and its figures in the status bar. It shows the model and
// forwards input to it; generations are computed by a runner on a thread of its own.

#include "lab/model/lab_model.h"
#include "lab/model/lab_options.h"
#include "lab/model/run_export.h"
#include "lab/window/runner.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QDockWidget;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QMessageBox;
class QProgressDialog;
class QSettings;
class QSlider;
class QSpinBox;
class QTimer;

namespace lab {

class AtlasView;
class CensusPlot;
class GridView;
class RulePanel;

// What the command line asks for at the start.
struct StartRequest {
    std::optional<family::Rule> Rule;
    std::optional<GridSize> Size;
    std::optional<std::uint64_t> Seed;
    QString File;
};

class LabWindow : public QMainWindow {
    Q_OBJECT
public:
    // Settings keep the layout, the last rule and size, and the recent files.
    explicit LabWindow(QSettings& Settings, ModelOptions Options = {}, QWidget* Parent = nullptr);
    ~LabWindow() override;

    // The first run: the command line's rule, size and seed or file, else the settings'.
    void Start(const StartRequest& Request);

    const LabModel& Model() const { return *Model_; }
    GridView* View() const { return View_; }
    RulePanel* Rules() const { return Rules_; }
    AtlasView* Atlas() const { return Atlas_; }
    bool Running() const { return Running_; }
    // The last error shown, for the status bar and the tests.
    const QString& LastError() const { return LastError_; }
    int DrawState() const { return DrawState_; }
    void SetDrawState(int State);
    // Generations a second the slider asks for; 0: as fast as the engine goes.
    int Speed() const;
    // Whether a generation is being computed.
    bool Busy() const { return InFlight_; }

public slots:
    // Each shows an error in a message box and changes nothing when it fails.
    bool OpenFile(const QString& Path);
    bool SavePng(const QString& Path);
    bool SaveRle(const QString& Path);
    bool SaveCsv(const QString& Path);
    // Start exporting the next Generations as a GIF, or as a PNG each in Directory, on a
    // thread of their own, with a progress dialog that can cancel it; false when it cannot start.
    bool ExportGif(const QString& Path, int Generations);
    bool ExportFrames(const QString& Directory, int Generations);
    bool Exporting() const { return ExportThread_ != nullptr; }
    void SetRunning(bool Run);
    void StepOnce();
    void NewRandom();
    void ClearGrid();
    void Undo();
    void Redo();
    void CopyCommandLine();

signals:
    // The model shows a new state: a generation, an edit, a file.
    void ModelChanged();
    // A job for the runner's thread.
    void JobReady(const lab::RunJob& Job);

protected:
    // Leaves a focused box, list, slider or button the keys it takes (see KeepsItsKey).
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;

private:
    // Saves through one of the model's writers, saying what went wrong or what was saved.
    bool SaveWith(void (LabModel::*Save)(const std::string&) const, const QString& Path);
    void MakeActions();
    void MakeDocks();
    void MakeStatusBar();
    void ShowError(const QString& Message);
    // Everything on screen from the model again.
    void ShowModel();
    void ShowPicture();
    void ShowPalette();
    void ShowStatus();
    void UpdateActions();
    void ChooseRule(const family::Rule& R);
    void Drawn(const std::vector<Cell>& Cells, bool Continue);
    void Filled(Cell From, Cell To);
    void Picked(Cell At);
    void SeedEdited(const QString& Text);
    // The next job for the runner, when one is wanted and none is running.
    void Schedule();
    void Submit(int Generations);
    void Finished(const RunResult& Result);
    void RunFailed(const QString& Message);
    void AddRecent(const QString& Path);
    void ShowRecent();
    void ChooseOpen();
    void ChooseSavePng();
    void ChooseSaveRle();
    void ChooseSaveCsv();
    void ChooseExportGif();
    void ChooseExportFrames();
    bool StartExport(const QString& Path, int Generations, const std::function<std::unique_ptr<RunExport>()>& Make);
    void ExportEnded();
    void ShowCensus();
    void ShowAbout();
    void Tick();

    QSettings& Settings_;
    std::unique_ptr<LabModel> Model_;
    GridView* View_ = nullptr;
    RulePanel* Rules_ = nullptr;
    QSpinBox* WidthBox_ = nullptr;
    QSpinBox* HeightBox_ = nullptr;
    QLineEdit* SeedEdit_ = nullptr;
    QLabel* SeedMessage_ = nullptr;
    QListWidget* Palette_ = nullptr;
    CensusPlot* Census_ = nullptr;
    QDockWidget* CensusDock_ = nullptr;
    AtlasView* Atlas_ = nullptr;
    QSlider* SpeedSlider_ = nullptr;
    QLabel* GenerationLabel_ = nullptr;
    QLabel* RateLabel_ = nullptr;
    QLabel* FramesLabel_ = nullptr;
    QMenu* RecentMenu_ = nullptr;
    QStringList Recent_;

    QAction* RunAction_ = nullptr;
    QAction* StepAction_ = nullptr;
    QAction* UndoAction_ = nullptr;
    QAction* RedoAction_ = nullptr;

    QThread Thread_;
    Runner* Runner_ = nullptr;
    bool Running_ = false;
    bool InFlight_ = false;
    // The model's revision once it took the runner's last result: the runner goes on from its
    // own copy while the model is still there.
    std::uint64_t Continues_ = 0;
    int StepsWanted_ = 0;
    double SecondsPerGeneration_ = 0;
    QElapsedTimer RunClock_;
    long long RunGenerations_ = 0;
    QTimer* Pace_ = nullptr;
    QTimer* Ticker_ = nullptr;
    long long GenerationsShown_ = 0;
    long long LastTickGenerations_ = 0;
    long long LastTickFrames_ = 0;
    QElapsedTimer TickClock_;
    int DrawState_ = 1;
    QString LastError_;
    QMessageBox* ErrorBox_ = nullptr;

    std::unique_ptr<RunExport> Export_;
    QThread* ExportThread_ = nullptr;
    QProgressDialog* ExportProgress_ = nullptr;
    QTimer* ExportTimer_ = nullptr;
    std::atomic<bool> ExportCancel_{false};
    std::atomic<int> ExportDone_{0};
    bool ExportPlaced_ = false;
    QString ExportError_;
    QString ExportPath_;
};

} // namespace lab
