/*
 * Builds the about window once, in the constructor, from the maker's details, a picture and a
 * credits list. The details are read first because the labels copy their texts from them, while
 * the link handlers go back to the stored struct when a click comes. A mouse click and a screen
 * reader's request to follow a link end in the same handler, which passes its address to OpenLink.
 * The picture is left until the window first shows.
 */
#include "uUber.h"

#include "AccessibleRole.h"
#include "AtFirstShow.h"
#include "ClickableLabel.h"
#include "OpenLink.h"
#include "PellamorVersion.h"
#include "SansFont.h"
#include "TACredits.h"
#include "TApplication.h"
#include "TCoolTrayIcon.h"
#include "TJPEGImage.h"
#include "TResources.h"

#include <QIcon>
#include <QLabel>
#include <QPixmap>

#include <functional>
#include <utility>

namespace {

enum class Look { Heading, Value, Version, Link };

// Headings and values share one look; the version line is underlined as well,
// links are blue and underlined and show a pointing hand.
// As large as its text (once shown), unless given a size.
template <typename Label>
Label* newLabel(QWidget* window, const char* name, const QString& text, QPoint at, Look look,
                QSize size = {}) {
    // The window becomes the parent and so deletes the label. The template keeps the exact type,
    // so a ClickableLabel comes back ready for connecting its signal, without a cast.
    auto* label = new Label(text, window);
    label->setObjectName(QLatin1String(name));
    QFont font = SansFont(13);
    font.setBold(true);
    font.setUnderline(look == Look::Version || look == Look::Link);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, look == Look::Link
                                               ? QColor(Qt::blue)
                                               : window->palette().color(QPalette::WindowText));
    label->setPalette(palette);
    if (look == Look::Link)
        label->setCursor(Qt::PointingHandCursor);
    label->move(at);
    // A default QSize is -1 by -1 and so not valid, which is how a call without a size is
    // recognised.
    if (size.isValid())
        label->resize(size);
    else
        AtFirstShow(label, [label] { label->adjustSize(); });
    return label;
}

// A screen reader reads a link label as a link, whether or not it looks like
// one, with its address as the description, and can follow it.
void readAsLink(QLabel* label, const QString& address, std::function<void()> follow) {
    // The name is copied from the text at this moment. Changing the label's text later would leave
    // the screen reader with the old name, so call this after the text is set.
    label->setAccessibleName(label->text());
    label->setAccessibleDescription(address);
    SetAccessibleRole(label, QAccessible::Link, std::move(follow));
}

} // namespace

TForm3::TForm3() {
    // CreateWindows drops the pointer that new returns. This global is the record through which
    // DestroyWindows deletes the window, so a second TForm3 would overwrite it and the first would
    // no longer be reached.
    Form3 = this;
    // A damaged details file or picture is reported; the window still opens.
    TApplication::Guarded([this] { details_ = ReadMakerDetails(); });

    setWindowTitle(QStringLiteral("Über.."));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    // The children are placed at absolute coordinates inside this size, without a layout, so a
    // longer text or an added row means moving its neighbours by hand.
    resize(367, 533);
    QPalette buttonFace = palette();
    // The window's background takes the button colour; the credits box below is given the same
    // colour.
    buttonFace.setColor(QPalette::Window, buttonFace.color(QPalette::Button));
    setPalette(buttonFace);
    setFont(SansFont(11));
    setWindowIcon(TCoolTrayIcon::ApplicationIcon());

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(71, 8, 225, 241);
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Unpacked when the window first opens: most runs never show it.
    AtFirstShow(Image1, [this] {
        TApplication::Guarded([this] {
            const QImage picture =
                TJPEGImage::Decode(Resources::Asset(QStringLiteral("about.jpg")));
            // The picture is fitted into the 225 by 241 label without distortion: one of 450 by
            // 300 becomes 225 by 150, and the top left alignment leaves the remaining 91 rows free
            // below it.
            Image1->setPixmap(QPixmap::fromImage(
                picture.scaled(Image1->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        });
    });

    // What a screen reader tells of the picture.
    Image1->setAccessibleDescription(
        QStringLiteral("Die tanzende Figur in Farbe im Scheinwerferlicht auf einer Tanzfläche, "
                       "mit Noten und Funken"));
    SetAccessibleRole(Image1, QAccessible::Graphic);

    // This label has a fixed size of 187 by 16 and does not grow with its text, unlike the labels
    // that are given no size. A longer version text has to be checked against that width.
    Label14 = newLabel<QLabel>(this, "Label14",
                               QStringLiteral("Pellamor Version ") + QLatin1String(PellamorVersion),
                               {90, 264}, Look::Version, {187, 16});

    Label1 = newLabel<QLabel>(this, "Label1", QStringLiteral("Programmierer:"), {31, 296},
                              Look::Heading);

    Label7 = newLabel<QLabel>(this, "Label7", details_.programmer, {151, 296}, Look::Value);

    Label2 =
        newLabel<QLabel>(this, "Label2", QStringLiteral("Homepage:"), {31, 329}, Look::Heading);

    // The home page entry is both the text shown and the address opened. It therefore has to be a
    // full https or mailto address; a bare domain would be displayed but refused on a click.
    Label8 = newLabel<ClickableLabel>(this, "Label8", details_.homePage, {151, 329}, Look::Link);
    connect(Label8, &ClickableLabel::Clicked, this, Handler([this] { Label8Click(); }));
    readAsLink(Label8, details_.homePage, Handler([this] { Label8Click(); }));

    Label3 = newLabel<QLabel>(this, "Label3", QStringLiteral("Informationen:"), {31, 363},
                              Look::Heading);

    Label9 = newLabel<QLabel>(this, "Label9", details_.eMail, {151, 363}, Look::Value);

    Label4 = newLabel<QLabel>(this, "Label4", QStringLiteral("Musiker:"), {31, 406}, Look::Heading);

    ACredits1 = new TACredits(this);
    ACredits1->setObjectName(QStringLiteral("ACredits1"));
    ACredits1->setGeometry(151, 385, 189, 50);
    // Only the loading of the list is guarded. The settings after it are made outside the guard,
    // so they do not depend on the credits file.
    TApplication::Guarded(
        [this] { ACredits1->SetCredits(Resources::AssetLines(QStringLiteral("credits.txt"))); });
    ACredits1->SetAnimate(true);
    ACredits1->SetInterval(50);
    ACredits1->SetDirection(sdForward);
    ACredits1->SetSmooth(spTop | spBottom);
    ACredits1->SetSmoothTop(25);
    ACredits1->SetSmoothBottom(25);
    ACredits1->SetTextOffset(1);
    ACredits1->SetTextAlign(taLeft);
    ACredits1->SetColor(palette().color(QPalette::Button));
    // The border is switched on but has the same colour as the box and the window behind it, so it
    // does not stand out.
    ACredits1->SetBorderColor(palette().color(QPalette::Button));
    ACredits1->SetShowBorder(true);
    ACredits1->SetFont({SansFont(11), Qt::black});
    ACredits1->SetLinkFont({SansFont(11), Qt::white});
    ACredits1->SetAnchorFont({SansFont(11), Qt::white});
    ACredits1->SetBackgroundImage({});
    ACredits1->SetForegroundImage({});
    ACredits1->setCursor(Qt::ArrowCursor);

    Label5 =
        newLabel<QLabel>(this, "Label5", QStringLiteral("Greetins to:"), {31, 450}, Look::Heading);

    Label11 =
        newLabel<ClickableLabel>(this, "Label11", details_.musicArchive, {151, 450}, Look::Link);
    connect(Label11, &ClickableLabel::Clicked, this, Handler([this] { Label11Click(); }));
    // Text and address are separate entries here. The screen reader is given the address that a
    // click opens, not the name on show.
    readAsLink(Label11, details_.musicArchiveAddress, Handler([this] { Label11Click(); }));

    // A link, though it does not look like one.
    Label12 = newLabel<ClickableLabel>(this, "Label12", details_.iconSite, {151, 472}, Look::Value);
    connect(Label12, &ClickableLabel::Clicked, this, Handler([this] { Label12Click(); }));
    readAsLink(Label12, details_.iconSiteAddress, Handler([this] { Label12Click(); }));

    Label6 = newLabel<QLabel>(this, "Label6", QStringLiteral("Lizenz:"), {31, 500}, Look::Heading);

    Label10 = newLabel<ClickableLabel>(this, "Label10", details_.licence, {151, 500}, Look::Link);
    connect(Label10, &ClickableLabel::Clicked, this, Handler([this] { Label10Click(); }));
    readAsLink(Label10, details_.licenceAddress, Handler([this] { Label10Click(); }));
}

void TForm3::Label8Click() {
    // Throws when the address is empty, as it is after a failed read of the details, or when it is
    // refused. A direct caller has to expect that; the same holds for the other three handlers.
    OpenLink(details_.homePage);
}

void TForm3::Label10Click() {
    // The label shows the licence's name; what opens is its separate address.
    OpenLink(details_.licenceAddress);
}

void TForm3::Label11Click() {
    OpenLink(details_.musicArchiveAddress);
}

void TForm3::Label12Click() {
    OpenLink(details_.iconSiteAddress);
}
