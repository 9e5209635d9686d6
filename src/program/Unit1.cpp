#include "program/Unit1.h"

#include "common/EventLog.h"
#include "common/FileNames.h"
#include "forms/Dialogs.h"
#include "program/Unit2.h"
#include "settings/Settings.h"

#include <QPixmap>

Tmainform* mainform = nullptr;

using namespace forms;

Tmainform::Tmainform(TComponent* AOwner, const MediaDeviceFactory& makeDevice)
    : TForm(AOwner, /*autoScroll=*/true) {
    Caption = QStringLiteral("Видео плеер");
    Color = clBlack;
    Handle()->setFont(DefaultFont());
    // The restored geometry; the window shows maximized.
    SetBounds(6, 62, 744, 432);
    MediaPlayer1 = std::make_unique<media::TMediaPlayer>(makeDevice());
    CreateControls();
}

Tmainform::~Tmainform() {
    // The device is closed before the window it draws in goes.
    MediaPlayer1.reset();
}

namespace {
TSpeedButton* MakeButton(TForm* form, int l, int t, int w, int h, const char* picture) {
    auto* button = new TSpeedButton(form);
    button->Parent = form;
    button->SetBounds(l, t, w, h);
    button->Flat = true;
    button->SetGlyph(QPixmap(QString::fromLatin1(picture)));
    return button;
}

void Hinted(TSpeedButton* button, const QString& hint) {
    button->Hint = hint;
    button->ShowHint = true;
}
} // namespace

void Tmainform::CreateControls() {
    SpeedButton1 = MakeButton(this, 648, 416, 105, 113, ":/res/skull.xpm");
    SpeedButton1->OnClick = [this](TObject* s) { SpeedButton1Click(s); };

    playbtn1 = MakeButton(this, 384, 352, 65, 41, ":/res/play.xpm");
    Hinted(playbtn1, QStringLiteral("Играть"));
    playbtn1->Enabled = false;
    playbtn1->OnClick = [this](TObject* s) { playbtn1Click(s); };

    stopbtn1 = MakeButton(this, 464, 352, 65, 41, ":/res/stop.xpm");
    Hinted(stopbtn1, QStringLiteral("Стоп"));
    stopbtn1->Enabled = false;
    stopbtn1->OnClick = [this](TObject* s) { stopbtn1Click(s); };

    Label1 = new TLabel(this);
    Label1->Parent = this;
    Label1->SetBounds(640, 544, 122, 13);
    Label1->Handle()->setFont(DefaultFont());
    Label1->FontColor = clSilver;
    Label1->Caption = QStringLiteral("Видео плеер, 2026");

    pausebtn = MakeButton(this, 552, 352, 65, 41, ":/res/pause.xpm");
    Hinted(pausebtn, QStringLiteral("Пауза"));
    pausebtn->Enabled = false;
    pausebtn->OnClick = [this](TObject* s) { pausebtnClick(s); };

    PopupMenu1 = new TPopupMenu(this);
    N1 = new TMenuItem(this);
    N1->Caption = QStringLiteral("Выбор каталога");
    N1->OnClick = [this](TObject* s) { N1Click(s); };
    PopupMenu1->Add(N1);

    Panel1 = new TPanel(this);
    Panel1->Parent = this;
    Panel1->SetBounds(2, 2, 313, 521);
    Panel1->Color = clBtnFace();
    Panel1->BevelOuter = bvRaised;

    files1 = new TFileListBox(this);
    files1->Parent = Panel1;
    files1->SetBounds(1, 1, 311, 367);
    files1->Align = alClient;
    files1->Mask = QStringLiteral("*.") + settings::Current().types.join(QStringLiteral(";*."));
    files1->PopupMenu = PopupMenu1;
    files1->OnChange = [this](TObject* s) { files1Change(s); };
    files1->OnDblClick = [this](TObject* s) { files1DblClick(s); };
    files1->OnItemsChange = [this](TObject* s) { files1ItemsChange(s); };

    dir1 = new TDirectoryListBox(this);
    dir1->Visible = false;
    dir1->Parent = Panel1;
    dir1->SetBounds(1, 368, 311, 152);
    dir1->Align = alBottom;
    dir1->FileList = files1;
    dir1->PopupMenu = PopupMenu1;

    DriveComboBox1 = new TDriveComboBox(this);
    DriveComboBox1->Visible = false;
    DriveComboBox1->Parent = this;
    DriveComboBox1->SetBounds(2, 520, 313, 19);
    DriveComboBox1->DirList = dir1;
    DriveComboBox1->PopupMenu = PopupMenu1;

    videopanel = new TPanel(this);
    videopanel->Parent = this;
    videopanel->SetBounds(384, 24, 368, 268);
    videopanel->Color = clBlack;
    videopanel->BevelOuter = bvNone;
    videopanel->Enabled = false;
    videopanel->OnClick = [this](TObject* s) { videopanelClick(s); };
    MediaPlayer1->Display = videopanel->Handle();

    Timer1 = new TTimer(this);
    Timer1->Enabled = false;
    Timer1->Interval = 50;
    Timer1->OnTimer = [this](TObject* s) { Timer1Timer(s); };

    trackbar1 = new TScrollBar(this);
    trackbar1->Parent = this;
    trackbar1->SetBounds(392, 304, 353, 16);
    trackbar1->PageSize = 0;
    trackbar1->Enabled = false;
    trackbar1->OnScroll = [this](TObject* s, TScrollCode c, int& p) { ScrollBar1Scroll(s, c, p); };
}

void Tmainform::SpeedButton1Click(TObject*) {
    if (ConfirmYesNo(QStringLiteral("Вы хорошо подумали, нажав эту кнопку?")) == mrYes) {
        Close();
    }
}

void Tmainform::N1Click(TObject*) {
    const bool v = !dir1->Visible;
    dir1->Visible = v;
    DriveComboBox1->Visible = v;
}

void Tmainform::files1Change(TObject*) {
    if (!files1->FileName().isEmpty()) {
        playbtn1->Enabled = true;
    }
}

void Tmainform::files1DblClick(TObject* Sender) {
    playbtn1Click(Sender);
}

void Tmainform::playbtn1Click(TObject*) {
    if (Form2->Tag == 0 && !files1->FileName().isEmpty()) {
        videopanel->Enabled = true;
        PlaySelectedFileIn(videopanel->Handle(), videopanel->ClientRect());
    }
    if (Form2->Tag == 1 && !files1->FileName().isEmpty()) {
        // Written before the open: a file that brings the player down is
        // the one the session then resumes after.
        ShowState.Note(files1->FileName);
        PlaySelectedFileIn(Form2->ClientWidget(), Form2->ClientRect());
    }
}

void Tmainform::PlaySelectedFileIn(QWidget* window, const QRect& rect) {
    MediaPlayer1->Close();
    MediaPlayer1->FileName = files1->FileName;
    MediaPlayer1->Open();
    MediaPlayer1->Display = window;
    MediaPlayer1->DisplayRect = rect;
    MediaPlayer1->Play();
    trackbar1->Enabled = true;
    trackbar1->Max = MediaPlayer1->Length;
    Timer1->Enabled = true;
    playbtn1->Enabled = false;
    stopbtn1->Enabled = true;
    pausebtn->Enabled = true;
}

void Tmainform::stopbtn1Click(TObject*) {
    MediaPlayer1->Stop();
    // A seek just before may still be settling: its Play at the third tick
    // would start the medium again behind the stopped buttons. Stop counts
    // as settled.
    trackbar1->Tag = 3;
    trackbar1->Enabled = false;
    playbtn1->Enabled = true;
    stopbtn1->Enabled = false;
    videopanel->Enabled = false;
    pausebtn->Enabled = false;
}

void Tmainform::pausebtnClick(TObject*) {
    MediaPlayer1->Pause();
    playbtn1->Enabled = false;
    stopbtn1->Enabled = true;
    videopanel->Enabled = true;
}

void Tmainform::Timer1Timer(TObject*) {
    // trackbar1's Tag is the settle counter: the ticks since the last seek
    // (ScrollBar1Scroll puts it to 0). The tick that finds 2 plays on from
    // the new position and stores 3; from then on the counter only climbs,
    // so one Play follows each seek once the position has settled.
    const std::int32_t position = MediaPlayer1->Position;
    // A length the device learns only while the medium plays (a stream
    // whose header gave none, or a wrong one) reaches the bar here.
    if (MediaPlayer1->DeviceID != 0 && trackbar1->Max != MediaPlayer1->Length) {
        trackbar1->Max = MediaPlayer1->Length;
    }
    trackbar1->Position = position;
    if (trackbar1->Tag == 2) {
        // With nothing open this Play fails; the counter moves on first so
        // that the failure is reported once, not on every tick after.
        if (MediaPlayer1->DeviceID == 0) {
            trackbar1->Tag = 3;
        }
        // A seek that came to the end just before the show took the picture:
        // the show moves on from there, and a Play would first start the
        // file again from its beginning. Nor is there anything to settle in
        // a show that has closed its file (its folder went): a Play there
        // would put up a box over the black screen.
        const bool showHasNothingToPlay =
            Form2->Tag == 1 && (MediaPlayer1->DeviceID == 0 || Form2->WithinTheEndMargin());
        if (!showHasNothingToPlay) {
            MediaPlayer1->Play();
        }
        trackbar1->Tag = 3;
    } else {
        // A count that reaches the top wraps round, as a 32-bit one does.
        trackbar1->Tag = static_cast<std::int32_t>(static_cast<std::uint32_t>(trackbar1->Tag) + 1U);
    }
}

void Tmainform::ScrollBar1Scroll(TObject*, TScrollCode, int&) {
    MediaPlayer1->Position = trackbar1->Position;
    trackbar1->Tag = 0;
}

void Tmainform::videopanelClick(TObject*) {
    MediaPlayer1->Pause();
    MoveIntoShow();
    Application->ProcessMessages();
    // A tick in there may have moved on to a file that failed to open: its
    // box has said so, and nothing is left to resume. A file that has played
    // to within the end margin is left to the show's first tick, which moves
    // on from it: Resume would find it stopped and play it from its start.
    if (MediaPlayer1->DeviceID != 0 && !Form2->WithinTheEndMargin()) {
        MediaPlayer1->Resume();
    }
}

void Tmainform::MoveIntoShow() {
    event_log::Log(QStringLiteral("show started at %1").arg(MediaPlayer1->FileName));
    ShowState.Note(MediaPlayer1->FileName);
    Hide();
    Width = 0;
    Height = 0;
    Top = 1;
    Left = 1;
    Form2->Show();
    MediaPlayer1->Display = Form2->ClientWidget();
    MediaPlayer1->DisplayRect = Form2->ClientRect();
    Form2->Tag = 1;
}

void Tmainform::StartShow(std::int32_t index) {
    ShowWaitsIn = index < 0 ? files1->Directory() : QString();
    if (index < 0 || Form2->Tag != 0) {
        return;
    }
    files1->ClickItem(index);
    // Noted before the open: a file that brings the player down is the one
    // the session then resumes after.
    ShowState.Note(files1->FileName);
    // A first file that fails is reported over the show, where its box goes
    // by itself and the show moves on, not over the main window, where the
    // box would wait for somebody to press OK. No event is handled before
    // the box is up: the show's timer would move on under it.
    try {
        playbtn1Click(files1);
    } catch (...) {
        Form2->Broken.Failed(files1->FileName);
        MoveIntoShow();
        throw;
    }
    videopanelClick(videopanel);
}

void Tmainform::files1ItemsChange(TObject* Sender) {
    Form2->FilesChanged(Sender);
    // Nobody has played anything in the meantime, nor gone to another folder.
    if (!ShowWaitsIn.isEmpty() && files1->Directory() == ShowWaitsIn && files1->Count() > 0 &&
        Form2->Tag == 0 && MediaPlayer1->DeviceID == 0) {
        StartShow(0);
    }
}
