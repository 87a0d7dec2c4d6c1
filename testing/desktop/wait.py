"""The one way the tests wait: poll until something holds, with a timeout that only guards
against a hang and never measures speed."""

import time


class Failure(AssertionError):
    """A test's expectation did not hold; the text says what was missing."""


def wait_for(what, timeout=40.0, interval=0.1):
    """Polls what() until it gives something true; returns it, or None at the timeout."""
    deadline = time.monotonic() + timeout
    while True:
        value = what()
        if value:
            return value
        if time.monotonic() > deadline:
            return None
        time.sleep(interval)


def wait_or_fail(what, description, timeout=30.0, interval=0.1):
    """As wait_for, but the timeout raises Failure naming what never came."""
    value = wait_for(what, timeout, interval)
    if not value:
        raise Failure("timed out waiting for " + description)
    return value
