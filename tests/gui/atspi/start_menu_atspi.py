#!/usr/bin/python3
"""The real program as a screen reader meets it over AT-SPI.

Starts `nimbrel` (first argument) with a fresh data folder under the AT-SPI
bus of the D-Bus session this runs in (run it through run_atspi.sh), finds
the window's frame and the glass start menu's five buttons as push buttons
with their texts and on-screen places, presses "开始游戏" through its
accessible action and waits for the level list to show. Then, as a screen
reader is told: while the name dialog is open, "新建 +" behind it is not
showing and its press does nothing; in the editor, "撤销" and "重做" with
nothing to undo are not enabled. Every wait is bounded; the program is
stopped however the check ends.
"""

import os
import subprocess
import sys
import tempfile
import time

import pyatspi

MENU = ["开始游戏", "个人中心", "设置", "更新公告", "前往官网"]
LIST_BUTTON = "新建 +"
TIMEOUT_S = 8.0


def fail(message, tree=None):
    print("FAIL: " + message, file=sys.stderr)
    if tree is not None:
        print(dump(tree), file=sys.stderr)
    sys.exit(1)


def showing(node):
    try:
        return node.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def extents(node):
    try:
        e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return (e.x, e.y, e.width, e.height)
    except Exception:
        return None


def walk(node, depth=0):
    if node is None or depth > 40:
        return
    yield node, depth
    for i in range(node.childCount):
        yield from walk(node.getChildAtIndex(i), depth + 1)


def dump(root):
    lines = []
    for node, depth in walk(root):
        if depth > 0 and not showing(node):
            continue
        lines.append("  " * depth + "%s %r %s" % (node.getRoleName(), node.name, extents(node)))
        if len(lines) > 200:
            break
    return "\n".join(lines)


def wait_for(what, timeout=TIMEOUT_S):
    deadline = time.monotonic() + timeout
    while True:
        found = what()
        if found:
            return found
        if time.monotonic() > deadline:
            return None
        time.sleep(0.1)


def find_app(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:
            continue
    return None


def shown_buttons(frame, name):
    return [n for n, _ in walk(frame)
            if n.getRole() == pyatspi.ROLE_PUSH_BUTTON and n.name == name and showing(n)]


def press(node):
    action = node.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    if "Press" not in names:
        return False
    action.doAction(names.index("Press"))
    return True


def enabled(node):
    state = node.getState()
    return state.contains(pyatspi.STATE_ENABLED) or state.contains(pyatspi.STATE_SENSITIVE)


def main():
    program = sys.argv[1]
    data_dir = tempfile.mkdtemp(prefix="nimbrel-atspi-")
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    app_proc = subprocess.Popen([program, "--data-dir", data_dir], env=env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        app = wait_for(lambda: find_app(app_proc.pid))
        if app is None:
            fail("the program never showed up on the AT-SPI bus")
        frame = wait_for(lambda: next((c for c in (app.getChildAtIndex(i) for i in range(app.childCount))
                                       if c is not None and c.getRole() == pyatspi.ROLE_FRAME), None))
        if frame is None:
            fail("the application node has no frame (window)", app)
        fe = extents(frame)
        if not fe or fe[2] <= 0 or fe[3] <= 0:
            fail("the frame has no extent: %r" % (fe,), frame)

        # The five menu buttons, top to bottom, inside the frame.
        if not wait_for(lambda: all(shown_buttons(frame, n) for n in MENU)):
            fail("the start menu's buttons are not all shown push buttons", frame)
        last_y = None
        for name in MENU:
            button = shown_buttons(frame, name)[0]
            e = extents(button)
            if not e or e[2] <= 0 or e[3] <= 0:
                fail("%s has no extent: %r" % (name, e), frame)
            if not (fe[0] <= e[0] and e[0] + e[2] <= fe[0] + fe[2] and fe[1] <= e[1] and e[1] + e[3] <= fe[1] + fe[3]):
                fail("%s lies outside the frame: %r" % (name, e), frame)
            if last_y is not None and e[1] <= last_y:
                fail("%s is out of reading order" % name, frame)
            last_y = e[1]

        if shown_buttons(frame, LIST_BUTTON):
            fail("the level list shows before the start button was pressed", frame)
        start = shown_buttons(frame, MENU[0])[0]
        action = start.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        if "Press" not in names:
            fail("the start button has no Press action: %r" % names, frame)
        action.doAction(names.index("Press"))

        if not wait_for(lambda: shown_buttons(frame, LIST_BUTTON)):
            fail("pressing 开始游戏 did not show the level list", frame)

        # A dialog in front: what is behind it neither shows nor presses.
        new = shown_buttons(frame, LIST_BUTTON)[0]
        if not press(new):
            fail("新建 + has no Press action", frame)
        cancel = wait_for(lambda: shown_buttons(frame, "取消"))
        if not cancel:
            fail("pressing 新建 + did not open the name dialog", frame)
        if wait_for(lambda: not showing(new), timeout=3) is None:
            fail("新建 + still shows behind the open name dialog", frame)
        press(new)
        time.sleep(0.5)
        if len(shown_buttons(frame, "取消")) != 1:
            fail("pressing 新建 + behind the dialog did something", frame)
        press(cancel[0])
        if not wait_for(lambda: showing(new)):
            fail("新建 + does not show again once the dialog closed", frame)

        # A control that cannot be used says so.
        edit = wait_for(lambda: shown_buttons(frame, "编辑"))
        if not edit:
            fail("no card shows an 编辑 button", frame)
        press(edit[0])
        undo = wait_for(lambda: shown_buttons(frame, "撤销") and shown_buttons(frame, "重做"))
        if not undo:
            fail("the editor did not open", frame)
        for name in ("撤销", "重做"):
            if enabled(shown_buttons(frame, name)[0]):
                fail("%s reports enabled with nothing to undo or redo" % name, frame)
        print("PASS: frame %r with %s; 开始游戏 pressed, the level list shows; the name dialog hides "
              "新建 +; 撤销 and 重做 report disabled" % (frame.name, ", ".join(MENU)))
    finally:
        app_proc.terminate()
        try:
            app_proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            app_proc.kill()
            app_proc.wait(timeout=5)


if __name__ == "__main__":
    main()
