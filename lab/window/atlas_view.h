// SPDX-License-Identifier: MIT
#pragma once
// The atlas dock: live thumbnails of the rules around the current one along two axes the user
// picks, all from the run's seed. A worker on a thread of its own steps them a generation a
// frame while the dock shows; a click makes a thumbnail's rule the current one.

#include "family/rule.h"
#include "lab/model/atlas.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QThread>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>

class QComboBox;
class QGridLayout;
class QLabel;
class QTimer;

namespace lab {

// What the worker starts from: a layout and a seed, for the view's restart Epoch.
struct AtlasStart {
    std::uint64_t Epoch = 0;
    AtlasLayout Layout;
    std::uint64_t Seed = 0;
};

// Every thumbnail's picture at a generation, and the share of its cells that generation changed.
struct AtlasFrame {
    std::uint64_t Epoch = 0;
    std::int64_t Generation = 0;
    QList<QImage> Pictures;
    QList<double> Changed;
};

class AtlasWorker : public QObject {
    Q_OBJECT
public:
    explicit AtlasWorker(int Threads) : Threads_(Threads) {}
    ~AtlasWorker() override;

public slots:
    // Each answers with one Frame or one Failed.
    void Restart(const lab::AtlasStart& Start);
    void Step();

signals:
    void Frame(const lab::AtlasFrame& Frame);
    void Failed(quint64 Epoch, const QString& Message);

private:
    void Send();

    int Threads_;
    std::uint64_t Epoch_ = 0;
    std::unique_ptr<Atlas> Atlas_;
};

// One thumbnail: its rule's cells as solid blocks in the rule's palette, a note on how much it
// changes, a frame when it is the current rule. A click, Enter or Space chooses it.
class AtlasThumbnail : public QWidget {
    Q_OBJECT
public:
    AtlasThumbnail(const family::Rule& R, bool Current, QWidget* Parent = nullptr);

    const family::Rule& Rule() const { return Rule_; }
    bool IsCurrent() const { return Current_; }
    const QImage& Picture() const { return Picture_; }
    const QString& Note() const { return Note_; }
    // Note is drawn over the picture, About told in the tooltip.
    void Show(const QImage& Picture, const QString& Note, const QString& About);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void Chosen(const family::Rule& R);

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    family::Rule Rule_;
    bool Current_;
    QImage Picture_;
    QString Note_;
};

class AtlasView : public QWidget {
    Q_OBJECT
public:
    // Threads: the thumbnails stepped at once; 0 for up to 4, no more than the processors.
    explicit AtlasView(int Threads = 0, QWidget* Parent = nullptr);
    ~AtlasView() override;

    // The rule and seed the atlas is about; it restarts from generation 0 when either changed
    // (once it shows, if it is hidden).
    void SetCentre(const family::Rule& R, std::uint64_t Seed);

    QComboBox* XAxis() const { return XAxis_; }
    QComboBox* YAxis() const { return YAxis_; }
    const AtlasLayout& Layout() const { return Layout_; }
    QList<AtlasThumbnail*> Thumbnails() const { return Thumbnails_; }
    // The generation the thumbnails show; -1 before the first.
    std::int64_t Generation() const { return Generation_; }
    // Whether the thumbnails are being stepped: while the view shows.
    bool Stepping() const;
    // Whether the worker has a request to answer.
    bool Busy() const { return InFlight_; }
    // The frames a second it steps at, a generation a frame.
    static constexpr int FramesPerSecond = 30;

signals:
    void RuleChosen(const family::Rule& R);
    void StartReady(const lab::AtlasStart& Start);
    void StepWanted();

protected:
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;

private:
    void AxisChosen(QComboBox* Changed, QComboBox* Other);
    void Restart();
    // The worker's next job, when it has none: the atlas to start, else the next generation
    // while the view shows.
    void Request();
    void Retire(QWidget* Old);
    void Shown(const AtlasFrame& Frame);
    void WorkerFailed(quint64 Epoch, const QString& Message);
    void Rebuild();
    static QString AxisLabel(AtlasAxis Axis);
    // What a thumbnail says of the share of its cells the last generation changed (below 0: no
    // generation yet): in short over it, in full in its tooltip.
    QString NoteFor(double Changed) const;
    QString AboutFor(double Changed) const;

    QComboBox* XAxis_;
    QComboBox* YAxis_;
    QLabel* Status_;
    QWidget* Grid_;
    QGridLayout* GridLayout_;
    QList<AtlasThumbnail*> Thumbnails_;
    QList<QLabel*> AxisLabels_;
    QTimer* Timer_;

    std::optional<family::Rule> Centre_;
    std::uint64_t Seed_ = 0;
    AtlasLayout Layout_;
    bool Stale_ = true; // the worker's atlas is not the one to show
    std::uint64_t Epoch_ = 0;
    bool StartWanted_ = false;
    bool InFlight_ = false; // a job the worker has not answered yet
    std::int64_t Generation_ = -1;

    QThread Thread_;
    AtlasWorker* Worker_;
};

} // namespace lab

Q_DECLARE_METATYPE(lab::AtlasStart)
Q_DECLARE_METATYPE(lab::AtlasFrame)
