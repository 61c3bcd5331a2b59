"""Chi-square verdicts: a batch's outcome counts against the exact odds, a
recorded wheel's pockets against a fair wheel, and the chi-square tail they rest on."""

import math
import random
import re
import subprocess
import sys

import pytest

from support.command_line import velmora
from velmora_tools.analysis.batch_summary import SessionResult, summarize
from velmora_tools.analysis.chi_square import chi_square_tail
from velmora_tools.analysis.verdict import goodness_of_fit, outcome_verdict, pocket_verdict, pooled_cells

STATISTIC = re.compile(r"chi-square ([\d.e+-]+) with (\d+) degrees? of freedom, p = ([\d.e+-]+): (.*)")


def survival(x: float, degrees: int) -> float:
    """P(chi-square > x) in closed form: the sum of a Poisson's first terms for an even number of
    degrees of freedom, erfc and its density term for one and three."""
    if degrees % 2 == 0:
        return math.exp(-x / 2) * sum((x / 2) ** i / math.factorial(i) for i in range(degrees // 2))
    tail = math.erfc(math.sqrt(x / 2))
    return tail if degrees == 1 else tail + math.sqrt(2 * x / math.pi) * math.exp(-x / 2)


def by_hand(observed: list[int], expected: list[float]) -> float:
    return sum((o - e) ** 2 / e for o, e in zip(observed, expected))


@pytest.mark.parametrize(
    "observed, chances, cells, statistic",
    [
        # Mendel's peas against 9:3:3:1, the textbook's 0.470 with 3 degrees of freedom (p 0.925)
        ({"a": 315, "b": 108, "c": 101, "d": 32}, {"a": 9 / 16, "b": 3 / 16, "c": 3 / 16, "d": 1 / 16}, None, 0.470),
        # 2 degrees of freedom, p = exp(-x/2): 14.0 and exp(-7), far below 1%
        ({"a": 30, "b": 50, "c": 20}, dict.fromkeys("abc", 1 / 3), None, 14.0),
        # expected 50, 40, 6, 4: Tied (4) pooled with Table Limit (6)
        (
            {"Won": 58, "Lost": 33, "Table Limit": 2, "Tied": 7},
            {"Won": 0.5, "Lost": 0.4, "Table Limit": 0.06, "Tied": 0.04},
            [(["Won"], 50), (["Lost"], 40), (["Table Limit", "Tied"], 10)],
            None,
        ),
        # expected 60, 37, 1, 2: the two below 5 pooled, then with Lost, the smallest left
        (
            {"Won": 70, "Lost": 26, "Table Limit": 0, "Tied": 4},
            {"Won": 0.6, "Lost": 0.37, "Table Limit": 0.01, "Tied": 0.02},
            [(["Won"], 60), (["Lost", "Table Limit", "Tied"], 40)],
            None,
        ),
    ],
)
def test_the_statistic_and_p_value_are_the_closed_forms(observed, chances, cells, statistic):
    if cells is None:
        cells = [([name], sum(observed.values()) * chance) for name, chance in chances.items()]
    counts = [sum(observed[name] for name in names) for names, _ in cells]
    x = by_hand(counts, [expected for _, expected in cells])
    if statistic is not None:
        assert x == pytest.approx(statistic, abs=5e-4)
    found = goodness_of_fit(observed, chances, "the odds", "draws")
    assert found.statistic == pytest.approx(x, rel=1e-12)
    assert found.degrees_of_freedom == len(cells) - 1
    assert found.p_value == pytest.approx(survival(x, len(cells) - 1), rel=1e-9)
    assert found.pooled == tuple(tuple(names) for names, _ in cells if len(names) > 1)
    assert found.consistent == (found.p_value >= 0.01)
    text = found.text()
    assert STATISTIC.match(text)[4].startswith("consistent" if found.consistent else "not consistent")
    assert ("; cells with an expected count below 5 pooled: " in text) == bool(found.pooled)


@pytest.mark.parametrize(
    "observed, said",
    [
        ({"Won": 3, "Lost": 1}, "too few sessions (4) for the test"),  # every expected count below 5
        ({"Won": 600, "Lost": 399, "Tied": 1}, "not consistent with the exact odds: Tied occurred"),
        ({"Won": 600, "Lost": 399, "Spun off": 1}, "not consistent with the exact odds: Spun off occurred"),
    ],
)
def test_no_number_where_there_is_no_test(observed, said):
    summary = summarize(
        [SessionResult(outcome, 100, 1, 1) for outcome, count in observed.items() for _ in range(count)],
        {"Won": 0.7, "Lost": 0.3, "Table Limit": 0.0, "Tied": 0.0},
    )
    found = outcome_verdict(summary)
    assert found.statistic is None and found.p_value is None and found.text().startswith(said)
    assert found.consistent is (False if "not consistent" in said else None)


def test_counts_skewed_by_hand_fail_and_the_exact_counts_pass():
    exact = {"Won": 0.7056561, "Lost": 0.2943439, "Table Limit": 0.0, "Tied": 0.0}
    found = {
        skew: outcome_verdict(summarize_counts({"Won": 706 + skew, "Lost": 294 - skew}, exact)) for skew in (0, 50)
    }
    assert found[0].consistent and found[0].p_value > 0.9
    # 756 won of 1000 where 705.7 are expected: chi-square 12.2, p 0.0005
    x = by_hand([756, 244], [705.6561, 294.3439])
    assert found[50].statistic == pytest.approx(x, rel=1e-9) and found[50].p_value == pytest.approx(survival(x, 1))
    assert found[50].consistent is False
    assert "not consistent with the exact odds at the 1% level" in found[50].text()


def summarize_counts(counts, exact):
    return summarize([SessionResult(name, 100, 1, 1) for name, count in counts.items() for _ in range(count)], exact)


def test_no_verdict_without_exact_odds():
    assert outcome_verdict(summarize_counts({"Won": 600, "Lost": 400}, None)) is None


def spin_file(tmp_path, loaded: bool) -> tuple:
    """4000 seeded spins of a fair wheel, or of one whose pocket 17 comes up twice as often."""
    weights = [2 if loaded and pocket == 17 else 1 for pocket in range(37)]
    numbers = random.Random(2024).choices(range(37), weights, k=4000)
    path = tmp_path / "spins.txt"
    path.write_text("".join(f"{n}\n" for n in numbers))
    return path, numbers


@pytest.mark.parametrize("loaded", [False, True])
def test_a_fair_wheels_file_passes_and_a_loaded_ones_fails(tmp_path, loaded):
    path, numbers = spin_file(tmp_path, loaded)
    found = pocket_verdict(bytes(numbers))
    x = by_hand([numbers.count(pocket) for pocket in range(37)], [len(numbers) / 37] * 37)
    assert found.statistic == pytest.approx(x, rel=1e-12) and found.degrees_of_freedom == 36
    assert found.p_value == pytest.approx(survival(x, 36), rel=1e-9)
    # fair: p 0.486; loaded: p far below 1e-10
    assert found.consistent is not loaded and (found.p_value < 1e-10 if loaded else found.p_value > 0.4)

    result = velmora("replay", path, "--reset", 5, "--data-dir", tmp_path / "data")
    (line,) = [line for line in result.stdout.splitlines() if line.startswith("verdict on the 37 pockets' counts: ")]
    statistic, degrees, p_value, verdict = STATISTIC.search(line).groups()
    assert (float(statistic), int(degrees)) == (pytest.approx(x, abs=5e-4 * x), 36)
    fair = "consistent with a fair wheel at the 1% level"
    assert verdict == (f"not {fair} (p < 0.01)" if loaded else fair)
    assert "verdict on the outcome counts: " in result.stdout


def test_a_short_spin_file_is_too_few_spins_for_the_test():
    found = pocket_verdict(bytes(range(37)) * 4 + bytes(range(36)))
    assert found.text() == "too few spins (184) for the test: it needs 185, for an expected count of 5 in each pocket"
    assert found.consistent is None and pocket_verdict(bytes(range(37)) * 5).p_value == 1


HIDE_SCIPY = "import sys; sys.modules['scipy'] = None; from velmora_tools.__main__ import main; sys.exit(main())"


def test_the_commands_give_their_verdicts_without_scipy(tmp_path):
    path, _ = spin_file(tmp_path, loaded=False)
    for arguments in (["play", "--sessions", "40", "--seed", "3"], ["replay", str(path)]):
        runs = []
        for launch, folder in ((["-c", HIDE_SCIPY], "hidden"), (["-m", "velmora_tools"], "seen")):
            (tmp_path / folder).mkdir(exist_ok=True)  # each its own store, at the same relative path
            command = [sys.executable, *launch, *arguments, "--reset", "5", "--data-dir", "data"]
            runs.append(subprocess.run(command, capture_output=True, text=True, cwd=tmp_path / folder, timeout=300))
        hidden, seen = runs
        assert hidden.returncode == seen.returncode == 0, hidden.stderr
        assert hidden.stdout == seen.stdout
        verdicts = [line for line in hidden.stdout.splitlines() if "verdict on the " in line]
        assert len(verdicts) == (2 if arguments[0] == "replay" else 1)
        assert all(STATISTIC.search(line) for line in verdicts)


@pytest.mark.parametrize("degrees", [1, 2, 3, 4, 7, 36, 41])
def test_the_chi_square_tail_is_scipys_from_the_middle_to_the_far_tail(degrees):
    special = pytest.importorskip("scipy.special")
    draw = random.Random(degrees)
    for x in [1e-9, 0.5, degrees, 3 * degrees, *(10 ** draw.uniform(-4, 3.2) for _ in range(200))]:
        expected = float(special.chdtrc(degrees, x))
        assert chi_square_tail(degrees, x) == pytest.approx(expected, rel=1e-11, abs=1e-300), x


@pytest.mark.parametrize("statistic, tail", [(0.0, 1.0), (-1.0, 1.0), (1e6, 0.0)])
def test_the_chi_square_tail_at_its_ends(statistic, tail):
    assert chi_square_tail(3, statistic) == tail


def test_the_chi_square_tail_needs_a_degree_of_freedom():
    with pytest.raises(ValueError, match="degrees of freedom must be 1 or more, not 0"):
        chi_square_tail(0, 1.0)


@pytest.mark.parametrize("seed", range(4))
def test_the_verdict_is_scipy_stats_chisquare_on_random_tables(seed):
    stats = pytest.importorskip("scipy.stats")
    draw = random.Random(seed)
    names = [f"cell {k}" for k in range(draw.randint(2, 8))]
    weights = [draw.uniform(0.05, 1) for _ in names]
    chances = {name: weight / sum(weights) for name, weight in zip(names, weights)}
    observed = {name: draw.randint(5, 400) for name in names}
    found = goodness_of_fit(observed, chances, "the chances", "draws")
    expected = {name: sum(observed.values()) * chance for name, chance in chances.items()}
    cells = pooled_cells(expected)  # the pooling is tested above; here the statistic and its p-value
    counted = [sum(observed[name] for name in cell) for cell in cells]
    means = [sum(expected[name] for name in cell) for cell in cells]
    oracle = stats.chisquare(counted, means)
    assert found.statistic == pytest.approx(oracle.statistic, rel=1e-12)
    assert found.p_value == pytest.approx(oracle.pvalue, rel=1e-9, abs=1e-300)
    assert found.degrees_of_freedom == len(counted) - 1
