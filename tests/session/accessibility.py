#!/usr/bin/python3
"""Reading a program as a screen reader does, over AT-SPI (pyatspi), in a
process of its own: the AT-SPI library keeps its connection to the first bus
it meets, and every test session has a bus of its own.

    tree = read_tree(session, prog.pid)                 # a list of Node
    set_value(session, prog.pid, node.path, 500)
    do_action(session, prog.pid, node.path, "Press")

Run as a script: accessibility.py PID tree | set-value PATH VALUE | action PATH NAME,
in the session's environment; it prints JSON."""

import json
import os
import subprocess
import sys
from dataclasses import dataclass, field

from waiting import wait_until


@dataclass
class Node:
    path: list            # child indices from the application
    role: str             # AT-SPI's role name: "button", "slider", "image", ...
    name: str
    description: str
    states: list = field(default_factory=list)
    value: list = None    # [current, minimum, maximum] where it has a value
    actions: list = field(default_factory=list)
    window: str = ""      # the name of the top-level window it is in


def _run(session, *arguments, timeout=20):
    done = subprocess.run([sys.executable, os.path.abspath(__file__), *map(str, arguments)],
                          env=session.env, capture_output=True, text=True, timeout=timeout)
    if done.returncode != 0:
        raise RuntimeError(f"AT-SPI reader failed ({done.returncode}): {done.stderr[-2000:]}")
    return json.loads(done.stdout)


def read_tree(session, pid):
    """Every accessible object of the program, depth first."""
    return [Node(**n) for n in _run(session, pid, "tree")]


def wait_for_tree(session, pid, condition, timeout=10, message=None):
    """The tree once condition(tree) holds."""
    return wait_until(lambda: (lambda t: t if condition(t) else None)(read_tree(session, pid)),
                      timeout, interval=0.3, message=message)


def set_value(session, pid, path, value):
    return _run(session, pid, "set-value", "/".join(map(str, path)), value)


def do_action(session, pid, path, name):
    return _run(session, pid, "action", "/".join(map(str, path)), name)


# --- the reader itself, in its own process ----------------------------------

def _application(pyatspi, pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.get_process_id() == pid:
            return app
    raise SystemExit(f"no accessible application with process id {pid}")


# AT-SPI 2.56 and Qt 6.8 call a push button "button"; Debian 12's AT-SPI and Qt
# still said "push button". The tests use the newer word.
_NEWER_ROLE_NAMES = {"push button": "button"}


def _describe(pyatspi, node, path, window):
    states = sorted(pyatspi.stateToString(s) for s in node.getState().getStates())
    value = None
    try:
        v = node.queryValue()
        value = [v.currentValue, v.minimumValue, v.maximumValue]
    except NotImplementedError:
        pass
    actions = []
    try:
        a = node.queryAction()
        actions = [a.getName(i) for i in range(a.nActions)]
    except NotImplementedError:
        pass
    role = node.getRoleName()
    return {"path": path, "role": _NEWER_ROLE_NAMES.get(role, role), "name": node.name or "",
            "description": node.description or "", "states": states, "value": value,
            "actions": actions, "window": window}


def _walk(pyatspi, node, path, window, out, depth=0):
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is None:
            continue
        here = path + [i]
        inside = window if depth else (child.name or "")
        out.append(_describe(pyatspi, child, here, inside))
        if depth < 12:
            _walk(pyatspi, child, here, inside, out, depth + 1)


def _find(app, path):
    node = app
    for index in path.split("/"):
        node = node.getChildAtIndex(int(index))
    return node


def main(argv):
    import pyatspi  # here only: it connects to the bus of the environment it starts in
    pid, command, *rest = argv
    app = _application(pyatspi, int(pid))
    if command == "tree":
        out = []
        _walk(pyatspi, app, [], "", out)
        print(json.dumps(out))
    elif command == "set-value":
        path, value = rest
        node = _find(app, path)
        node.queryValue().currentValue = float(value)
        print(json.dumps(node.queryValue().currentValue))
    elif command == "action":
        path, name = rest
        action = _find(app, path).queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        if name not in names:
            raise SystemExit(f"no action {name!r}, only {names}")
        # The program may end before it answers (its quit button): that is no failure here.
        try:
            done = action.doAction(names.index(name))
        except Exception as error:  # noqa: BLE001
            done = f"no answer: {error}"
        print(json.dumps(done))
    else:
        raise SystemExit(f"unknown command {command}")


if __name__ == "__main__":
    main(sys.argv[1:])
