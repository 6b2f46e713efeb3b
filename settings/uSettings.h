#pragma once
// The settings window. Its track list holds the catalogue's titles, which
// PlayTrack and the tray hint read.

#include <QWidget>

class QListWidget;

class TForm1 : public QWidget {
    Q_OBJECT
public:
    TForm1();

    QListWidget* ListBox1;

    // Selects the list entry of track n (1 … 39); any other n selects nothing.
    void SelectTrack(int track);
    // The title of track n; throws if the list has no such entry.
    QString TrackTitle(int track) const;
};
