// Writes the program's music:
//   compose --test-catalogue DIR   the 39 test tones, DIR/Top1.mp3 … DIR/Top39.mp3
//   compose --listing DIR          DIR/titles.txt and DIR/credits.txt
// The output depends only on this source: no clock, no random device.

#include "CatalogueListing.h"
#include "FileOutput.h"
#include "Mp3Encoder.h"
#include "TestTone.h"

#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Track 19 is the catalogue's one VBR stream without a header frame, in both catalogues,
// so the player's length scan is exercised by every test run.
StreamForm streamFormOf(int trackNumber) {
    return trackNumber == 19 ? StreamForm::variableWithoutHeaderFrame
                             : StreamForm::constantWithInfoFrame;
}

std::filesystem::path trackPath(const std::filesystem::path& dir, int trackNumber) {
    return dir / ("Top" + std::to_string(trackNumber) + ".mp3");
}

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

int usage() {
    std::cerr << "usage: compose --test-catalogue DIR\n"
                 "       compose --listing DIR\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() != 2)
        return usage();
    try {
        if (args[0] == "--test-catalogue")
            writeTestCatalogue(args[1]);
        else if (args[0] == "--listing")
            writeListing(args[1]);
        else
            return usage();
    } catch (const std::exception& error) {
        std::cerr << "compose: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
