// Each track of an artist is its own piece: its own tempo, form, grooves and bass line,
// while the artist's backbeat stays where the artist puts it.

#include "Arranger.h"
#include "ArtistStyle.h"
#include "CatalogueListing.h"
#include "TrackComposer.h"

#include <QTest>

#include <set>
#include <tuple>
#include <vector>

namespace {

// The drum hits of bars [from, to) as (bar-relative step, drum) pairs, a bar-by-bar picture
// of the groove that ignores velocity and the humanised timing.
std::vector<std::set<std::pair<int, int>>> groovePerBar(const Score& score) {
    std::vector<std::set<std::pair<int, int>>> bars(std::size_t(score.bars));
    for (const ScoreHit& hit : score.drums) {
        const int bar = int(hit.step) / 16;
        if (bar < score.bars)
            bars[std::size_t(bar)].insert({int(hit.step) % 16, int(hit.drum)});
    }
    return bars;
}

std::set<std::set<std::pair<int, int>>> distinctBars(const Score& score) {
    const auto bars = groovePerBar(score);
    return {bars.begin(), bars.end()};
}

std::vector<std::tuple<int, int, int>> bassLine(const Score& score) {
    std::vector<std::tuple<int, int, int>> line;
    for (const ScoreNote& note : score.bass)
        line.emplace_back(int(note.step), int(note.lengthSteps * 100), int(note.pitch));
    return line;
}

// What is played in one bar: each part's onsets (bar-relative step; the drums by kind), the
// parts' pitches and velocities left out. The bar's shape, as a listener hears it thinned out.
std::set<std::pair<int, int>> barPicture(const Score& score, int bar) {
    std::set<std::pair<int, int>> picture;
    const auto inBar = [&](double step) { return int(step) / 16 == bar; };
    for (const ScoreHit& hit : score.drums)
        if (inBar(hit.step))
            picture.insert({int(hit.drum), int(hit.step) % 16});
    int part = 100;
    for (const auto* notes : {&score.bass, &score.chords, &score.arp, &score.lead}) {
        for (const ScoreNote& note : *notes)
            if (inBar(note.step))
                picture.insert({part, int(note.step) % 16});
        ++part;
    }
    return picture;
}

} // namespace

class ComposeVarietyTest : public QObject {
    Q_OBJECT

private slots:
    void tracksOfOneArtistDiffer() {
        for (int first = 1; first <= trackCount; ++first)
            for (int second = first + 1; second <= trackCount; ++second) {
                if (artistIndexOfTrack(first) != artistIndexOfTrack(second))
                    continue;
                const Score a = composeTrackScore(first), b = composeTrackScore(second);
                const QString pair = QStringLiteral("Top%1 and Top%2").arg(first).arg(second);
                QVERIFY2(a.tempo != b.tempo, qPrintable(pair + " share a tempo"));
                QVERIFY2(bassLine(a) != bassLine(b), qPrintable(pair + " share a bass line"));
                // The bars of groove each track uses: most of one track's must not be the
                // other's.
                const auto barsA = distinctBars(a), barsB = distinctBars(b);
                int common = 0;
                for (const auto& bar : barsA)
                    common += int(barsB.count(bar));
                QVERIFY2(
                    common * 2 < int(std::min(barsA.size(), barsB.size())),
                    qPrintable(pair + QStringLiteral(" share %1 of their %2 and %3 bars of groove")
                                          .arg(common)
                                          .arg(barsA.size())
                                          .arg(barsB.size())));
                // Tracks of one band sound most alike where the band thins out: so each
                // opens (the quiet first bar of its intro) and ends its own way.
                QVERIFY2(barPicture(a, 0) != barPicture(b, 0),
                         qPrintable(pair + " open with the same bar"));
                QVERIFY2(barPicture(a, a.bars - 1) != barPicture(b, b.bars - 1),
                         qPrintable(pair + " end with the same bar"));
            }
    }

    // Tempo stays in the artist's range, and every track has fills and several grooves
    // (a groove per section, fills into the changes).
    void tracksKeepTheirArtistsRangeAndVaryWithin() {
        for (int n = 1; n <= trackCount; ++n) {
            const ArtistStyle& style = artistStyle(artistIndexOfTrack(n));
            const Score score = composeTrackScore(n);
            const QString track = QStringLiteral("Top%1").arg(n);
            QVERIFY2(score.tempo >= style.tempoLow && score.tempo <= style.tempoHigh,
                     qPrintable(track));
            QVERIFY2(distinctBars(score).size() >= 6, qPrintable(track + " has few kinds of bar"));
            const double seconds = scoreSeconds(score);
            QVERIFY2(seconds >= 61 && seconds <= 230, qPrintable(track));
        }
    }
};

QTEST_GUILESS_MAIN(ComposeVarietyTest)
#include "compose_variety_test.moc"
