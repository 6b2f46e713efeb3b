#pragma once
// The media controls on a thread of their own, so that a call from the bus is answered while the
// GUI thread paints, opens a track or works through a burst of commands: the calls are read,
// checked and answered there, what they read is the media controls' own copy of the music's
// state (kept by the music's reports), and only what must act on the transport goes to the GUI
// thread (MediaControls::OnGuiThread).
//
// Made and deleted on the GUI thread, which it then waits for no longer than the media controls
// take to leave the bus. An exit() from inside Qt (the X server gone) ends the thread first.

#include <QThread>

class MediaControls;

class MediaControlsThread {
public:
    MediaControlsThread();
    ~MediaControlsThread();
    MediaControlsThread(const MediaControlsThread&) = delete;
    MediaControlsThread& operator=(const MediaControlsThread&) = delete;

    // As MediaControls::Register, on the media controls' thread.
    void Register();
    bool Registered() const;

private:
    QThread thread_;
    MediaControls* controls_;
};
