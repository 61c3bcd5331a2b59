"""The exact distributions of a session: against seeded Monte Carlo runs of
the interpreted rules, closed forms, and Wald's identity."""

import math
import random

import pytest

from session_rules import GROUPS, LIVE_WINNING, PROG, fibo, group_rule_session, live_session
from test_exact_odds import HIT, WIN, within
from velmora_tools.analysis import exact_odds

MISS = 0  # the zero: in no group and on no square


def coin_sessions(play, chance, winning_number, runs, seed):
    """Sessions whose every spin wins by a seeded coin; each comes back with
    the list of its spins' wins beside the rule's own (outcome, balance, spins)."""
    rng = random.Random(seed)
    for _ in range(runs):
        wins = []

        def draw():
            wins.append(rng.random() < chance)
            return winning_number(sum(wins)) if wins[-1] else MISS

        yield play(draw), wins


def live_stakes(base_unit, reset, wins):
    """The stake of each spin, and whether the progression restarted after losses."""
    stakes, counter, losses, restarted = [], 1, 0, False
    for won in wins:
        stakes.append(round(3 * fibo(counter) * base_unit, 2))
        counter, losses = (1, 0) if won else (counter + 1, losses + 1)
        if losses == reset:
            counter, losses, restarted = 1, 0, True
    return stakes, restarted


def group_stakes(base_unit, wins):
    stakes, counter = [], 0
    for won in wins:
        stakes.append(round(PROG[counter] * 6 * base_unit, 2))
        counter = 0 if won else counter + 1
    return stakes, False


def check_against(exact, sessions):
    """Every final amount and largest stake of weight, the reset, the stakes,
    the spins' second moment and their product with the final balance within
    4 standard errors."""
    finals = [balance for (_, balance, _), _ in sessions]
    for amount, probability in exact["final_balance"]:
        if probability > 0.01:
            within(probability, [float(final == amount) for final in finals])
    largest = [max(stakes, default=0.0) for _, (stakes, _) in sessions]
    for stake, probability in exact["largest_stake"]:
        within(probability, [float(value == stake) for value in largest])
    within(exact["expected_total_staked"], [sum(stakes) for _, (stakes, _) in sessions])
    within(exact["spins_sd"] ** 2 + exact["expected_spins"] ** 2, [spins**2 for (_, _, spins), _ in sessions])
    within(exact["expected_spins_times_final_balance"], [spins * balance for (_, balance, spins), _ in sessions])
    if "p_reset" in exact:
        within(exact["p_reset"], [float(restarted) for _, (_, restarted) in sessions])


LIVE_SETTINGS = [
    ((1, 100, 30, 50), 5, None),
    ((0.5, 100, 10, 20), 3, 10),
    ((1, 100, 30, 80), None, 5),  # the table limit ends sessions
    ((2, 200, 20, 40), 1, None),
]


@pytest.mark.parametrize("amounts, reset, limit", LIVE_SETTINGS)
def test_live_rule_distributions_against_monte_carlo(amounts, reset, limit):
    exact = exact_odds.live_rule_statistics(*amounts, reset=reset, table_limit=limit)
    table_limit = math.inf if limit is None else limit
    sessions = [
        (result, live_stakes(amounts[0], reset, wins[: result[2]]))
        for result, wins in coin_sessions(
            lambda draw: live_session(*amounts, reset, table_limit, draw),
            WIN,
            lambda _: min(LIVE_WINNING),
            20_000,
            seed=5,
        )
    ]
    check_against(exact, sessions)


@pytest.mark.parametrize("amounts", [(1, 100, 30, 100), (0.1, 100, 10, 50), (5, 1000, 200, 300)])
def test_six_group_rule_distributions_against_monte_carlo(amounts):
    exact = exact_odds.group_rule_statistics(*amounts)
    # The group to hit moves on after each hit, so the n-th hit is a number of group n mod 6.
    sessions = [
        (result, group_stakes(amounts[0], wins[: result[2]]))
        for result, wins in coin_sessions(
            lambda draw: group_rule_session(*amounts, draw), HIT, lambda hits: GROUPS[(hits - 1) % 6][0], 20_000, seed=6
        )
    ]
    check_against(exact, sessions)


def both_rules(amounts, reset=5, limit=None):
    return [
        exact_odds.group_rule_statistics(*amounts),
        exact_odds.live_rule_statistics(*amounts, reset=reset, table_limit=limit),
    ]


@pytest.mark.parametrize(
    "amounts, reset, limit",
    LIVE_SETTINGS + [((0.1, 100, 10, 50), 4, None), ((2.675, 100, 30, 100), 6, 50), ((1, 100, 30, 2), 5, None)],
)
def test_distributions_sum_to_one_and_by_outcome_to_its_chance(amounts, reset, limit):
    for exact in both_rules(amounts, reset, limit):
        assert abs(sum(p for _, p in exact["final_balance"]) - 1) < 1e-12
        assert abs(sum(p for _, p in exact["largest_stake"]) - 1) < 1e-12
        outcomes = exact.get("outcomes") or {"yes": exact["p_yes"], "no": 1 - exact["p_yes"]}
        for outcome, rows in exact["final_balance_by_outcome"].items():
            assert abs(sum(p for _, p in rows) - outcomes[outcome]) < 1e-12
        assert abs(sum(a * p for a, p in exact["final_balance"]) - exact["expected_final_balance"]) < 1e-9


def test_a_loss_limit_below_the_first_stake_never_stakes():
    for exact in both_rules((1, 100, 30, 2)):
        assert exact["final_balance"] == [[100, 1.0]] and exact["largest_stake"] == [[0.0, 1.0]]
        assert (exact["spins_sd"], exact["expected_total_staked"], exact.get("p_reset", 0.0)) == (0, 0, 0)


@pytest.mark.parametrize(
    "rule, amounts, chance, stake, won, lost",
    [
        ("live", (1, 100, 6, 3), WIN, 3, 106, 97),
        ("group", (1, 100, 30, 6), HIT, 6, 130, 94),
    ],
)
def test_a_goal_one_win_away(rule, amounts, chance, stake, won, lost):
    exact = getattr(exact_odds, f"{rule}_rule_statistics")(*amounts)
    assert [a for a, _ in exact["final_balance"]] == [lost, won]
    assert abs(exact["final_balance"][1][1] - chance) < 1e-15
    assert exact["largest_stake"] == [[stake, 1.0]]
    assert exact["spins_sd"] == 0 and exact["expected_total_staked"] == stake


def test_with_reset_1_every_spin_is_the_same_plain_bet():
    p, q = WIN, 1 - WIN
    exact = exact_odds.live_rule_statistics(1, 100, 9, 6, reset=1)
    assert exact["largest_stake"] == [[3.0, 1.0]]
    assert abs(exact["expected_total_staked"] - 3 * exact["expected_spins"]) < 1e-12
    # The progression restarts at the first loss: only win, win escapes it.
    assert abs(exact["p_reset"] - (1 - p * p)) < 1e-12
    assert abs(exact["outcomes"]["Won"] - (p * p + 2 * p * p * q) / (1 - 2 * p * q * q)) < 1e-12


# Base units of whole cents whose stakes, thirds and sixths round exactly.
WHOLE_CENTS = [
    ((1, 100, 30, 100), 5, 500),
    ((0.5, 100, 10, 20), 3, 10),
    ((0.1, 100, 10, 50), None, None),
    ((0.05, 50, 5, 25), 4, None),
    ((2, 200, 20, 40), 1, None),
    ((5, 1000, 200, 300), 8, 100),
    ((0.01, 10, 1, 5), 6, None),
    ((3, 1000.25, 150.5, 600.75), 7, None),
]


@pytest.mark.parametrize("amounts, reset, limit", WHOLE_CENTS)
def test_wald_identity_holds_for_whole_cent_stakes(amounts, reset, limit):
    for exact in both_rules(amounts, reset, limit):
        assert abs(exact["wald"]["difference"]) < 1e-9 * amounts[1]
        assert exact["wald"]["balance_change"] < 0 < exact["expected_total_staked"]


def test_wald_identity_shows_the_rounding_of_stakes_that_round():
    # A sixth of a 0.09 stake pays 36 x 0.01 = 0.36 of a fair 0.54.
    exact = exact_odds.group_rule_statistics(0.015, 100, 10, 50)
    assert exact["wald"]["difference"] < -1e-3
