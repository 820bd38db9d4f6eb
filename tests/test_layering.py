#!/usr/bin/python3
"""The layering check on small trees of its own: a tree that keeps the rules
passes, and each broken rule is reported with its file, line and name.
"""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools", "check_layering.py")

# Includes that keep the rules: a layer below, a backend's public header, a
# backend's internal header from inside it, "../" within one layer.
GOOD = {
    "base/twips.h": "",
    "logic/core/settings.h": '#include "twips.h"\n',
    "platform/x11/x11_internal.h": "",
    "platform/x11/x11_services.h": '#include "core/settings.h"\n',
    "platform/x11/x11_screen.cpp": '#include "x11_internal.h"\n#include "x11_services.h"\n',
    "platform/kwin/kwin_screen.h": "",
    "ui/core/dialog_look.h": '#include "x11_services.h"\n',
    "ui/convert/Form4.cpp": '#include <QString>\n#include "../core/dialog_look.h"\n#include "generated.moc"\n',
    "app/main.cpp": '#include "core/dialog_look.h"\n#include "x11_services.h"\n',
}


def run(extra):
    with tempfile.TemporaryDirectory() as root:
        for rel, text in {**GOOD, **extra}.items():
            os.makedirs(os.path.join(root, os.path.dirname(rel)), exist_ok=True)
            with open(os.path.join(root, rel), "w") as f:
                f.write(text)
        done = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
        return done.returncode, done.stdout.splitlines()[:-1]


class Layering(unittest.TestCase):
    def test_rules_kept(self):
        self.assertEqual(run({}), (0, []))

    def test_each_broken_rule(self):
        cases = [
            ("upward", "logic/core/bad.cpp", '#include "core/dialog_look.h"\n',
             'logic/core/bad.cpp:1: layer: includes ui/core/dialog_look.h, but logic may not use ui '
             '(it may use base, platform/api)'),
            ("sibling", "platform/kwin/bad.cpp", '\n#include "x11_services.h"\n',
             'platform/kwin/bad.cpp:2: layer: includes platform/x11/x11_services.h, but platform/kwin may not use '
             'platform/x11 (it may use base, platform/api, logic)'),
            ("relative", "ui/convert/bad.cpp", '#include "../../logic/core/settings.h"\n',
             'ui/convert/bad.cpp:1: relative: "../../logic/core/settings.h" leaves ui for logic/core/settings.h; '
             "include it through its layer's include root"),
            ("internal", "app/bad.cpp", '// a comment\n#include "x11_internal.h"\n',
             'app/bad.cpp:2: internal: includes platform/x11/x11_internal.h, which is internal to platform/x11 '
             '(its public headers: x11_selection.h, x11_services.h)'),
            ("internal, angle brackets", "ui/bad.h", "#include <x11_internal.h>\n",
             'ui/bad.h:1: internal: includes platform/x11/x11_internal.h, which is internal to platform/x11 '
             '(its public headers: x11_selection.h, x11_services.h)'),
            ("no layer", "platform/bad/bad.cpp", "",
             'platform/bad/bad.cpp: layer: lies in no layer; add its folder to LINKS in check_layering.py'),
        ]
        for name, rel, text, message in cases:
            with self.subTest(name):
                self.assertEqual(run({rel: text}), (1, [message]))


if __name__ == "__main__":
    unittest.main()
