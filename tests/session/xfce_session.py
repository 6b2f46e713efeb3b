"""A private desktop with XFCE's window manager, xfwm4 4.18, in place of
openbox: the rest as DesktopSession makes it (Xvfb, PulseAudio with a null
sink), with a session bus, since xfwm4 reads its settings from xfconfd,
which D-Bus starts. Its compositor is off and it has `workspaces` workspaces.

    with XfceSession() as session:
        program = session.start_program([...])

XfceSession.unavailable() says why no such session can be had here (a
missing package), or None."""

import os
import shutil

from desktop_session import DesktopSession

XFCONFD = "/usr/lib/x86_64-linux-gnu/xfce4/xfconf/xfconfd"

_SETTINGS = """<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfwm4" version="1.0">
  <property name="general" type="empty">
    <property name="workspace_count" type="int" value="{workspaces}"/>
    <property name="use_compositing" type="bool" value="false"/>
  </property>
</channel>
"""


class XfceSession(DesktopSession):
    def __init__(self, workspaces=4, **options):
        options["dbus"] = True
        options.setdefault("tray", False)
        super().__init__(**options)
        self.workspaces = workspaces

    @staticmethod
    def unavailable():
        missing = [name for name in ("xfwm4", "dbus-daemon") if not shutil.which(name)]
        if not os.access(XFCONFD, os.X_OK):
            missing.append("xfconfd")
        return f"not installed here: {', '.join(missing)}" if missing else None

    def _start_window_manager(self):
        folder = os.path.join(self.home, ".config", "xfce4", "xfconf", "xfce-perchannel-xml")
        os.makedirs(folder)
        with open(os.path.join(folder, "xfwm4.xml"), "w") as out:
            out.write(_SETTINGS.format(workspaces=self.workspaces))
        self._service("xfwm4", ["xfwm4", "--compositor=off", "--sm-client-disable"])
        self._wait_ready("xfwm4", lambda: self.x.property("root", "_NET_SUPPORTING_WM_CHECK")
                         and self.x.property("root", "_NET_NUMBER_OF_DESKTOPS")
                         == str(self.workspaces))
