#pragma once

#include "body.h"

#include <QColor>

class QPainter;

// Colours and line weight of a drawn figure. The dance frames use outlineOnly(): white
// filled, black lines, hard edges, so each frame holds exactly the three key colours.
struct FigureStyle {
    QColor outline = Qt::black;
    QColor skin = Qt::white;
    QColor hair = Qt::black;
    QColor shirt = Qt::white;
    QColor trousers = Qt::white;
    QColor shoes = Qt::black;
    double outlineWidth = 2;
    bool antialiased = false;
    bool details = true; // face, belt and collar; small pictures leave them out
};

// Paints the figure back to front: legs, torso, head, then the arms, which dance in front of
// the body. Each part is outlined on its own, so a limb crossing the body keeps a line.
void paintFigure(QPainter& painter, const Body& body, const FigureStyle& style);
