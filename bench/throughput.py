"""Where a player waits, each beside its baseline: a batch of sessions, a
sweep against one point, a single simulator call against the interpreted
rule, the start-up against a bare interpreter, and the test suite in
parallel workers against one process. Medians of repeats (a batch's and a
call's in pairs with their baselines'); every repeat draws a fresh seed,
printed. The commands run from this interpreter's virtual environment, the
suite in its checkout, so that another checkout's figures come from its own
interpreter:

    ./run bench [--quick]   (or: python bench/throughput.py [--quick] [--runs N])
"""

from __future__ import annotations

import argparse
import itertools
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "reference"))

import analysis_rules as rules  # noqa: E402
from velmora_tools.sessions.workers import cores  # noqa: E402
from velmora_tools.standin import simulated_host as standin  # noqa: E402
from velmora_tools.table import SimulatedTable  # noqa: E402

BIN = Path(sys.executable).parent
CHECKOUT = Path(sys.prefix).parent  # the checkout whose .venv runs this
AMOUNTS = ["--base-unit", "1", "--balance", "100", "--reset", "5"]
POINT = [*AMOUNTS, "--goal", "30", "--max-loss", "100"]
SWEEP = [*AMOUNTS, "--sweep", "goal=2:200:2", "--sweep", "max-loss=2:200:2"]
SESSIONS = 1000
CORES = cores()
BATCHES = [("1 worker", ["--jobs", "1"]), (f"--jobs {CORES} (all cores)", ["--jobs", str(CORES)])]
"""The batch's rows, each with its extra options; the first is the others' baseline."""
CALLS = 20_000


def fresh_seed() -> int:
    return random.SystemRandom().randrange(10**9)


def median_seconds(command, runs: int) -> tuple[float, list[int]]:
    """Median wall time of `command(seed)` over `runs` repeats, each from a fresh seed; the seeds."""
    seeds, seconds = [fresh_seed() for _ in range(runs)], []
    for seed in seeds:
        start = time.perf_counter()
        command(seed)
        seconds.append(time.perf_counter() - start)
    return statistics.median(seconds), seeds


def run(*arguments) -> None:
    subprocess.run([str(argument) for argument in arguments], check=True, stdout=subprocess.DEVNULL)


def velmora(*arguments) -> None:
    run(BIN / "velmora", *arguments)


def batch_rows(runs: int) -> list:
    """The batch's rows, each repeat taken in turn with one of its baseline's (the first row's), so
    that a machine whose speed drifts moves both alike: a row's ratio is the median of its pairs'."""
    (first_label, first_options), *others = BATCHES
    folders = itertools.count()
    with tempfile.TemporaryDirectory(prefix="velmora-bench-") as data:

        def batch(options) -> tuple[float, int]:
            seed, folder = fresh_seed(), Path(data) / str(next(folders))
            start = time.perf_counter()
            velmora("play", "--sessions", SESSIONS, "--seed", seed, *POINT, "--data-dir", folder, *options)
            return time.perf_counter() - start, seed

        firsts, measured = [], {}
        for label, options in others:
            pairs = []
            for repeat in range(runs):
                if repeat % 2:  # which of the two goes first alternates too
                    row = batch(options)
                    pairs.append((batch(first_options), row))
                else:
                    pairs.append((batch(first_options), batch(options)))
            firsts += [first for first, _ in pairs]
            measured[label] = pairs

    def rate(repeats) -> float:
        return SESSIONS / statistics.median(seconds for seconds, _ in repeats)

    def row(label, repeats, ratio) -> tuple:
        return (f"batch of {SESSIONS} sessions, {label}", f"{rate(repeats):.0f} sessions/s", first_label,
                f"{rate(firsts):.0f}/s", ratio, [seed for _, seed in repeats])  # fmt: skip

    return [row(first_label, firsts, 1.0)] + [
        row(label, [run for _, run in pairs], statistics.median(first[0] / run[0] for first, run in pairs))
        for label, pairs in measured.items()
    ]


def sweep_row(runs: int) -> tuple:
    sweep, _ = median_seconds(lambda seed: velmora("odds", *SWEEP), runs)
    point, _ = median_seconds(lambda seed: velmora("odds", *POINT), runs)
    return ("odds, 100 by 100 sweep", f"{sweep:.2f} s", "one-point odds", f"{point:.2f} s", sweep / point, None)


def single_call_row(runs: int) -> tuple:
    """The calls' repeats in pairs, the native block and the interpreted one in turn (alternating
    which goes first), each from a fresh seed: the ratio is the median of the pairs'. The calls
    loop as timeit's do, over itertools.repeat: a range would make and free an int for each call,
    which on this interpreter costs up to a third of a native call."""
    standin.activate(standin.Host(SimulatedTable(), None))
    import Velmora

    def per_call(simulator, calls: int) -> tuple[float, int]:
        seed = fresh_seed()
        random.seed(seed)
        start = time.perf_counter()
        for _ in itertools.repeat(None, calls):
            simulator(1, 100, 30, 100)
        return (time.perf_counter() - start) / calls, seed

    pairs = []
    for repeat in range(runs):
        if repeat % 2:  # which of the two goes first alternates
            interpreted = per_call(rules.Velmora_Simulator, CALLS // 20)
            native = per_call(Velmora.Velmora_Simulator, CALLS)
        else:
            native = per_call(Velmora.Velmora_Simulator, CALLS)
            interpreted = per_call(rules.Velmora_Simulator, CALLS // 20)
        pairs.append((native, interpreted))
    return (
        "one Velmora_Simulator call (1, 100, 30, 100)",
        f"{statistics.median(native for (native, _), _ in pairs) * 1e9:.0f} ns",
        "the interpreted rule",
        f"{statistics.median(interpreted for _, (interpreted, _) in pairs) * 1e9:.0f} ns",
        statistics.median(interpreted / native for (native, _), (interpreted, _) in pairs),
        [seed for (_, seed), _ in pairs],
    )


def start_up_row(runs: int) -> tuple:
    help_seconds, _ = median_seconds(lambda seed: velmora("--help"), runs)
    bare, _ = median_seconds(lambda seed: run(sys.executable, "-c", "pass"), runs)
    return (
        "velmora --help",
        f"{help_seconds * 1e3:.0f} ms",
        "python -c pass",
        f"{bare * 1e3:.0f} ms",
        help_seconds / bare,
        None,
    )


def suite_row() -> tuple:
    def suite(*options) -> tuple[float, str]:
        start = time.perf_counter()
        tests = subprocess.run(
            [sys.executable, "-m", "pytest", "-q", "-p", "no:cacheprovider", *options],
            cwd=CHECKOUT,
            capture_output=True,
            text=True,
        )
        return time.perf_counter() - start, tests.stdout.strip().splitlines()[-1]

    parallel, parallel_summary = suite("-n", "auto", "--dist", "loadgroup")
    serial, serial_summary = suite("-p", "no:xdist")
    return (
        "the test suite, one worker a core",
        f"{parallel:.0f} s",
        "in one process",
        f"{serial:.0f} s",
        serial / parallel,
        f"{parallel_summary}; in one process: {serial_summary}",
    )


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=3, help="repeats of each command (median taken)")
    parser.add_argument("--quick", action="store_true", help="without the test suite's row, which takes minutes")
    options = parser.parse_args()
    runs = options.runs
    load = os.getloadavg()[0]

    rows = [*batch_rows(runs), sweep_row(runs), single_call_row(5 * runs), start_up_row(7 * runs)]
    if not options.quick:
        rows.append(suite_row())
    width = max(len(row[0]) for row in rows)
    print(f"load {load:.1f} at the start, {os.getloadavg()[0]:.1f} at the end, on {os.cpu_count()} cores")
    print("medians of the repeats, every repeat on a fresh seed")
    print(f"{'case':<{width}}  {'measured':>15}  {'baseline':<22} {'':>9}  {'ratio':>7}")
    for label, measured, baseline, baseline_figure, ratio, note in rows:
        print(f"{label:<{width}}  {measured:>15}  {baseline:<22} {baseline_figure:>9}  {ratio:>6.2f}x")
        if note:  # the seeds of the repeats, or what the run said
            print(f"{'':<{width}}  {note if isinstance(note, str) else 'seeds ' + ', '.join(map(str, note))}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
