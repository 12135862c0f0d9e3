#!/usr/bin/env python3
"""Walks pagora's accessibility tree the way a screen reader sees it.

Starts the real program under a private X server (Xvfb), a private D-Bus
session and its own AT-SPI bus, then reads the tree with pyatspi: the main
window with its menus, the text window, and every dialog it can open (the
Open dialog, an Image menu dialog, the OCR options, About). Fails on every
interactive object whose accessible name is empty or carries menu dressing
(padding, brackets, a tab with the shortcut, an & marker), on a top-level
menu without an Alt key (or two sharing one), on option menu items whose
check mark does not follow the option, on a status bar that does not expose
its message and progress, and on a status bar that stays silent while a
long image command runs on the page.

Usage: walk_accessible_tree.py PROGRAM IMAGE
Every process it starts is stopped again, also when a check fails.
"""

import ctypes
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

DEADLINE = time.monotonic() + 100  # the whole run stays well under 2 minutes
MARK = "PAGORA_A11Y_WALK"  # set in the environment of everything started here

started = []  # Popen objects, stopped in reverse order


def fail_now(message):
    print("FATAL: " + message, flush=True)
    raise SystemExit(2)


def die_with_parent():
    # A child must not outlive this script, even when it is killed.
    ctypes.CDLL("libc.so.6", use_errno=True).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


def start(argv, env, **kw):
    proc = subprocess.Popen(argv, env=env, preexec_fn=die_with_parent, **kw)
    started.append(proc)
    return proc


def marked_processes(token):
    """Pids of processes carrying our mark, e.g. services a bus activated."""
    pids = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        try:
            with open(f"/proc/{entry}/environ", "rb") as f:
                if f"{MARK}={token}".encode() in f.read().split(b"\0"):
                    pids.append(int(entry))
        except OSError:
            pass
    return pids


def stop_all(token):
    for proc in reversed(started):
        if proc.poll() is None:
            proc.terminate()
    for proc in reversed(started):
        try:
            proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
    # What the buses started on their own (the registry daemon, the
    # accessibility bus) carries the mark too; a launcher that was just
    # stopped may still be starting one, hence a second look.
    for attempt in range(2):
        for pid in marked_processes(token):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        time.sleep(0.2)


def wait_for(what, probe, seconds):
    limit = min(time.monotonic() + seconds, DEADLINE)
    while time.monotonic() < limit:
        value = probe()
        if value:
            return value
        time.sleep(0.1)
    fail_now(f"timed out waiting for {what}")


def set_up(work, token):
    env = dict(os.environ)
    for key in ("HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "TMPDIR"):
        env[key] = os.path.join(work, key.lower())
        os.makedirs(env[key], mode=0o700, exist_ok=True)
    env[MARK] = token
    env.pop("SESSION_MANAGER", None)

    # Xvfb picks a free display itself and tells which one it took, so runs
    # side by side never race for one.
    read_end, write_end = os.pipe()
    start(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
          env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, pass_fds=(write_end,))
    os.close(write_end)
    with os.fdopen(read_end) as answer:
        display = answer.readline().strip()
    if not display.isdigit():
        fail_now("Xvfb did not start")
    env["DISPLAY"] = f":{display}"

    bus = start(["dbus-daemon", "--session", "--nofork", "--print-address=1"], env,
                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    address = bus.stdout.readline().strip()
    if not address:
        fail_now("the private session bus did not start")
    env["DBUS_SESSION_BUS_ADDRESS"] = address

    start(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], env,
          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    env["QT_ACCESSIBILITY"] = "1"
    env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
    env["QT_QPA_PLATFORM"] = "xcb"
    env["NO_AT_BRIDGE"] = "0"
    env.pop("AT_SPI_BUS_ADDRESS", None)
    # pyatspi finds the accessibility bus through this process's session bus.
    os.environ.update({k: env[k] for k in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR")})
    os.environ[MARK] = token
    return env


# ---------------------------------------------------------------- the checks

def role_sets(pyatspi):
    r = pyatspi
    interactive = {
        r.ROLE_PUSH_BUTTON, r.ROLE_TOGGLE_BUTTON, r.ROLE_MENU_ITEM, r.ROLE_CHECK_MENU_ITEM,
        r.ROLE_RADIO_MENU_ITEM, r.ROLE_MENU, r.ROLE_CHECK_BOX, r.ROLE_RADIO_BUTTON,
        r.ROLE_COMBO_BOX, r.ROLE_TEXT, r.ROLE_ENTRY, r.ROLE_PASSWORD_TEXT, r.ROLE_SLIDER,
        r.ROLE_SCROLL_BAR, r.ROLE_SPIN_BUTTON, r.ROLE_LIST, r.ROLE_LIST_BOX, r.ROLE_PAGE_TAB,
        r.ROLE_PAGE_TAB_LIST, r.ROLE_TREE, r.ROLE_TREE_TABLE, r.ROLE_TABLE,
    }
    menu_items = {r.ROLE_MENU_ITEM, r.ROLE_CHECK_MENU_ITEM, r.ROLE_RADIO_MENU_ITEM, r.ROLE_MENU}
    return interactive, menu_items


def name_fault(name):
    if not name or not name.strip():
        return "no name"
    if name != name.strip() or "  " in name:
        return "padded name"
    if "\t" in name:
        return "shortcut text in the name"
    if re.match(r"^\[.*\]$", name):
        return "bracketed name"
    if re.search(r"&(?!&)", name) and "&&" not in name:
        return "mnemonic marker in the name"
    return None


def walk(node, depth=0, seen=None):
    """Every descendant of NODE (Qt's menus hang below their menu items)."""
    if seen is None:
        seen = set()
    if depth > 40:
        return
    try:
        count = node.childCount
    except Exception:
        return
    for i in range(count):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        if child is None:
            continue
        key = (child.path if hasattr(child, "path") else id(child))
        if key in seen:
            continue
        seen.add(key)
        yield child
        yield from walk(child, depth + 1, seen)


def describe(pyatspi, obj):
    chain = []
    node = obj
    for _ in range(6):
        try:
            node = node.parent
        except Exception:
            break
        if node is None or node.getRole() == pyatspi.ROLE_APPLICATION:
            break
        if node.name:
            chain.append(node.name)
    where = " < ".join(chain[:3])
    return f"{obj.getRoleName()} {obj.name!r}" + (f" (in {where})" if where else "")


class Walker:
    def __init__(self, pyatspi, app):
        self.pyatspi = pyatspi
        self.app = app
        self.interactive, self.menu_items = role_sets(pyatspi)
        self.faults = []
        try:
            version = tuple(int(x) for x in app.queryApplication().version.split(".")[:2])
        except Exception:
            version = (0, 0)
        self.bridge_has_checkable = version >= (6, 5)

    def fault(self, text):
        if text not in self.faults:
            self.faults.append(text)
            print("  " + text, flush=True)

    def check_names(self, window, label):
        print(f"{label}: {window.getRoleName()} {window.name!r}", flush=True)
        count = 0
        for obj in walk(window):
            try:
                role = obj.getRole()
                states = obj.getState()
            except Exception:
                continue
            if role not in self.interactive:
                continue
            # Hidden controls are out of a reader's reach; menu items of a
            # closed menu are not (they are read as soon as it opens).
            if role not in self.menu_items and not states.contains(self.pyatspi.STATE_SHOWING):
                continue
            count += 1
            problem = name_fault(obj.name)
            if problem:
                self.fault(f"{label}: {problem}: {describe(self.pyatspi, obj)}")
        print(f"  {count} interactive objects", flush=True)
        return count

    def windows(self):
        out = []
        for i in range(self.app.childCount):
            try:
                out.append(self.app.getChildAtIndex(i))
            except Exception:
                pass
        return [w for w in out if w is not None]

    def window_named(self, pattern, seconds=10):
        def probe():
            for w in self.windows():
                try:
                    if re.search(pattern, w.name or "") and w.getState().contains(self.pyatspi.STATE_SHOWING):
                        return w
                except Exception:
                    pass
            return None
        return wait_for(f"a window named {pattern!r}", probe, seconds)

    def find(self, root, role, name_pattern):
        for obj in walk(root):
            try:
                if obj.getRole() in role and re.search(name_pattern, obj.name or ""):
                    return obj
            except Exception:
                pass
        return None


def do_action(pyatspi, obj, names=("press", "click", "toggle", "activate", "showmenu")):
    """Runs the object's default action. A modal dialog opened by the action
    may hold the reply back; the action has happened all the same."""
    action = obj.queryAction()
    index = 0
    for i in range(action.nActions):
        if action.getName(i).lower().replace(" ", "") in names:
            index = i
            break
    try:
        action.doAction(index)
    except Exception:
        pass


def close_dialog(walker, dialog):
    p = walker.pyatspi
    for pattern in (r"^Cancel$", r"^Close$", r"^OK$"):
        button = walker.find(dialog, {p.ROLE_PUSH_BUTTON}, pattern)
        if button is not None:
            do_action(p, button)
            break
    limit = time.monotonic() + 8
    while time.monotonic() < limit:
        try:
            if not dialog.getState().contains(p.STATE_SHOWING):
                return
        except Exception:
            return
        time.sleep(0.1)
    walker.fault(f"dialog {dialog.name!r} did not close")


def open_from_menu(walker, frame, path, title_pattern):
    """Runs the menu item at PATH (menu names, by the visible words) and
    returns the dialog whose title matches TITLE_PATTERN."""
    p = walker.pyatspi
    node = frame
    for step in path:
        found = walker.find(node, walker.menu_items, r"^\W*" + re.escape(step) + r"\W*(\t.*)?$")
        if found is None:
            fail_now(f"menu item {step!r} of {path} not found")
        node = found
    do_action(p, node)
    return walker.window_named(title_pattern)


def check_menu_bar(walker, frame):
    p = walker.pyatspi
    bar = next((o for o in walk(frame) if o.getRole() == p.ROLE_MENU_BAR), None)
    if bar is None:
        walker.fault("main window: no menu bar")
        return
    keys = {}
    for i in range(bar.childCount):
        item = bar.getChildAtIndex(i)
        binding = ""
        try:
            action = item.queryAction()
            binding = action.getKeyBinding(0) if action.nActions else ""
        except Exception:
            pass
        m = re.search(r"Alt\+(\w)", binding or "", re.I)
        if not m:
            walker.fault(f"main window: menu {item.name!r} has no Alt key")
            continue
        letter = m.group(1).upper()
        if letter in keys:
            walker.fault(f"main window: menus {keys[letter]!r} and {item.name!r} share Alt+{letter}")
        keys[letter] = item.name


def check_toggle(walker, frame, path, expected):
    """The menu item at PATH toggles an option: it must say so, show the
    option's state (EXPECTED at start) and follow it when used."""
    p = walker.pyatspi
    node = frame
    for step in path:
        node = walker.find(node, walker.menu_items, r"^\W*" + re.escape(step) + r"\W*$")
        if node is None:
            walker.fault(f"menu item {path} not found")
            return
    label = " > ".join(path)

    def checked():
        return node.getState().contains(p.STATE_CHECKED)

    # Qt's bridge passes the checkable state on from Qt 6.5; before, only
    # the check mark itself reaches the reader, and that is checked below.
    if walker.bridge_has_checkable and not node.getState().contains(p.STATE_CHECKABLE):
        states = [p.stateToString(st) for st in node.getState().getStates()]
        walker.fault(f"main window: option item {label!r} is not checkable "
                     f"({node.getRoleName()}: {', '.join(states)})")
        return
    if checked() != expected:
        walker.fault(f"main window: option item {label!r} shows {checked()} for an option that is {expected}")
        return
    if expected:
        return  # switching a chosen language or mode on again proves nothing here
    do_action(p, node)
    limit = time.monotonic() + 5
    while time.monotonic() < limit and not checked():
        time.sleep(0.1)
    if not checked():
        walker.fault(f"main window: option item {label!r} stays unchecked after switching it on")
    do_action(p, node)
    limit = time.monotonic() + 5
    while time.monotonic() < limit and checked():
        time.sleep(0.1)
    if checked():
        walker.fault(f"main window: option item {label!r} stays checked after switching it off")


def check_status_bar(walker, frame):
    p = walker.pyatspi
    bar = next((o for o in walk(frame) if o.getRole() == p.ROLE_STATUS_BAR), None)
    if bar is None:
        walker.fault("main window: no status bar")
        return
    # The message at start depends on the machine ("Ready", or that no sound
    # output answers); whatever it is, a label must carry it as its name.
    locks = {"Caps Lock", "Num Lock", "Scroll Lock"}
    labels = [o for o in walk(bar) if o.getRole() == p.ROLE_LABEL and o.name and o.name not in locks]
    if not labels:
        walker.fault("main window: the status message is not a label's name")
    bars = [o for o in walk(bar) if o.getRole() == p.ROLE_PROGRESS_BAR]
    if not bars:
        walker.fault("main window: the progress display is not exposed")
        return
    try:
        value = bars[0].queryValue()
        if value.maximumValue != 100 or value.minimumValue != 0:
            walker.fault("main window: the progress bar does not count 0 to 100")
    except NotImplementedError:
        walker.fault("main window: the progress bar has no value")


def check_live_status(walker, frame):
    """A long image command on the open page shows its progress in the
    status bar: the progress bar must announce its value as it changes and
    the status label its new message, the way a reader hears them without
    going looking."""
    p = walker.pyatspi
    from gi.repository import GLib

    heard = []

    def listener(event):
        # Only the status bar's own objects count (the progress dialog has a
        # bar of its own): the label in the status bar, the bar in the label.
        try:
            role = event.source.getRole()
            parent = event.source.parent
            home = p.ROLE_STATUS_BAR if role == p.ROLE_LABEL else p.ROLE_LABEL
            if parent is not None and parent.getRole() == home:
                heard.append((event.type, role, event.source.name))
        except Exception:
            pass

    types = ("object:property-change:accessible-name", "object:property-change:accessible-value")
    p.Registry.registerEventListener(listener, *types)
    try:
        time.sleep(1)  # the program learns of the listener over the bus
        image_menu = walker.find(frame, walker.menu_items, r"^Image$")
        item = walker.find(image_menu, walker.menu_items, r"^Image Equalize$") if image_menu else None
        if item is None:
            walker.fault("main window: \"Image Equalize\" is not in the Image menu")
            return
        context = GLib.MainContext.default()

        def seen(kind, role):
            return any(t.endswith(kind) and r == role for t, r, n in heard)

        # A loaded machine may finish the command between two progress
        # reports: a second run then.
        progress_dialog_checked = False
        for _ in range(2):
            do_action(p, item)
            limit = min(time.monotonic() + 15, DEADLINE - 30)
            while time.monotonic() < limit:
                while context.iteration(False):
                    pass
                if not progress_dialog_checked:
                    for w in walker.windows():
                        try:
                            if w.name == "Image Equalize" and w.getState().contains(p.STATE_SHOWING):
                                walker.check_names(w, "progress dialog")
                                progress_dialog_checked = True
                        except Exception:
                            pass
                if seen("accessible-value", p.ROLE_PROGRESS_BAR) and seen("accessible-name", p.ROLE_LABEL):
                    break
                time.sleep(0.05)
            if seen("accessible-value", p.ROLE_PROGRESS_BAR) and seen("accessible-name", p.ROLE_LABEL):
                break
        values = sorted({n for t, r, n in heard if r == p.ROLE_PROGRESS_BAR and t.endswith("accessible-value")})
        print(f"progress announced by the bar named {values}", flush=True)
        if not seen("accessible-value", p.ROLE_PROGRESS_BAR):
            walker.fault("main window: no progress value was announced while the page was equalized")
        if not seen("accessible-name", p.ROLE_LABEL):
            walker.fault("main window: the status label announced no change while the page was equalized")
    finally:
        p.Registry.deregisterEventListener(listener, *types)


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    program, image = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    for tool in ("Xvfb", "dbus-daemon"):
        if shutil.which(tool) is None:
            fail_now(f"{tool} is not installed")
    if not os.path.exists("/usr/libexec/at-spi-bus-launcher"):
        fail_now("at-spi2-core is not installed")

    token = f"{os.getpid()}-{time.time_ns()}"
    work = tempfile.mkdtemp(prefix="pagora-a11y-")
    def stop_on_signal(signum, _frame):
        # Python may be deep in a bus call: stop everything from here.
        stop_all(token)
        shutil.rmtree(work, ignore_errors=True)
        os._exit(128 + signum)

    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(sig, stop_on_signal)
    try:
        env = set_up(work, token)
        import pyatspi  # after the session bus is known

        # A copy of the page, so nothing of the source tree is touched.
        page = os.path.join(work, os.path.basename(image))
        shutil.copy(image, page)
        log = open(os.path.join(work, "pagora.log"), "w")
        start([program, page], env, stdout=log, stderr=subprocess.STDOUT, cwd=work)

        desktop = pyatspi.Registry.getDesktop(0)

        def find_app():
            for i in range(desktop.childCount):
                try:
                    a = desktop.getChildAtIndex(i)
                    if a is not None and a.name == "pagora" and a.childCount > 0:
                        return a
                except Exception:
                    pass
            return None

        app = wait_for("pagora on the accessibility bus", find_app, 40)
        walker = Walker(pyatspi, app)
        frame = walker.window_named(r"^Pagora Demo Image Window", 20)
        text = walker.window_named(r"^Pagora Text Window", 20)
        # The page given on the command line is open before the dialogs come.
        wait_for("the page window", lambda: walker.find(frame, {pyatspi.ROLE_INTERNAL_FRAME,
                 pyatspi.ROLE_FRAME, pyatspi.ROLE_SCROLL_PANE, pyatspi.ROLE_PANEL,
                 pyatspi.ROLE_IMAGE, pyatspi.ROLE_CANVAS}, re.escape(os.path.basename(page))), 20)

        total = walker.check_names(frame, "main window")
        check_menu_bar(walker, frame)
        check_status_bar(walker, frame)
        total += walker.check_names(text, "text window")
        check_live_status(walker, frame)
        check_toggle(walker, frame, ["Settings", "Auto-OCR On/Off"], False)
        check_toggle(walker, frame, ["Settings", "Accessible Mode"], False)
        check_toggle(walker, frame, ["Settings", "Language", "English"], True)

        dialogs = [
            (["File", "Open..."], r"^Image Open$"),
            (["Image", "Brightness"], r"Brightness"),
            (["Settings", "OCR"], r"OCR"),
            (["Help", "About"], r"About"),
        ]
        for path, title in dialogs:
            dialog = open_from_menu(walker, frame, path, title)
            total += walker.check_names(dialog, f"dialog {dialog.name!r}")
            close_dialog(walker, dialog)

        print(f"{total} interactive objects checked, {len(walker.faults)} faults", flush=True)
        return 1 if walker.faults else 0
    finally:
        stop_all(token)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
