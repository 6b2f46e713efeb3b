#pragma once
// The settings window: track choice, play order, dance speed, volume, the
// dancer's exit button and stay-on-top. Every change takes effect at once on
// the dancer window and the shared state; nothing is stored. Made hidden at
// start-up; closing it (or Escape) only hides it, and the controls keep their
// values. Its track list holds the catalogue's titles and selects the one that
// starts playing.

#include "TListBox.h"

#include <QWidget>

class QCheckBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QRadioButton;
class QSlider;

class TForm1 : public QWidget {
    Q_OBJECT
public:
    TForm1();

    QLabel* Label1;
    QLabel* Label2;
    TListBox* ListBox1;
    QGroupBox* RadioGroup1;
    QRadioButton* RadioButton1; // "Dauerschleife"
    QRadioButton* RadioButton2; // "Zufällig"
    QRadioButton* RadioButton3; // "Nach der Reihe"
    QLabel* Label3;
    QProgressBar* ProgressBar1;
    QSlider* TrackBar1; // dance speed: the dance timer's interval in ms
    QLabel* Label4;
    QProgressBar* ProgressBar2;
    QSlider* TrackBar2; // volume 0 … 1000
    QCheckBox* CheckBox1;
    QCheckBox* CheckBox2;

    // Selects the list entry of track n (1 … 39); any other n selects nothing.
    void SelectTrack(int track);
    // A track has started: its entry is selected; a failure to do so is ignored.
    void TrackStarted(int track);
    // The volume slider and its bar show this volume; the slider's handler does not run.
    void ShowVolume(int volume);
    // The radio button of this play order is checked; no button's handler runs.
    void ShowPlayOrder(const QString& mode);

    void FormShow();
    void ListBox1DblClick();
    void RadioButton1Click();
    void RadioButton2Click();
    void RadioButton3Click();
    void TrackBar1Change();
    void TrackBar2Change();
    void CheckBox1Click();
    void CheckBox2Click();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void MakeCheckedPlayOrderTheTabStop();
};

// The settings window, from its creation to the end of the program.
inline TForm1* Form1 = nullptr;
