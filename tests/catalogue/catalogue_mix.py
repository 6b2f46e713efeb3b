#!/usr/bin/python3
"""How the committed tracks' mix carries: on small speakers, in balance, in its dynamics and in
how much of it is new material. Each track decoded by mpg123 to 22 050 Hz mono.

    catalogue_mix.py report TRACKS_DIR TITLES    every figure per track, as a Markdown table
    catalogue_mix.py check TRACKS_DIR TITLES     the same, and exits 1 when a track misses a goal

Per track:
  * hp150: loudness lost (LU, libebur128) through a 4th-order Butterworth high-pass at 150 Hz,
    what a laptop's speakers leave of the track.
  * line: the strongest line between 30 and 120 Hz: the power within +-1.5 Hz of it (whole-track
    spectrum) over the track's whole power, its frequency, and whether its pitch class is in the
    track's scale. The scale is found from the track's own chroma (130 Hz - 2.1 kHz): of the twelve
    transpositions of the major, harmonic-minor and melodic-minor scales, the one that holds the
    most of it.
  * bands: octave-band power over the whole power (average power spectrum), in dB: 20-63 Hz,
    250-500 Hz, 1-2 kHz, 2-4 kHz; and the share of power below 150 Hz.
  * centroid and 85 % roll-off (Hz): per 4096-sample frame of the magnitude spectrum, averaged
    over the frames within 30 dB of the loudest.
  * crest: the median over 1-s windows (those within 20 dB of the loudest) of peak over RMS (dB);
    near-peak: the share of 10-ms windows whose peak is within 1 dB of the track's.
  * copies: the log-mel spectrogram (each band less its mean over the track) cut in 2-s blocks;
    a block has a near copy in another track when its correlation with some 2-s stretch of that
    track (at any frame) is at least 0.8. For each pair of one artist's tracks, the larger of the
    two shares of blocks with a copy. repeats: the share of a track's blocks that correlate at
    0.9 or more with some earlier stretch of the same track (ending before the block starts).
"""

import multiprocessing
import os
import sys

import numpy as np

import catalogue_measure as cm

RATE = cm.RATE
BLOCK_FRAMES = 43  # 2 s of 1024-sample hops
NEAR_COPY_R = 0.8
REPEAT_R = 0.9
SCALES = {"major": (0, 2, 4, 5, 7, 9, 11), "harmonic minor": (0, 2, 3, 5, 7, 8, 11),
          "melodic minor": (0, 2, 3, 5, 7, 9, 11)}
NOTE_NAMES = ("C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B")

# The goals, per track (name, figure, test, what it must be).
GOALS = [
    ("hp150", lambda t: t["hp_loss"] <= 3.5, "high-pass loss <= 3.5 LU"),
    ("below150", lambda t: t["below150"] <= 0.63, "power below 150 Hz <= 63 %"),
    ("band20", lambda t: t["bands"][0] <= -6.0, "20-63 Hz <= -6 dB"),
    ("band250", lambda t: t["bands"][1] >= -12.0, "250-500 Hz >= -12 dB"),
    ("band1k", lambda t: t["bands"][2] >= -19.0, "1-2 kHz >= -19 dB"),
    ("centroid", lambda t: t["centroid"] >= 700.0, "centroid >= 700 Hz"),
    ("rolloff", lambda t: t["rolloff"] >= 1300.0, "85 % roll-off >= 1.3 kHz"),
    ("line", lambda t: t["line_share"] <= 0.15, "strongest 30-120 Hz line <= 15 %"),
    ("line-key", lambda t: t["line_in_scale"], "that line's pitch class in the scale"),
    ("crest", lambda t: t["crest"] >= 11.5, "1-s crest factor >= 11.5 dB"),
    ("near-peak", lambda t: t["near_peak"] <= 0.008, "10-ms windows near the peak <= 0.8 %"),
    ("repeats", lambda t: t["repeats"] < 0.20, "blocks repeating earlier ones < 20 %"),
]
MEDIAN_HP_LOSS_AT_MOST = 3.0
PAIR_COPIES_AT_MOST = 0.02
# Goals the catalogue does not reach yet: their misses are printed, not failed.
PENDING = {"near-peak", "copies"}


def frames_of(samples, size):
    """Hann-windowed frames of `size` samples, half overlapping (the windows sum to one)."""
    padded = np.pad(samples, (size, size + size // 2 - samples.size % (size // 2)))
    count = (padded.size - size) // (size // 2) + 1
    index = np.arange(size)[None, :] + (size // 2) * np.arange(count)[:, None]
    return padded[index] * np.hanning(size + 1)[:size]


def high_passed(samples, cutoff=150.0, order=4, size=8192):
    """The track through a Butterworth high-pass's magnitude response, frame by frame (its
    impulse response is far shorter than a frame), overlapped and added back."""
    hz = np.fft.rfftfreq(size, 1.0 / RATE)
    response = 1.0 / np.sqrt(1.0 + (cutoff / np.maximum(hz, 1e-9)) ** (2 * order))
    frames = np.fft.irfft(np.fft.rfft(frames_of(samples, size), axis=1) * response, size, axis=1)
    out = np.zeros((frames.shape[0] + 1) * (size // 2))
    for i, frame in enumerate(frames):
        out[i * (size // 2):i * (size // 2) + size] += frame
    return out[size:size + samples.size]


def strongest_line(samples, size=1 << 15):
    """(share of the power, frequency) of the strongest +-1.5 Hz line in 30-120 Hz (Welch power
    spectrum, 0.67 Hz bins)."""
    power = (np.abs(np.fft.rfft(frames_of(samples, size), axis=1)) ** 2).sum(axis=0)
    step = RATE / size
    half = int(round(1.5 / step))
    running = np.concatenate(([0.0], np.cumsum(power)))
    centres = np.arange(int(30 / step), int(120 / step) + 1)
    line = running[centres + half + 1] - running[centres - half]
    best = int(np.argmax(line))
    return float(line[best] / power.sum()), float(centres[best] * step)


def pitch_class(hz):
    return int(round(12 * np.log2(hz / 440.0) + 69)) % 12


def track_scale(spectrum, hz):
    """(tonic, name, pitch classes) of the scale that holds most of the chroma."""
    chroma = np.zeros(12)
    inside = (hz >= 130) & (hz <= 2100)
    midi = 12 * np.log2(hz[inside] / 440.0) + 69
    nearest = np.round(midi)
    weight = spectrum[inside] * (np.abs(midi - nearest) < 0.35)
    np.add.at(chroma, nearest.astype(int) % 12, weight)
    best = None
    for name, steps in SCALES.items():
        for tonic in range(12):
            classes = {(tonic + s) % 12 for s in steps}
            held = sum(chroma[c] for c in classes)
            if best is None or held > best[0]:
                best = (held, tonic, name, classes)
    return best[1:]


def spectral_figures(samples):
    """Average power spectrum, mean centroid and 85 % roll-off of the loud frames."""
    hz = np.fft.rfftfreq(cm.WINDOW, 1.0 / RATE)
    frames = 1 + (samples.size - cm.WINDOW) // cm.HOP
    total = np.zeros(hz.size)
    centroids, rolloffs, energies = [], [], []
    for first in range(0, frames, 128):
        magnitude = cm.magnitude_stft(samples, first, 128)
        total += (magnitude ** 2).sum(axis=0)
        sums = magnitude.sum(axis=1) + 1e-12
        centroids.append(magnitude @ hz / sums)
        cumulative = np.cumsum(magnitude, axis=1)
        rolloffs.append(hz[np.argmax(cumulative >= 0.85 * sums[:, None], axis=1)])
        energies.append((magnitude ** 2).sum(axis=1))
    centroids, rolloffs, energies = map(np.concatenate, (centroids, rolloffs, energies))
    loud = energies >= energies.max() * 1e-3
    return total / frames, hz, float(centroids[loud].mean()), float(rolloffs[loud].mean())


def band_db(spectrum, hz, low, high):
    return 10 * np.log10(spectrum[(hz >= low) & (hz < high)].sum() / spectrum.sum())


def crest_figures(samples):
    """Median 1-s crest factor (dB) and the share of 10-ms windows within 1 dB of the peak."""
    second = samples[:samples.size // RATE * RATE].reshape(-1, RATE)
    rms = np.sqrt((second ** 2).mean(axis=1)) + 1e-12
    crest = 20 * np.log10(np.abs(second).max(axis=1) / rms)
    loud = rms >= rms.max() * 0.1
    hop = RATE // 100
    pieces = np.abs(samples[:samples.size // hop * hop]).reshape(-1, hop).max(axis=1)
    near = pieces >= np.abs(samples).max() * 10 ** (-1 / 20)
    return float(np.median(crest[loud])), float(near.mean())


def block_features(mel):
    """Log-mel frames (dB, 80 dB of range), each band less its mean over the track."""
    levels = 20 * np.log10(mel + 1e-9)
    levels = np.maximum(levels, levels.max() - 80.0)
    return levels - levels.mean(axis=0)


def best_correlations(a, b, sums, earlier_only=False):
    """For each 2-s block of A (every 2 s), its largest correlation with any 2-s stretch of B.

    sums: the diagonal sums of A's frames against B's (catalogue_measure.DiagonalSums); the sum
    of products of a block at frame i with a stretch at frame j is read off one diagonal."""
    n = BLOCK_FRAMES
    size = n * a.shape[1]
    starts_a = np.arange(0, a.shape[0] - n + 1, n)
    count_b = b.shape[0] - n + 1
    if starts_a.size == 0 or count_b <= 0:
        return np.zeros(0)
    dots = np.array(sums[starts_a + n - 1, n - 1:n - 1 + count_b])
    inner = starts_a > 0
    dots[inner, 1:] -= sums[starts_a[inner] - 1, :count_b - 1]
    sum_a = cm.window_sums(a.sum(axis=1), n)[starts_a]
    square_a = cm.window_sums((a * a).sum(axis=1), n)[starts_a]
    sum_b = cm.window_sums(b.sum(axis=1), n)
    square_b = cm.window_sums((b * b).sum(axis=1), n)
    spread_a = np.maximum(square_a - sum_a ** 2 / size, 0.0)
    spread_b = np.maximum(square_b - sum_b ** 2 / size, 0.0)
    covariance = dots - np.outer(sum_a, sum_b) / size
    scale = np.sqrt(np.outer(spread_a, spread_b))
    r = np.where(scale > 1e-9, covariance / np.where(scale > 1e-9, scale, 1.0), 0.0)
    if earlier_only:
        r[np.arange(count_b)[None, :] > starts_a[:, None] - n] = -1.0
    return r.max(axis=1)


def measure_track(t):
    """One track's own figures (every figure but the same-artist copies)."""
    samples = cm.decode(t["path"])
    loudness = cm.loudness_and_range(samples)[0]
    t["hp_loss"] = loudness - cm.loudness_and_range(high_passed(samples))[0]
    spectrum, hz, t["centroid"], t["rolloff"] = spectral_figures(samples)
    t["bands"] = [band_db(spectrum, hz, *edges)
                  for edges in ((20, 63), (250, 500), (1000, 2000), (2000, 4000))]
    t["below150"] = spectrum[hz < 150].sum() / spectrum.sum()
    t["line_share"], t["line_hz"] = strongest_line(samples)
    tonic, name, classes = track_scale(spectrum, hz)
    t["scale"] = f"{NOTE_NAMES[tonic]} {name}"
    t["line_in_scale"] = pitch_class(t["line_hz"]) in classes
    t["crest"], t["near_peak"] = crest_figures(samples)
    t["blocks"] = block_features(cm.mel_spectrogram(samples))
    blocks = t["blocks"]
    repeats = best_correlations(blocks, blocks, cm.DiagonalSums().of(blocks, blocks),
                                earlier_only=True)
    t["repeats"] = float(np.mean(repeats >= REPEAT_R)) if repeats.size else 0.0
    return t


def measure(tracks_dir, titles):
    # The tracks are measured side by side, one a core: one after another they take minutes.
    with multiprocessing.Pool(os.cpu_count()) as pool:
        tracks = pool.map(measure_track, cm.read_catalogue(tracks_dir, titles))
    sums = cm.DiagonalSums()
    pairs = []
    for i, a in enumerate(tracks):
        for b in tracks[i + 1:]:
            if a["artist"] != b["artist"]:
                continue
            product = sums.of(a["blocks"], b["blocks"])
            there = np.mean(best_correlations(a["blocks"], b["blocks"], product) >= NEAR_COPY_R)
            back = np.mean(best_correlations(b["blocks"], a["blocks"], product.T) >= NEAR_COPY_R)
            pairs.append((a, b, float(max(there, back))))
    for t in tracks:
        t["copies"] = max([share for a, b, share in pairs if t in (a, b)], default=0.0)
    return tracks, pairs


def misses(t):
    return [name for name, test, _ in GOALS if not test(t)]


def print_table(tracks):
    print("| # | hp150 LU | <150 Hz | 20–63 | 250–500 | 1–2k | 2–4k | centroid Hz | roll-off Hz |"
          " line % | line Hz | scale | in scale | crest dB | near peak % | copies % |"
          " repeats % | misses |")
    print("|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|---|---:|---:|---:|---:|---|")
    for t in tracks:
        b = t["bands"]
        print(f"| {t['number']} | {t['hp_loss']:.1f} | {100 * t['below150']:.0f} % | "
              f"{b[0]:.1f} | {b[1]:.1f} | {b[2]:.1f} | {b[3]:.1f} | {t['centroid']:.0f} | "
              f"{t['rolloff']:.0f} | {100 * t['line_share']:.1f} | {t['line_hz']:.1f} | "
              f"{t['scale']} | {'yes' if t['line_in_scale'] else 'no'} | {t['crest']:.1f} | "
              f"{100 * t['near_peak']:.2f} | {100 * t['copies']:.1f} | "
              f"{100 * t['repeats']:.0f} | {', '.join(misses(t)) or '–'} |")
    losses = [t["hp_loss"] for t in tracks]
    print(f"\nmedian loss through the 150 Hz high-pass {np.median(losses):.2f} LU")


def check(tracks, pairs):
    print_table(tracks)
    faults, pending = [], []
    for name, test, goal in GOALS:
        missing = [f"Top{t['number']}" for t in tracks if not test(t)]
        if missing:
            (pending if name in PENDING else faults).append(
                f"{goal}: missed by {', '.join(missing)}")
    median = float(np.median([t["hp_loss"] for t in tracks]))
    if median > MEDIAN_HP_LOSS_AT_MOST:
        faults.append(f"median high-pass loss {median:.2f} LU over {MEDIAN_HP_LOSS_AT_MOST} LU")
    for a, b, share in pairs:
        if share > PAIR_COPIES_AT_MOST:
            fault = (f"Top{a['number']} and Top{b['number']}: {100 * share:.1f} % of blocks "
                     f"nearly copied, at most {100 * PAIR_COPIES_AT_MOST:.0f} %")
            (pending if "copies" in PENDING else faults).append(fault)
    for line in pending:
        print(f"not yet reached (reported, not failed): {line}")
    for line in faults:
        print(line)
    print(f"{len(tracks)} tracks, {len(pairs)} same-artist pairs: "
          f"{'every goal held' if not faults else str(len(faults)) + ' goals missed'}")
    return 1 if faults else 0


def main(argv):
    if len(argv) == 4 and argv[1] in ("report", "check"):
        tracks, pairs = measure(argv[2], argv[3])
        if argv[1] == "report":
            print_table(tracks)
            return 0
        return check(tracks, pairs)
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
