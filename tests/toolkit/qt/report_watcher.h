// SPDX-License-Identifier: MIT
#pragma once
// Answers the application's modal message boxes as a user would, recording what each showed.

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <string>
#include <vector>

// A zero-interval timer looks for a visible modal message box on each turn of the event loop,
// including the loop the box itself runs, copies its properties into Reports and presses OK. A
// watcher has to exist before the box opens.
struct TReport {
    std::string Title;
    std::string Text;
    QMessageBox::Icon Icon;
    QMessageBox::StandardButtons Buttons;
    bool ApplicationModal;
    bool StaysOnTop;
};

class TReportWatcher {
public:
    TReportWatcher()
    {
        FTimer.setInterval(0);
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Answer(); });
        FTimer.start();
    }

    std::vector<TReport> Reports;

private:
    void Answer()
    {
        auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (Box == nullptr || !Box->isVisible()) return;
        Reports.push_back({Box->windowTitle().toStdString(), Box->text().toStdString(), Box->icon(), Box->standardButtons(),
                           Box->windowModality() == Qt::ApplicationModal, Box->windowFlags().testFlag(Qt::WindowStaysOnTopHint)});
        // The report is stored before the click, because the click closes the box. The box needs
        // an OK button.
        Box->button(QMessageBox::Ok)->click();
    }

    QTimer FTimer;
};
