"""The native sessions of the estimate against the interpreter: draws made a
generation at a time, the whole-cents book against the interpreter's
arithmetic and the interpreted rule, on every draw path."""

import math
import os
import random
import subprocess
import sys
from decimal import Decimal
from pathlib import Path

import pytest

from support.interpreted_sessions import interpreted_sessions
from velmora_tools import _kernel_probe as probe

ROOT = Path(__file__).resolve().parent.parent
SEEDS = [0, 7, 2024]


def temper(word):
    word ^= word >> 11
    word ^= (word << 7) & 0x9D2C5680
    word ^= (word << 15) & 0xEFC60000
    word ^= word >> 18
    return word & 0xFFFFFFFF


def rejected_words(rng, count):
    """Words whose randint(0, 36) candidate is 37 or more."""
    words = []
    while len(words) < count:
        word = rng.getrandbits(32)
        if temper(word) >> 26 >= 37:
            words.append(word)
    return words


def generator_at(seed, index, rejected_from=None):
    """A generator of `seed` moved to `index`; words from `rejected_from` on all rejected."""
    generator = random.Random(seed)
    version, internal, gauss = generator.getstate()
    words = list(internal[:624])
    if rejected_from is not None:
        words[rejected_from:] = rejected_words(random.Random(seed), 624 - rejected_from)
    generator.setstate((version, tuple(words) + (index,), gauss))
    return generator


@pytest.mark.parametrize(
    "index, rejected_from",
    [
        (624, None),
        (0, None),
        (1, None),
        (300, None),
        (617, None),
        (620, None),
        (623, None),
        (600, 600),  # rejection runs into the next generation
        (0, 0),  # a whole generation rejected
    ],
)
@pytest.mark.parametrize("seed", SEEDS)
def test_draws_and_position_match_randint(seed, index, rejected_from):
    generator = generator_at(seed, index, rejected_from)
    numbers, after = probe.roulette_numbers(generator.getstate()[1], 3000)
    assert numbers == [generator.randint(0, 36) for _ in range(3000)]
    assert after == generator.getstate()[1]


def test_no_draw_leaves_the_state_untouched():
    for index in (0, 311, 624):
        state = generator_at(3, index).getstate()[1]
        assert probe.roulette_numbers(state, 0) == ([], state)


# Amounts the cents book holds: whole and fractional stakes, balances a float
# does not hold exactly, and rounding ties.
IN_CENTS = [
    (1, 100, 30, 100),
    (0.1, 100, 10, 50),
    (0.3, 100, 30, 100),
    (0.7, 55.5, 20.3, 40.1),
    (0.05, 10.1, 1.7, 9.9),
    (2.675, 100, 30, 100),
    (1.005, 50, 10, 50),
    (1, 100.005, 29.995, 100.015),
    (0.5, 250, 40.25, 125),
    (0.01, 10, 1, 10),
    (0.001, 1.0, 0.05, 0.5),
    (500, 10**6, 10**5, 10**6),
    (0.25, 1e4, 250.5, 1e4),
    (1, 100, 0, 100),
    (1, 100, -5, 100),
    (1, 100, 30, 5),
    (-1, 100, 30, 100),
    (0.1, -0.3, 0.2, 0.1),
]
# Amounts where the interpreter's float sums decide (0.1 + 0.2 is not 0.3):
# exact decimal arithmetic plays these sessions differently.
FLOAT_EDGES = [
    (0.01, 0.1, 0.2, 0.3),  # the loss floor 0.1 - 0.3
    (0.01, 1.1, 0.2, 0.3),
    (0.01, 1.1, 0.3, 10.3),  # the goal 1.1 + 0.3
    (0.1, 1.1, 0.6, 10.3),
    (0.05, 1.1, 0.3, 2.2),
]
# Amounts the cents book cannot hold: the interpreter's arithmetic plays them.
NOT_IN_CENTS = [
    (1, 100, math.inf, 100),
    (1, 100, math.nan, 100),
    (math.nan, 100, 30, 100),
    (1, math.inf, 30, 100),
    (2**31, 2**32 - 1, 2**31, 2**32 - 1),
    (1e9, 1e12, 1e11, 1e12),
    (1, 2.0**53, 30, 100),
]


@pytest.mark.parametrize("amounts", IN_CENTS + FLOAT_EDGES)
@pytest.mark.parametrize("seed", SEEDS)
def test_cents_book_plays_as_the_interpreter(amounts, seed):
    assert probe.holds_in_cents(amounts)
    state = random.Random(seed).getstate()[1]
    expected = interpreted_sessions(amounts, random.Random(seed), 300)
    assert probe.play(amounts, state, 300, "cents") == expected
    assert probe.play(amounts, state, 300, "amounts") == expected


@pytest.mark.parametrize("amounts", FLOAT_EDGES)
def test_the_float_edges_are_real(amounts):
    exact = tuple(Decimal(repr(amount)) for amount in amounts)
    assert interpreted_sessions(amounts, random.Random(1), 300) != interpreted_sessions(exact, random.Random(1), 300)


@pytest.mark.parametrize("amounts", NOT_IN_CENTS)
@pytest.mark.parametrize("seed", SEEDS)
def test_amounts_beyond_cents_play_in_the_interpreters_arithmetic(amounts, seed):
    assert not probe.holds_in_cents(amounts)
    state = random.Random(seed).getstate()[1]
    assert probe.play(amounts, state, 200, "amounts") == interpreted_sessions(amounts, random.Random(seed), 200)
    with pytest.raises(ValueError):
        probe.play(amounts, state, 1, "cents")


@pytest.mark.parametrize("amounts", IN_CENTS[:4] + FLOAT_EDGES[:2] + NOT_IN_CENTS[:2])
def test_the_estimates_count_and_state_match(amounts):
    state = random.Random(11).getstate()[1]
    verdicts, _, after = interpreted_sessions(amounts, random.Random(11), 1000)
    assert probe.count(amounts, state, 1000) == (sum(verdicts), after)


@pytest.mark.parametrize("amounts", FLOAT_EDGES + NOT_IN_CENTS)
def test_the_estimate_matches_on_the_edges(velmora, amounts):
    def seeded(function):
        random.seed(5)
        return function(*amounts, "u", True), random.getstate()

    import analysis_rules as rules

    assert seeded(velmora.Velmora_Percentage) == seeded(rules.Velmora_Percentage)


def test_the_switch_caps_the_draw_path():
    allowed = {"portable": {"portable"}, "avx2": {"portable", "avx2"}}
    assert probe.draw_path() in allowed.get(os.environ.get("VELMORA_DRAWS"), {"portable", "avx2", "avx512"})


@pytest.mark.skipif("VELMORA_DRAWS" in os.environ, reason="already running on a capped draw path")
@pytest.mark.parametrize("cap", ["portable", "avx2"])
def test_every_draw_path_plays_as_the_interpreter(cap):
    """This file and the estimate comparisons again, in a child on the capped path."""
    tests = [str(ROOT / "tests" / "test_native_kernel.py"), str(ROOT / "tests" / "test_analysis.py")]
    child = subprocess.run(
        [sys.executable, "-m", "pytest", "-q", "-p", "no:cacheprovider", *tests],
        capture_output=True,
        text=True,
        cwd=ROOT,
        env=dict(os.environ, VELMORA_DRAWS=cap),
        timeout=600,
    )
    assert child.returncode == 0, child.stdout[-3000:] + child.stderr[-3000:]


def test_the_kernel_folder_holds_the_native_sessions_and_no_python():
    # Its files may run on any thread without the interpreter lock: they
    # include only the standard library, each other and the shared rules.
    def touches_python(text):
        return any(word in text for word in ("Python.h", "pybind11", "PyObject"))

    kernel = ROOT / "strategy" / "kernel"
    pure_rules = [path for path in (ROOT / "rules").iterdir() if not touches_python(path.read_text(encoding="utf-8"))]
    allowed = {path.name for path in kernel.iterdir()} | {path.name for path in pure_rules}
    assert {"session_kernel.cpp", "cents_book.cpp", "block_draws.cpp", "draw_paths.cpp"} <= allowed
    for source in kernel.iterdir():
        text = source.read_text(encoding="utf-8")
        included = [line.split('"')[1] for line in text.splitlines() if line.startswith('#include "')]
        assert set(included) <= allowed and not touches_python(text), source.name
