#pragma once
// One dancer per user: a copy started while another runs asks the running one
// to bring its dancer forward and ends, as a second click on a launcher should
// not put a second figure and a second stream of music on the desktop.
//
// The copies meet at a local socket, "pellamor-instance" in $XDG_RUNTIME_DIR
// (private to the user), or "pellamor-instance-<uid>" in the system temporary
// directory when there is none; the socket is open to its owner only, and a
// socket or a caller of another user counts for nothing. A socket left behind
// by a copy that was killed answers no one and is replaced.
//
// GUI thread only.

#include <QObject>
#include <functional>

namespace SingleInstance {
// True if a copy already runs for this user; it has been asked to come forward.
bool AskRunningCopyToComeForward();
// Listens for later copies; onRequest runs on the GUI thread for each one. The
// listener lives as long as owner. Without a place for the socket the program
// simply runs without one.
void ListenForLaterCopies(QObject* owner, std::function<void()> onRequest);
} // namespace SingleInstance
