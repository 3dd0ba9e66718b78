#!/usr/bin/python3
"""Desktop notifications over a session bus of the test's own, with a notification service
that writes down what it is asked to show: a notification arrives with its summary and body
as given; without a service, showing one fails (and says why) instead of hanging."""
import os
import shutil
import subprocess
import sys
import tempfile
import time

driver = sys.argv[1]
try:
    import dbus  # noqa: F401
    from gi.repository import GLib  # noqa: F401
except ImportError:
    print("SKIPPED: python3-dbus or python3-gi is missing")
    sys.exit(77)
if not shutil.which("dbus-daemon") or not os.path.exists("/usr/lib/x86_64-linux-gnu/libnotify.so.4") and \
        subprocess.run(["sh", "-c", "ldconfig -p | grep -q libnotify.so.4"]).returncode != 0:
    print("SKIPPED: dbus-daemon or libnotify is missing")
    sys.exit(77)

SERVICE = r'''
import sys, dbus, dbus.service, dbus.mainloop.glib
from gi.repository import GLib
out = sys.argv[1]
dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
class Server(dbus.service.Object):
    @dbus.service.method("org.freedesktop.Notifications", in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app, replaces, icon, summary, body, actions, hints, timeout):
        with open(out, "a") as f:
            f.write(f"{app}|{icon}|{summary}|{body}\n")
        return 1
    @dbus.service.method("org.freedesktop.Notifications", out_signature="as")
    def GetCapabilities(self):
        return ["body"]
    @dbus.service.method("org.freedesktop.Notifications", out_signature="ssss")
    def GetServerInformation(self):
        return ("test", "vorn", "1", "1.2")
bus = dbus.SessionBus()
name = dbus.service.BusName("org.freedesktop.Notifications", bus)
Server(bus, "/org/freedesktop/Notifications")
print("ready", flush=True)
GLib.MainLoop().run()
'''

root = tempfile.mkdtemp(prefix="vorn-notify-")
procs = []
status = 0
try:
    daemon = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1",
                               f"--address=unix:path={root}/bus"],
                              stdout=subprocess.PIPE, text=True)
    procs.append(daemon)
    address = daemon.stdout.readline().strip()
    env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=address)
    env.pop("DISPLAY", None)

    # No service yet: a refusal, not a hang (the bus answers that nobody owns the name).
    started = time.monotonic()
    r = subprocess.run([driver, "Hub", "nobody listens"], env=env, capture_output=True, text=True,
                       timeout=60)
    if r.returncode != 1 or "notifications: not shown" not in r.stderr:
        print("FAIL: without a service:", r.returncode, r.stderr)
        status = 1

    shown = os.path.join(root, "shown")
    service = subprocess.Popen([sys.executable, "-c", SERVICE, shown], env=env,
                               stdout=subprocess.PIPE, text=True)
    procs.append(service)
    if service.stdout.readline().strip() != "ready":
        print("FAIL: the test's notification service did not start")
        sys.exit(1)
    r = subprocess.run([driver, "Preset applied", "ACC wet: \"Rally night\" for Monza"], env=env,
                       capture_output=True, text=True, timeout=60)
    got = open(shown).read() if os.path.exists(shown) else ""
    want = "vorn-hub|io.github.vornhub.Studio|Preset applied|ACC wet: \"Rally night\" for Monza\n"
    if r.returncode != 0 or got != want:
        print("FAIL: shown", repr(got), "status", r.returncode, r.stderr)
        status = 1
finally:
    for p in reversed(procs):
        p.terminate()
        p.wait()
    shutil.rmtree(root, ignore_errors=True)
if status == 0:
    print("notifications reach the desktop's service, and fail plainly without one")
sys.exit(status)
