// SPDX-License-Identifier: MIT
#pragma once
// The main window: the picture, the threshold box and its label, the Start/Stop button and the
// check box for the 24-cell neighbourhood.

#include "toolkit/qt/forms.h"

class TForm1 : public TForm {
public:
    TEdit* Edit1 = nullptr;
    TLabel* Label1 = nullptr;
    TButton* Button1 = nullptr;
    TCheckBox* CheckBox1 = nullptr;
    TImage* Image1 = nullptr;

    void FormCreate(TObject* Sender);
    void Button1Click(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);
    void CheckBox1Click(TObject* Sender);
    void Image1DblClick(TObject* Sender);

    TForm1();
    // One generation from SrcGrid into DstGrid, painted into Frame and shown in Image1.
    void NextGeneration();
};

extern TForm1* Form1;
extern bool Running; // a run loop goes on while it is set

// Copies Frame onto the picture of Image1, which then repaints.
void ShowFrame();
