#pragma once
// The about window: the picture, the maker's details with their links, the
// scrolling credits and the version line. It is made hidden at start-up, shown
// by the tray menu, and closing it only hides it. It changes nothing else.

#include "MakerDetails.h"

#include <QWidget>

class ClickableLabel;
class QLabel;
class TACredits;

class TForm3 : public QWidget {
    Q_OBJECT
public:
    TForm3();

    QLabel* Image1;
    QLabel* Label14;
    QLabel* Label1;
    QLabel* Label7;
    QLabel* Label2;
    ClickableLabel* Label8;
    QLabel* Label3;
    QLabel* Label9;
    QLabel* Label4;
    TACredits* ACredits1;
    QLabel* Label5;
    ClickableLabel* Label11;
    ClickableLabel* Label12;
    QLabel* Label6;
    ClickableLabel* Label10;

    // The links, each opening its one fixed address.
    void Label8Click();
    void Label10Click();
    void Label11Click();
    void Label12Click();

private:
    MakerDetails details_;
};

// The about window, from its creation to the end of the program.
inline TForm3* Form3 = nullptr;
