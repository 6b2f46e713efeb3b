"""Waiting for something on the desktop, always with an upper bound."""

import time


def wait_until(condition, timeout, interval=0.02, message=None):
    """Calls condition() until it returns something truthy and returns that
    value; raises TimeoutError after timeout seconds. Exceptions raised by
    condition() count as "not yet" until the time is up, then the last one is
    chained to the TimeoutError."""
    deadline = time.monotonic() + timeout
    last_error = None
    while True:
        try:
            result = condition()
            if result:
                return result
        except Exception as error:  # noqa: BLE001 - a window may not exist yet
            last_error = error
        if time.monotonic() >= deadline:
            what = message or getattr(condition, "__name__", "condition")
            raise TimeoutError(f"{what}: not reached within {timeout} s") from last_error
        time.sleep(interval)
