#!/usr/bin/python3
"""Checks that every file under src/ includes only what its layer may use.

Each #include is resolved as the compiler resolves it: a quoted one first
against the including file's own folder, then against the include roots (one
per layer, the layer's folder). A problem is reported as file:line when

  layer     the header belongs to a layer the file's layer may not use (a
            higher one, or a backend its own does not link);
  relative  a relative path ("../") takes the include out of the file's own
            layer, round the include roots;
  internal  the header belongs to a backend other than the file's own, and is
            not one of that backend's public headers.

Usage: check_layering.py [SRC_ROOT]   (default: the src/ beside this folder)
Exit status 0 when there is nothing to report, 1 when there is, 2 when
SRC_ROOT holds no layer.
"""
import os
import re
import sys

# What each layer links in src/CMakeLists.txt (target_link_libraries); what a
# layer may use is this, followed through.
LINKS = {
    "base": [],
    "platform/api": ["base"],
    "logic": ["base", "platform/api"],
    "platform/posix": ["logic"],
    "platform/qt": ["logic", "platform/posix"],
    "platform/x11": ["logic", "platform/qt", "platform/posix"],
    "platform/portal": ["logic"],
    "platform/kwin": ["logic"],
    "platform/wayland": ["logic", "platform/qt", "platform/posix", "platform/portal", "platform/kwin", "platform/x11"],
    # vistrel_platform: every backend.
    "ui": ["logic", "platform/x11", "platform/wayland", "platform/portal", "platform/kwin", "platform/qt",
           "platform/posix"],
    "app": ["ui"],
}

# A backend's public headers, the only ones another layer may include; every
# other header in a backend's folder is for that backend alone.
PUBLIC = {
    "platform/posix": {"autostart.h", "instance_wire.h", "process_memory.h", "single_instance.h", "termination.h",
                       "volumes.h"},
    "platform/qt": {"clipboard.h", "cups_printers.h", "desktop.h", "notification_area.h"},
    "platform/x11": {"x11_services.h", "x11_selection.h"},
    "platform/portal": {"portal_screen.h", "portal_shortcuts.h", "key_holders.h"},
    "platform/kwin": {"kwin_screen.h"},
    "platform/wayland": {"wayland_services.h"},
}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')


def may_use(layer):
    """The layers `layer` may include from, itself first."""
    seen = [layer]
    for used in seen:
        seen += [u for u in LINKS[used] if u not in seen]
    return seen


def layer_of(rel):
    """The layer a path relative to the source root lies in, or None."""
    found = [layer for layer in LINKS if rel == layer or rel.startswith(layer + "/")]
    return max(found, key=len, default=None)


def resolve(root, including, quote, name, allowed):
    """(path relative to root, found relative to the including file); None if
    the header is not in the tree (a system or generated one)."""
    if quote == '"':
        candidate = os.path.normpath(os.path.join(os.path.dirname(including), name))
        if os.path.isfile(os.path.join(root, candidate)):
            return candidate, True
    # The roots the file may use, in the compiler's order, then the others,
    # where the header would be a layering problem.
    for layer in allowed + [layer for layer in LINKS if layer not in allowed]:
        candidate = os.path.normpath(os.path.join(layer, name))
        if os.path.isfile(os.path.join(root, candidate)):
            return candidate, False
    return None


def check_file(root, rel):
    """The problems of one file, and how many of its includes are in the tree."""
    problems, count = [], 0
    layer = layer_of(rel)
    if layer is None:
        return [f"{rel}: layer: lies in no layer; add its folder to LINKS in {os.path.basename(__file__)}"], 0
    allowed = may_use(layer)
    with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            found = resolve(root, rel, match.group(1), match.group(2), allowed)
            if found is None:
                continue
            header, relative = found
            count += 1
            where = f"{rel}:{number}"
            target = layer_of(header)
            if relative and target != layer:
                problems.append(f"{where}: relative: \"{match.group(2)}\" leaves {layer} for {header}; "
                                f"include it through its layer's include root")
            if target is None:
                continue
            if target not in allowed:
                others = ", ".join(sorted(allowed[1:], key=list(LINKS).index)) or "no other layer"
                problems.append(f"{where}: layer: includes {header}, but {layer} may not use {target} "
                                f"(it may use {others})")
            elif target != layer and target in PUBLIC and os.path.relpath(header, target) not in PUBLIC[target]:
                problems.append(f"{where}: internal: includes {header}, which is internal to {target} "
                                f"(its public headers: {', '.join(sorted(PUBLIC[target]))})")
    return problems, count


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src")
    if not any(os.path.isdir(os.path.join(root, layer)) for layer in LINKS):
        print(f"check_layering: {root} holds none of the layers' folders", file=sys.stderr)
        return 2
    files = []
    for folder, _, names in os.walk(root):
        files += [os.path.relpath(os.path.join(folder, n), root) for n in names if n.endswith((".cpp", ".h"))]
    problems, includes = [], 0
    for rel in sorted(files):
        found, count = check_file(root, rel)
        problems += found
        includes += count
    for problem in problems:
        print(problem)
    print(f"check_layering: {len(files)} files, {includes} includes of their headers, {len(problems)} problem(s)")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
