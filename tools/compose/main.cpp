// Writes the program's music:
//   compose --catalogue DIR [REPORT]  the 39 tracks, DIR/Top1.mp3 … DIR/Top39.mp3, and a
//                                     table of their figures (printed, and written to REPORT)
//   compose --track N FILE            one track alone, to listen to while composing
//   compose --test-catalogue DIR      the 39 test tones
//   compose --listing DIR             DIR/titles.txt and DIR/credits.txt
// The music depends only on this source: no clock, no random device. (The clock is read
// only to report how long the rendering took.)

#include "CatalogueListing.h"
#include "FileOutput.h"
#include "Mastering.h"
#include "TestTone.h"
#include "TrackComposer.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

std::filesystem::path trackPath(const std::filesystem::path& dir, int trackNumber) {
    return dir / ("Top" + std::to_string(trackNumber) + ".mp3");
}

// One table row, its columns in the order of the heading in writeCatalogue; change the two
// together. The title is padded to 40 bytes but not cut there, and snprintf ends the row at the
// buffer's size.
std::string figureRow(int trackNumber, double tempo, const MasteredTrack& track) {
    char row[256];
    std::snprintf(row, sizeof row, "| %2d | %-40s | %3.0f | %6.1f | %9zu | %6.2f | %6.2f |",
                  trackNumber, trackTitle(trackNumber).c_str(), tempo, track.decodedSeconds,
                  track.mp3.size(), track.decoded.integratedLufs, track.decoded.truePeakDbtp);
    return row;
}

// The whole chain for one track: compose and render the mix, then master it in the track's own
// stream form and accent margin.
MasteredTrack makeTrack(int trackNumber) {
    return masterTrack(renderTrackMix(trackNumber), streamFormOf(trackNumber),
                       accentMarginOf(trackNumber));
}

// Every track, a few at a time: each is rendered from its own seed alone, so the order
// they are made in changes nothing. Three at once leave the rest of a shared machine free.
std::vector<MasteredTrack> makeTracks() {
    // Sized before the workers start, so each writes to an element of its own without a lock and
    // the vector never reallocates under them.
    std::vector<MasteredTrack> tracks(trackCount);
    std::atomic<int> next{1};
    std::exception_ptr failure;
    std::mutex failureLock;
    std::vector<std::thread> workers;
    for (int w = 0; w < 3; ++w)
        workers.emplace_back([&] {
            // The atomic counter hands out each number once. With 39 tracks, the three workers
            // stop on drawing 40, 41 and 42.
            for (int n = next++; n <= trackCount; n = next++) {
                // An exception leaving a thread's function would end the program, so it is caught
                // here and carried to the calling thread.
                try {
                    tracks[std::size_t(n - 1)] = makeTrack(n);
                } catch (const std::exception& error) {
                    const std::lock_guard<std::mutex> hold(failureLock);
                    // The track's name is put in front of the message. A later failure replaces an
                    // earlier one, and the workers go on with the remaining tracks.
                    failure = std::make_exception_ptr(
                        std::runtime_error("Top" + std::to_string(n) + ": " + error.what()));
                }
            }
        });
    // After the joins no worker is running, so failure and tracks can be read without the lock.
    for (std::thread& worker : workers)
        worker.join();
    if (failure)
        std::rethrow_exception(failure);
    return tracks;
}

// Makes all the tracks before writing the first, so a failed track throws before any MP3 is
// written. The report comes last, from the same rows as were printed.
void writeCatalogue(const std::filesystem::path& dir, const std::string& reportPath) {
    std::filesystem::create_directories(dir);
    const auto started = std::chrono::steady_clock::now();
    std::string table = "| # | title | BPM | length s | bytes | LUFS | dBTP |\n"
                        "|---:|---|---:|---:|---:|---:|---:|\n";
    std::cout << table;
    std::size_t totalBytes = 0;
    double totalSeconds = 0;
    const std::vector<MasteredTrack> tracks = makeTracks();
    for (int n = 1; n <= trackCount; ++n) {
        const MasteredTrack& track = tracks[std::size_t(n - 1)];
        writeFileBytes(trackPath(dir, n), track.mp3);
        // The score is composed again just to learn its tempo; the fixed seed gives the same score
        // as the one rendered.
        const std::string row = figureRow(n, composeTrackScore(n).tempo, track);
        std::cout << row << std::endl;
        table += row + "\n";
        totalBytes += track.mp3.size();
        totalSeconds += track.decodedSeconds;
    }
    // Covers the writing of the files as well as the making of the tracks.
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    char summary[256];
    std::snprintf(summary, sizeof summary,
                  "\n%d tracks, %.1f minutes of music, %zu bytes in all; rendered, encoded and "
                  "measured in %.0f s.\n",
                  trackCount, totalSeconds / 60.0, totalBytes, elapsed);
    std::cout << summary;
    if (!reportPath.empty())
        writeFileText(reportPath, "# The catalogue's figures\n\nMeasured on the decoded MP3 "
                                  "files (libmpg123, libebur128).\n\n" +
                                      table + summary);
}

void writeOneTrack(int trackNumber, const std::filesystem::path& file) {
    const MasteredTrack track = makeTrack(trackNumber);
    writeFileBytes(file, track.mp3);
    std::cout << figureRow(trackNumber, composeTrackScore(trackNumber).tempo, track) << " ("
              << track.encodings << " encodings)\n";
}

// The tones take the same file names and stream forms as the real tracks but skip mastering, so
// they are encoded at the level they were synthesised at.
void writeTestCatalogue(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    for (int n = 1; n <= trackCount; ++n)
        writeFileBytes(trackPath(dir, n), encodeMp3(renderTestTone(n), streamFormOf(n)));
    std::cout << "wrote " << trackCount << " test tones to " << dir.string() << "\n";
}

void writeListing(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    writeFileText(dir / "titles.txt", titlesText());
    writeFileText(dir / "credits.txt", creditsText());
    std::cout << "wrote titles.txt and credits.txt to " << dir.string() << "\n";
}

// Accepts a number only if it uses up the whole text: for "7x" stoi reads one character of two, so
// it is refused. Text that is empty or has no number makes stoi throw, which leaves number at 0
// and so out of range.
int parseTrackNumber(const std::string& text) {
    std::size_t used = 0;
    int number = 0;
    try {
        number = std::stoi(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used != text.size() || number < 1 || number > trackCount)
        throw std::invalid_argument("\"" + text + "\" is not a track number from 1 to 39");
    return number;
}

// Returns 2 for a wrong command line, which a script can tell from the 1 of a failed run.
int usage() {
    std::cerr << "usage: compose --catalogue DIR [REPORT]\n"
                 "       compose --track N FILE\n"
                 "       compose --test-catalogue DIR\n"
                 "       compose --listing DIR\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    // Each mode needs at least one argument after it, so args[0] and args[1] exist from here on.
    if (args.size() < 2)
        return usage();
    // Failures in any mode end up here as exceptions, including those passed on from the worker
    // threads and a refused track number. An unknown mode or a wrong number of arguments falls
    // through to the usage text instead.
    try {
        if (args[0] == "--catalogue" && args.size() <= 3)
            writeCatalogue(args[1], args.size() == 3 ? args[2] : "");
        else if (args[0] == "--track" && args.size() == 3)
            writeOneTrack(parseTrackNumber(args[1]), args[2]);
        else if (args[0] == "--test-catalogue" && args.size() == 2)
            writeTestCatalogue(args[1]);
        else if (args[0] == "--listing" && args.size() == 2)
            writeListing(args[1]);
        else
            return usage();
    } catch (const std::exception& error) {
        std::cerr << "compose: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
