"""The analysis chain against the interpreted rules, in one process, on the
same seeds: estimates, single simulator calls and a search over 8 chips.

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
from velmora_tools import standin  # noqa: E402
from velmora_tools.table import SimulatedTable  # noqa: E402

ESTIMATES = [(1, 100, 30, 100), (1, 100, 50, 100), (0.1, 100, 10, 50), (2, 1000, 100, 500), (1, 1000, 1000, 1000)]
CHIPS = [0.1, 0.5, 1, 2, 5, 10, 25, 100]
SEED = 20261223


def timed(function, runs: int) -> tuple[float, object]:
    """Median seconds over `runs`, each from the same seed; the last result."""
    seconds = []
    for _ in range(runs):
        random.seed(SEED)
        start = time.perf_counter()
        result = function()
        seconds.append(time.perf_counter() - start)
    return statistics.median(seconds), (result, random.getstate())


def compare(label: str, native, interpreted, runs: int, rows: list) -> float:
    native_seconds, native_result = timed(native, runs)
    interpreted_seconds, interpreted_result = timed(interpreted, max(1, runs // 2))
    if native_result != interpreted_result:
        raise SystemExit(f"{label}: the results differ: {native_result[0]!r} != {interpreted_result[0]!r}")
    ratio = interpreted_seconds / native_seconds
    rows.append((label, interpreted_seconds, native_seconds, ratio))
    return ratio


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=5, help="runs of each native measurement (median taken)")
    runs = parser.parse_args().runs

    standin.activate(standin.Host(SimulatedTable(), Path(tempfile.mkdtemp(prefix="velmora-bench-"))))
    import Velmora

    rows: list = []
    ratios = []
    for amounts in ESTIMATES:
        ratios.append(compare(f"estimate {amounts}", lambda: Velmora.Velmora_Percentage(*amounts, "u", True),
                              lambda: rules.Velmora_Percentage(*amounts, "u", True), runs, rows))
    calls = 2000
    single = compare(f"{calls} single simulator calls (1, 100, 30, 100)",
                     lambda: [Velmora.Velmora_Simulator(1, 100, 30, 100) for _ in range(calls)],
                     lambda: [rules.Velmora_Simulator(1, 100, 30, 100) for _ in range(calls)], runs, rows)
    host = types.SimpleNamespace(get_base_units=lambda casino, table, currency: list(CHIPS))
    Velmora.Rotavia = rules.Rotavia = host
    import contextlib
    import io

    with contextlib.redirect_stdout(io.StringIO()):
        search = compare("search over 8 chips (100, 30, 100)",
                         lambda: Velmora.Velmora_Optimal_Base_Unit("c", "t", "EUR", 100, 30, 100, "u"),
                         lambda: rules.Velmora_Optimal_Base_Unit("c", "t", "EUR", 100, 30, 100, "u"), runs, rows)

    width = max(len(row[0]) for row in rows)
    print(f"{'case':<{width}}  {'interpreted':>12}  {'native':>10}  {'speed-up':>8}")
    for label, interpreted, native, ratio in rows:
        print(f"{label:<{width}}  {interpreted * 1e3:>10.1f}ms  {native * 1e3:>8.2f}ms  {ratio:>7.1f}x")
    geometric_mean = math.exp(statistics.fmean(math.log(r) for r in ratios))
    print(f"geometric mean speed-up of the five estimates: {geometric_mean:.1f}x"
          f" (single calls {single:.1f}x, search {search:.1f}x); results and generator state identical")
    return 0


if __name__ == "__main__":
    sys.exit(main())
