// SPDX-License-Identifier: MIT
#include "Unit1.h"

#include "automaton/program_state.h"

// Runs a cellular automaton in a window. FormCreate sizes the picture and creates the frame,
// Button1Click computes and shows generations in a loop inside the handler, and FormClose releases
// the frame. The handlers share Running with that loop, which pumps messages so that clicks, edits
// and a close get through between generations.
TForm1* Form1 = nullptr;
bool Running = false;

TForm1::TForm1() : TForm("TForm1", ":/Unit1.dfm")
{
    PublishField("Edit1", Edit1);
    PublishField("Label1", Label1);
    PublishField("Button1", Button1);
    PublishField("CheckBox1", CheckBox1);
    PublishField("Image1", Image1);
    PublishMethod("FormCreate", TNotifyEvent([this](TObject* Sender) { FormCreate(Sender); }));
    PublishMethod("Button1Click", TNotifyEvent([this](TObject* Sender) { Button1Click(Sender); }));
    PublishMethod("FormClose", TCloseEvent([this](TObject* Sender, TCloseAction& Action) { FormClose(Sender, Action); }));
    PublishMethod("CheckBox1Click", TNotifyEvent([this](TObject* Sender) { CheckBox1Click(Sender); }));
    PublishMethod("Image1DblClick", TNotifyEvent([this](TObject* Sender) { Image1DblClick(Sender); }));
}

void TForm1::FormCreate(TObject*)
{
    Image1->Picture()->Bitmap()->SetWidth(GridSize);
    Image1->Picture()->Bitmap()->SetHeight(GridSize);
    Connect24 = CheckBox1->Checked();
    Form1->SetDoubleBuffered(true);
    CreateFrame();
}

void TForm1::FormClose(TObject*, TCloseAction&)
{
    // A close handled inside the loop's ProcessMessages returns to the while test, which then ends
    // the loop before the released frame is drawn again.
    Running = false;
    ReleaseFrame();
}

void TForm1::CheckBox1Click(TObject*)
{
    Connect24 = CheckBox1->Checked();
}

void TForm1::Image1DblClick(TObject*)
{
    SetTop(0);
    SetLeft(0);
    Form1->SetWidth(1024);
    Form1->SetHeight(768);
    Image1->SetWidth(1024);
    Image1->SetHeight(768);
    Form1->SetFormStyle(fsStayOnTop);
}

void TForm1::Button1Click(TObject*)
{
    if (Button1->Caption() == "Start") {
        Running = true;
        Button1->SetCaption("Stop");
        SeedGrids();
        while (Running) {
            SwapGrids();
            NextGeneration();
            // Read after the pass, so an edited threshold counts from the next generation on.
            Threshold = StrToInt(Edit1->Text());
            // A click on Stop re-enters this handler from here and clears Running, which ends the
            // outer call's loop.
            Application->ProcessMessages();
        }
    } else {
        Running = false;
        Button1->SetCaption("Start");
    }
}

void TForm1::NextGeneration()
{
    ComputeGeneration();
    ShowFrame();
}

void ShowFrame()
{
    Form1->Image1->Picture()->Bitmap()->Canvas()->Draw(0, 0, Frame);
}
