"""Hearing what reaches the session's null sink: a recorder on its monitor and
the analysis a test needs (level, presence, which test track is playing).

The null sink delivers sound to its monitor 0.8-1 s after a client writes it,
so compare levels over windows of time, never exact instants."""

import math
import os
import subprocess
import threading
import time
import wave
from typing import NamedTuple

import numpy as np

from processes import Program

RATE = 44100
CHANNELS = 2
FULL_SCALE = 32768.0

# The test catalogue: track n is a steady sine at 220 * 2^((n-1)/12) Hz.
TEST_TRACK_COUNT = 39
TEST_TRACK_SECONDS = 1.2


def track_tone_frequency(n):
    return 220.0 * 2.0 ** ((n - 1) / 12.0)


def track_edge_silence(n, threshold_dbfs=-50.0):
    """Seconds of silence the file of test track n itself begins and ends
    with, sample by sample, as libmpg123 (the program's decoder, through
    mpg123) decodes it. A stream without a LAME header keeps its encoder's
    delay at its start: about 50 ms in track 19, the one such stream."""
    source = os.environ.get("PELLAMOR_SOURCE_DIR") or os.path.join(
        os.path.dirname(__file__), "..", "..")
    path = os.path.join(source, "assets", "test-tracks", f"Top{n}.mp3")
    rate = 22050  # the catalogue's own form: no resampling
    raw = subprocess.run(["mpg123", "-q", "-s", "-e", "s16", "--mono", "-r", str(rate), path],
                         capture_output=True, check=True).stdout
    samples = np.frombuffer(raw, dtype=np.int16)
    loud = np.nonzero(np.abs(samples) > FULL_SCALE * 10 ** (threshold_dbfs / 20))[0]
    return loud[0] / rate, (len(samples) - 1 - loud[-1]) / rate


class Recording:
    """Samples recorded from the monitor (frames x 2, int16) and the moment
    of the first sample on the monotonic clock, so that events a test timed
    with time.monotonic() can be placed in it."""

    def __init__(self, samples, start_monotonic, rate=RATE):
        self.samples = samples
        self.start_monotonic = start_monotonic
        self.rate = rate

    @property
    def seconds(self):
        return len(self.samples) / self.rate

    def seconds_at(self, monotonic):
        """Seconds into the recording of a time.monotonic() reading."""
        return monotonic - self.start_monotonic

    def between(self, start, end=None):
        """The part from start to end seconds into the recording."""
        first = max(0, int(round(start * self.rate)))
        last = len(self.samples) if end is None else max(first, int(round(end * self.rate)))
        return Recording(self.samples[first:last], self.start_monotonic + first / self.rate,
                         self.rate)

    def mono(self):
        """Mean of the channels, as floats in -1 ... 1."""
        if len(self.samples) == 0:
            return np.zeros(0)
        return self.samples.astype(np.float64).mean(axis=1) / FULL_SCALE

    def save_wav(self, path):
        with wave.open(os.fspath(path), "wb") as out:
            out.setnchannels(self.samples.shape[1] if self.samples.ndim == 2 else 1)
            out.setsampwidth(2)
            out.setframerate(self.rate)
            out.writeframes(np.ascontiguousarray(self.samples, dtype="<i2").tobytes())
        return path


class Recorder:
    """Records the null sink's monitor with parec into a raw file, from
    start() to stop(). A small capture latency keeps the clock mapping of the
    samples tight; parec is started and ended by its PID."""

    def __init__(self, env, path, source="testsink.monitor", on_stop=None):
        self.env = env
        self.path = os.fspath(path)
        self.source = source
        self._program = None
        self._reader = None
        self._first_data = None
        self._on_stop = on_stop

    def start(self):
        argv = ["parec", "-d", self.source, "--format=s16le", f"--rate={RATE}",
                f"--channels={CHANNELS}", "--raw", "--latency-msec=10"]
        self._output = open(self.path, "wb")
        self._program = Program(argv, self.env, name="parec", stdout=subprocess.PIPE,
                                output_dir=os.path.dirname(os.path.abspath(self.path)))
        self._reader = threading.Thread(target=self._copy, daemon=True)
        self._reader.start()
        return self

    def _copy(self):
        # The first chunk's arrival dates the first sample; later samples
        # follow at the sink's own steady rate.
        pipe = self._program._popen.stdout
        while True:
            chunk = pipe.read1(65536)
            if not chunk:
                break
            if self._first_data is None:
                frames = len(chunk) // (2 * CHANNELS)
                self._first_data = time.monotonic() - frames / RATE
            self._output.write(chunk)
            self._output.flush()
        self._output.close()

    def wait_started(self, timeout=5.0):
        """Waits until the monitor delivers samples."""
        deadline = time.monotonic() + timeout
        while self._first_data is None:
            if not self._program.running():
                raise RuntimeError(f"parec ended ({self._program.returncode}): "
                                   f"{self._program.stderr.strip()}")
            if time.monotonic() > deadline:
                raise TimeoutError(f"no sound data from {self.source} within {timeout} s")
            time.sleep(0.005)
        return self

    def running(self):
        return self._program is not None and self._program.running()

    def snapshot(self):
        """What has been recorded so far, while recording goes on."""
        return self._load()

    def stop(self):
        """Ends parec and returns the whole Recording."""
        if self._program is not None:
            self._program.stop(timeout=2.0)
            self._reader.join(timeout=2.0)
            if self._on_stop:
                self._on_stop(self)
        return self._load()

    def _load(self):
        with open(self.path, "rb") as stream:
            raw = stream.read()
        usable = len(raw) - len(raw) % (2 * CHANNELS)
        samples = np.frombuffer(raw[:usable], dtype="<i2").reshape(-1, CHANNELS)
        start = self._first_data if self._first_data is not None else time.monotonic()
        return Recording(samples, start)

    def __enter__(self):
        if self._program is None:
            self.start()
        return self

    def __exit__(self, *exc):
        self.stop()
        return False


# --- analysis ---------------------------------------------------------------

def _mono(sound):
    if isinstance(sound, Recording):
        return sound.mono(), sound.rate
    samples = np.asarray(sound)
    if samples.dtype.kind in "iu":
        samples = samples.astype(np.float64) / FULL_SCALE
    if samples.ndim == 2:
        samples = samples.mean(axis=1)
    return samples, RATE


def dbfs(samples):
    """RMS level of float samples in dB relative to full scale (a
    full-scale square wave is 0 dBFS, a full-scale sine -3 dBFS); silence
    gives -inf."""
    if len(samples) == 0:
        return -math.inf
    rms = math.sqrt(float(np.mean(np.square(samples))))
    return 20.0 * math.log10(rms) if rms > 0 else -math.inf


def levels(sound, window=0.1):
    """RMS level in dBFS over consecutive windows of window seconds: a list
    of (start seconds, dBFS)."""
    samples, rate = _mono(sound)
    size = max(1, int(round(window * rate)))
    return [(i / rate, dbfs(samples[i:i + size]))
            for i in range(0, len(samples) - size + 1, size)]


def sound_present(sound, threshold_dbfs=-50.0, window=0.1, min_windows=1):
    """True when at least min_windows windows of the sound are louder than
    threshold_dbfs. Recorded silence from the null sink is digital zero."""
    loud = sum(1 for _, level in levels(sound, window) if level > threshold_dbfs)
    return loud >= min_windows


def onset_seconds(sound, threshold_dbfs=-60.0, window=0.001):
    """Seconds into the sound of the start of the first window louder than
    threshold_dbfs, or None when it stays quieter throughout."""
    for start, level in levels(sound, window):
        if level > threshold_dbfs:
            return start
    return None


def dominant_frequency(samples, rate=RATE):
    """The strongest frequency in the samples and the share of the signal's
    energy that lies around it (near 1 for a clean sine)."""
    if len(samples) < 64:
        return None, 0.0
    windowed = (samples - np.mean(samples)) * np.hanning(len(samples))
    size = 1 << max(15, int(len(samples) - 1).bit_length())
    power = np.abs(np.fft.rfft(windowed, size)) ** 2
    power[0] = 0.0
    peak = int(np.argmax(power))
    total = float(power.sum())
    if total <= 0 or peak == 0 or peak >= len(power) - 1:
        return None, 0.0
    # Parabolic interpolation on the log spectrum finds the peak between bins.
    a, b, c = np.log(power[peak - 1:peak + 2] + 1e-300)
    offset = 0.5 * (a - c) / (a - 2 * b + c) if (a - 2 * b + c) != 0 else 0.0
    frequency = (peak + offset) * rate / size
    # A Hann window's main lobe spans 4 bins of the unpadded transform.
    spread = int(math.ceil(2 * size / len(samples))) + 1
    near = float(power[max(1, peak - spread):peak + spread + 1].sum())
    return frequency, near / total


def identify_test_track(window, threshold_dbfs=-40.0, min_purity=0.8):
    """The test-catalogue track (1 ... 39) whose steady tone fills window
    (a Recording, or samples), or None for silence, noise, music or a tone
    that is no track's."""
    samples, rate = _mono(window)
    if dbfs(samples) <= threshold_dbfs:
        return None
    frequency, purity = dominant_frequency(samples, rate)
    if frequency is None or purity < min_purity:
        return None
    n = 1 + 12.0 * math.log2(frequency / 220.0)
    nearest = int(round(n))
    # Within a quarter of a semitone; anything farther is not our tone.
    if 1 <= nearest <= TEST_TRACK_COUNT and abs(n - nearest) < 0.25:
        return nearest
    return None


class Segment(NamedTuple):
    start: float  # seconds into the recording
    end: float
    track: int


def track_sequence(recording, window=0.1, min_seconds=0.3):
    """The stretches of steady test-track tone in a recording, in order:
    a list of Segment(start, end, track). A silence or a change of tone ends
    a stretch; stretches shorter than min_seconds (the edges of a change)
    are dropped, and two stretches of the same track with only such a short
    stretch between them are joined."""
    samples, rate = _mono(recording)
    size = int(round(window * rate))
    hop = size // 2
    marks = []
    for first in range(0, len(samples) - size + 1, hop):
        marks.append((first / rate, identify_test_track(samples[first:first + size])))
    segments = []
    for start, track in marks:
        end = start + window
        if segments and segments[-1][2] == track and start <= segments[-1][1]:
            segments[-1][1] = end
        else:
            segments.append([start, end, track])
    steady = [s for s in segments if s[2] is not None and s[1] - s[0] >= min_seconds]
    joined = []
    for start, end, track in steady:
        if joined and joined[-1][2] == track and start - joined[-1][1] < min_seconds:
            joined[-1][1] = end
        else:
            joined.append([start, end, track])
    return [Segment(round(s, 3), round(e, 3), t) for s, e, t in joined]


def tracks_played(recording, **kwargs):
    """Just the track numbers of track_sequence, in order."""
    return [segment.track for segment in track_sequence(recording, **kwargs)]
