#!/usr/bin/python3
"""Measures the committed catalogue as a listener would get it: each track decoded by mpg123.

    catalogue_measure.py report TRACKS_DIR TITLES     every figure, as Markdown tables
    catalogue_measure.py check TRACKS_DIR TITLES      exits 1 on a shared backing, on fewer
                                                      than 35 tracks nearest by timbre to
                                                      their own artist's, or on a true peak
                                                      over -1 dBTP
    catalogue_measure.py sonogram MP3 PNG             a picture of frequency over time

What it measures:
  * shared backing: whether two tracks of one artist play the same beat, kit and bass under
    different tunes. Both are decoded to 22 050 Hz mono; magnitude STFT (4096-sample Hann
    window, hop 1024); 64 triangular mel bands (HTK scale) from 30 Hz to 11 025 Hz. The low
    band is the mel bands centred below 250 Hz (kick and bass), the high band those at
    2 kHz and above (drums). A window is 172 frames (8 s). For window a of track A and b of
    track B over one band, the residual is (|a|^2 + |b|^2 - 2 a.b) / (|a|^2 + |b|^2), summed
    over the window's frames and bands. A window of A matches when its smallest residual
    against any window of B (at every frame offset) is below 0.1; the share is the fraction
    of A's windows that match (A's windows start every 21 frames, about a second apart).
    A pair shares its backing when, in either direction, the share is at least 0.5 in both
    the low and the high band.
  * timbre: each track's mean and spread of its log mel spectrum, standardised over the
    catalogue; the nearest other track by that must be by the same artist for at least 35
    of the 39 tracks (an artist is told by its sound; a track or two may stray).
  * true peak: the decoded stream oversampled eightfold (FFT interpolation in overlapping
    blocks), independent of the composer's own measure.
"""

import ctypes
import struct
import subprocess
import sys
import zlib
from pathlib import Path

import numpy as np

RATE = 22050
WINDOW = 4096
HOP = 1024
BANDS = 64
WINDOW_FRAMES = 172
A_WINDOW_STEP = 21
MATCH_RESIDUAL = 0.1
SHARED_SHARE = 0.5
NEAREST_OWN_ARTIST_AT_LEAST = 35


def decode(path):
    """The track as mpg123 decodes it: float samples at 22 050 Hz, mono."""
    raw = subprocess.run(
        ["mpg123", "-q", "-e", "f32", "-r", str(RATE), "-m", "-s", str(path)],
        check=True, capture_output=True).stdout
    samples = np.frombuffer(raw, dtype="<f4").astype(np.float64)
    if samples.size < RATE:
        raise ValueError(f"{path}: decodes to less than a second of sound")
    return samples


def hz_to_mel(hz):
    return 2595.0 * np.log10(1.0 + np.asarray(hz, dtype=np.float64) / 700.0)


def mel_to_hz(mel):
    return 700.0 * (10.0 ** (np.asarray(mel, dtype=np.float64) / 2595.0) - 1.0)


def mel_filterbank():
    """Triangular filters on the HTK mel scale; returns (weights [bands x bins], centres Hz)."""
    edges = mel_to_hz(np.linspace(hz_to_mel(30.0), hz_to_mel(RATE / 2.0), BANDS + 2))
    bins = np.fft.rfftfreq(WINDOW, 1.0 / RATE)
    weights = np.zeros((BANDS, bins.size))
    for band in range(BANDS):
        low, centre, high = edges[band], edges[band + 1], edges[band + 2]
        rising = (bins - low) / (centre - low)
        falling = (high - bins) / (high - centre)
        weights[band] = np.maximum(0.0, np.minimum(rising, falling))
    return weights, edges[1:-1]


FILTERS, CENTRES = mel_filterbank()
LOW_BAND = CENTRES < 250.0
HIGH_BAND = CENTRES >= 2000.0


def magnitude_stft(samples, first=0, count=None):
    """Frames first … first + count - 1 (all from first when count is None) x 2049 bins."""
    if samples.size < WINDOW:
        samples = np.pad(samples, (0, WINDOW - samples.size))
    frames = 1 + (samples.size - WINDOW) // HOP
    count = frames - first if count is None else min(count, frames - first)
    index = np.arange(WINDOW)[None, :] + HOP * np.arange(first, first + count)[:, None]
    return np.abs(np.fft.rfft(samples[index] * np.hanning(WINDOW), axis=1))


# Each filter is zero outside a few neighbouring bins: the bins it spans.
FILTER_SPANS = [(int(np.flatnonzero(w)[0]), int(np.flatnonzero(w)[-1]) + 1) for w in FILTERS]


def mel_spectrogram(samples, chunk=128):
    """Frames x 64 mel magnitudes, a few frames at a time so that the work stays in cache."""
    frames = 1 + (max(samples.size, WINDOW) - WINDOW) // HOP
    mel = np.empty((frames, BANDS))
    for first in range(0, frames, chunk):
        spectrum = magnitude_stft(samples, first, chunk)
        for band, (low, high) in enumerate(FILTER_SPANS):
            mel[first:first + spectrum.shape[0], band] = spectrum[:, low:high] @ FILTERS[band, low:high]
    return mel


def window_sums(per_frame, length):
    """Sums over every run of `length` consecutive frames."""
    running = np.concatenate(([0.0], np.cumsum(per_frame)))
    return running[length:] - running[:-length]


class DiagonalSums:
    """Running sums of a.b down every diagonal of the frame-by-frame products of two tracks.

    Entry [s, t] is the sum of a[s - k] . b[t - k] from k = 0 to where the diagonal starts,
    so the dot product of A's window of n frames from frame i with B's from frame j is
    sums[i + n - 1, j + n - 1] - sums[i - 1, j - 1]: every pair of windows at once, from one
    pass over the products. One buffer serves every pair: a new one each time costs more in
    page faults than the sums themselves."""

    def __init__(self):
        self.buffer = np.empty(0)

    def of(self, a, b):
        size = a.shape[0] * b.shape[0]
        if self.buffer.size < size:
            self.buffer = np.empty(size)
        sums = self.buffer[:size].reshape(a.shape[0], b.shape[0])
        np.matmul(a, b.T, out=sums)
        for row in range(1, a.shape[0]):
            sums[row, 1:] += sums[row - 1, :-1]
        return sums


def window_dots(sums, starts_a, count_b):
    """a.b summed over the frames of A's windows at starts_a against each of B's windows."""
    last = WINDOW_FRAMES - 1
    dots = sums[starts_a + last, last:last + count_b]
    inner = starts_a > 0  # a window at frame 0 of either track has nothing before it
    dots[inner, 1:] -= sums[starts_a[inner] - 1, :count_b - 1]
    return dots


def smallest_residuals(energy_a, energy_b, sums):
    """For each of A's 8 s windows, its smallest residual against any 8 s window of B.

    energy_a, energy_b: each frame's squared magnitudes summed over the band; sums: the
    diagonal sums of A's frames against B's."""
    starts_a = np.arange(0, energy_a.size - WINDOW_FRAMES + 1, A_WINDOW_STEP)
    count_b = energy_b.size - WINDOW_FRAMES + 1
    window_a = window_sums(energy_a, WINDOW_FRAMES)[starts_a]
    window_b = window_sums(energy_b, WINDOW_FRAMES)
    total = window_a[:, None] + window_b[None, :]
    total = np.where(total > 0, total, 1.0)
    residual = (window_a[:, None] + window_b[None, :] -
                2.0 * window_dots(sums, starts_a, count_b)) / total
    return residual.min(axis=1)


def band_shares(a, b, diagonal_sums):
    """Fractions of A's windows that B matches and of B's that A matches, over one band."""
    if a.shape[0] < WINDOW_FRAMES or b.shape[0] < WINDOW_FRAMES:
        return 0.0, 0.0
    energy_a, energy_b = (a * a).sum(axis=1), (b * b).sum(axis=1)
    # B's diagonals against A are A's against B, transposed.
    sums = diagonal_sums.of(a, b)
    return (float(np.mean(smallest_residuals(energy_a, energy_b, sums) < MATCH_RESIDUAL)),
            float(np.mean(smallest_residuals(energy_b, energy_a, sums.T) < MATCH_RESIDUAL)))


def pair_shares(mel_a, mel_b, diagonal_sums):
    """(low, high) shares of A against B and of B against A."""
    low = band_shares(mel_a[:, LOW_BAND], mel_b[:, LOW_BAND], diagonal_sums)
    high = band_shares(mel_a[:, HIGH_BAND], mel_b[:, HIGH_BAND], diagonal_sums)
    return (low[0], high[0]), (low[1], high[1])


def shares_backing(shares):
    return any(low >= SHARED_SHARE and high >= SHARED_SHARE for low, high in shares)


def timbre_features(mel):
    logs = np.log10(mel + 1e-6)
    return np.concatenate((logs.mean(axis=0), logs.std(axis=0)))


def nearest_by_timbre(features):
    standard = (features - features.mean(axis=0)) / (features.std(axis=0) + 1e-9)
    distance = np.linalg.norm(standard[:, None, :] - standard[None, :, :], axis=2)
    np.fill_diagonal(distance, np.inf)
    return distance.argmin(axis=1)


def oversampled_peak(samples, factor=8, block=1 << 15, margin=2048):
    """Peak of the band-limited signal on a grid eight times finer than the samples."""
    peak = float(np.max(np.abs(samples)))
    padded = np.pad(samples, (margin, margin + block))
    for start in range(0, samples.size, block):
        piece = padded[start:start + block + 2 * margin]
        if np.max(np.abs(piece)) * 2.0 <= peak:
            continue  # too quiet to reach the peak even between samples
        taper = np.ones(piece.size)
        ramp = 0.5 - 0.5 * np.cos(np.linspace(0, np.pi, margin // 2))
        taper[:ramp.size], taper[-ramp.size:] = ramp, ramp[::-1]
        spectrum = np.fft.rfft(piece * taper)
        fine = np.fft.irfft(spectrum, piece.size * factor) * factor
        inner = fine[margin * factor:(margin + block) * factor]
        peak = max(peak, float(np.max(np.abs(inner))))
    return peak


def loudness_and_range(samples):
    """Integrated loudness (LUFS) and loudness range (LU) by libebur128."""
    library = ctypes.CDLL("libebur128.so.1")
    library.ebur128_init.restype = ctypes.c_void_p
    library.ebur128_init.argtypes = [ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    library.ebur128_add_frames_double.argtypes = [ctypes.c_void_p,
                                                  ctypes.POINTER(ctypes.c_double), ctypes.c_size_t]
    library.ebur128_loudness_global.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_double)]
    library.ebur128_loudness_range.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_double)]
    library.ebur128_destroy.argtypes = [ctypes.POINTER(ctypes.c_void_p)]
    mode_i, mode_lra = (1 << 2) | 1, (1 << 3) | (1 << 1) | 1
    state = ctypes.c_void_p(library.ebur128_init(1, RATE, mode_i | mode_lra))
    if not state:
        raise RuntimeError("libebur128 could not be started")
    try:
        data = np.ascontiguousarray(samples, dtype=np.float64)
        library.ebur128_add_frames_double(state, data.ctypes.data_as(ctypes.POINTER(ctypes.c_double)),
                                          data.size)
        integrated, spread = ctypes.c_double(), ctypes.c_double()
        if (library.ebur128_loudness_global(state, ctypes.byref(integrated)) or
                library.ebur128_loudness_range(state, ctypes.byref(spread))):
            raise RuntimeError("libebur128 could not measure the track")
        return integrated.value, spread.value
    finally:
        library.ebur128_destroy(ctypes.byref(state))


def db(value):
    return 20.0 * np.log10(max(value, 1e-12))


def read_catalogue(tracks_dir, titles):
    lines = Path(titles).read_text(encoding="utf-8").splitlines()
    tracks = []
    for number, title in enumerate(lines, start=1):
        artist = title.split(" - ", 1)[0]
        tracks.append({"number": number, "title": title, "artist": artist,
                       "path": Path(tracks_dir) / f"Top{number}.mp3"})
    return tracks


def measure(tracks_dir, titles):
    tracks = read_catalogue(tracks_dir, titles)
    for track in tracks:
        samples = decode(track["path"])
        track["mel"] = mel_spectrogram(samples)
        track["seconds"] = samples.size / RATE
        track["peak_db"] = db(oversampled_peak(samples))
        track["lufs"], track["lra"] = loudness_and_range(samples)
    pairs = []
    diagonal_sums = DiagonalSums()
    for i, a in enumerate(tracks):
        for b in tracks[i + 1:]:
            if a["artist"] == b["artist"]:
                pairs.append((a, b, pair_shares(a["mel"], b["mel"], diagonal_sums)))
    nearest = nearest_by_timbre(np.array([timbre_features(t["mel"]) for t in tracks]))
    for track, other in zip(tracks, nearest):
        track["nearest"] = tracks[other]
    return tracks, pairs


def report(tracks, pairs):
    print("| pair | low A→B | high A→B | low B→A | high B→A | shares backing |")
    print("|---|---:|---:|---:|---:|---|")
    for a, b, shares in pairs:
        (la, ha), (lb, hb) = shares
        print(f"| {a['number']}↔{b['number']} | {la:.2f} | {ha:.2f} | {lb:.2f} | {hb:.2f} | "
              f"{'yes' if shares_backing(shares) else 'no'} |")
    same = sum(t["nearest"]["artist"] == t["artist"] for t in tracks)
    shared = sum(shares_backing(s) for _, _, s in pairs)
    print(f"\n{shared} of {len(pairs)} same-artist pairs share a backing; the nearest track by "
          f"timbre is by the same artist for {same} of {len(tracks)} tracks.\n")
    print("| # | seconds | LUFS | LRA LU | true peak dBTP (8×) | nearest by timbre |")
    print("|---:|---:|---:|---:|---:|---:|")
    for t in tracks:
        mark = "" if t["nearest"]["artist"] == t["artist"] else " (other artist)"
        print(f"| {t['number']} | {t['seconds']:.1f} | {t['lufs']:.2f} | {t['lra']:.1f} | "
              f"{t['peak_db']:.2f} | {t['nearest']['number']}{mark} |")


def check(tracks, pairs):
    faults = []
    for a, b, shares in pairs:
        if shares_backing(shares):
            faults.append(f"Top{a['number']} and Top{b['number']} share a backing: {shares}")
    same = sum(t["nearest"]["artist"] == t["artist"] for t in tracks)
    print(f"{same} of {len(tracks)} tracks are nearest by timbre to one of their own artist's")
    if same < NEAREST_OWN_ARTIST_AT_LEAST:
        strays = ", ".join(f"Top{t['number']} (nearest Top{t['nearest']['number']})"
                           for t in tracks if t["nearest"]["artist"] != t["artist"])
        faults.append(f"only {same} of {len(tracks)} tracks are nearest by timbre to their own "
                      f"artist's, at least {NEAREST_OWN_ARTIST_AT_LEAST} must be: {strays}")
    for t in tracks:
        if t["peak_db"] > -1.0:
            faults.append(f"Top{t['number']}: true peak {t['peak_db']:.2f} dBTP over -1 dBTP")
    for fault in faults:
        print(fault)
    print(f"{len(pairs)} same-artist pairs, {len(tracks)} tracks: "
          f"{'all within bounds' if not faults else str(len(faults)) + ' faults'}")
    return 1 if faults else 0


def colour(level):
    """Black through blue, red and yellow to white for 0 … 1."""
    stops = np.array([[0, 0, 0], [20, 20, 110], [170, 30, 60], [250, 180, 40], [255, 255, 235]])
    # 24 steps of level: smooth enough to read, and the picture compresses well.
    position = np.round(np.clip(level, 0, 1) * 24) / 24 * (len(stops) - 1)
    low = np.floor(position).astype(int).clip(0, len(stops) - 2)
    fraction = (position - low)[..., None]
    return (stops[low] * (1 - fraction) + stops[low + 1] * fraction).astype(np.uint8)


def write_png(path, rgb):
    height, width, _ = rgb.shape
    rows = b"".join(b"\x00" + rgb[y].tobytes() for y in range(height))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    Path(path).write_bytes(b"\x89PNG\r\n\x1a\n" +
                           chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                           chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def sonogram(mp3, png, width=944, height=320):
    """Frequency (0 … 11 kHz, low at the bottom) over time, 80 dB of range."""
    spectrum = magnitude_stft(decode(mp3))
    levels = 20.0 * np.log10(spectrum + 1e-9)
    columns = np.linspace(0, levels.shape[0] - 1, width).astype(int)
    rows = np.linspace(levels.shape[1] - 1, 0, height).astype(int)
    picture = levels[columns][:, rows].T
    top = picture.max()
    write_png(png, colour((picture - (top - 80.0)) / 80.0))


def main(argv):
    if len(argv) == 4 and argv[1] in ("report", "check"):
        tracks, pairs = measure(argv[2], argv[3])
        if argv[1] == "report":
            report(tracks, pairs)
            return 0
        return check(tracks, pairs)
    if len(argv) == 4 and argv[1] == "sonogram":
        sonogram(argv[2], argv[3])
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
