#!/usr/bin/python3
"""A pointer for a Wayland compositor's seat that has none (a headless
sway): a small client of the zwlr_virtual_pointer_v1 protocol, speaking the
Wayland wire format itself, so it needs no library.

    virtual_pointer.py WIDTH HEIGHT ACTION...

Actions, done in order: `move X Y` (absolute, in the output's pixels),
`down`, `up` (the left button), `sleep SECONDS`, `await PATH` (until a file
PATH exists, at most 20 s: the caller looks at the screen in between). Runs as the compositor's
user, with its XDG_RUNTIME_DIR and WAYLAND_DISPLAY."""

import os
import socket
import struct
import sys
import time

BTN_LEFT = 0x110


class Connection:
    def __init__(self):
        path = os.path.join(os.environ["XDG_RUNTIME_DIR"], os.environ["WAYLAND_DISPLAY"])
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(path)
        self.next_id = 2
        self.buffer = b""

    def new_id(self):
        self.next_id += 1
        return self.next_id - 1

    def send(self, object_id, opcode, payload=b""):
        size = 8 + len(payload)
        self.sock.sendall(struct.pack("<IHH", object_id, opcode, size) + payload)

    def events(self):
        """Yields (object id, opcode, payload) as they arrive."""
        while True:
            while len(self.buffer) >= 8:
                object_id, opcode, size = struct.unpack("<IHH", self.buffer[:8])
                if len(self.buffer) < size:
                    break
                payload, self.buffer = self.buffer[8:size], self.buffer[size:]
                yield object_id, opcode, payload
            chunk = self.sock.recv(65536)
            if not chunk:
                raise ConnectionError("the compositor closed the connection")
            self.buffer += chunk


def string(text):
    data = text.encode() + b"\0"
    return struct.pack("<I", len(data)) + data + b"\0" * (-len(data) % 4)


def read_string(payload, offset):
    (length,) = struct.unpack_from("<I", payload, offset)
    text = payload[offset + 4:offset + 4 + length - 1].decode()
    return text, offset + 4 + length + (-length % 4)


def globals_of(connection):
    """{interface: (name, version)} of the compositor's globals."""
    registry = connection.new_id()
    connection.send(1, 1, struct.pack("<I", registry))  # wl_display.get_registry
    callback = connection.new_id()
    connection.send(1, 0, struct.pack("<I", callback))  # wl_display.sync
    found = {}
    for object_id, opcode, payload in connection.events():
        if object_id == registry and opcode == 0:  # wl_registry.global
            (name,) = struct.unpack_from("<I", payload, 0)
            interface, offset = read_string(payload, 4)
            (version,) = struct.unpack_from("<I", payload, offset)
            found[interface] = (name, version)
        elif object_id == callback:  # wl_callback.done
            return registry, found
        elif object_id == 1 and opcode == 0:  # wl_display.error
            raise RuntimeError(f"Wayland error: {payload!r}")


def bind(connection, registry, found, interface, version):
    name, offered = found[interface]
    new = connection.new_id()
    connection.send(registry, 0, struct.pack("<I", name) + string(interface) +
                    struct.pack("<II", min(version, offered), new))
    return new


def main(argv):
    width, height = int(argv[1]), int(argv[2])
    connection = Connection()
    registry, found = globals_of(connection)
    if "zwlr_virtual_pointer_manager_v1" not in found:
        sys.exit("the compositor offers no zwlr_virtual_pointer_manager_v1")
    seat = bind(connection, registry, found, "wl_seat", 1)
    manager = bind(connection, registry, found, "zwlr_virtual_pointer_manager_v1", 1)
    pointer = connection.new_id()
    connection.send(manager, 0, struct.pack("<II", seat, pointer))  # create_virtual_pointer

    def stamp():
        return int(time.monotonic() * 1000) & 0xFFFFFFFF

    actions = argv[3:]
    while actions:
        action, actions = actions[0], actions[1:]
        if action == "move":
            x, y, actions = int(actions[0]), int(actions[1]), actions[2:]
            connection.send(pointer, 1, struct.pack("<IIIII", stamp(), x, y, width, height))
        elif action in ("down", "up"):
            connection.send(pointer, 2, struct.pack("<III", stamp(), BTN_LEFT,
                                                    1 if action == "down" else 0))
        elif action == "sleep":
            connection.send(1, 0, struct.pack("<I", connection.new_id()))  # flush a round
            time.sleep(float(actions[0]))
            actions = actions[1:]
            continue
        elif action == "await":
            connection.send(1, 0, struct.pack("<I", connection.new_id()))  # flush a round
            deadline = time.monotonic() + 20
            while not os.path.exists(actions[0]) and time.monotonic() < deadline:
                time.sleep(0.01)
            actions = actions[1:]
            continue
        else:
            sys.exit(f"unknown action: {action}")
        connection.send(pointer, 4)  # frame
    connection.send(pointer, 8)  # destroy
    # A last round trip: everything sent has been read by the compositor.
    done = connection.new_id()
    connection.send(1, 0, struct.pack("<I", done))
    for object_id, _, _ in connection.events():
        if object_id == done:
            return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
