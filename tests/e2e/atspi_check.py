"""What a screen reader sees of the running tool over the accessibility bus: the window's
buttons by name, none without one; real keys (Tab to "Start Settings", Enter, Escape) move
between the pages, with no window manager; and pressing "Start Settings" through the bus
shows the settings page instead of the home page. With the hub gone (the simulator's
process id is the first argument), the connection overlay is the window's status."""
import os
import signal
import sys
import time

try:
    import pyatspi
except ImportError:
    print("SKIP: python3-pyatspi is missing")
    sys.exit(77)

APP = "vorn-hub-studio"
KEY_TAB, KEY_RETURN, KEY_ESCAPE = 0xFF09, 0xFF0D, 0xFF1B
CONTROL_ROLES = {"push button", "check box", "slider", "color chooser", "combo box", "menu item"}


def find_app(timeout):
    end = time.time() + timeout
    while time.time() < end:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name == APP:
                return app
        time.sleep(0.2)
    return None


def nodes(node, out):
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is None:
            continue
        out.append(child)
        nodes(child, out)
    return out


def buttons(app):
    return {n.name: n for n in nodes(app, []) if n.getRoleName() == "push button"}


def focused(app):
    return [n.name for n in nodes(app, []) if n.getState().contains(pyatspi.STATE_FOCUSED)]


def press(keysym):
    pyatspi.Registry.generateKeyboardEvent(keysym, None, pyatspi.KEY_SYM)


def home_shown(app):
    names = buttons(app)
    return "Start Settings" in names and "Back" not in names


def settings_shown(app):
    names = buttons(app)
    return "Back" in names and "Start Settings" not in names


def wait_for(what, timeout, check):
    end = time.time() + timeout
    while time.time() < end:
        if check():
            return True
        time.sleep(0.2)
    print("FAIL: " + what)
    return False


def wait_for_quiet(check, timeout=2):
    end = time.time() + timeout
    while time.time() < end:
        if check():
            return True
        time.sleep(0.1)
    return False


def main():
    app = find_app(20)
    if app is None:
        print("FAIL: the tool did not appear on the accessibility bus")
        return 1
    if not wait_for("no named window buttons", 20,
                    lambda: {"Minimise", "Close", "Start Settings"} <= buttons(app).keys()):
        print(sorted(buttons(app).keys()))
        return 1
    everything = nodes(app, [])
    nameless = [n.getRoleName() for n in everything
                if n.getRoleName() in CONTROL_ROLES and not n.name.strip()]
    if nameless:
        print("FAIL: controls without a name: %s" % nameless)
        return 1
    if any(n.getRoleName() == "status bar" for n in everything):
        print("FAIL: the connection overlay is exposed while hidden")
        return 1

    # The keyboard, as a user without a mouse or window manager has it.
    for _ in range(12):
        press(KEY_TAB)
        if wait_for_quiet(lambda: focused(app) == ["Start Settings"]):
            break
    else:
        print("FAIL: Tab never reached Start Settings; focus on %s" % focused(app))
        return 1
    press(KEY_RETURN)
    if not wait_for("Enter on Start Settings did not open the settings page", 10,
                    lambda: settings_shown(app)):
        return 1
    press(KEY_ESCAPE)
    if not wait_for("Escape on the settings page did not go back", 10, lambda: home_shown(app)):
        return 1

    start = buttons(app)["Start Settings"]
    action = start.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    if "Press" not in names:
        print("FAIL: Start Settings has no press action: %s" % names)
        return 1
    action.doAction(names.index("Press"))
    if not wait_for("the settings page did not replace the home page", 10,
                    lambda: settings_shown(app)):
        print(sorted(buttons(app).keys()))
        return 1
    print("named buttons: %s" % ", ".join(sorted(buttons(app).keys())))

    if len(sys.argv) > 1:
        os.kill(int(sys.argv[1]), signal.SIGTERM)
        frame = app.getChildAtIndex(0)

        def status():
            bars = [n.name for n in nodes(app, []) if n.getRoleName() == "status bar"]
            return bars == ["Connect your hub to PC Loading..."] and frame.description == bars[0]

        if not wait_for("no connection status once the hub went away", 10, status):
            print([(n.getRoleName(), n.name) for n in nodes(app, [])])
            return 1
        if "Back" in buttons(app):
            print("FAIL: the page under the overlay is still exposed")
            return 1
        print("status: %s" % frame.description)
    return 0


if __name__ == "__main__":
    sys.exit(main())
