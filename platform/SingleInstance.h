#pragma once
// One dancer per user: a copy started while another runs hands the running one
// a request (come forward, open a window, quit) and ends, as a second click on
// a launcher should not put a second figure and a second stream of music on the
// desktop.
//
// The guard is held by the kernel for a live process only, so it dies with its
// owner and no removal of a file can free it:
// - a listening socket in the abstract namespace, "pellamor-instance-<euid>-"
//   followed by 16 hex digits naming the meeting place; whoever holds it is
//   checked to be the same user, and it carries the requests;
// - an flock on "pellamor-instance.lock" in the meeting place:
//   $XDG_RUNTIME_DIR, or when that is unset a directory of our own, mode 0700, checked for owner
//   and mode: "pellamor-instance-<machine>" in the home's cache directory, where no other user
//   can make it first, and only without a usable home "pellamor-instance-<euid>" in the system
//   temporary directory. Another user can take an abstract name first, but not this lock. The
//   holder of the lock also listens on the socket "pellamor-instance" beside it, for a later
//   copy that cannot reach the abstract name (taken by someone else, or in another network
//   namespace). When the lock's file or directory is removed, the running copy makes them
//   again and takes the lock anew (at once when the directory went, a moment later when only
//   the file did), since a later copy that finds the abstract name taken relies on the lock.
// A copy is the first when it holds the lock and no copy of its user holds the
// abstract name. A full connection queue means that a copy runs: the
// connection is tried again for a while, and it is never taken for none.
// Everything is opened close-on-exec: no child of the program keeps the guard.
//
// A request is one line: a word of lower-case letters, then, when the later
// copy's launcher gave it an activation token, one space and the token (printable
// ASCII, no space, at most kLongestToken bytes). A line of any other form is
// refused with one line on stderr, and nothing is done with it. GUI thread only.

#include <QByteArray>
#include <QObject>
#include <functional>

namespace SingleInstance {
constexpr int kLongestToken = 200;

enum class Outcome {
    First,      // this copy holds the guard now
    Told,       // a copy of this user runs and has the request
    NoCopy,     // no copy runs (Tell only)
    Unanswered, // a copy runs but took no request within a few seconds
};

// Whether `token` can go with a request: not empty, and of the form above.
bool CanCarryToken(const QByteArray& token);

// Becomes the first copy, or hands the request (`word`, and `token` when it
// can carry it) to the one that runs.
Outcome ClaimOrTell(const QByteArray& word, const QByteArray& token = {});
// Hands the request to a copy that runs, and claims nothing.
Outcome Tell(const QByteArray& word, const QByteArray& token = {});

// Answers a request (its token empty when it came without one); returns
// false for a word it does not know, which is refused as a malformed line is.
using RequestHandler = std::function<bool(const QByteArray& word, const QByteArray& token)>;
// After First: runs onRequest on the GUI thread for each request of a later
// copy of the same user. The listener lives as long as owner.
void ListenForLaterCopies(QObject* owner, const RequestHandler& onRequest);
// Removes the guard's files (the lock file, the socket, our own directory);
// the guard itself ends with the process. Safe to call more than once, and
// from exit().
void Release();
} // namespace SingleInstance
