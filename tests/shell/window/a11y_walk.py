#!/usr/bin/python3
"""Walks what a screen reader reads of one program's window over AT-SPI.

Usage: a11y_walk.py PID EXPECTATIONS_JSON

Every interactive element must carry a German name and a role that fits it; a
button never passes for a combo box, and the chat log's rows read as text. The
expectations add what this view must show: named controls with their roles,
the selected section, texts the log must read. Prints one line per fault and
ends with status 1 when there is one.
"""

import json
import re
import sys

import pyatspi

# Roles a user operates; each needs a name.
INTERACTIVE = {
    pyatspi.ROLE_PUSH_BUTTON,
    pyatspi.ROLE_TOGGLE_BUTTON,
    pyatspi.ROLE_CHECK_BOX,
    pyatspi.ROLE_RADIO_BUTTON,
    pyatspi.ROLE_COMBO_BOX,
    pyatspi.ROLE_ENTRY,
    pyatspi.ROLE_PASSWORD_TEXT,
    pyatspi.ROLE_SPIN_BUTTON,
    pyatspi.ROLE_SLIDER,
    pyatspi.ROLE_LINK,
    pyatspi.ROLE_MENU_ITEM,
    pyatspi.ROLE_PAGE_TAB,
}

# Words of English user interfaces: a name made only of them was not translated.
ENGLISH = {
    "add", "apply", "back", "button", "cancel", "clear", "close", "connect", "copy",
    "delete", "disconnect", "edit", "emoji", "enter", "exit", "file", "full", "help",
    "hide", "menu", "more", "mute", "next", "open", "options", "pause", "play",
    "previous", "quit", "remove", "reset", "save", "screen", "search", "send",
    "settings", "show", "start", "stop", "submit", "unmute", "user", "users", "volume",
}

DEPTH_LIMIT = 60


def role_name(node):
    return node.getRoleName()


def text_of(node):
    """The text a screen reader reads for a node: its own text, else its name."""
    try:
        text = node.queryText()
        content = text.getText(0, -1)
        # Embedded objects stand in the text as U+FFFC; their own text follows.
        if "\ufffc" in content:
            parts = []
            child_index = 0
            for char in content:
                if char == "\ufffc":
                    if child_index < node.childCount:
                        parts.append(text_of(node.getChildAtIndex(child_index)))
                    child_index += 1
                else:
                    parts.append(char)
            return "".join(parts)
        return content
    except NotImplementedError:
        return node.name or ""


def walk(node, depth=0):
    if node is None or depth > DEPTH_LIMIT:
        return
    yield node
    for index in range(node.childCount):
        try:
            child = node.getChildAtIndex(index)
        except Exception:  # A node may go while the walk runs; the rest is read.
            continue
        yield from walk(child, depth + 1)


def is_english(name):
    words = re.findall(r"[A-Za-zÄÖÜäöüß]+", name)
    return bool(words) and all(word.lower() in ENGLISH for word in words)


def find_application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        app = desktop.getChildAtIndex(index)
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def check(app, expect):
    faults = []
    controls = []
    logs = []
    for node in walk(app):
        role = node.getRole()
        states = node.getState()
        if not states.contains(pyatspi.STATE_SHOWING):
            continue
        if role == pyatspi.ROLE_LOG:
            logs.append(node)
        if role not in INTERACTIVE:
            continue
        name = (node.name or "").strip()
        controls.append((name, role_name(node), states.contains(pyatspi.STATE_SELECTED)))
        where = f"{role_name(node)} under {node.parent.name or role_name(node.parent)!r}" if node.parent else role_name(node)
        if not name:
            faults.append(f"unnamed control: {where}")
            continue
        if is_english(name):
            faults.append(f"English name: {name!r} ({where})")
        # A real select lists its options as a menu; a button that only claims a
        # popup has none.
        if role == pyatspi.ROLE_COMBO_BOX and not any(
            node.getChildAtIndex(i).getRole() in (pyatspi.ROLE_MENU, pyatspi.ROLE_LIST_BOX, pyatspi.ROLE_LIST)
            for i in range(node.childCount)
        ):
            faults.append(f"button read as a combo box: {name!r}")

    seen = {(name, role) for name, role, _ in controls}
    for name, role in expect.get("controls", []):
        if (name, role) not in seen:
            near = sorted({r for n, r in seen if n == name})
            faults.append(f"missing {role} {name!r}" + (f" (found as {', '.join(near)})" if near else ""))
    for name in expect.get("distinct", []):
        count = sum(1 for n, _, _ in controls if n == name)
        if count > 1:
            faults.append(f"{count} controls share the name {name!r}")
    if "selected_tab" in expect:
        selected = [name for name, role, sel in controls if role == "page tab" and sel]
        if selected != [expect["selected_tab"]]:
            faults.append(f"selected section: {selected}, wanted {expect['selected_tab']!r}")

    if expect.get("log_rows"):
        if not logs:
            faults.append("no log")
        for log in logs:
            rows = [text_of(log.getChildAtIndex(i)).strip() for i in range(log.childCount)]
            for index, row in enumerate(rows):
                if not re.search(r"[A-Za-zÄÖÜäöüß0-9]", row):
                    faults.append(f"log row {index} reads as {row!r}")
            for wanted in expect["log_rows"]:
                if not any(re.search(wanted, row) for row in rows):
                    faults.append(f"no log row reads {wanted!r}; rows: {rows[-6:]!r}")
    return faults, controls


def main():
    pid = int(sys.argv[1])
    expect = json.loads(sys.argv[2]) if len(sys.argv) > 2 else {}
    app = find_application(pid)
    if app is None:
        print(f"no application with process {pid} on the accessibility bus")
        return 1
    faults, controls = check(app, expect)
    print(f"{len(controls)} controls")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
