"""Readings of a running process from /proc, for the benchmarks."""

import glob
import os

TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    """User plus system CPU time of a process so far."""
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def peak_rss_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def largest_track(root):
    """The largest track of the real catalogue, or of the test catalogue
    while the real one is not there."""
    tracks = glob.glob(os.path.join(root, "assets", "tracks", "*.mp3")) or \
        glob.glob(os.path.join(root, "assets", "test-tracks", "*.mp3"))
    return max(tracks, key=os.path.getsize)
