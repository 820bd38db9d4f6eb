"""The readiness file a program under test writes where
VISTREL_TEST_READY_PATH names it: one word a line for each thing it says it
is ready for (started, frozen, settled)."""


def announced(path, what):
    """How many times the file at `path` says `what` (none before it exists)."""
    try:
        with open(path) as f:
            return f.read().split().count(what)
    except OSError:
        return 0
