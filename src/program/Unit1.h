#pragma once

#include "forms/Application.h"
#include "forms/ExtCtrls.h"
#include "forms/FileCtrl.h"
#include "forms/Form.h"
#include "forms/Menu.h"
#include "forms/ScrollBar.h"
#include "forms/StdCtrls.h"
#include "media/MediaPlayer.h"
#include "program/ShowState.h"

#include <functional>
#include <memory>

using forms::TObject;

// Makes the device the media component plays through: the libmpv device in
// the program, a scripted one in tests.
using MediaDeviceFactory = std::function<std::unique_ptr<media::MediaDevice>()>;

// The main window: the file list, the video panel, the transport buttons,
// the position bar and the exit button.
class Tmainform : public forms::TForm {
public:
    Tmainform(forms::TComponent* AOwner, const MediaDeviceFactory& makeDevice);
    ~Tmainform() override;

    forms::TSpeedButton* SpeedButton1;
    forms::TPopupMenu* PopupMenu1;
    forms::TMenuItem* N1;
    forms::TPanel* Panel1;
    forms::TFileListBox* files1;
    forms::TDirectoryListBox* dir1;
    forms::TDriveComboBox* DriveComboBox1;
    forms::TPanel* videopanel;
    std::unique_ptr<media::TMediaPlayer> MediaPlayer1;
    forms::TSpeedButton* playbtn1;
    forms::TSpeedButton* stopbtn1;
    forms::TLabel* Label1;
    forms::TSpeedButton* pausebtn;
    forms::TTimer* Timer1;
    forms::TScrollBar* trackbar1;
    // Where the show writes the file it opens, for the kiosk session.
    program::ShowStateFile ShowState;
    // The folder a show asked for at start waits in for its first video
    // file; empty when no show waits.
    QString ShowWaitsIn;

    void SpeedButton1Click(TObject* Sender);
    void N1Click(TObject* Sender);
    void playbtn1Click(TObject* Sender);
    void stopbtn1Click(TObject* Sender);
    void files1Change(TObject* Sender);
    void videopanelClick(TObject* Sender);
    void files1DblClick(TObject* Sender);
    void pausebtnClick(TObject* Sender);
    void Timer1Timer(TObject* Sender);
    void ScrollBar1Scroll(TObject* Sender, forms::TScrollCode ScrollCode, int& ScrollPos);
    void files1ItemsChange(TObject* Sender);

    // Goes straight into the full-screen show at entry `index`, as choosing
    // that entry and clicking its picture would. With no entry (-1) the main
    // window stays, and the show starts at the first file that appears in
    // the folder.
    void StartShow(std::int32_t index);
    // videopanelClick's steps after its Pause, up to the events it lets
    // through before its Resume: the main window goes and the picture moves
    // into Form2.
    void MoveIntoShow();

private:
    void CreateControls();
    // The steps both branches of playbtn1Click share: close what plays,
    // open the selected file, show it in `window` over `rect` and play it,
    // then set the bar, the timer and the buttons.
    void PlaySelectedFileIn(QWidget* window, const QRect& rect);
};

extern Tmainform* mainform;
