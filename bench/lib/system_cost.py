"""What a private session's processes spend, as /proc counts it, and the
latency its sound streams run at, as the sound server reports it."""

import re
import subprocess

from proc_stats import TICKS

# What each process of a session is, by its command name; anything not named
# here was started by the scenario (its programs and whatever they started).
ROLES = {
    "Xvfb": "x",
    "pulseaudio": "sound", "pipewire": "sound", "wireplumber": "sound",
    "pipewire-pulse": "sound",
    "openbox": "desktop", "trayer": "desktop", "dbus-daemon": "desktop",
}


def classify(name):
    return ROLES.get(name, "program")


def _cpu_with_children(pid):
    """User and system time of a process and of the children it has reaped."""
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return sum(int(f) for f in fields[11:15]) / TICKS


def read_session(session):
    """{pid: (command name, CPU seconds so far)} of every live process of the
    session."""
    found = {}
    for pid in session.processes():
        try:
            with open(f"/proc/{pid}/comm") as comm:
                name = comm.read().strip()
            found[pid] = (name, _cpu_with_children(pid))
        except OSError:
            pass  # ended between the listing and the reading
    return found


class Reading:
    """Two readings of a session `elapsed` seconds apart, and what was seen
    after the second: the streams' latencies and the frames shown a second."""

    def __init__(self, before, after, elapsed, latencies, ticks):
        self.elapsed, self.latencies, self.ticks = elapsed, latencies, ticks
        # A process that ended within the span is not counted: none should.
        self.spent = {pid: (name, cpu - before.get(pid, (name, 0.0))[1])
                      for pid, (name, cpu) in after.items()}
        self.ended = sorted(name for pid, (name, _) in before.items() if pid not in after)

    def cpu(self, role=None):
        """CPU seconds over the span, of one role or (None) of all."""
        return sum(cpu for name, cpu in self.spent.values()
                   if role is None or classify(name) == role)

    def by_name(self):
        totals = {}
        for name, cpu in self.spent.values():
            totals[name] = totals.get(name, 0.0) + cpu
        return totals


def _bytes_per_second(sample_format):
    match = re.match(r"(\w+?)(\d+)(?:le|be)?\s+(\d+)ch\s+(\d+)Hz", sample_format)
    if not match:
        return None
    bits = 32 if match.group(1).startswith("float") else int(match.group(2))
    return bits // 8 * int(match.group(3)) * int(match.group(4))


def _blocks(text, heading):
    return [b for b in re.split(r"\n(?=\S)", text) if b.startswith(heading)]


def _field(block, name):
    match = re.search(rf"^\s*{re.escape(name)}\s*[:=]\s*\"?([^\"\n]*)\"?", block, re.M)
    return match.group(1).strip() if match else None


def stream_latencies(env):
    """One line for each sound stream and for the sink it plays to: the
    latencies pactl reports (PulseAudio: the buffer and the sink's; PipeWire
    also the node latency and the buffer lengths the stream asked for), or
    an empty list while there is no stream."""
    def pactl(*args):
        done = subprocess.run(["pactl", *args], env=env, capture_output=True, text=True,
                              timeout=5)
        return done.stdout if done.returncode == 0 else ""

    lines = []
    for block in _blocks(pactl("list", "sink-inputs"), "Sink Input #"):
        parts = [f"{_field(block, 'application.name') or '?'}:"]
        for name in ("Buffer Latency", "Sink Latency"):
            value = _field(block, name)
            if value and value.endswith("usec") and int(value.split()[0]) > 0:
                parts.append(f"{name.lower()} {int(value.split()[0]) / 1000:.1f} ms")
        node = _field(block, "node.latency")
        if node and "/" in node:
            frames, rate = (int(x) for x in node.split("/"))
            parts.append(f"node latency {frames}/{rate} = {frames / rate * 1000:.1f} ms")
        rate = _bytes_per_second(_field(block, "Sample Specification") or "")
        for attr in ("tlength", "prebuf", "minreq"):
            value = _field(block, f"pulse.attr.{attr}")
            if value and rate:
                parts.append(f"{attr} {int(value) / rate * 1000:.1f} ms")
        parts.append(f"({_field(block, 'Sample Specification')})")
        lines.append(" ".join(parts))
    if not lines:
        return []
    for block in _blocks(pactl("list", "sinks"), "Sink #"):
        latency = _field(block, "Latency")
        if latency:
            values = [int(v) / 1000 for v in re.findall(r"(\d+) usec", latency)]
            if len(values) == 2 and any(values):  # PipeWire reports none
                lines.append(f"sink {_field(block, 'Name')}: latency {values[0]:.1f} ms, "
                             f"configured {values[1]:.1f} ms")
    return lines
