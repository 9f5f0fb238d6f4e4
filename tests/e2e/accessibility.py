#!/usr/bin/python3
"""What a screen reader finds in the real window, through AT-SPI.

    accessibility.py <window id>

The Send and Receive areas' menus, opened by mouse and by keyboard, Close
COM's, opened twice by mouse, and the chart's, opened three times in quick
succession by mouse, list our items at every opening; the receive history reads as text, and a client is
told when more comes. Every wait polls with a deadline; exits 1 with the
reason on a failure.
"""
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

window = sys.argv[1]
context = GLib.MainContext.default()
popups = []  # (menu, showing) as the events came
inserted = []  # (source, text) of text-changed:insert events


def fail(why):
    print(f"accessibility: FAILED: {why}", file=sys.stderr)
    sys.exit(1)


def pump():
    while context.pending():
        context.iteration(False)


def within(seconds, check):
    """Polls check() until it returns something true; None after the deadline."""
    deadline = time.monotonic() + seconds
    while True:
        pump()
        try:
            got = check()
        except Exception:  # an object gone while read: read again
            got = None
        if got:
            return got
        if time.monotonic() > deadline:
            return None
        time.sleep(0.05)


def on_showing(event):
    if event.source.getRole() == pyatspi.ROLE_POPUP_MENU:
        popups.append((event.source, bool(event.detail1)))


def on_insert(event):
    inserted.append((event.source, str(event.any_data)))


pyatspi.Registry.registerEventListener(on_showing, "object:state-changed:showing")
pyatspi.Registry.registerEventListener(on_insert, "object:text-changed:insert")


def xdo(*args):
    subprocess.run(["xdotool", *args], check=True)


def click(x, y, button=1):
    xdo("mousemove", "--window", window, str(x), str(y), "click", str(button))


def items(menu):
    names = []
    for i in range(menu.childCount):
        child = menu.getChildAtIndex(i)
        names.append(None if child is None else child.name)
    return names


def app():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        a = desktop.getChildAtIndex(i)
        if a is not None and a.name == "Tarvessa":
            return a
    return None


tarvessa = within(20, app)
if not tarvessa:
    fail("the program is not on the accessibility bus")


def menu_twice(area, at, wanted, hows=("right click", "Menu key")):
    """Opens the area's menu twice (by mouse, then by its key, unless `hows`
    says otherwise); every time it lists `wanted`."""
    for opening, how in enumerate(hows, 1):
        shown = len([p for p in popups if p[1]])
        if how == "Menu key":
            click(*at)  # the area has the keys
        if how == "right click":
            click(*at, button=3)
        else:
            xdo("key", "--clearmodifiers", "Menu")
        opened = within(10, lambda: [p for p in popups if p[1]][shown:])
        if not opened:
            fail(f"{area}: no menu came on the {how} (opening {opening})")
        menu = opened[-1][0]
        listed = within(10, lambda: (lambda n: n if all(w in n for w in wanted) else None)(
            items(menu)))
        if not listed:
            fail(f"{area}, opening {opening} ({how}): the menu lists {items(menu)}, "
                 f"not all of {wanted}")
        print(f"accessibility: {area}, opening {opening} ({how}): {len(listed)} items, "
              f"{', '.join(wanted)} among them")
        xdo("key", "Escape")
        if not within(10, lambda: popups[-1] == (menu, False) or not menu.getState().contains(
                pyatspi.STATE_SHOWING)):
            fail(f"{area}: Escape did not close the menu")


menu_twice("Send area", (200, 132), ["Send every…", "Send file…"])
menu_twice("Receive area", (200, 180), ["Capture to file…", "Receive history…"])
# A button acts on a left click, so its menu opens by right clicks only.
menu_twice("Close COM", (140, 260), ["DTR", "RTS", "Reset pulse…", "Send break", "Flow control"],
           hows=("right click", "right click"))
# Escape and the next right click come within the double-click time here: the
# menu, made once, stays open (it used to close at once, and the Escape after
# it ended the program).
menu_twice("Chart", (200, 380), ["Freeze", "Save picture…", "Copy data", "Plot"],
           hows=("right click", "right click", "right click"))


def send(text):
    xdo("windowraise", window)  # above the history, wherever that came up
    click(200, 132)
    xdo("key", "--clearmodifiers", "ctrl+a", "BackSpace")
    xdo("type", "--delay", "20", text)
    click(227, 260)  # Send Data


def find(root, match, depth=0):
    if root is None or depth > 12:
        return None
    if match(root):
        return root
    for i in range(root.childCount):
        found = find(root.getChildAtIndex(i), match, depth + 1)
        if found:
            return found
    return None


def history_view():
    for i in range(tarvessa.childCount):
        top = tarvessa.getChildAtIndex(i)
        if top is not None and top.name == "Receive history":
            return find(top, lambda a: a.name == "Receive history" and
                        a.getRole() != pyatspi.ROLE_FRAME and "Text" in pyatspi.listInterfaces(a))
    return None


def history_text(view):
    text = view.queryText()
    return text.getText(0, text.characterCount)


send("hello a11y")
click(300, 104)  # the window's background: Ctrl+H is the main window's
xdo("key", "--clearmodifiers", "ctrl+h")
view = within(20, history_view)
if not view:
    fail("the receive history did not come up with a text interface")
if not within(10, lambda: "hello a11y" in history_text(view)):
    fail(f"the history reads {history_text(view)!r}, without 'hello a11y'")
print(f"accessibility: the history reads {view.queryText().characterCount} characters "
      f"as {view.getRoleName()}, 'hello a11y' among them")

# More arrives while it is open: the client hears it.
send("more came")
heard = within(20, lambda: [t for s, t in inserted if "more came" in t and s == view])
if not heard:
    fail(f"no text-changed:insert with 'more came' from the history view "
         f"(heard {[t for _, t in inserted][-5:]})")
if "more came" not in history_text(view):
    fail("the history's text lacks 'more came'")
print("accessibility: told of 'more came' by text-changed:insert, and it reads there")
