"""Processes started by the test session: each one is known by its PID and
ended by its PID, never by name, so that parallel sessions cannot touch each
other's processes."""

import ctypes
import os
import select
import signal
import subprocess
import time

_PR_SET_PDEATHSIG = 1
_libc = ctypes.CDLL(None, use_errno=True)


def _die_with_parent():
    # If the harness itself is killed outright (SIGKILL from a test runner's
    # timeout), nothing of the session may outlive it.
    _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL)


class Program:
    """A process started inside the session, with its output captured to
    files so that a chatty program can never block on a full pipe."""

    def __init__(self, argv, env, cwd=None, output_dir=None, name=None, stdout=None,
                 pass_fds=()):
        self.argv = [str(a) for a in argv]
        self.name = name or os.path.basename(self.argv[0])
        self._stdout_path = None
        self._stderr_path = None
        if output_dir is not None:
            stem = os.path.join(output_dir, f"{self.name}-{time.monotonic_ns()}")
            self._stdout_path = stem + ".out"
            self._stderr_path = stem + ".err"
        out = stdout
        if out is None:
            out = open(self._stdout_path, "wb") if self._stdout_path else subprocess.DEVNULL
        err = open(self._stderr_path, "wb") if self._stderr_path else subprocess.DEVNULL
        try:
            self._popen = subprocess.Popen(
                self.argv, env=env, cwd=cwd, stdin=subprocess.DEVNULL,
                stdout=out, stderr=err, start_new_session=True, pass_fds=pass_fds,
                preexec_fn=_die_with_parent)
        except OSError as error:
            raise RuntimeError(f"cannot start {self.argv[0]}: {error.strerror}") from error
        finally:
            for stream in (out, err):
                if hasattr(stream, "close") and stream is not stdout:
                    stream.close()
        self.pid = self._popen.pid
        self.started_at = time.monotonic()

    @property
    def returncode(self):
        """The exit code once the process has ended (negative: killed by that
        signal), else None."""
        return self._popen.poll()

    def running(self):
        return self._popen.poll() is None

    def wait(self, timeout):
        """Waits up to timeout seconds and returns the exit code; raises
        TimeoutError if the process is still running. Returns as the process
        ends (subprocess's own wait polls at up to 50 ms: tests time exits)."""
        try:
            pidfd = os.pidfd_open(self.pid) if self._popen.poll() is None else None
        except OSError:  # ended and reaped meanwhile, or an old kernel
            pidfd = None
        if pidfd is not None:
            try:
                ended, _, _ = select.select([pidfd], [], [], timeout)
            finally:
                os.close(pidfd)
            if not ended:
                raise TimeoutError(f"{self.name} (pid {self.pid}) still running after {timeout} s")
        try:
            return self._popen.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise TimeoutError(f"{self.name} (pid {self.pid}) still running after {timeout} s") from None

    def send_signal(self, signum):
        if self.running():
            os.kill(self.pid, signum)

    def terminate(self):
        self.send_signal(signal.SIGTERM)

    def kill(self):
        self.send_signal(signal.SIGKILL)

    def stop(self, timeout=5.0):
        """SIGTERM, then SIGKILL if it does not end within timeout; returns
        the exit code. Whatever the process left in its own process group goes
        with it."""
        if self.running():
            self.terminate()
            try:
                self.wait(timeout)
            except TimeoutError:
                self.kill()
                self._popen.wait()
        self._end_process_group()
        return self._popen.returncode

    def _end_process_group(self):
        # The group was made for this process (start_new_session), so its id
        # is this process's own PID.
        try:
            os.killpg(self.pid, signal.SIGKILL)
        except (ProcessLookupError, PermissionError):
            pass

    @property
    def stdout(self):
        return _read_text(self._stdout_path)

    @property
    def stderr(self):
        return _read_text(self._stderr_path)

    def __repr__(self):
        return f"<Program {self.name} pid={self.pid} returncode={self.returncode}>"


def _read_text(path):
    if path is None or not os.path.exists(path):
        return ""
    with open(path, "rb") as stream:
        return stream.read().decode("utf-8", errors="replace")


def processes_with_environment(name, value):
    """PIDs of all processes whose environment holds name=value. The session
    gives every process a unique XDG_RUNTIME_DIR, so this finds everything it
    started, children and grandchildren included."""
    marker = f"{name}={value}".encode()
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        try:
            with open(f"/proc/{entry}/environ", "rb") as stream:
                variables = stream.read().split(b"\0")
            with open(f"/proc/{entry}/stat", "rb") as stream:
                state = stream.read().rsplit(b")", 1)[1].split()[0]
        except OSError:
            continue
        if state != b"Z" and marker in variables:
            found.append(int(entry))
    return found
