#!/usr/bin/python3
"""Lists what a screen reader reads of a running program over the accessibility bus
(AT-SPI): one line per element with its role, name, description, the labels it is
labelled by, and whether it takes the focus, has it, is checked or is hidden.

    atspi_tree.py APPLICATION [--wait SECONDS] [--focused]

APPLICATION is the name the program registers (for the program itself "Orvane"; case
does not matter). --focused prints only the element that has the focus.

Needs the Debian packages at-spi2-core and python3-pyatspi (run with the system's
python3, which has pyatspi). The program must be started on the same session bus with
Qt's accessibility turned on, for instance under Xvfb:

    dbus-run-session -- sh -c 'QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 orvane &
                               sleep 3; tools/atspi_tree.py Orvane'
"""
import argparse
import sys
import time

import pyatspi


def find_application(name, wait):
    deadline = time.time() + wait
    while True:
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name.lower() == name.lower():
                return app
        if time.time() > deadline:
            return None
        time.sleep(0.2)


def describe(node):
    states = node.getState()
    flags = [
        word
        for state, word in (
            (pyatspi.STATE_FOCUSABLE, "focusable"),
            (pyatspi.STATE_FOCUSED, "FOCUSED"),
            (pyatspi.STATE_CHECKED, "checked"),
        )
        if states.contains(state)
    ]
    if not states.contains(pyatspi.STATE_SHOWING):
        flags.append("hidden")
    labels = []
    for relation in node.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            labels += [relation.getTarget(i).name for i in range(relation.getNTargets())]
    text = f"{node.getRoleName()} {node.name!r}"
    if node.description:
        text += f" desc={node.description!r}"
    if labels:
        text += f" labelled-by={labels!r}"
    if flags:
        text += " [" + ",".join(flags) + "]"
    return text


def walk(node, depth, out, focused_only):
    if not focused_only or node.getState().contains(pyatspi.STATE_FOCUSED):
        out.append(("" if focused_only else "  " * depth) + describe(node))
    for child in node:
        if child is not None:
            walk(child, depth + 1, out, focused_only)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("application")
    parser.add_argument("--wait", type=float, default=10.0,
                        help="seconds to wait for the program to appear on the bus")
    parser.add_argument("--focused", action="store_true",
                        help="print only the element that has the focus")
    args = parser.parse_args()
    app = find_application(args.application, args.wait)
    if app is None:
        print(f"no application {args.application!r} on the accessibility bus", file=sys.stderr)
        return 1
    lines = []
    walk(app, 0, lines, args.focused)
    print("\n".join(lines))
    return 0


if __name__ == "__main__":
    sys.exit(main())
