#pragma once

#include <QImage>

// The about window's 256 × 256 illustration: the dancer in colour, pointing up on a knee
// lift, under a spotlight on a lit dance floor, with notes and sparkles around.
QImage drawAboutPicture();
