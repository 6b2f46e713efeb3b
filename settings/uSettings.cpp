#include "uSettings.h"

#include "AtFirstShow.h"
#include "Catalogue.h"
#include "MusicReports.h"
#include "MusicState.h"
#include "SansFont.h"
#include "TApplication.h"
#include "TCoolTrayIcon.h"
#include "TForm2.h"
#include "Transport.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QRadioButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <algorithm>

namespace {

template <typename Widget> Widget* place(Widget* widget, const char* name, QRect geometry) {
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(geometry);
    return widget;
}

// The sans font standing in for Tahoma is often wider: a text that would run
// past the room its design gives it is condensed until it fits, keeping its
// height, rather than being cut off or running under its neighbour.
void condenseToFit(QLabel* label, int room) {
    QFont font = label->font();
    const int natural = QFontMetrics(font).horizontalAdvance(label->text());
    for (int stretch = 100 * room / std::max(natural, 1); natural > room && stretch >= 50;
         --stretch) {
        font.setStretch(stretch);
        if (QFontMetrics(font).horizontalAdvance(label->text()) <= room)
            break;
    }
    label->setFont(font);
}

// A label as wide and high as its text, its text at its top left; `room` is
// how far it may reach before its right neighbour.
QLabel* newLabel(QWidget* window, const char* name, const QString& text, QPoint at, int room) {
    auto* label = new QLabel(text, window);
    label->setObjectName(QLatin1String(name));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->move(at);
    AtFirstShow(label, [label, room] {
        condenseToFit(label, room);
        label->adjustSize();
    });
    return label;
}

QProgressBar* newProgressBar(QWidget* window, const char* name, QRect geometry, int minimum,
                             int maximum, int position) {
    auto* bar = place(new QProgressBar(window), name, geometry);
    bar->setRange(minimum, maximum);
    bar->setValue(position);
    bar->setTextVisible(false);
    return bar;
}

QSlider* newSlider(QWidget* window, const char* name, QRect geometry, int minimum, int maximum,
                   int position, int tickInterval) {
    auto* slider = place(new QSlider(Qt::Horizontal, window), name, geometry);
    slider->setRange(minimum, maximum);
    slider->setValue(position);
    slider->setTickPosition(QSlider::TicksBelow);
    slider->setTickInterval(tickInterval);
    return slider;
}

} // namespace

TForm1::TForm1() {
    Form1 = this;
    setWindowTitle(QStringLiteral("Einstellungen"));
    // A single border that cannot be resized, and of the title-bar buttons only close.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(407, 491);
    move(455, 167); // the window's outer corner, as designed
    QPalette buttonFace = palette();
    buttonFace.setColor(QPalette::Window, buttonFace.color(QPalette::Button));
    setPalette(buttonFace);
    setFont(SansFont(11));
    setWindowIcon(TCoolTrayIcon::ApplicationIcon());

    Label1 = place(new QLabel(QStringLiteral("Einstellungen"), this), "Label1", {77, 8, 253, 45});
    QFont heading = SansFont(37);
    heading.setBold(true);
    Label1->setFont(heading);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    AtFirstShow(Label1, [this] { condenseToFit(Label1, Label1->width()); });

    Label2 = newLabel(this, "Label2", QStringLiteral("Aktueller Song: "), {48, 59}, 130 - 48);

    ListBox1 = place(new TListBox(this), "ListBox1", {130, 59, 200, 110});
    // Qt names no list by its label: its name, for a screen reader, is the label's words.
    ListBox1->setAccessibleName(QStringLiteral("Aktueller Song"));
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    // Eight rows of 13 pixels show; a title too long for the list ends in an
    // ellipsis and shows whole in its tooltip.
    ListBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ListBox1->setTextElideMode(Qt::ElideRight);
    for (const QString& title : Catalogue::Titles()) {
        auto* item = new QListWidgetItem(title, ListBox1);
        item->setSizeHint({0, 13});
        item->setToolTip(title);
    }
    connect(ListBox1, &TListBox::DblClick, this, Handler([this] { ListBox1DblClick(); }));
    // The list follows the playing track, also while the window is hidden.
    connect(
        &MusicReports::Instance(), &MusicReports::TrackStarted, this,
        [this](int track) { TrackStarted(track); }, Qt::DirectConnection);

    RadioGroup1 = place(new QGroupBox(this), "RadioGroup1", {48, 184, 282, 97});
    // A frame's title is measured as soon as it is set.
    AtFirstShow(RadioGroup1,
                [this] { RadioGroup1->setTitle(QStringLiteral("Songs abspielen in")); });

    // The radio buttons are the window's, not the frame's: sharing the window
    // as parent makes them one exclusive group, and the frame is only drawn
    // around them.
    RadioButton1 = place(new QRadioButton(QStringLiteral("Dauerschleife"), this), "RadioButton1",
                         {64, 200, 113, 17});
    connect(RadioButton1, &QRadioButton::toggled, this, Handler([this](bool on) {
                if (on)
                    RadioButton1Click();
            }));

    RadioButton2 = place(new QRadioButton(QStringLiteral("Zufällig"), this), "RadioButton2",
                         {64, 223, 113, 17});
    RadioButton2->setChecked(true); // PlayMode starts as ModeRandom
    connect(RadioButton2, &QRadioButton::toggled, this, Handler([this](bool on) {
                if (on)
                    RadioButton2Click();
            }));

    RadioButton3 = place(new QRadioButton(QStringLiteral("Nach der Reihe"), this), "RadioButton3",
                         {64, 246, 113, 17});
    connect(RadioButton3, &QRadioButton::toggled, this, Handler([this](bool on) {
                if (on)
                    RadioButton3Click();
            }));

    // As in any dialog, Tab enters the play orders at the checked one, and the
    // arrow keys move between them.
    for (QRadioButton* radio : {RadioButton1, RadioButton2, RadioButton3})
        connect(radio, &QRadioButton::toggled, this, [this] { MakeCheckedPlayOrderTheTabStop(); });
    MakeCheckedPlayOrderTheTabStop();
    // The checked one is the play order in force, however it was set.
    connect(
        &MusicReports::Instance(), &MusicReports::PlayModeChanged, this,
        [this](const QString& mode) { ShowPlayOrder(mode); }, Qt::DirectConnection);

    Label3 = newLabel(this, "Label3", QStringLiteral("Tanzgeschwindigkeit"), {48, 290}, 158 - 48);

    ProgressBar1 = newProgressBar(this, "ProgressBar1", {158, 287, 166, 17}, 10, 140, 70);

    TrackBar1 = newSlider(this, "TrackBar1", {152, 309, 178, 28}, 10, 140, 70, 1);
    // Named for a screen reader: the slider by its label, the bar after the slider it mirrors.
    Label3->setBuddy(TrackBar1);
    ProgressBar1->setAccessibleName(Label3->text());
    connect(TrackBar1, &QSlider::valueChanged, this, Handler([this] { TrackBar1Change(); }));

    Label4 = newLabel(this, "Label4", QStringLiteral("Lautstärke"), {95, 356}, 158 - 95);

    ProgressBar2 = newProgressBar(this, "ProgressBar2", {158, 352, 166, 17}, 0, 1000, 1000);

    TrackBar2 = newSlider(this, "TrackBar2", {152, 375, 178, 28}, 0, 1000, 1000, 40);
    Label4->setBuddy(TrackBar2);
    ProgressBar2->setAccessibleName(Label4->text());
    connect(TrackBar2, &QSlider::valueChanged, this, Handler([this] { TrackBar2Change(); }));
    // The slider and its bar show the volume in force, however it was set.
    connect(
        &MusicReports::Instance(), &MusicReports::VolumeChanged, this,
        [this](int volume) { ShowVolume(volume); }, Qt::DirectConnection);

    CheckBox1 = place(new QCheckBox(QStringLiteral("Show Exit-Button"), this), "CheckBox1",
                      {50, 424, 281, 17});
    connect(CheckBox1, &QCheckBox::toggled, this, Handler([this] { CheckBox1Click(); }));

    CheckBox2 =
        place(new QCheckBox(QStringLiteral("Always OnTop"), this), "CheckBox2", {49, 456, 281, 17});
    connect(CheckBox2, &QCheckBox::toggled, this, Handler([this] { CheckBox2Click(); }));

    // The frame and the progress bars take no focus: Tab passes over them.
    const QList<QWidget*> tabOrder = {ListBox1,     RadioGroup1, RadioButton1, RadioButton2,
                                      RadioButton3, TrackBar1,   ProgressBar1, CheckBox1,
                                      CheckBox2,    TrackBar2,   ProgressBar2};
    QWidget* previous = nullptr;
    for (QWidget* widget : tabOrder) {
        if (widget->focusPolicy() == Qt::NoFocus)
            continue;
        if (previous)
            setTabOrder(previous, widget);
        previous = widget;
    }
}

void TForm1::SelectTrack(int track) {
    ListBox1->setCurrentRow(track - 1);
}

void TForm1::TrackStarted(int track) {
    try {
        SelectTrack(track);
    } catch (...) {
        // the list stays as it was; the track plays all the same
    }
}

void TForm1::FormShow() {
    // Before any track has started this selects nothing.
    SelectTrack(CurrentTrack);
}

void TForm1::ListBox1DblClick() {
    const QList<QListWidgetItem*> selected = ListBox1->selectedItems();
    if (selected.isEmpty())
        return;
    Transport::Instance().PlayTrackNumber(ListBox1->row(selected.first()) + 1);
}

void TForm1::RadioButton1Click() {
    Transport::Instance().SetPlayMode(ModeRepeat);
}

void TForm1::RadioButton2Click() {
    Transport::Instance().SetPlayMode(ModeRandom);
}

void TForm1::RadioButton3Click() {
    Transport::Instance().SetPlayMode(ModeInOrder);
}

void TForm1::TrackBar1Change() {
    ProgressBar1->setValue(TrackBar1->value());
    Form2->Timer1->setInterval(ProgressBar1->value());
}

void TForm1::TrackBar2Change() {
    ProgressBar2->setValue(TrackBar2->value());
    Transport::Instance().SetPlayerVolume(ProgressBar2->value());
}

void TForm1::ShowVolume(int volume) {
    const QSignalBlocker quiet(TrackBar2);
    TrackBar2->setValue(volume);
    ProgressBar2->setValue(TrackBar2->value());
}

void TForm1::ShowPlayOrder(const QString& mode) {
    QRadioButton* shown = mode == ModeRepeat   ? RadioButton1
                          : mode == ModeRandom ? RadioButton2
                                               : RadioButton3;
    {
        const QSignalBlocker quiet1(RadioButton1), quiet2(RadioButton2), quiet3(RadioButton3);
        shown->setChecked(true);
    }
    MakeCheckedPlayOrderTheTabStop();
}

void TForm1::CheckBox1Click() {
    Form2->SetExitButtonVisible(CheckBox1->isChecked());
}

void TForm1::CheckBox2Click() {
    Form2->SetStayOnTop(CheckBox2->isChecked());
}

void TForm1::MakeCheckedPlayOrderTheTabStop() {
    for (QRadioButton* radio : {RadioButton1, RadioButton2, RadioButton3})
        radio->setFocusPolicy(radio->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A window restored by the window manager was shown before: only a show
    // by the program opens it anew.
    if (!event->spontaneous())
        TApplication::Guarded([this] { FormShow(); });
}

void TForm1::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}
