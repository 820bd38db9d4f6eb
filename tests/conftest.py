"""What the pytest checks share: the programs under test, named on the
command line (tests/CMakeLists.txt passes them), and the faults a check
reports as it goes.

A check may find several faults in one look (every unnamed control of a
window, every output of a desktop): it reports each with its module's
`fail()`, goes on, and the test fails once it is over with all of them.

Run one file's checks alone with the test command's services, and some of
them by pytest's -k (pytest reads PYTEST_ADDOPTS), e.g.
  PYTEST_ADDOPTS='-k crop' scripts/test.sh -R '^test_wayland_screencopy$'
or, with the services started by hand:
  python3 -m pytest tests/test_wayland.py --vistrel build/src/vistrel \
      --wlpointer build/tests/wlpointer --backend screencopy -k crop
"""
import signal
import sys

import pytest


def pytest_configure(config):
    # Ended by ctest's time limit: the fixtures still end what they started.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    config.addinivalue_line("markers", "backends(*names): runs only with one of these --backend sources")


def pytest_runtest_setup(item):
    # Skipped before its fixtures are set up: a check for another source
    # starts no program.
    marker = item.get_closest_marker("backends")
    backend = item.config.getoption("--backend")
    if marker and backend not in marker.args:
        pytest.skip("not run with the %s source" % backend)


def pytest_addoption(parser):
    parser.addoption("--vistrel", help="the vistrel binary under test")
    parser.addoption("--wlpointer", help="the test desktop's pointer device (tests/helpers/wlpointer)")
    parser.addoption("--backend", default="screencopy",
                     help="test_wayland: the screen source (ext, screencopy, portal, kwin)")
    parser.addoption("--desktop", default="plain", help="test_a11y_x11: the desktop's look")
    parser.addoption("--sway-only", action="store_true",
                     help="test_wayland_keys: sway's own keys and the portal stand-ins, not Plasma's portal")


@pytest.fixture(scope="session")
def binary(request):
    path = request.config.getoption("--vistrel")
    if not path:
        pytest.fail("--vistrel names no binary", pytrace=False)
    return path


@pytest.fixture(scope="session")
def wlpointer(request):
    return request.config.getoption("--wlpointer")


def _fault_lists():
    """The `failures` lists of the check modules loaded (one module may
    report through another's `fail`)."""
    lists = {}
    for name, module in list(sys.modules.items()):
        found = getattr(module, "failures", None) if name.startswith("test_") else None
        if isinstance(found, list):
            lists[id(found)] = found
    return list(lists.values())


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_call(item):
    for found in _fault_lists():
        del found[:]
    outcome = yield
    said = [text for found in _fault_lists() for text in found]
    if said and outcome.excinfo is None:
        pytest.fail("%d fault(s):\n%s" % (len(said), "\n".join(said)), pytrace=False)
