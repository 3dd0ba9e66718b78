#!/usr/bin/env python3
"""The bash completion as a user meets it: an interactive bash on a terminal, Tab pressed
after a partial word. Preset, function and file names with spaces come back as one quoted
word; folders are descended into."""
import os
import pty
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

cli, sim, files, completion = (os.path.abspath(a) for a in sys.argv[1:5])
if not os.path.exists("/usr/share/bash-completion/bash_completion"):
    print("SKIPPED: bash-completion is not installed")
    sys.exit(77)

root = tempfile.mkdtemp(prefix="vorn-completion-")
failures = []


def check(what, ok, seen=""):
    if not ok:
        failures.append(what)
        print("FAIL:", what, "\n  saw:", repr(seen[-300:]))


try:
    prog = os.path.join(root, "prog")
    os.makedirs(prog)
    shutil.copy(cli, os.path.join(prog, "vorn-hub"))
    shutil.copytree(files, os.path.join(prog, "files"))
    for name in ("My preset", "Monza"):
        with open(os.path.join(prog, "files", "Touring Coupe", name), "wb") as f:
            f.write(bytes(117))
    os.makedirs(os.path.join(root, "work", "race docs"))
    open(os.path.join(root, "work", "race docs", "wet setup.json"), "w").close()

    socket = os.path.join(root, "hub.sock")
    hub = subprocess.Popen([sim, "--socket", socket], stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 20
    while not os.path.exists(socket) and time.monotonic() < deadline:
        time.sleep(0.02)

    env = {"PATH": prog + ":/usr/bin:/bin", "HOME": root, "TERM": "dumb", "PS1": "$ ",
           "INPUTRC": "/dev/null", "VORN_HUB_SOCKET": socket, "LANG": "C.UTF-8"}
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(os.path.join(root, "work"))
        os.execve("/bin/bash", ["bash", "--norc", "--noprofile", "-i"], env)

    def read_until(text, timeout=20):
        seen = ""
        deadline = time.monotonic() + timeout
        while text not in seen and time.monotonic() < deadline:
            ready, _, _ = select.select([fd], [], [], 0.2)
            if ready:
                try:
                    seen += os.read(fd, 4096).decode("utf-8", "replace")
                except OSError:
                    break
        return seen

    def complete(typed, want):
        """Types a line and Tab, then asks bash what the line became."""
        os.write(fd, (typed + "\t").encode())
        time.sleep(0.05)
        # Ctrl-E, then a marker the line cannot hold otherwise, and Ctrl-U to drop it all.
        os.write(fd, b"\x05#END#")
        seen = read_until("#END#")
        os.write(fd, b"\x15\n")
        read_until("$ ")
        check(f"{typed!r} completes to {want!r}", want + "#END#" in seen.replace("\x07", ""), seen)

    os.write(fd, f"source /usr/share/bash-completion/bash_completion; source {completion}\n".encode())
    os.write(fd, b"echo READY\n")
    read_until("READY\r\n$ ")

    complete("vorn-hub ap", "vorn-hub apply ")
    complete("vorn-hub apply My", "vorn-hub apply My\\ preset ")
    complete("vorn-hub export --car 0 Mo", "vorn-hub export --car 0 Monza ")
    complete("vorn-hub presets rename My", "vorn-hub presets rename My\\ preset ")
    complete("vorn-hub games add --exe a.exe --preset My", "vorn-hub games add --exe a.exe --preset My\\ preset ")
    complete("vorn-hub set function button1 Headlights", "vorn-hub set function button1 Headlights\\ On/Off ")
    complete("vorn-hub import race", "vorn-hub import race\\ docs/")
    complete("vorn-hub import race\\ docs/wet", "vorn-hub import race\\ docs/wet\\ setup.json ")
    complete("vorn-hub export Monza --car 0 --cu", "vorn-hub export Monza --car 0 --current ")
    # After --as a new name is typed: no file names are offered.
    complete("vorn-hub import x.json --as race", "vorn-hub import x.json --as race")
    os.write(fd, b"exit\n")
    os.waitpid(pid, 0)
    hub.send_signal(signal.SIGTERM)
    hub.wait()
finally:
    shutil.rmtree(root, ignore_errors=True)

if failures:
    sys.exit(1)
print("completion: presets, functions, files and folders complete as one quoted word")
