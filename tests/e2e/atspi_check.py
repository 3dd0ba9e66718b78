"""What a screen reader sees of the running tool over the accessibility bus: the window's
buttons by name, none without one; real keys (Tab to "Start Settings", Enter, Escape) move
between the pages, with no window manager; and pressing "Start Settings" through the bus
shows the settings page instead of the home page. A closed drop-down reads its value (its
text, and the selected item of its list), a pick is announced and read anew, a slider
takes a value set through the bus, and the name dialog is named with its field as its child.
With the hub gone (the simulator's process id is the
first argument), the connection overlay is the window's status."""
import os
import signal
import sys
import time

try:
    import pyatspi
    from gi.repository import GLib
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


BACK_HOME = "Back to the home page"


def home_shown(app):
    names = buttons(app)
    return "Start Settings" in names and BACK_HOME not in names


def settings_shown(app):
    names = buttons(app)
    return BACK_HOME in names and "Start Settings" not in names


def pause(seconds):
    """Sleeps while handing the bus's events to the listeners."""
    end = time.time() + seconds
    context = GLib.MainContext.default()
    while True:
        while context.pending():
            context.iteration(False)
        if time.time() >= end:
            return
        time.sleep(min(0.05, max(0.0, end - time.time())))


def wait_for(what, timeout, check):
    end = time.time() + timeout
    while time.time() < end:
        if check():
            return True
        pause(0.2)
    print("FAIL: " + what)
    return False


def wait_for_quiet(check, timeout=2):
    end = time.time() + timeout
    while time.time() < end:
        if check():
            return True
        pause(0.1)
    return False


class Heard:
    """The events of some types, with the name of their source, as they arrive."""

    def __init__(self, *types):
        self.events = []
        self.types = types
        pyatspi.Registry.registerEventListener(self.keep, *types)

    def keep(self, event):
        try:
            self.events.append((event.type, event.source.name, event.source.getRoleName()))
        except Exception:  # a source already gone
            pass

    def has(self, kind, name):
        return any(t.startswith(kind) and n == name for t, n, _ in self.events)

    def close(self):
        pyatspi.Registry.deregisterEventListener(self.keep, *self.types)


def combos(app):
    return {n.name: n for n in nodes(app, []) if n.getRoleName() == "combo box"}


def value_of(combo):
    """What a screen reader reads of a closed combo box: its text and the selected item of
    its list, which must agree."""
    text = combo.queryText().getText(0, -1)
    lists = [combo.getChildAtIndex(i) for i in range(combo.childCount)]
    lists = [c for c in lists if c is not None and c.getRoleName() == "list"]
    if len(lists) != 1:
        return text, "the combo box %r has %d lists" % (combo.name, len(lists))
    items = [lists[0].getChildAtIndex(i) for i in range(lists[0].childCount)]
    selected = [i.name for i in items if i.getState().contains(pyatspi.STATE_SELECTED)]
    # A value the list lacks (a configuration's name that no stored preset has) selects none.
    listed = any(i.name == text for i in items)
    if selected != ([text] if listed else []):
        return text, "%r reads %r but its list selects %s" % (combo.name, text, selected)
    return text, None


def check_combo(app, name, wanted=None):
    found = combos(app)
    if name not in found:
        print("FAIL: no combo box %r among %s" % (name, sorted(found)))
        return None
    text, problem = value_of(found[name])
    if problem:
        print("FAIL: " + problem)
        return None
    if not text.strip() or (wanted is not None and not wanted(text)):
        print("FAIL: the combo box %r reads %r" % (name, text))
        return None
    print("%s: %s" % (name, text))
    return found[name]


def do(node, action_name):
    action = node.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    if action_name not in names:
        print("FAIL: %r has no %s action: %s" % (node.name, action_name, names))
        return False
    action.doAction(names.index(action_name))
    return True


def pick_another(app, name):
    """Opens the combo box and presses another item of its list through the bus; the combo box
    then reads that item, and the bus told of the change."""
    combo = check_combo(app, name)
    if combo is None:
        return False
    before = combo.queryText().getText(0, -1)
    # The bridge sends a value's change only to a listener of value changes, as Orca is.
    heard = Heard("object:selection-changed", "object:property-change:accessible-name",
                  "object:value-changed")
    try:
        if not do(combo, "Press"):
            return False
        if not wait_for("%r did not open" % name, 10,
                        lambda: combo.getState().contains(pyatspi.STATE_EXPANDED)):
            return False
        items = combo.getChildAtIndex(0)
        other = next((items.getChildAtIndex(i) for i in range(items.childCount)
                      if items.getChildAtIndex(i).name != before), None)
        if other is None:
            print("FAIL: %r has nothing else to pick" % name)
            return False
        wanted = other.name
        if not do(other, "Press"):
            return False
        if not wait_for("%r did not read the picked %r" % (name, wanted), 10,
                        lambda: combo.queryText().getText(0, -1) == wanted and
                        not combo.getState().contains(pyatspi.STATE_EXPANDED)):
            return False
        if not wait_for("no selection change of %r was announced" % name, 10,
                        lambda: heard.has("object:selection-changed", name)):
            print(heard.events)
            return False
        if value_of(combo) != (wanted, None):
            print("FAIL: after the pick %r reads %s" % (name, value_of(combo)))
            return False
        print("%s: picked %s" % (name, wanted))
        return True
    finally:
        heard.close()


def set_slider(app, name, wanted):
    sliders = [n for n in nodes(app, []) if n.getRoleName() == "slider" and n.name == name]
    if len(sliders) != 1:
        print("FAIL: %d sliders named %r" % (len(sliders), name))
        return False
    value = sliders[0].queryValue()
    heard = Heard("object:property-change:accessible-value", "object:value-changed")
    try:
        value.currentValue = float(wanted)
        if not wait_for("%r did not take %d" % (name, wanted), 10,
                        lambda: int(value.currentValue) == wanted):
            return False
        if not wait_for("no value change of %r was announced" % name, 10,
                        lambda: heard.has("object:property-change:accessible-value", name)):
            return False
        print("%s: set to %d" % (name, wanted))
        return True
    finally:
        heard.close()


NAME_DIALOG = "Create a New Configuration"


def name_dialog(app):
    """"New" by the keyboard opens the name dialog: a dialog named by its title whose field
    is its own child; Escape closes it."""
    for _ in range(60):
        if focused(app) == ["New"]:
            break
        press(KEY_TAB)
        wait_for_quiet(lambda: focused(app) == ["New"], 0.5)
    else:
        print("FAIL: Tab never reached New; focus on %s" % focused(app))
        return False
    press(KEY_RETURN)

    def dialog():
        found = [n for n in nodes(app, []) if n.getRoleName() == "dialog"]
        return found[0] if len(found) == 1 else None

    if not wait_for("New opened no dialog", 10, lambda: dialog() is not None):
        return False
    box = dialog()
    if box.name != NAME_DIALOG:
        print("FAIL: the name dialog is named %r" % box.name)
        return False
    fields = [box.getChildAtIndex(i) for i in range(box.childCount)]
    fields = [f for f in fields if f is not None and f.getRoleName() == "text"]
    if len(fields) != 1 or fields[0].name != "Enter Name" or fields[0].parent != box:
        print("FAIL: the dialog's field: %s" % [(f.name, f.parent.name) for f in fields])
        return False
    print("%s: field %s" % (box.name, fields[0].name))
    press(KEY_ESCAPE)
    return wait_for("Escape left the name dialog open", 10, lambda: dialog() is None)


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
    # A drop-down's rows are items of its list only, never texts of the page.
    if any(n.getRoleName() == "list item" and n.parent.getRoleName() != "list"
           for n in everything):
        print("FAIL: a list item outside a list")
        return 1
    if check_combo(app, "Car") is None or not pick_another(app, "Car"):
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
    if check_combo(app, "Starting light effect", lambda t: t.startswith("Effect ")) is None:
        return 1
    if check_combo(app, "Configuration presets") is None:
        return 1
    if not pick_another(app, "Starting light effect"):
        return 1
    if not set_slider(app, "Daytime brightness", 57):
        return 1
    if not name_dialog(app):
        return 1

    if len(sys.argv) > 1:
        os.kill(int(sys.argv[1]), signal.SIGTERM)
        frame = app.getChildAtIndex(0)

        def status():
            bars = [n.name for n in nodes(app, []) if n.getRoleName() == "status bar"]
            return bars == ["Connect your hub to PC Loading..."] and frame.description == bars[0]

        if not wait_for("no connection status once the hub went away", 10, status):
            print([(n.getRoleName(), n.name) for n in nodes(app, [])])
            return 1
        if BACK_HOME in buttons(app):
            print("FAIL: the page under the overlay is still exposed")
            return 1
        print("status: %s" % frame.description)
    return 0


if __name__ == "__main__":
    sys.exit(main())
