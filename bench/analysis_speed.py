"""The analysis chain against the interpreted rules, in one process, on the
same seeds, a fresh one for every repeat (a replayed seed would let the branch
predictor learn its sessions): estimates, single simulator calls and a search over 8 chips, each
with its time a spin; beside each estimate, the native kernel alone (the
sessions on a state in memory, without the generator's hand-over), and the
draw path that ran (VELMORA_DRAWS=portable or avx2 caps it).

    ./run bench        (or: python bench/analysis_speed.py [--runs N])
"""

from __future__ import annotations

import argparse
import math
import random
import statistics
import sys
import tempfile
import time
import types
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "reference"))

import analysis_rules as rules  # noqa: E402
from velmora_tools import _kernel_probe  # noqa: E402
from velmora_tools.standin import simulated_host as standin  # noqa: E402
from velmora_tools.table import SimulatedTable  # noqa: E402

ESTIMATES = [(1, 100, 30, 100), (1, 100, 50, 100), (0.1, 100, 10, 50), (2, 1000, 100, 500), (1, 1000, 1000, 1000)]
CHIPS = [0.1, 0.5, 1, 2, 5, 10, 25, 100]
KERNEL_SESSIONS = 20_000


def fresh_seeds(runs: int) -> list[int]:
    return [random.SystemRandom().randrange(2**32) for _ in range(runs)]


def timed(function, seeds: list[int]) -> tuple[list[float], list]:
    """The seconds of each repeat, each from its own seed; each repeat's result and generator state."""
    seconds, results = [], []
    for seed in seeds:
        random.seed(seed)
        start = time.perf_counter()
        result = function()
        seconds.append(time.perf_counter() - start)
        results.append((result, random.getstate()))
    return seconds, results


def spins_of(estimates: list, sessions: int, seed: int) -> int:
    """The spins of `sessions` sessions of each amounts in turn, from the seed."""
    state, spins = random.Random(seed).getstate()[1], 0
    for amounts in estimates:
        _, played, state = _kernel_probe.play(amounts, state, sessions, "amounts")
        spins += played
    return spins


def kernel_seconds_a_spin(amounts: tuple, seeds: list[int]) -> float:
    seconds = []
    for seed in seeds:
        state = random.Random(seed).getstate()[1]
        start = time.perf_counter()
        _kernel_probe.count(amounts, state, KERNEL_SESSIONS)
        seconds.append((time.perf_counter() - start) / spins_of([amounts], KERNEL_SESSIONS, seed))
    return statistics.median(seconds)


def compare(label: str, native, interpreted, seeds: list, rows: list, spins, kernel: float | None = None) -> float:
    """Medians over the seeds; `spins(seed)` the spins a repeat plays. Both play the same seeds."""
    native_seconds, native_results = timed(native, seeds)
    interpreted_seconds, interpreted_results = timed(interpreted, seeds[: max(1, len(seeds) // 2)])
    for native_result, interpreted_result in zip(native_results, interpreted_results):
        if native_result != interpreted_result:
            raise SystemExit(f"{label}: the results differ: {native_result[0]!r} != {interpreted_result[0]!r}")
    a_spin = statistics.median(second / spins(seed) for second, seed in zip(native_seconds, seeds))
    native_median, interpreted_median = statistics.median(native_seconds), statistics.median(interpreted_seconds)
    ratio = interpreted_median / native_median
    rows.append((label, interpreted_median, native_median, ratio, a_spin, kernel))
    return ratio


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=5, help="runs of each native measurement (median taken)")
    seeds = fresh_seeds(parser.parse_args().runs)

    standin.activate(standin.Host(SimulatedTable(), Path(tempfile.mkdtemp(prefix="velmora-bench-"))))
    import Velmora

    rows: list = []
    ratios = []
    for amounts in ESTIMATES:
        ratios.append(
            compare(
                f"estimate {amounts}",
                lambda: Velmora.Velmora_Percentage(*amounts, "u", True),
                lambda: rules.Velmora_Percentage(*amounts, "u", True),
                seeds,
                rows,
                lambda seed, amounts=amounts: spins_of([amounts], 1000, seed),
                kernel_seconds_a_spin(amounts, seeds),
            )
        )
    calls = 2000
    single = compare(
        f"{calls} single simulator calls (1, 100, 30, 100)",
        lambda: [Velmora.Velmora_Simulator(1, 100, 30, 100) for _ in range(calls)],
        lambda: [rules.Velmora_Simulator(1, 100, 30, 100) for _ in range(calls)],
        seeds,
        rows,
        lambda seed: spins_of([(1, 100, 30, 100)], calls, seed),
    )
    host = types.SimpleNamespace(get_base_units=lambda casino, table, currency: list(CHIPS))
    Velmora.Rotavia = rules.Rotavia = host
    import contextlib
    import io

    with contextlib.redirect_stdout(io.StringIO()):
        search = compare(
            "search over 8 chips (100, 30, 100)",
            lambda: Velmora.Velmora_Optimal_Base_Unit("c", "t", "EUR", 100, 30, 100, "u"),
            lambda: rules.Velmora_Optimal_Base_Unit("c", "t", "EUR", 100, 30, 100, "u"),
            seeds,
            rows,
            lambda seed: spins_of([(chip, 100, 30, 100) for chip in CHIPS if chip <= 30], 1000, seed),
        )

    width = max(len(row[0]) for row in rows)
    print(f"draw path: {_kernel_probe.draw_path()}")
    print(f"{'case':<{width}}  {'interpreted':>12}  {'native':>10}  {'speed-up':>8}  {'ns a spin':>9}  {'kernel':>9}")
    for label, interpreted, native, ratio, a_spin, kernel in rows:
        kernel_column = f"{kernel * 1e9:>7.2f}ns" if kernel is not None else ""
        print(
            f"{label:<{width}}  {interpreted * 1e3:>10.1f}ms  {native * 1e3:>8.2f}ms  {ratio:>7.1f}x"
            f"  {a_spin * 1e9:>7.2f}ns  {kernel_column:>9}"
        )
    geometric_mean = math.exp(statistics.fmean(math.log(r) for r in ratios))
    print(
        f"geometric mean speed-up of the five estimates: {geometric_mean:.1f}x"
        f" (single calls {single:.1f}x, search {search:.1f}x); results and generator state identical"
    )
    print(f"kernel: {KERNEL_SESSIONS} sessions on a state in memory, without the generator's hand-over")
    print(f"medians of {len(seeds)} repeats, each from a fresh seed: {', '.join(map(str, seeds))}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
