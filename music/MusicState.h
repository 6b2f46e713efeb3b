#pragma once
// The music's own state: the play order and the track started last. GUI thread only.

#include <QString>

// A mode code names a play order in one character, so that PlayTrack can take
// either a mode code or a track's resource name in one text argument.
inline const QString ModeRandom = QString(QChar(0));
inline const QString ModeInOrder = QString(QChar(1));
inline const QString ModeRepeat = QString(QChar(2));

// What follows a track and what "Next" plays. It starts as the order the
// settings window shows checked, so what the window shows is what happens.
inline QString PlayMode = ModeRandom;
// The number (1 … 39) of the track started last; 0 until a track has started.
inline int CurrentTrack = 0;
