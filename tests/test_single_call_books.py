"""Single simulator calls on random amounts, played in whole units where every
amount is an int, in whole cents where the base unit is whole cents and in
the interpreter's arithmetic elsewhere, and at the edges where the units and
the cents stop holding: the verdicts and the generator's state against the
interpreted rule."""

import random

import pytest

import analysis_rules as rules
from support.interpreted_sessions import interpreted_sessions
from velmora_tools import _kernel_probe as probe

# The largest base unit whose stakes and payouts stay in the cents' range:
# 36 chips at the progression's top multiplier 1732 below 2**44 cents.
LARGEST_CHIP_CENTS = (2**44 - 1) // (36 * 1732)


def random_amounts(rng):
    """All four ints one time in four; else base units in whole cents (ints,
    hundredths) and not (thousandths, any float), and balances, goals and loss
    limits as ints, hundredths or any float."""
    if rng.randrange(4) == 0:
        return rng.randint(1, 5), rng.randint(5, 1000), rng.randint(0, 60), rng.randint(1, 1000)

    def amount(low, high):
        kind = rng.randrange(3)
        if kind == 0:
            return rng.randint(low, high)
        if kind == 1:
            return rng.randint(low * 100, high * 100) / 100
        return rng.uniform(low, high)

    base_unit = rng.choice(
        [rng.randint(1, 5), rng.randint(1, 500) / 100, rng.randint(1, 3000) / 1000, rng.uniform(0.01, 3)]
    )
    return base_unit, amount(5, 1000), amount(0, 60), amount(1, 1000)


def seeded_calls(simulator, amounts, seed, calls=25):
    random.seed(seed)
    verdicts = [simulator(*amounts) for _ in range(calls)]
    return verdicts, random.getstate()


def test_random_amounts_play_as_the_interpreted_rule_in_cents_and_in_the_generic_arithmetic(velmora):
    rng = random.Random(20261226)
    in_cents, in_units = [], []
    for _ in range(120):
        amounts, seed = random_amounts(rng), rng.getrandbits(32)
        assert seeded_calls(velmora.Velmora_Simulator, amounts, seed) == seeded_calls(
            rules.Velmora_Simulator, amounts, seed
        ), amounts
        if probe.holds_in_chip_cents(amounts):
            in_cents.append(amounts)
            state = random.Random(seed).getstate()[1]
            assert probe.play(amounts, state, 25, "chips") == interpreted_sessions(amounts, random.Random(seed), 25), (
                amounts
            )
        if probe.holds_in_units(amounts):
            in_units.append(amounts)
            state = random.Random(seed).getstate()[1]
            assert probe.play(amounts, state, 25, "units") == interpreted_sessions(amounts, random.Random(seed), 25), (
                amounts
            )
    # Every way of playing was taken, many times each.
    assert 40 <= len(in_cents) <= 100
    assert 15 <= len(in_units) <= 50


@pytest.mark.parametrize(
    "amounts, in_cents",
    [
        ((LARGEST_CHIP_CENTS // 100, 4_000_000_000, 30 * (LARGEST_CHIP_CENTS // 100), 4_000_000_000), True),
        ((LARGEST_CHIP_CENTS // 100 + 1, 4_000_000_000, 30 * (LARGEST_CHIP_CENTS // 100), 4_000_000_000), False),
        ((float(LARGEST_CHIP_CENTS // 100), 4e9, 1e8, 4e9), True),
        ((float(LARGEST_CHIP_CENTS // 100 + 1), 4e9, 1e8, 4e9), False),
        ((LARGEST_CHIP_CENTS / 100, 4e9, 1e8, 4e9), True),
        (((LARGEST_CHIP_CENTS + 1) / 100, 4e9, 1e8, 4e9), False),
        # A chip of whole cents, and the nearest ones that are not.
        ((0.07, 10, 1.5, 9.9), True),
        ((0.07 + 2**-56, 10, 1.5, 9.9), False),
        ((0.075, 10, 1.5, 9.9), False),
        # The loss floor at the edge of the cents' range: 2**44 cents.
        ((0.01, 175_921_860_000.0, 0.5, 1000), True),
        ((1, 175_921_860_000.0, 0.5, 1000), False),
    ],
)
def test_where_the_cents_stop_holding_the_call_plays_as_the_interpreted_rule(velmora, amounts, in_cents):
    assert probe.holds_in_chip_cents(amounts) is in_cents
    assert_plays_as_the_interpreted_rule(velmora, amounts, "chips" if in_cents else None)


def assert_plays_as_the_interpreted_rule(velmora, amounts, book):
    """The calls on two seeds against the interpreted rule's, and the sessions on `book` (none: a
    book that does not hold these amounts) against the interpreted sessions."""
    for seed in (3, 41):
        assert seeded_calls(velmora.Velmora_Simulator, amounts, seed, 10) == seeded_calls(
            rules.Velmora_Simulator, amounts, seed, 10
        )
    if book is not None:
        state = random.Random(3).getstate()[1]
        assert probe.play(amounts, state, 10, book) == interpreted_sessions(amounts, random.Random(3), 10)


LARGEST_CHIP = LARGEST_CHIP_CENTS // 100


@pytest.mark.parametrize(
    "amounts, in_units",
    [
        ((LARGEST_CHIP, 4_000_000_000, 30 * LARGEST_CHIP, 4_000_000_000), True),
        ((LARGEST_CHIP + 1, 4_000_000_000, 30 * LARGEST_CHIP, 4_000_000_000), False),
        ((-LARGEST_CHIP, 4_000_000_000, 30 * LARGEST_CHIP, 4_000_000_000), True),
        # The amounts' own limit far off: a loss floor below zero, the largest ints played natively.
        ((7, 2**32 - 1, 2**32 - 1, 2**32 - 1), True),
        ((7, -(2**32) + 1, 50, -(2**32) + 1), True),
        # No spin at all, the goal already reached or no loss allowed; a negative base unit.
        ((1, 100, 0, 100), True),
        ((1, 100, -5, 100), True),
        ((1, 100, 30, 0), True),
        ((-1, 100, 30, 100), True),
        # One float among ints: the cents' book, or the interpreter's arithmetic.
        ((1, 100.0, 30, 100), False),
        ((1.0, 100, 30, 100), False),
    ],
)
def test_where_the_units_stop_holding_the_call_plays_as_the_interpreted_rule(velmora, amounts, in_units):
    assert probe.holds_in_units(amounts) is in_units
    assert_plays_as_the_interpreted_rule(velmora, amounts, "units" if in_units else None)


@pytest.mark.parametrize("index", [0, 1, 590, 600, 607, 608, 609, 615, 620, 623, 624])
@pytest.mark.parametrize("amounts", [(1, 100, 30, 100), (0.1, 100, 10, 50), (2.675, 100, 30, 100), (1, 100, 30, 0)])
def test_calls_from_any_position_of_the_generator_leave_it_as_the_interpreted_rule(velmora, index, amounts):
    # Near the generation's end the words a call draws run into the next
    # generation; a call of no spin (no loss allowed) must not start one.
    words = random.Random(index).getstate()[1][:-1]

    def calls(simulator):
        random.setstate((3, (*words, index), None))
        verdicts = [simulator(*amounts) for _ in range(3)]
        return verdicts, random.getstate()

    assert calls(velmora.Velmora_Simulator) == calls(rules.Velmora_Simulator)
