#pragma once
// The about window.

#include <QWidget>

class TForm3 : public QWidget {
    Q_OBJECT
public:
    TForm3();
};
