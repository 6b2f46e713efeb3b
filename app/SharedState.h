#pragma once
// State shared between the windows, and the global references to the three
// windows, which live from start-up to the end of the program.

#include <QString>

class TForm1;
class TForm2;
class TForm3;

inline TForm1* Form1 = nullptr; // settings window
inline TForm2* Form2 = nullptr; // dancer window, the main window
inline TForm3* Form3 = nullptr; // about window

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
// The number of the dance frame shown last (1 … 45).
inline int FrameIndex = 1;
// Only the quit command lets the dancer window close.
inline bool AllowClose = false;
