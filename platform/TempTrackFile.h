#pragma once
// The temporary track file "temp666.mp3" that the media device plays.
//
// It lives in a private directory made for this run (mkdtemp, mode 0700) under
// $XDG_RUNTIME_DIR, or the system temporary directory when that is not set or
// not usable, so that no other user's file or link can stand in for it and a
// read-only current directory does not silence the program. The directory is
// made on first use and made again if it has disappeared. The file is created
// with O_CREAT|O_EXCL|O_NOFOLLOW, mode 0600: an existing file or link is never
// followed or overwritten. While the run goes on it holds an flock on its
// directory, so that a later start can tell a directory left by a run that was
// killed (RemoveLeftOvers) from one in use.
//
// GUI thread only.

#include <QString>
#include <cstddef>
#include <functional>
#include <stdexcept>

// The file could not be created or written; the text names the full path and
// the system's reason.
class EFCreateError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

namespace TempTrackFile {
inline constexpr const char* FileName = "temp666.mp3";

// Full path of the file; makes the private directory if there is none yet.
// Throws EFCreateError if no private directory can be made.
QString Path();
// The private directory, or an empty string before it has been made.
QString Directory();
bool Exists();
// Deletes the file; the result is deliberately not looked at.
void Delete();
// Creates the file (it must not exist) and writes the bytes, a piece at a time;
// `written`, if given, is told of each piece once it is in the file. On any
// failure the partial file is removed and EFCreateError is thrown.
using PieceWritten = std::function<void(const void* piece, std::size_t size)>;
void Write(const void* data, std::size_t size, const PieceWritten& written = {});
// Deletes the file and the private directory (at quit).
void DeleteAll();
// Removes the private directories, ours by owner, that a run which ended
// without DeleteAll (killed) left under $XDG_RUNTIME_DIR and the system
// temporary directory: those whose lock is free. One in use is never touched.
void RemoveLeftOvers();
} // namespace TempTrackFile
