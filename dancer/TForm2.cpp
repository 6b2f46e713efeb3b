#include "TForm2.h"

#include "AccessibleRole.h"
#include "Catalogue.h"
#include "ColourKeyShape.h"
#include "EveryWorkspace.h"
#include "FrameShape.h"
#include "LayerSurface.h"
#include "MusicPlayer.h"
#include "MusicState.h"
#include "PlayTrack.h"
#include "SansFont.h"
#include "TApplication.h"
#include "TCoolTrayIcon.h"
#include "TImage.h"
#include "TJPEGImage.h"
#include "TMediaPlayer.h"
#include "TResources.h"
#include "TStoredBitmap.h"
#include "TWindowDrag.h"
#include "TempTrackFile.h"
#include "Transport.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QResource>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <climits>

namespace {

QImage designStill() {
    const QImage still = QImage::fromData(Resources::Asset(QStringLiteral("still.gif")), "GIF");
    if (still.isNull())
        throw EInvalidGraphic("Ungültiges GIF-Bild: still.gif");
    return still.convertToFormat(QImage::Format_RGB32);
}

// Frames are embedded compressed, at a twentieth of their size: the program
// holds only the frame it shows, unpacked into `unpacked` at each tick, rather
// than every frame it has shown. Uncompressed ones are read where they lie.
QByteArrayView storedFrame(int number, QByteArray& unpacked) {
    const QResource resource(QStringLiteral(":/frames/%1.bmp").arg(number));
    if (!resource.isValid())
        unpacked = Resources::Bitmap(number); // says which one is missing
    else if (resource.compressionAlgorithm() == QResource::NoCompression)
        return QByteArrayView(resource.data(), resource.size());
    else
        unpacked = resource.uncompressedData();
    return unpacked;
}

} // namespace

TForm2::TForm2() {
    // Set first, as its creation handler already plays through this reference.
    Form2 = this;
    setWindowTitle(TApplication::Title());
    // No frame, but still a normal managed window: the taskbar and window list
    // name it, and close requests reach the close guard.
    setWindowFlag(Qt::FramelessWindowHint);
    setFixedSize(249, 225);
    // Before anything makes the native window: it picks the window's visual.
    shape_ = new ColourKeyShape(*this);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(255, 0, 0));
    setPalette(colours);
    // With an alpha channel the red is painted transparent, so nothing may fill it.
    setAutoFillBackground(!shape_->Transparent());
    setFont(SansFont(11));
    drag_ = new TWindowDrag(this);

    Image1 = new TImage(this, QRect(0, 0, 249, 225));
    // Every picture it shows covers it: nothing beneath needs painting.
    Image1->setAttribute(Qt::WA_OpaquePaintEvent);
    if (shape_->Transparent())
        Image1->SetTransparentKey(KeyColour);
    connect(Image1, &TImage::MouseMove, this,
            Handler([this](Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, QPoint pos) {
                Image1MouseMove(buttons, modifiers, pos);
            }));

    // What a screen reader tells of the figure.
    Image1->setAccessibleDescription(QStringLiteral("Eine schwarz-weiße Figur, die tanzt"));
    SetAccessibleRole(Image1, QAccessible::Graphic);

    Image2 = new TImage(this, QRect(228, 2, 17, 17));
    Image2->hide();
    connect(Image2, &TImage::Click, this, Handler([this] { Image2Click(); }));
    // A screen reader can press it too, while it is shown.
    Image2->setAccessibleName(QStringLiteral("Beenden"));
    SetAccessibleRole(Image2, QAccessible::PushButton, Handler([this] { Image2Click(); }));

    MediaPlayer1 = new TMediaPlayer(this);
    // The music plays through this window's player, from the first track on.
    UseMusicPlayer(*MediaPlayer1);
    connect(MediaPlayer1, &TMediaPlayer::Notify, this,
            Handler([](TMPNotifyValues) { Transport::Instance().MediaPlayer1Notify(); }));

    Timer1 = new QTimer(this);
    Timer1->setInterval(70);
    connect(Timer1, &QTimer::timeout, this, Handler([this] { Timer1Timer(); }));
    Timer1->start();

    CoolTrayIcon1 = new TCoolTrayIcon(this);
    // Its menu is the tray code's, which whoever makes this window gives it.
    CoolTrayIcon1->SetHint(QStringLiteral("hello"));
    TApplication::Guarded([this] { FormCreate(); });
    // Unpacked once the music has started, which is what a start waits for: nothing shows the
    // pictures before the window, nor the icon before the tray, and both come later.
    TApplication::Guarded([this] {
        Image1->Picture() = designStill();
        Image2->Picture() = TJPEGImage::Decode(Resources::Asset(QStringLiteral("exit.jpg")));
        FrameShape frameShape;
        exitButtonShape_ =
            frameShape.Of(Image2->Picture(), Image2->rect()).translated(Image2->pos());
        frameShapeNow_ = frameShape.Of(Image1->Picture(), Image1->rect());
    });
    UpdateShape(false);
    // Every window of the program carries the application's icon (the
    // taskbar's entry for the dancer, the error boxes), not only the tray.
    const QIcon icon = TCoolTrayIcon::ApplicationIcon();
    QApplication::setWindowIcon(icon);
    CoolTrayIcon1->SetIcon(icon);
    PutOnEveryWorkspace(*this);
    // On a Wayland compositor with layer shell the dancer stands on the
    // desktop as a layer surface, made so before its first show.
    if (LayerSurface::PlatformIsWayland()) {
        winId();
        layer_ = LayerSurface::Make(*windowHandle(), windowFlags() & Qt::WindowStaysOnTopHint);
    }
    // The tray's platform work is the slowest part of the start.
    CoolTrayIcon1->Show();
}

TForm2::~TForm2() = default;

void TForm2::FormCreate() {
    SeedTrackRandom(unsigned(std::chrono::system_clock::now().time_since_epoch().count()));
    PlayTrack(ModeRandom);
}

void TForm2::FormShow() {
    try {
        CoolTrayIcon1->SetHint(Catalogue::Title(CurrentTrack));
    } catch (...) {
        // no track has started yet: the hint keeps its text
    }
}

bool TForm2::FormCloseQuery() {
    return AllowClose;
}

void TForm2::FormClose() {
    // The device may still hold the file; on Linux the name goes all the same.
    TempTrackFile::DeleteAll();
    QCoreApplication::quit();
}

void TForm2::Quit() {
    AllowClose = true;
    close();
}

void TForm2::Timer1Timer() {
    if (FrameIndex == INT_MAX)
        return; // far outside the loop already; counting on would overflow
    ++FrameIndex;
    if (FrameIndex == 46)
        FrameIndex = 1;
    if (FrameIndex >= 1 && FrameIndex <= 45)
        ShowFrame(FrameIndex);
}

void TForm2::ShowFrame(int number) {
    const FrameDecoder::Step step =
        frameDecoder_.Decode(storedFrame(number, frameCopy_), Image1->Picture(), Image1->rect());
    frameShapeNow_ = step.shape;
    // The shape goes first: an area newly added to it lies in the changed
    // rectangle, which the new frame then paints.
    UpdateShape(Image2->isVisibleTo(this), step.changed);
    // Painted now rather than at the next turn of the event loop, which would
    // wake the program once more a frame.
    Image1->repaint(step.changed);
}

void TForm2::UpdateShape(bool withExitButton, const QRect& repainted) {
    if (withExitButton)
        shape_->Set(frameShapeNow_ + exitButtonShape_, repainted);
    else
        shape_->Set(frameShapeNow_, repainted);
}

void TForm2::Image1MouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers,
                             QPoint pos) {
    const Qt::KeyboardModifiers keys =
        Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    if (buttons != Qt::LeftButton || (modifiers & keys))
        return;
    if (layer_) {
        layer_->Drag(Image1->mapFromGlobal(Image1->PressedAt()), pos,
                     [this] { Image1->repaint(QRect(0, 0, 1, 1)); });
        return;
    }
    drag_->Start(this, Image1->PressedAt(), Image1->mapToGlobal(pos));
}

void TForm2::Image2Click() {
    Quit();
}

void TForm2::SetExitButtonVisible(bool visible) {
    UpdateShape(visible);
    Image2->setVisible(visible);
}

void TForm2::SetStayOnTop(bool on) {
    // Changing the widget's flags would re-create its native window: a new id,
    // and a new place chosen by the window manager. Tell the window as it is,
    // and only bring the widget's record of its flags in line.
    if (layer_)
        layer_->SetOnTop(on); // its layer: the overlay or the top one
    QWindow* handle = windowHandle();
    if (!handle) {
        setWindowFlag(Qt::WindowStaysOnTopHint, on);
        return;
    }
    handle->setFlag(Qt::WindowStaysOnTopHint, on);
    Qt::WindowFlags flags = windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, on);
    overrideWindowFlags(flags);
}

void TForm2::CentreOnPrimaryScreen() {
    if (layer_) {
        layer_->MoveTo(layer_->Centre());
        return;
    }
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    move(screen.x() + (screen.width() - width()) / 2,
         screen.y() + (screen.height() - height()) / 2);
}

void TForm2::closeEvent(QCloseEvent* event) {
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    event->accept();
    FormClose();
}

void TForm2::showEvent(QShowEvent* event) {
    if (!shownBefore_) {
        shownBefore_ = true;
        CentreOnPrimaryScreen();
    }
    QWidget::showEvent(event);
    FormShow();
}
