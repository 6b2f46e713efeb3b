// The ten artists' sounds. Each block reads as a band sheet: tempo and feel, key and mode,
// form, progressions (scale degrees from 0, one a bar), the parts' patterns, the instruments
// and the kit.

#include "ArtistStyle.h"

#include <stdexcept>

namespace {

// Builds one bundle of settings for each of ten artists and hands them out by index. Each builder
// starts from the defaults of ArtistStyle, overwrites what sets its artist apart and returns the
// result by value, taking its notes from the scales and its sounds from the small instrument
// helpers, which can be nested. The lookup at the end gathers the bundles in a table on its first
// call and afterwards shares them read-only. Nothing is drawn at random here: tempo, key and
// progressions are given as ranges and lists to choose from.
const Scale dorian = {0, 2, 3, 5, 7, 9, 10};
// A scale lists semitones above the tonic, so a progression's degree is an index into it: with
// tonic 40, degree 5 in this scale is 40 + 8 = 48. Progressions go up to degree 6, so each style's
// harmonyScale needs seven entries; the five- and six-note scales below serve as melodyScale only.
const Scale aeolian = {0, 2, 3, 5, 7, 8, 10};
const Scale ionian = {0, 2, 4, 5, 7, 9, 11};
const Scale mixolydian = {0, 2, 4, 5, 7, 9, 10};
const Scale phrygian = {0, 1, 3, 5, 7, 8, 10};
const Scale lydian = {0, 2, 4, 6, 7, 9, 11};
// Differs from aeolian only in the last entry, 11 for 10. That gives degree 4 a major third (7 up
// to 11) and puts a note just a half step below the octave, which makes degree 4 pull back to
// degree 0.
const Scale harmonicMinor = {0, 2, 3, 5, 7, 8, 11};
// Raises the sixth as well as the seventh, so degrees 3 and 4 both get major thirds: 5 up to 9 and
// 7 up to 11, four semitones each, while degree 0 keeps its minor third of 3.
const Scale melodicMinor = {0, 2, 3, 5, 7, 9, 11};
const Scale blues = {0, 3, 5, 6, 7, 10};
const Scale majorPentatonic = {0, 2, 4, 7, 9};
const Scale minorPentatonic = {0, 3, 5, 7, 10};

// Base for the filtered, detuned and vibrato sounds. Fields not set here keep Instrument's own
// defaults. The default cutoff of 20000 Hz is about the upper limit of hearing, so leaving it out
// keeps the waveform's full brightness.
Instrument oscillator(Waveform waveform, Envelope amplitude, double level,
                      double cutoffHz = 20000) {
    Instrument instrument;
    instrument.waveform = waveform;
    instrument.amplitude = amplitude;
    instrument.level = level;
    instrument.cutoffHz = cutoffHz;
    return instrument;
}

// Takes a copy, changes it and returns it, so calls can be nested and the argument is never
// altered. The resting cutoff is not touched: it still comes from the inner call, as with a bass
// made at 400 Hz and then given an envelope of 1400 Hz here.
Instrument withFilter(Instrument instrument, double envelopeHz, Envelope envelope,
                      double resonance) {
    instrument.cutoffEnvelopeHz = envelopeHz;
    instrument.filterEnvelope = envelope;
    instrument.resonance = resonance;
    return instrument;
}

// Detune is in cents, hundredths of a semitone, so 25 is a quarter of a semitone. It sets
// different fields from the filter and vibrato helpers, so the nesting order of the three makes no
// difference to the result.
Instrument withUnison(Instrument instrument, int voices, double detuneCents) {
    instrument.unison = voices;
    instrument.detuneCents = detuneCents;
    return instrument;
}

// The delay keeps short notes steady and lets only longer ones waver. At tempo 115 an eighth note
// lasts about 0.26 s, so with a delay of 0.2 s the vibrato has barely begun when it ends.
Instrument withVibrato(Instrument instrument, double cents, double hz, double delaySeconds) {
    instrument.vibratoCents = cents;
    instrument.vibratoHz = hz;
    instrument.vibratoDelaySeconds = delaySeconds;
    return instrument;
}

// Width is the fraction of the cycle spent high: 0.5 gives a square wave, and narrower values such
// as 0.125 sound thinner and more nasal. The width is set after the oscillator is built, on top of
// the same level and cutoff handling.
Instrument pulse(double width, Envelope amplitude, double level, double cutoffHz = 20000) {
    Instrument instrument = oscillator(Waveform::pulse, amplitude, level, cutoffHz);
    instrument.pulseWidth = width;
    return instrument;
}

// Used for the electric piano and the bells. In FM a higher index adds more overtones, and the
// decay time lets them fade sooner than the note itself, so a bright strike turns mellow. There is
// no cutoff parameter; that field keeps its default.
Instrument fm(ToneSource source, double index, double decaySeconds, Envelope amplitude,
              double level) {
    Instrument instrument;
    instrument.source = source;
    instrument.modulationIndex = index;
    instrument.modulationDecaySeconds = decaySeconds;
    instrument.amplitude = amplitude;
    instrument.level = level;
    return instrument;
}

Instrument organ(Envelope amplitude, double level) {
    Instrument instrument;
    instrument.source = ToneSource::organ;
    instrument.amplitude = amplitude;
    instrument.level = level;
    return instrument;
}

Instrument plucked(double brightness, double level) {
    Instrument instrument;
    instrument.source = ToneSource::pluckedString;
    instrument.brightness = brightness;
    instrument.amplitude = {0.002, 1.0, 1.0, 0.12};
    instrument.level = level;
    return instrument;
}

// Lo-fi hip-hop: lazy swung sixteenths, dusty kit, electric piano sevenths in Dorian.
ArtistStyle ambergast() {
    ArtistStyle s;
    // Swing moves off-beat sixteenths, the odd steps counting from 0. The kick's steps 7 and 9 and
    // the last ghost hat on 15 therefore come late, while the snare on steps 4 and 12 stays on the
    // beat and holds the time.
    s.tempoLow = 86, s.tempoHigh = 92, s.swing = 0.55;
    s.tonicLow = 41, s.tonicHigh = 46;
    s.harmonyScale = dorian, s.melodyScale = dorian, s.chordKind = ChordKind::seventh;
    s.chordLowest = 53;
    // With tonic 41 the second progression, 0 2 3 3, has the roots 41, 44, 46, 46, as dorian puts
    // degrees 2 and 3 at 3 and 5 semitones. Four entries fill four bars, so the default section of
    // eight bars plays a progression twice.
    s.verseProgressions = {{0, 3, 0, 3}, {0, 2, 3, 3}, {0, 6, 3, 0}};
    s.chorusProgressions = {{2, 6, 3, 0}, {3, 4, 0, 0}, {6, 3, 2, 4}};
    s.bridgeProgressions = {{3, 4, 2, 1}, {4, 3, 4, 3}};
    // The notes start on steps 0, 7 and 9, exactly where the verse kick hits, so bass and kick
    // sound as one. Moving a step in one pattern means moving it in the other.
    s.verseBass = "R-----.R.5----..";
    s.chorusBass = "R-----.RO-5---3.";
    s.verseChords = "C-------.c------";
    s.chorusChords = "C-----c-C-------";
    s.breakChords = "C---------------";
    // Starts on steps 0, 3, 6, 9, 12 and 14: four gaps of three sixteenths, then two of two. The
    // groups of three pull against the beat and the last two bring the pattern back to the
    // barline.
    s.arpeggio = "A..A..A..A..A.A.";
    s.verseDrums = {{Drum::kick, "X......x.X......"},
                    {Drum::snare, "....X.......X..."},
                    {Drum::closedHat, "x.x.x.x.x.x.x.xo"}};
    s.chorusDrums = {{Drum::kick, "X......x.X....x."},
                     {Drum::snare, "....X.......X..."},
                     {Drum::closedHat, "x.x.x.x.x.x.x.xo"},
                     {Drum::shaker, "..x...x...x...x."}};
    s.breakDrums = {{Drum::closedHat, "x...x...x...x..."}, {Drum::rim, "............x..."}};
    s.fillDrums = {{Drum::kick, "X......x.X......"},
                   {Drum::snare, "....X.......X.xx"},
                   {Drum::closedHat, "x.x.x.x.x.x....."}};
    // A sine has no overtones, so small speakers would hardly carry it; the high bassGrit in this
    // style's balance is there to give it some.
    s.bass = oscillator(Waveform::sine, {0.005, 0.4, 0.6, 0.08}, 0.55);
    s.chords = fm(ToneSource::electricPiano, 1.2, 0.8, {0.003, 1.2, 0.3, 0.3}, 0.12);
    s.lead = withVibrato(oscillator(Waveform::triangle, {0.02, 0.3, 0.75, 0.15}, 0.24, 3000), 12, 5,
                         0.3);
    s.arp = fm(ToneSource::bell, 0.8, 0.4, {0.002, 0.5, 0.0, 0.3}, 0.07);
    // A dusty sampler kit: a round, low thump, a dark snare, hats of soft noise.
    s.kit = {.kickStartHz = 110,
             .kickEndHz = 45,
             .kickDecaySeconds = 0.037,
             .kickClick = 0.1,
             .kickClickHz = 1200,
             .kickDrive = 2.0,
             .snareToneHz = 175,
             .snareDecaySeconds = 0.18,
             .snareNoise = 0.6,
             .snareBrightHz = 2200,
             .snareRing = 0.2,
             .snareModeRatio = 1.47,
             .snareBodySeconds = 0.06,
             .hatHighPassHz = 4500,
             .hatDecaySeconds = 0.035,
             .openHatDecaySeconds = 0.14,
             .hatMetal = HatMetal::noise,
             .hatMetalShare = 0.0,
             .hatMetalHz = 300,
             .tomHz = 110,
             .crashDecaySeconds = 1.0,
             .cymbalMetalHz = 240,
             .cymbalBrightHz = 6000,
             .noiseHold = 1,
             .level = 1.0};
    // The other styles keep hiss and drumToneHz at 0. Here the drums have a roll-off of their own
    // at 6000 Hz besides the one of the whole mix at 6500 Hz, so the kit stays duller than the
    // parts around it.
    s.mixToneHz = 6500, s.drumToneHz = 6000, s.hiss = 0.004;
    // Mastered as to tape: its beat is too even for accents to stand out, and a margin kept
    // for the loudest hits took the rest down with them.
    s.accentMarginDb = 0;
    s.leadLowest = 62, s.leadHighest = 81;
    s.leadDensity = 0.45, s.leadSyncopation = 0.35, s.leadLegato = 0.85;
    s.reverbSend = 0.35, s.echoSend = 0.15, s.echoBeats = 0.75;
    // Warm and dusty: a round low end, the highs held back, the bass given some bite.
    s.balance = {.lowShare = 0.44,
                 .presenceDb = -15.5,
                 .kickShare = 0.20,
                 .voiceHighPassHz = 120,
                 .bassGrit = 0.55,
                 .busLowShelfDb = -1.5};
    return s;
}

// Trance-house: four on the floor, off-beat bass and open hats, wide pads, sixteenth plucks.
ArtistStyle brisenwerk() {
    ArtistStyle s;
    s.tempoLow = 126, s.tempoHigh = 130;
    s.tonicLow = 40, s.tonicHigh = 45;
    s.harmonyScale = aeolian, s.melodyScale = aeolian, s.chordKind = ChordKind::triad;
    s.chordLowest = 57;
    // The section length repeats the default; it is the break that is doubled, from four bars to
    // eight. At tempo 128 that is 32 beats, or 15 seconds without drums.
    s.sectionBars = 8, s.breakBars = 8;
    s.verseProgressions = {{0, 5, 2, 6}, {0, 5, 3, 4}, {0, 3, 5, 6}};
    s.chorusProgressions = {{5, 6, 0, 0}, {5, 2, 6, 0}, {3, 5, 6, 4}};
    s.bridgeProgressions = {{3, 4, 5, 6}, {5, 3, 0, 6}};
    // The notes start on steps 2, 6, 10 and 14, together with the open hat, and the rests fall on
    // 0, 4, 8 and 12, where the kick hits. Kick and bass share the low register, so taking turns
    // keeps each of them clear.
    s.verseBass = "..R-..R-..R-..R-";
    s.chorusBass = "..R-..R-..R-..RO";
    s.verseChords = "C---------------";
    s.chorusChords = "C-------C-------";
    s.breakChords = "C---------------";
    s.arpeggio = "AAAAAAAAAAAAAAAA";
    s.verseDrums = {{Drum::kick, "X...X...X...X..."},
                    {Drum::clap, "....X.......X..."},
                    {Drum::openHat, "..x...x...x...x."}};
    s.chorusDrums = {{Drum::kick, "X...X...X...X..."},
                     {Drum::clap, "....X.......X..."},
                     {Drum::openHat, "..x...x...x...x."},
                     {Drum::closedHat, "oxoxoxoxoxoxoxox"}};
    // An empty groove means no drum line at all in the break, so the pads and arpeggio carry it
    // alone and the kick's return marks the next section.
    s.breakDrums = {};
    // The fill keeps the kick on all four beats, so the pulse does not drop out. The snare
    // thickens towards the barline, from one hit a beat on steps 4 and 8 to a run on steps 12 to
    // 15, with accents on the last two.
    s.fillDrums = {{Drum::kick, "X...X...X...X..."}, {Drum::snare, "....x...x.x.xxXX"}};
    s.bass = withFilter(oscillator(Waveform::saw, {0.003, 0.15, 0.8, 0.05}, 0.32, 400), 1400,
                        {0.002, 0.12, 0.0, 0.1}, 0.35);
    // A wide stack of five detuned saws, the trance pad.
    s.chords = withUnison(oscillator(Waveform::saw, {0.3, 1.0, 0.8, 0.6}, 0.08, 2600), 5, 18);
    s.lead =
        withFilter(withUnison(oscillator(Waveform::saw, {0.005, 0.3, 0.7, 0.2}, 0.15, 3000), 3, 16),
                   2000, {0.002, 0.2, 0.2, 0.2}, 0.15);
    // A low resting cutoff of 600 Hz with a large, fast envelope of 3000 Hz makes each of the
    // sixteen notes open with a bright blip and close again. At tempo 128 a sixteenth lasts about
    // 0.12 s, so the sweep has to be this short.
    s.arp = withFilter(oscillator(Waveform::saw, {0.002, 0.15, 0.0, 0.1}, 0.15, 600), 3000,
                       {0.001, 0.08, 0.0, 0.08}, 0.25);
    // A club machine: a long kick with a bright click, a clap, ringing FM hats.
    s.kit = {.kickStartHz = 160,
             .kickEndHz = 50,
             .kickDecaySeconds = 0.039,
             .kickClick = 0.3,
             .kickClickHz = 4000,
             .kickDrive = 1.6,
             .snareToneHz = 210,
             .snareDecaySeconds = 0.15,
             .snareNoise = 0.8,
             .snareBrightHz = 5000,
             .snareRing = 0.35,
             .snareModeRatio = 1.59,
             .snareBodySeconds = 0.04,
             .hatHighPassHz = 8500,
             .hatDecaySeconds = 0.036,
             .openHatDecaySeconds = 0.24,
             .hatMetal = HatMetal::fm,
             .hatMetalShare = 0.7,
             .hatMetalHz = 520,
             .tomHz = 140,
             .crashDecaySeconds = 1.8,
             .cymbalMetalHz = 330,
             .cymbalBrightHz = 12000,
             .noiseHold = 1,
             .level = 1.0};
    // The only style that pumps. The depth works through the kick, which falls on every beat in
    // verse and chorus, so chords, arpeggio and bass dip four times a bar there; with breakDrums
    // empty the pads can swell undisturbed in the break.
    s.pumpDepth = 0.55;
    s.leadLowest = 64, s.leadHighest = 84;
    s.leadDensity = 0.55, s.leadSyncopation = 0.3, s.leadLegato = 0.9;
    // An echo of 0.75 beats is three sixteenths, about 0.35 s at tempo 128. Repeats of a note on
    // the beat land between the beats, where they fill gaps rather than double the next note.
    s.reverbSend = 0.3, s.echoSend = 0.2, s.echoBeats = 0.75;
    // A dance floor: kick and bass lead, the pads opened up above them.
    s.balance = {.lowShare = 0.42,
                 .presenceDb = -16,
                 .kickShare = 0.24,
                 .voiceHighPassHz = 160,
                 .bassGrit = 0.35,
                 .busLowShelfDb = -2};
    return s;
}

// Synth-pop: straight eighth-note bass, brassy stabs, a pulse-wave lead, bells on top.
ArtistStyle cobaltgarten() {
    ArtistStyle s;
    s.tempoLow = 112, s.tempoHigh = 118;
    s.tonicLow = 40, s.tonicHigh = 47;
    s.harmonyScale = ionian, s.melodyScale = ionian, s.chordKind = ChordKind::triad;
    s.chordLowest = 57;
    // With tonic 40 the first progression, 0 4 5 3, has the roots 40, 47, 49, 45. The degrees
    // count from 0, so this is the familiar I, V, vi, IV of pop songs.
    s.verseProgressions = {{0, 4, 5, 3}, {0, 5, 3, 4}, {5, 3, 0, 4}};
    s.chorusProgressions = {{3, 4, 0, 5}, {3, 0, 4, 4}, {0, 3, 4, 3}};
    s.bridgeProgressions = {{5, 2, 3, 4}, {1, 4, 0, 5}};
    s.verseBass = "R.R.R.R.R.R.R.R.";
    // The octave notes on steps 4 and 12 coincide with snare and clap, which lifts the backbeat.
    // The fifth on step 15 leads into the next bar's root.
    s.chorusBass = "R.R.O.R.R.R.O.R5";
    s.verseChords = "C.....C.....C...";
    // Stabs on steps 0, 3, 6, 10 and 13 leave gaps of 3, 3, 4, 3 and 3 sixteenths, which add up to
    // the 16 of a bar. The uneven groups ride over the straight eighth notes of bass and hats; the
    // verse uses a plainer 6, 6, 4.
    s.chorusChords = "C..C..C...C..C..";
    s.breakChords = "C---------------";
    s.arpeggio = "A.A.A.A.A.A.A.A.";
    s.verseDrums = {{Drum::kick, "X.......X.x....."},
                    {Drum::snare, "....X.......X..."},
                    {Drum::closedHat, "x.x.x.x.x.x.x.x."}};
    s.chorusDrums = {{Drum::kick, "X.......X.x....."},
                     {Drum::snare, "....X.......X..."},
                     {Drum::clap, "....X.......X..."},
                     {Drum::closedHat, "x.x.x.x.x.x.x.x."},
                     {Drum::openHat, "..x...x...x...x."}};
    s.breakDrums = {{Drum::kick, "X..............."}, {Drum::closedHat, "..x...x...x...x."}};
    // The snare gives the first backbeat on step 4, and the toms take over from step 8 in place of
    // the second one. No hats are listed, which leaves room for the toms.
    s.fillDrums = {{Drum::kick, "X.......X......."},
                   {Drum::snare, "....X..........."},
                   {Drum::tom, "........X..X.X.X"}};
    s.bass = withFilter(oscillator(Waveform::square, {0.003, 0.2, 0.6, 0.05}, 0.26, 900), 800,
                        {0.002, 0.1, 0.0, 0.05}, 0.2);
    s.chords = withFilter(
        withUnison(oscillator(Waveform::saw, {0.005, 0.25, 0.5, 0.12}, 0.09, 2000), 2, 8), 1500,
        {0.005, 0.15, 0.2, 0.1}, 0.1);
    s.lead = withVibrato(pulse(0.3, {0.005, 0.2, 0.8, 0.12}, 0.14, 4000), 15, 5.5, 0.2);
    s.arp = fm(ToneSource::bell, 1.0, 0.5, {0.002, 0.6, 0.0, 0.4}, 0.08);
    // An eighties drum machine: a tight kick, a high ringing snare, metal hats of partials.
    s.kit = {.kickStartHz = 170,
             .kickEndHz = 52,
             .kickDecaySeconds = 0.04,
             .kickClick = 0.35,
             .kickClickHz = 3500,
             .kickDrive = 1.3,
             .snareToneHz = 230,
             .snareDecaySeconds = 0.22,
             .snareNoise = 0.7,
             .snareBrightHz = 6000,
             .snareRing = 0.5,
             .snareModeRatio = 1.75,
             .snareBodySeconds = 0.07,
             .hatHighPassHz = 7500,
             .hatDecaySeconds = 0.045,
             .openHatDecaySeconds = 0.18,
             .hatMetal = HatMetal::partials,
             .hatMetalShare = 0.75,
             .hatMetalHz = 420,
             .tomHz = 160,
             .crashDecaySeconds = 1.4,
             .cymbalMetalHz = 300,
             .cymbalBrightHz = 11000,
             .noiseHold = 1,
             .level = 1.0};
    s.leadLowest = 64, s.leadHighest = 83;
    s.leadDensity = 0.55, s.leadSyncopation = 0.25, s.leadLegato = 0.85;
    s.reverbSend = 0.25, s.echoSend = 0.12, s.echoBeats = 0.75;
    // Pop: a tidy low end under bright synths.
    s.balance = {.lowShare = 0.35,
                 .presenceDb = -14,
                 .kickShare = 0.22,
                 .voiceHighPassHz = 150,
                 .bassGrit = 0.3,
                 .busLowShelfDb = -1.5};
    return s;
}

// Folk dance: a swung two-step, plucked strings, a musette reed lead in Mixolydian.
ArtistStyle dreiLaternen() {
    ArtistStyle s;
    // With swingEighths the late notes are steps 2, 6, 10 and 14. All the patterns of this style
    // use even steps only, so swinging sixteenths instead would leave them straight; a hit added
    // on an odd step would fall between the swung notes.
    s.tempoLow = 100, s.tempoHigh = 108, s.swing = 0.35, s.swingEighths = true;
    s.tonicLow = 43, s.tonicHigh = 47;
    s.harmonyScale = mixolydian, s.melodyScale = mixolydian, s.chordKind = ChordKind::triad;
    s.chordLowest = 55;
    // Degree 6 is 10 semitones in mixolydian, not 11, so its chord lies a whole step below the
    // octave. With tonic 43 the first progression has the roots 43, 53, 48, 43.
    s.verseProgressions = {{0, 6, 3, 0}, {0, 3, 0, 6}};
    s.chorusProgressions = {{3, 0, 6, 0}, {0, 6, 3, 3}, {3, 6, 0, 0}};
    s.bridgeProgressions = {{5, 3, 6, 0}, {1, 6, 0, 0}};
    // Root and fifth alternate, once each per bar in the verse and twice in the chorus. Over
    // degree 0 with tonic 43 that is 43 and then 50.
    s.verseBass = "R.......5.......";
    s.chorusBass = "R...5...R...5...";
    s.verseChords = "C...c.c.C...c.c.";
    s.chorusChords = "C.c.C.c.C.c.C.c.";
    s.breakChords = "A.A.A.A.A.A.A.A.";
    s.arpeggio = "A.A.A.A.A.A.A.A.";
    s.verseDrums = {{Drum::kick, "X.......X......."},
                    {Drum::rim, "....x.......x..."},
                    {Drum::shaker, "x.x.x.x.x.x.x.x."}};
    s.chorusDrums = {{Drum::kick, "X.......X...x..."},
                     {Drum::snare, "....X.......X..."},
                     {Drum::shaker, "X.x.X.x.X.x.X.x."}};
    s.breakDrums = {{Drum::shaker, "x...x...x...x..."}};
    s.fillDrums = {{Drum::kick, "X..............."}, {Drum::snare, "....X...X.X.X.X."}};
    s.bass = oscillator(Waveform::triangle, {0.004, 0.25, 0.5, 0.06}, 0.5);
    s.chords = plucked(0.6, 0.14);
    s.lead = withVibrato(
        withUnison(oscillator(Waveform::square, {0.02, 0.2, 0.85, 0.1}, 0.13, 2500), 2, 8), 20, 5.5,
        0.1);
    s.arp = plucked(0.85, 0.12);
    // A dance-floor kit played with brushes: a soft kick, a hissing snare, noise for hats.
    s.kit = {.kickStartHz = 95,
             .kickEndHz = 58,
             .kickDecaySeconds = 0.038,
             .kickClick = 0.05,
             .kickClickHz = 800,
             .kickDrive = 1.1,
             .snareToneHz = 200,
             .snareDecaySeconds = 0.3,
             .snareNoise = 0.85,
             .snareBrightHz = 2000,
             .snareRing = 0.05,
             .snareModeRatio = 1.5,
             .snareBodySeconds = 0.03,
             .hatHighPassHz = 6000,
             .hatDecaySeconds = 0.05,
             .openHatDecaySeconds = 0.2,
             .hatMetal = HatMetal::noise,
             .hatMetalShare = 0.0,
             .hatMetalHz = 300,
             .tomHz = 130,
             .crashDecaySeconds = 1.0,
             .cymbalMetalHz = 250,
             .cymbalBrightHz = 8000,
             .noiseHold = 1,
             .level = 0.9};
    s.mixToneHz = 9000;
    s.leadLowest = 64, s.leadHighest = 84;
    s.leadDensity = 0.6, s.leadSyncopation = 0.1, s.leadLegato = 0.95;
    // With nothing sent to the echo its time does not matter, so echoBeats stays at the default.
    s.reverbSend = 0.3, s.echoSend = 0.0;
    // An acoustic band: little sub, the strings and reed up front.
    s.balance = {.lowShare = 0.28,
                 .presenceDb = -13,
                 .kickShare = 0.17,
                 .voiceHighPassHz = 130,
                 .bassGrit = 0.4,
                 .busLowShelfDb = -2};
    return s;
}

// Dark breakbeat: Phrygian power chords, a resonant sixteenth-note bass sequence.
ArtistStyle glimmerfahrt() {
    ArtistStyle s;
    s.tempoLow = 136, s.tempoHigh = 144;
    s.tonicLow = 38, s.tonicHigh = 42;
    // Phrygian's degree 1 lies one semitone above the tonic: with tonic 38 the progression 0 0 1 0
    // has the roots 38, 38, 39, 38. Power chords hold just root and fifth, so they fit over these
    // close steps without a clash of thirds.
    s.harmonyScale = phrygian, s.melodyScale = phrygian, s.chordKind = ChordKind::power;
    s.chordLowest = 52;
    // Twice the default intro. At this fast tempo eight bars still last only about 14 s at 140,
    // where four would be gone in 7.
    s.introBars = 8;
    s.verseProgressions = {{0, 0, 1, 0}, {0, 1, 0, 6}, {0, 5, 6, 0}};
    s.chorusProgressions = {{5, 6, 0, 0}, {5, 1, 6, 0}, {3, 1, 0, 0}};
    s.bridgeProgressions = {{3, 5, 1, 6}, {2, 1, 0, 1}};
    s.verseBass = "R.RRR.RRR.RRR.RO";
    // Every step is filled, so the line gets its shape from the pitches alone: octaves on steps 3
    // and 11, a fifth on 7 and a third on 14. The third matters because the power chords leave it
    // out.
    s.chorusBass = "RRRORRR5RRRORR3R";
    s.verseChords = "C---------------";
    s.chorusChords = "C-------C-------";
    s.breakChords = "C---------------";
    s.arpeggio = "A.AA.AA.A.AA.AA.";
    s.verseDrums = {{Drum::kick, "X.........X....."},
                    {Drum::snare, "....X..o.o..X..."},
                    {Drum::closedHat, "x.x.x.x.x.x.x.xx"}};
    s.chorusDrums = {{Drum::kick, "X.X.......X..x.."},
                     {Drum::snare, "....X..o.o..X..o"},
                     {Drum::closedHat, "xxxxxxxxxxxxxxxx"}};
    s.breakDrums = {{Drum::closedHat, "x.x.x.x.x.x.x.x."}};
    s.fillDrums = {{Drum::kick, "X.........X....."}, {Drum::snare, "....X..xX.xXxxxx"}};
    // A low cutoff of 300 Hz, a deep envelope of 2500 Hz and the strongest resonance of the ten
    // styles make each note squelch. The filter times stay near or below the 0.107 s that a
    // sixteenth lasts at tempo 140, so each note gets its own sweep.
    s.bass = withFilter(oscillator(Waveform::saw, {0.002, 0.1, 0.7, 0.03}, 0.28, 300), 2500,
                        {0.001, 0.09, 0.0, 0.05}, 0.55);
    s.chords = withUnison(oscillator(Waveform::saw, {0.4, 1.0, 0.9, 0.8}, 0.1, 1200), 3, 10);
    s.lead =
        withVibrato(oscillator(Waveform::square, {0.004, 0.2, 0.7, 0.1}, 0.13, 2800), 10, 6, 0.25);
    s.arp = pulse(0.2, {0.002, 0.1, 0.0, 0.06}, 0.1, 3000);
    // A hard break kit: a driven kick, a cracking snare, short, clangy FM hats.
    s.kit = {.kickStartHz = 190,
             .kickEndHz = 44,
             .kickDecaySeconds = 0.037,
             .kickClick = 0.45,
             .kickClickHz = 5000,
             .kickDrive = 2.2,
             .snareToneHz = 260,
             .snareDecaySeconds = 0.15,
             .snareNoise = 0.8,
             .snareBrightHz = 7000,
             .snareRing = 0.45,
             .snareModeRatio = 1.68,
             .snareBodySeconds = 0.035,
             .hatHighPassHz = 9000,
             .hatDecaySeconds = 0.022,
             .openHatDecaySeconds = 0.13,
             .hatMetal = HatMetal::fm,
             .hatMetalShare = 0.85,
             .hatMetalHz = 600,
             .tomHz = 110,
             .crashDecaySeconds = 1.1,
             .cymbalMetalHz = 360,
             .cymbalBrightHz = 12000,
             .noiseHold = 1,
             .level = 1.0};
    s.leadLowest = 62, s.leadHighest = 80;
    s.leadDensity = 0.5, s.leadSyncopation = 0.3, s.leadLegato = 0.85;
    s.reverbSend = 0.2, s.echoSend = 0.2, s.echoBeats = 0.5;
    // A breakbeat's loudest hits stand clear of the rest: the master keeps more room for them.
    s.accentMarginDb = 1.6;
    // Heavy and dark, but the bass line has to cut.
    s.balance = {.lowShare = 0.40,
                 .presenceDb = -15.5,
                 .kickShare = 0.22,
                 .voiceHighPassHz = 160,
                 .bassGrit = 0.45,
                 .busLowShelfDb = -2};
    return s;
}

// Funk: syncopated bass, clavinet chops, brass lead, ghost notes on the snare.
ArtistStyle kesselhausKollektiv() {
    ArtistStyle s;
    s.tempoLow = 106, s.tempoHigh = 112, s.swing = 0.3;
    s.tonicLow = 40, s.tonicHigh = 45;
    // Melody and harmony differ on purpose in their scales: the five-note melody has the minor
    // seventh, 10, where the harmony has 11. The lead keeps a bluesy edge while degrees 3 and 4
    // still carry major chords.
    s.harmonyScale = melodicMinor, s.melodyScale = minorPentatonic;
    s.chordKind = ChordKind::seventh;
    s.chordLowest = 58;
    s.verseProgressions = {{0, 3, 0, 3}, {0, 0, 3, 4}, {0, 1, 0, 3}};
    s.chorusProgressions = {{3, 4, 0, 0}, {1, 4, 0, 3}, {3, 3, 4, 4}};
    s.bridgeProgressions = {{1, 4, 1, 4}, {3, 1, 4, 4}};
    // The notes on steps 0, 3, 6, 10 and 13 lie on the kick; the octave on 8 and the root on 15
    // answer it in between. The kick is the same in verse and chorus, so a change to it touches
    // both sections' bass lines.
    s.verseBass = "R..R..5.O.R..3.R";
    s.chorusBass = "R.OR..R.O..R5.3.";
    // Begins with a rest, leaving the downbeat to kick and bass. The chops on the odd steps 1, 3,
    // 9 and 11 are also the ones that swing delays, which loosens them against the even steps.
    s.verseChords = ".C.c..C..c.C..c.";
    s.chorusChords = "C.cC..c.C.c..C.c";
    s.breakChords = "C-------C-------";
    s.arpeggio = "A.A.A.A.A.A.A.A.";
    s.verseDrums = {{Drum::kick, "X..x..X...X..x.."},
                    {Drum::snare, "....X..o.o..X..o"},
                    {Drum::closedHat, "xoxoxoxoxoxoxoxo"}};
    // The closed hat rests on steps 6 and 14, exactly where the open hat sounds. On a real hi-hat
    // one excludes the other, so both patterns have to change together.
    s.chorusDrums = {{Drum::kick, "X..x..X...X..x.."},
                     {Drum::snare, "....X..o.o..X..o"},
                     {Drum::closedHat, "xoxoxo.oxoxoxo.o"},
                     {Drum::openHat, "......x.......x."}};
    s.breakDrums = {{Drum::kick, "X.........X....."}, {Drum::closedHat, "x.x.x.x.x.x.x.x."}};
    s.fillDrums = {{Drum::kick, "X..x..X........."}, {Drum::snare, "....X..o.oXoXXXX"}};
    s.bass = withFilter(oscillator(Waveform::saw, {0.002, 0.15, 0.5, 0.04}, 0.34, 500), 3000,
                        {0.001, 0.06, 0.1, 0.05}, 0.2);
    s.chords = withFilter(pulse(0.25, {0.002, 0.12, 0.2, 0.05}, 0.08, 2500), 2500,
                          {0.001, 0.05, 0.0, 0.04}, 0.2);
    s.lead = withVibrato(
        withFilter(withUnison(oscillator(Waveform::saw, {0.02, 0.2, 0.8, 0.1}, 0.14, 800), 2, 6),
                   2500, {0.03, 0.2, 0.4, 0.1}, 0.1),
        15, 5.5, 0.2);
    s.arp = organ({0.01, 0.5, 0.8, 0.1}, 0.07);
    // A dry, tight funk kit: a short kick, a ringing snare for the ghost notes, dull hats.
    s.kit = {.kickStartHz = 140,
             .kickEndHz = 52,
             .kickDecaySeconds = 0.035,
             .kickClick = 0.3,
             .kickClickHz = 2500,
             .kickDrive = 1.2,
             .snareToneHz = 240,
             .snareDecaySeconds = 0.11,
             .snareNoise = 0.65,
             .snareBrightHz = 3800,
             .snareRing = 0.6,
             .snareModeRatio = 1.59,
             .snareBodySeconds = 0.05,
             .hatHighPassHz = 5500,
             .hatDecaySeconds = 0.028,
             .openHatDecaySeconds = 0.16,
             .hatMetal = HatMetal::partials,
             .hatMetalShare = 0.45,
             .hatMetalHz = 350,
             .tomHz = 150,
             .crashDecaySeconds = 1.0,
             .cymbalMetalHz = 290,
             .cymbalBrightHz = 9000,
             .noiseHold = 1,
             .level = 1.0};
    s.mixToneHz = 8000;
    s.leadLowest = 60, s.leadHighest = 79;
    // A density of 0.7 over the eight eighths of a bar gives between five and six notes on
    // average. Each sounds for 70 % of the time to the next, about 0.19 s of an eighth at tempo
    // 109, which leaves clear gaps.
    s.leadDensity = 0.7, s.leadSyncopation = 0.45, s.leadLegato = 0.7;
    // A funk drummer plays each pass of a section a little differently.
    s.laterGrooveChange = 1.0;
    s.reverbSend = 0.15, s.echoSend = 0.05, s.echoBeats = 0.5;
    // Funk: the bass line and the clavinet talk in the middle.
    s.balance = {.lowShare = 0.36,
                 .presenceDb = -14,
                 .kickShare = 0.19,
                 .voiceHighPassHz = 140,
                 .bassGrit = 0.45,
                 .busLowShelfDb = -1.5};
    return s;
}

// Dream ambient: Lydian pads, bell melodies in a big room, a slow half-time pulse.
ArtistStyle luftmoos() {
    ArtistStyle s;
    s.tempoLow = 85, s.tempoHigh = 88;
    s.tonicLow = 41, s.tonicHigh = 46;
    s.harmonyScale = lydian, s.melodyScale = lydian, s.chordKind = ChordKind::seventh;
    s.chordLowest = 55;
    // Degrees 0 and 1 in lydian lie a whole step apart and both carry major thirds, the second
    // thanks to the raised fourth: 2 up to 6 semitones. Swaying between them avoids a strong pull
    // home.
    s.verseProgressions = {{0, 1, 0, 1}, {0, 1, 5, 1}, {0, 4, 5, 1}};
    s.chorusProgressions = {{5, 1, 0, 4}, {4, 5, 1, 0}};
    s.bridgeProgressions = {{6, 5, 4, 1}, {2, 5, 1, 0}};
    s.verseBass = "R---------------";
    s.chorusBass = "R-------R---5---";
    s.verseChords = "C---------------";
    s.chorusChords = "C---------------";
    s.breakChords = "C---------------";
    // Starts on steps 0, 3, 6, 8, 11 and 14: the group 3, 3, 2 played twice. It keeps the slow
    // bars moving while chords and verse bass change just once a bar.
    s.arpeggio = "A..A..A.A..A..A.";
    s.verseDrums = {{Drum::kick, "X.........x....."},
                    {Drum::rim, "........X......."},
                    {Drum::shaker, "x.x.x.x.x.x.x.x."}};
    s.chorusDrums = {{Drum::kick, "X.........X....."},
                     {Drum::snare, "........X......."},
                     {Drum::shaker, "x.x.x.x.x.x.x.x."},
                     {Drum::closedHat, "..x...x...x...x."}};
    s.breakDrums = {};
    s.fillDrums = {{Drum::kick, "X..............."}, {Drum::tom, "........x.x.X.X."}};
    s.bass = oscillator(Waveform::sine, {0.05, 1.0, 0.8, 0.4}, 0.45);
    // The slow swell and long tail need the sparse pattern of one chord a bar. A bar lasts about
    // 2.8 s at tempo 86, so each chord has time to rise and then overlaps the next one.
    s.chords = withUnison(oscillator(Waveform::saw, {0.8, 1.0, 1.0, 1.5}, 0.08, 1000), 3, 15);
    s.lead = fm(ToneSource::bell, 1.5, 1.0, {0.002, 1.5, 0.0, 1.0}, 0.22);
    s.arp = oscillator(Waveform::triangle, {0.005, 0.3, 0.3, 0.3}, 0.12, 3000);
    // Soft mallets: a deep, slow kick, a brushed snare with a long tail, whispering hats.
    s.kit = {.kickStartHz = 90,
             .kickEndHz = 42,
             .kickDecaySeconds = 0.042,
             .kickClick = 0.03,
             .kickClickHz = 600,
             .kickDrive = 1.0,
             .snareToneHz = 160,
             .snareDecaySeconds = 0.35,
             .snareNoise = 0.55,
             .snareBrightHz = 2500,
             .snareRing = 0.1,
             .snareModeRatio = 1.4,
             .snareBodySeconds = 0.08,
             .hatHighPassHz = 5000,
             .hatDecaySeconds = 0.06,
             .openHatDecaySeconds = 0.35,
             .hatMetal = HatMetal::noise,
             .hatMetalShare = 0.0,
             .hatMetalHz = 300,
             .tomHz = 95,
             .crashDecaySeconds = 2.5,
             .cymbalMetalHz = 220,
             .cymbalBrightHz = 7000,
             .noiseHold = 1,
             .level = 0.85};
    s.mixToneHz = 7000;
    // Pads and a big room, hardly a hit to keep apart: its peaks go under one soft knee.
    s.accentMarginDb = 0;
    s.leadLowest = 67, s.leadHighest = 88;
    s.leadDensity = 0.35, s.leadSyncopation = 0.15, s.leadLegato = 1.0;
    // At 1.5 beats, about one second at tempo 86, the echo answers late enough to be heard as a
    // separate phrase between the sparse bell notes.
    s.reverbSend = 0.55, s.echoSend = 0.3, s.echoBeats = 1.5;
    // Soft and wide: low warmth without a boom, the bells above.
    s.balance = {.lowShare = 0.32,
                 .presenceDb = -15.5,
                 .kickShare = 0.17,
                 .voiceHighPassHz = 120,
                 .bassGrit = 0.6,
                 .busLowShelfDb = -2};
    return s;
}

// Synthwave: half-time drums with a big snare, octave-pumping bass, harmonic minor.
ArtistStyle nachtfalterNeun() {
    ArtistStyle s;
    s.tempoLow = 92, s.tempoHigh = 98;
    s.tonicLow = 40, s.tonicHigh = 45;
    s.harmonyScale = harmonicMinor, s.melodyScale = harmonicMinor, s.chordKind = ChordKind::triad;
    s.chordLowest = 55;
    // Every verse progression ends on degree 4, whose major third is the raised seventh of
    // harmonic minor, so the last bar leads back to degree 0 by a half step. A new progression
    // needs that ending to turn round the same way.
    s.verseProgressions = {{0, 5, 3, 4}, {0, 3, 5, 4}, {0, 0, 5, 4}};
    s.chorusProgressions = {{5, 3, 0, 4}, {3, 4, 0, 0}, {5, 4, 0, 0}};
    s.bridgeProgressions = {{3, 5, 3, 4}, {5, 3, 4, 4}};
    s.verseBass = "R.O.R.O.R.O.R.O.";
    // Root and octave alternate on every sixteenth, twice as fast as in the verse: with tonic 40
    // that is 40, 52, 40, 52. The chords go the other way, from two a bar to one held, so the
    // chorus gains drive in the bass.
    s.chorusBass = "RORORORORORORORO";
    s.verseChords = "C-------C-------";
    s.chorusChords = "C---------------";
    s.breakChords = "C---------------";
    s.arpeggio = "AAAAAAAAAAAAAAAA";
    // The single snare on step 8, instead of two on 4 and 12, is what makes the drums feel half as
    // fast as the tempo. Chorus and fill keep it in the same place.
    s.verseDrums = {{Drum::kick, "X.........X....."},
                    {Drum::snare, "........X......."},
                    {Drum::closedHat, "x.x.x.x.x.x.x.x."}};
    s.chorusDrums = {{Drum::kick, "X.....X...X....."},
                     {Drum::snare, "........X......."},
                     {Drum::clap, "........X......."},
                     {Drum::closedHat, "xoxoxoxoxoxoxoxo"}};
    s.breakDrums = {{Drum::kick, "X..............."}, {Drum::closedHat, "....x.......x..."}};
    // Has no kick: the snare holds the half-time backbeat and the toms close in around it, on
    // steps 4, 7, 10, 12, 14 and 15.
    s.fillDrums = {{Drum::snare, "........X......."}, {Drum::tom, "....X..X..X.X.XX"}};
    s.bass = withFilter(oscillator(Waveform::saw, {0.002, 0.12, 0.6, 0.04}, 0.28, 700), 1500,
                        {0.001, 0.1, 0.0, 0.05}, 0.25);
    // A hollow string machine: detuned squares, chorused.
    s.chords = withUnison(oscillator(Waveform::square, {0.05, 0.8, 0.8, 0.4}, 0.08, 2600), 3, 25);
    s.lead = withVibrato(
        withFilter(withUnison(oscillator(Waveform::saw, {0.01, 0.3, 0.8, 0.25}, 0.14, 3000), 2, 10),
                   1500, {0.005, 0.3, 0.3, 0.2}, 0.1),
        18, 5, 0.3);
    s.arp = pulse(0.5, {0.002, 0.12, 0.2, 0.08}, 0.09, 2500);
    // A big eighties kit: a booming snare with a long wash of wires, bright metal hats.
    s.kit = {.kickStartHz = 150,
             .kickEndHz = 48,
             .kickDecaySeconds = 0.04,
             .kickClick = 0.2,
             .kickClickHz = 3000,
             .kickDrive = 1.5,
             .snareToneHz = 165,
             .snareDecaySeconds = 0.42,
             .snareNoise = 0.75,
             .snareBrightHz = 3300,
             .snareRing = 0.25,
             .snareModeRatio = 1.62,
             .snareBodySeconds = 0.09,
             .hatHighPassHz = 8000,
             .hatDecaySeconds = 0.06,
             .openHatDecaySeconds = 0.32,
             .hatMetal = HatMetal::partials,
             .hatMetalShare = 0.65,
             .hatMetalHz = 470,
             .tomHz = 120,
             .crashDecaySeconds = 2.0,
             .cymbalMetalHz = 310,
             .cymbalBrightHz = 10000,
             .noiseHold = 1,
             .level = 1.0};
    s.leadLowest = 62, s.leadHighest = 82;
    s.leadDensity = 0.5, s.leadSyncopation = 0.2, s.leadLegato = 0.9;
    s.reverbSend = 0.4, s.echoSend = 0.25, s.echoBeats = 0.75;
    // A big eighties low end, the string machine and lead over it.
    s.balance = {.lowShare = 0.40,
                 .presenceDb = -15,
                 .kickShare = 0.22,
                 .voiceHighPassHz = 150,
                 .bassGrit = 0.35,
                 .busLowShelfDb = -1.5};
    return s;
}

// Blues shuffle: twelve-bar form, a walking bass, organ and a bending blues lead.
ArtistStyle pinselohr() {
    ArtistStyle s;
    s.tempoLow = 116, s.tempoHigh = 122, s.swing = 1.0, s.swingEighths = true;
    s.tonicLow = 40, s.tonicHigh = 45;
    // The chord kind matters on degree 0, where the major scale alone would put a major seventh,
    // 11 semitones, on top; a dominant seventh has 10. The blues scale of the lead has that 10
    // too.
    s.harmonyScale = ionian, s.melodyScale = blues, s.chordKind = ChordKind::dominantSeventh;
    s.chordLowest = 55;
    // Must match the length of the progressions below, twelve entries each. With the default of
    // eight bars the form would be cut before its last four, where it moves to degree 4 and turns
    // round.
    s.sectionBars = 12;
    // Degrees 0, 3 and 4 are the I, IV and V of a blues, at 0, 5 and 7 semitones. Each list ends
    // on degree 4, so the last bar leads back to the first.
    s.verseProgressions = {{0, 0, 0, 0, 3, 3, 0, 0, 4, 3, 0, 4},
                           {0, 3, 0, 0, 3, 3, 0, 0, 4, 3, 0, 4}};
    s.chorusProgressions = {{0, 3, 0, 0, 3, 3, 0, 0, 4, 3, 0, 4},
                            {0, 0, 0, 0, 3, 3, 0, 0, 4, 4, 0, 4}};
    s.bridgeProgressions = {{3, 3, 0, 0, 3, 3, 0, 0, 4, 4, 0, 4},
                            {3, 3, 0, 0, 4, 4, 0, 0, 3, 4, 0, 4}};
    // Four walking notes a bar, each held for a quarter. From degree 0 to degree 3 with tonic 40
    // the bar plays 40, 44, 47 and then a note a half step from 45. The last note depends on the
    // following bar, so changing a progression changes the line before it as well.
    s.verseBass = "W---W---W---W---";
    s.chorusBass = "W---W---W---W---";
    // The soft chords start on steps 2, 6, 10 and 14, the eighths that this full swing pushes
    // late, so organ and bass take turns and the shuffle is plain to hear.
    s.verseChords = "..c-..c-..c-..c-";
    s.chorusChords = "C.c.C.c.C.c.C.c.";
    s.breakChords = "C---------------";
    s.arpeggio = "A.A.A.A.A.A.A.A.";
    s.verseDrums = {{Drum::kick, "X.......X......."},
                    {Drum::snare, "..o.X.o...o.X.o."},
                    {Drum::closedHat, "x.x.x.x.x.x.x.x."}};
    s.chorusDrums = {{Drum::kick, "X.......X......."},
                     {Drum::snare, "..o.X.o...o.X.o."},
                     {Drum::closedHat, "x.x.x.x.x.x.x.x."},
                     {Drum::openHat, "....x.......x..."}};
    s.breakDrums = {{Drum::closedHat, "x.x.x.x.x.x.x.x."}};
    s.fillDrums = {{Drum::kick, "X..............."}, {Drum::snare, "....X.x.X.x.XXXX"}};
    s.bass = oscillator(Waveform::triangle, {0.004, 0.3, 0.4, 0.06}, 0.5, 900);
    s.chords = organ({0.01, 0.5, 0.9, 0.08}, 0.05);
    s.lead = withVibrato(withFilter(oscillator(Waveform::saw, {0.01, 0.3, 0.7, 0.12}, 0.13, 1500),
                                    1000, {0.005, 0.2, 0.2, 0.1}, 0.2),
                         25, 5.5, 0.15);
    s.arp = plucked(0.7, 0.12);
    // A small jazz kit: a soft kick, a warm snare, a dark chick of a hi-hat, a dark ride.
    s.kit = {.kickStartHz = 105,
             .kickEndHz = 56,
             .kickDecaySeconds = 0.038,
             .kickClick = 0.08,
             .kickClickHz = 1500,
             .kickDrive = 1.1,
             .snareToneHz = 215,
             .snareDecaySeconds = 0.23,
             .snareNoise = 0.7,
             .snareBrightHz = 3500,
             .snareRing = 0.15,
             .snareModeRatio = 1.52,
             .snareBodySeconds = 0.05,
             .hatHighPassHz = 5500,
             .hatDecaySeconds = 0.085,
             .openHatDecaySeconds = 0.45,
             .hatMetal = HatMetal::partials,
             .hatMetalShare = 0.3,
             .hatMetalHz = 330,
             .tomHz = 130,
             .crashDecaySeconds = 1.8,
             .cymbalMetalHz = 260,
             .cymbalBrightHz = 8500,
             .noiseHold = 1,
             .level = 0.95};
    s.mixToneHz = 7500;
    s.leadLowest = 60, s.leadHighest = 79;
    s.leadDensity = 0.55, s.leadSyncopation = 0.2, s.leadLegato = 0.8;
    s.reverbSend = 0.25, s.echoSend = 0.0;
    // A band in a room: walking bass and organ in the middle.
    s.balance = {.lowShare = 0.34,
                 .presenceDb = -14.5,
                 .kickShare = 0.17,
                 .voiceHighPassHz = 130,
                 .bassGrit = 0.45,
                 .busLowShelfDb = -1.5};
    return s;
}

// Chiptune: fast, pulse waves, chords as rapid arpeggios, grainy noise drums.
ArtistStyle quarzkiesel() {
    ArtistStyle s;
    s.tempoLow = 146, s.tempoHigh = 150;
    s.tonicLow = 43, s.tonicHigh = 47;
    // The five melody notes all belong to the major scale and leave out its fourth and seventh, 5
    // and 11, the two notes a half step from a neighbour. A fast, dense lead therefore runs into
    // few harsh clashes.
    s.harmonyScale = ionian, s.melodyScale = majorPentatonic, s.chordKind = ChordKind::triad;
    s.chordLowest = 60;
    s.verseProgressions = {{0, 3, 4, 0}, {0, 5, 3, 4}, {0, 4, 5, 3}};
    s.chorusProgressions = {{3, 4, 2, 5}, {3, 4, 0, 0}, {5, 3, 4, 4}};
    s.bridgeProgressions = {{1, 4, 0, 5}, {3, 3, 4, 4}};
    s.verseBass = "R.R.O.R.R.R.O.R.";
    s.chorusBass = "RRO.RRO.RRO.R5O.";
    // Chords are spelled out one tone at a time, as on a console with few voices. A sixteenth
    // lasts about 0.1 s at tempo 148, so the chorus pattern blurs into a chord; the break holds
    // each tone over two steps to stay calmer without gaps.
    s.verseChords = "A.A.A.A.A.A.A.A.";
    s.chorusChords = "AAAAAAAAAAAAAAAA";
    s.breakChords = "A-A-A-A-A-A-A-A-";
    s.arpeggio = "A.AAA.AAA.AAA.AA";
    s.verseDrums = {{Drum::kick, "X...X..X..X.X..."},
                    {Drum::snare, "....X.......X..."},
                    {Drum::closedHat, "x.x.x.x.x.x.x.x."}};
    s.chorusDrums = {{Drum::kick, "X...X..X..X.X..."},
                     {Drum::snare, "....X.......X..X"},
                     {Drum::closedHat, "xxxxxxxxxxxxxxxx"}};
    s.breakDrums = {{Drum::closedHat, "x...x...x...x..."}};
    s.fillDrums = {{Drum::kick, "X...X..........."}, {Drum::snare, "....X...X.X.XXXX"}};
    s.bass = oscillator(Waveform::triangle, {0.002, 0.1, 0.9, 0.03}, 0.45);
    s.chords = pulse(0.25, {0.002, 0.05, 0.8, 0.02}, 0.08, 7000);
    s.lead = withVibrato(oscillator(Waveform::square, {0.002, 0.1, 0.8, 0.04}, 0.12, 7000), 20, 5.5,
                         0.15);
    // The narrowest pulse of the three keeps the arpeggio apart from the chords at 0.25 and the
    // square lead, which would otherwise merge, being such similar waves.
    s.arp = pulse(0.125, {0.002, 0.08, 0.0, 0.03}, 0.08, 6000);
    // A console's drums: a square-ish kick, and grainy noise for the snare and hats.
    s.kit = {.kickStartHz = 220,
             .kickEndHz = 62,
             .kickDecaySeconds = 0.03,
             .kickClick = 0.0,
             .kickClickHz = 3000,
             .kickDrive = 3.0,
             .snareToneHz = 250,
             .snareDecaySeconds = 0.1,
             .snareNoise = 0.9,
             .snareBrightHz = 8000,
             .snareRing = 0.0,
             .snareModeRatio = 2.0,
             .snareBodySeconds = 0.03,
             .hatHighPassHz = 7000,
             .hatDecaySeconds = 0.012,
             .openHatDecaySeconds = 0.09,
             .hatMetal = HatMetal::noise,
             .hatMetalShare = 0.0,
             .hatMetalHz = 300,
             .tomHz = 160,
             .crashDecaySeconds = 0.7,
             .cymbalMetalHz = 400,
             .cymbalBrightHz = 11000,
             .noiseHold = 3,
             .level = 0.9};
    // The highest lead range of the ten, shared with one other style. It leaves room above the
    // chords, whose register also starts higher here than anywhere else.
    s.leadLowest = 67, s.leadHighest = 88;
    s.leadDensity = 0.75, s.leadSyncopation = 0.25, s.leadLegato = 0.8;
    s.reverbSend = 0.1, s.echoSend = 0.2, s.echoBeats = 0.75;
    // A console: thin lows, bright squares.
    s.balance = {.lowShare = 0.26,
                 .presenceDb = -12.5,
                 .kickShare = 0.20,
                 .voiceHighPassHz = 150,
                 .bassGrit = 0.3,
                 .busLowShelfDb = -1.5};
    return s;
}

} // namespace

// Returns a reference into a table that lives until the program ends, so callers can keep it
// without copying, and it is const because all callers share it.
const ArtistStyle& artistStyle(int artistIndex) {
    // Built once, on the first call, and C++ makes that safe between threads. The position in the
    // list is the artist's index, 0 for the first and 9 for the last, so a new style inserted in
    // the middle would give every later artist another's sound.
    static const ArtistStyle styles[] = {
        ambergast(),           brisenwerk(), cobaltgarten(),    dreiLaternen(), glimmerfahrt(),
        kesselhausKollektiv(), luftmoos(),   nachtfalterNeun(), pinselohr(),    quarzkiesel(),
    };
    // The negative case is tested first and the size is cast to int so that both sides of the
    // comparison are signed. The limit follows the table's length: with ten entries, 9 passes and
    // 10 throws. The table is built before this test, even for a bad index.
    if (artistIndex < 0 || artistIndex >= int(std::size(styles)))
        throw std::out_of_range("no artist " + std::to_string(artistIndex));
    return styles[artistIndex];
}
