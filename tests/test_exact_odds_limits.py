"""The exact engine under hostile conditions: amounts beyond its limits are
refused before any state is built, everything within them still solves, and a
solve lets other threads run and stops at Ctrl-C."""

import os
import re
import signal
import subprocess
import sys
import textwrap
import threading
import time

import pytest

from support.command_line import velmora
from velmora_tools.analysis import exact_odds

posix_only = pytest.mark.skipif(sys.platform == "win32", reason="signals and resource limits of POSIX")

# Each needs far more than the engine allows: states, elimination work, bytes.
BEYOND_LIMITS = [
    ("live_rule(0.01, 10_000, 1_000, 10_000, reset=10)", "more than 300000 session states"),
    ("live_rule(0.01, 1_000, 10_000, 1_000)", "more than 300000 session states"),
    ("group_rule(0.001, 10**7, 10**6, 10**7, max_states=10**9)", "bytes or more of tables"),
    ("live_rule(0.1, 10_000, 1_000, 10_000, reset=16)", "steps of elimination"),
    ("live_rule(0.05, 10_000, 1_000, 10_000, reset=13)", "steps of elimination"),
    ("live_rule(0.01, 10**7, 10**6, 10**7, max_states=10**9)", "bytes or more of tables"),
    # Stakes that round to nothing for longer than 64 bits of Fibonacci numbers last.
    ("live_rule(1e-20, 100, 30, 50, max_bytes=10**8)", "the progression never reaches a stop"),
    ("live_rule(1e-100, 100, 30, 50, max_bytes=10**8)", "the progression never reaches a stop"),
    ("live_rule_statistics(1e-22, 100, 30, 50, reset=10**9)", "the progression never reaches a stop"),
    ("live_rule(1e-20, 100, 30, 50, reset=5)", "a session from these amounts never ends"),
]


@posix_only
@pytest.mark.parametrize("call, message", BEYOND_LIMITS)
def test_amounts_beyond_the_limits_are_refused_at_once(run_python, call, message):
    result = run_python(f"""
        import resource, time
        from velmora_tools.analysis import exact_odds
        from velmora_tools.analysis.exact_odds import group_rule, live_rule, live_rule_statistics
        live_rule(1, 100, 30, 100, reset=5)  # the engine's own start-up costs
        before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
        start = time.perf_counter()
        try:
            {call}
        except exact_odds.LimitError as error:
            print(time.perf_counter() - start, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before)
            print(error)
    """)
    seconds, kilobytes = map(float, result.stdout.split("\n")[0].split())
    assert message in result.stdout, result.stdout + result.stderr
    assert kilobytes < 10 * 1024 and seconds < 0.5  # generous; the note has the figures


@pytest.mark.parametrize("base_unit", ["1e-20", "1e-100"])
def test_the_command_refuses_a_base_unit_whose_stakes_never_grow_in_one_line(base_unit):
    refused = velmora("odds", "--base-unit", base_unit, check=False, timeout=120)
    assert refused.returncode == 2 and refused.stderr.count("\n") == 1, refused.stderr
    assert refused.stderr.startswith("velmora odds: ")


# Settings near the limits of their kind: float and int amounts, resets,
# table limits, a base unit whose stakes round.
NEAR_LIMITS = [
    ("live", (0.1, 10_000, 1_000, 10_000), {"reset": 13}),
    ("live", (0.05, 10_000, 1_000, 10_000), {"reset": 12}),
    ("live", (1, 10_000, 1_000, 10_000), {"reset": 10, "table_limit": 5000}),
    ("live", (0.5, 5_000, 2_000, 3_000), {"reset": 1}),
    ("live", (2.675, 4036.59, 869.37, 1754.8), {"reset": 12, "table_limit": 334.38}),
    ("live", (0.01, 1_000, 1_000, 1_000), {}),
    ("group", (0.01, 100_000, 10_000, 100_000), {}),
    ("group", (1, 10_000, 1_000, 10_000), {}),
    ("group", (0.015, 1_000, 100, 1_000.005), {}),
]


@pytest.mark.parametrize("rule, amounts, settings", NEAR_LIMITS)
def test_a_limit_of_exactly_the_states_needed_still_solves(rule, amounts, settings):
    solve = getattr(exact_odds, f"{rule}_rule")
    odds = solve(*amounts, **settings, max_states=10**7)
    assert solve(*amounts, **settings, max_states=odds.states) == odds
    with pytest.raises(exact_odds.LimitError, match=f"more than {odds.states - 1} session states"):
        solve(*amounts, **settings, max_states=odds.states - 1)


@pytest.mark.parametrize("max_bytes", [1_000, 100_000])  # before any state, and while exploring
def test_the_byte_limit_refuses(max_bytes):
    with pytest.raises(exact_odds.LimitError, match=f"bytes or more of tables; the exact engine stops at {max_bytes}$"):
        exact_odds.live_rule(2.675, 4036.59, 869.37, 1754.8, reset=12, table_limit=334.38, max_bytes=max_bytes)


# Bytes a state that a solve holds at most, a table that grows counted twice
# while it moves: each move is held as its target alone (as a move of 16
# bytes, the six-group rule needs about 1,000), and a band keeps only its
# narrow side beside a window of rows (held dense, the band of the two live
# rules needs about 3,900 and 7,400).
HELD = [
    ("group_rule", (1, 10_000, 10_000, 10_000), {}, 500),
    ("group_rule_statistics", (1, 10_000, 10_000, 10_000), {}, 500),
    ("live_rule", (1, 10_000, 10_000, 10_000), {"reset": 12, "table_limit": 5000}, 1000),
    ("live_rule_statistics", (1, 10_000, 10_000, 10_000), {"reset": 12, "table_limit": 5000}, 1000),
]


@pytest.mark.parametrize("rule, amounts, settings, per_state", HELD)
def test_a_solve_holds_few_bytes_a_state(rule, amounts, settings, per_state):
    solve = getattr(exact_odds, rule)
    found = solve(*amounts, **settings)
    states = found["states"] if isinstance(found, dict) else found.states
    assert solve(*amounts, **settings, max_bytes=per_state * states) == found


def fewest_bytes(solve) -> int:
    """The smallest byte limit that `solve` solves within."""
    low, high = 0, 2**32
    while high - low > 1:
        middle = (low + high) // 2
        try:
            solve(middle)
            high = middle
        except exact_odds.LimitError:
            low = middle
    return high


@pytest.mark.parametrize(
    "rule, amounts, settings",
    [
        ("group_rule", (1, 1000, 1000, 1000), {}),
        ("group_rule_statistics", (0.5, 1000, 300, 700), {}),
        ("live_rule", (0.1, 1000, 100, 1000), {}),
        ("live_rule", (1, 1000, 1000, 1000), {"reset": 12, "table_limit": 500}),
        ("live_rule_statistics", (1, 1000, 1000, 1000), {"reset": 12, "table_limit": 500}),
        ("live_rule_statistics", (2.675, 4036.59, 869.37, 1754.8), {"reset": 12, "table_limit": 334.38}),
    ],
)
def test_the_up_front_byte_bound_never_refuses_what_fits(rule, amounts, settings):
    solve = getattr(exact_odds, rule)

    def needed(max_bytes) -> int:
        with pytest.raises(exact_odds.LimitError) as refused:
            solve(*amounts, **settings, max_bytes=max_bytes)
        return int(re.search(r"need (\d+) bytes", str(refused.value)).group(1))

    bound = needed(1)  # from the amounts alone
    fewest = fewest_bytes(lambda max_bytes: solve(*amounts, **settings, max_bytes=max_bytes))
    # Just below what the solve holds, the ledger refuses while it builds.
    assert bound < fewest and needed(fewest - 1) != bound


def test_a_solve_lets_other_threads_run():
    ticks = 0
    solver = threading.Thread(target=exact_odds.group_rule, args=(0.01, 100_000, 10_000, 100_000))
    solver.start()
    while solver.is_alive():
        time.sleep(0.002)
        ticks += 1
    assert ticks > 20  # holding the lock it allows one or none in about a second


@posix_only
@pytest.mark.serial
def test_ctrl_c_stops_a_long_solve(run_python):
    # About 12 s here, uninterrupted.
    code = """
        import time
        from velmora_tools.analysis import exact_odds
        print("solving", flush=True)
        try:
            exact_odds.group_rule(0.01, 10**6, 2 * 10**5, 10**6, max_states=10**8, max_bytes=2**33)
        except KeyboardInterrupt:
            print("interrupted", exact_odds.live_rule(1, 100, 6, 3).won, flush=True)
    """
    child = subprocess.Popen(
        [sys.executable, "-c", textwrap.dedent(code)], stdout=subprocess.PIPE, text=True, env=dict(os.environ)
    )
    try:
        assert child.stdout.readline() == "solving\n"
        time.sleep(0.5)
        child.send_signal(signal.SIGINT)
        sent = time.perf_counter()
        out, _ = child.communicate(timeout=30)
        assert time.perf_counter() - sent < 2 and out == f"interrupted {12 / 37}\n"
    finally:
        child.kill()
        child.wait()
