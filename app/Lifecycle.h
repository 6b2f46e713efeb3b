#pragma once
// The program's life: the three windows made in their order and wired to each
// other, the message loop, and their release at the end.

// Makes the dancer window Form2 (whose creation starts the first track), gives
// it its tray menu, then makes the settings window Form1 and the about window
// Form3, hidden. The tray's hint follows the tracks from the second one on;
// the dancer's first show names the first.
void CreateWindows();
// Releases the three windows, the last made first.
void DestroyWindows();

// The whole program: the sound connection begun at once, the application
// object, one dancer per user, the windows, the message loop. Returns the
// program's exit code.
int RunPellamor(int argc, char** argv);
