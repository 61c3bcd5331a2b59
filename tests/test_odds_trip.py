"""`velmora odds --trip K --bankroll B` and `--solve bankroll`: the trip's
chain against every sequence of session results written out, the backward
ruin against the forward one at every cent, flat betting's binomial, and the
interpreted rules played trip after trip."""

import itertools
import json
import math
import random

import pytest

import session_rules
from support.command_line import velmora
from velmora_tools.analysis import exact_odds
from velmora_tools.analysis.trip import ruin_by_bankroll, solve_bankroll, trip_odds

WIN = 12 / 37


def every_trip(changes: dict, balance: int, bankroll: int, sessions: int):
    """(net, played) -> probability, from every sequence of session results in turn, the rule played
    as a player plays it: the results after the bankroll stops covering a session are never played."""
    found = {}
    for results in itertools.product(changes.items(), repeat=sessions):
        money, played = bankroll, 0
        for change, _ in results:
            if money < balance:
                break
            money, played = money + change, played + 1
        chance = math.prod(probability for _, probability in results)
        key = (money - bankroll, played)
        found[key] = found.get(key, 0.0) + chance
    return found


# (changes in cents -> probability, balance, bankroll, sessions)
SMALL_TRIPS = [
    ({-300: 25 / 37, 600: 12 / 37}, 1000, 1000, 3),  # one spin of flat betting, the bankroll just the balance
    ({-300: 25 / 37, 600: 12 / 37}, 1000, 1599, 3),  # a bankroll off the lattice of the changes
    ({-9900: 0.3, -4200: 0.1, 3000: 0.4, 3600: 0.2}, 10000, 25000, 3),
    ({-777: 0.2, -13: 0.3, 0: 0.1, 501: 0.4}, 800, 1600, 3),  # cents with no common step, a session that ties
    ({-500: 0.5, 200: 0.5}, 500, 500, 1),
    ({-500: 0.5, 200: 0.5}, 500, 1400, 2),
]


@pytest.mark.parametrize("changes, balance, bankroll, sessions", SMALL_TRIPS)
def test_the_trip_is_every_sequence_of_session_results(changes, balance, bankroll, sessions):
    trip = trip_odds(changes, balance, bankroll, sessions)
    written_out = every_trip(changes, balance, bankroll, sessions)
    net, played = {}, [0.0] * (sessions + 1)
    for (cents, count), chance in written_out.items():
        net[cents] = net.get(cents, 0.0) + chance
        played[count] += chance
    assert trip.net.keys() == {cents for cents, chance in net.items() if chance}
    assert all(trip.net[cents] == pytest.approx(chance, abs=1e-15) for cents, chance in trip.net.items())
    assert trip.played == pytest.approx(played, abs=1e-15)
    assert math.fsum(trip.net.values()) == pytest.approx(1, abs=1e-14)
    assert trip.ruin == pytest.approx(math.fsum(played[:sessions]), abs=1e-15)
    # Wald: the sessions played are a stopping time, so the trip's mean is theirs times a session's.
    mean_change = math.fsum(cents * chance for cents, chance in changes.items()) / 100
    assert trip.expected_net == pytest.approx(trip.expected_sessions * mean_change, abs=1e-12)


@pytest.mark.parametrize(
    "changes, balance, sessions",
    [
        ({-300: 25 / 37, 600: 12 / 37}, 1000, 4),
        ({-777: 0.2, -13: 0.3, 0: 0.1, 501: 0.4}, 800, 3),
        ({-9900: 0.3, -4200: 0.1, 3000: 0.4, 3600: 0.2}, 10000, 2),
        ({-500: 0.5, 200: 0.5}, 500, 1),  # one session: never ruined
    ],
)
def test_the_ruin_stepped_backwards_is_the_forward_one_at_every_cent(changes, balance, sessions):
    step, ruin = ruin_by_bankroll(changes, sessions)
    top = balance + len(ruin) * step
    forward = [trip_odds(changes, balance, cents, sessions).ruin for cents in range(balance, top + step + 1)]
    backward = [ruin[(cents - balance) // step] if cents < top else 0.0 for cents in range(balance, top + step + 1)]
    assert backward == pytest.approx(forward, abs=1e-14)
    assert forward[-1] == 0.0 and (sessions == 1 or forward[0] > 0)
    for target in (0.0, 0.01, 0.3, forward[0] + 1e-9, 1.0):
        answer = solve_bankroll(changes, balance, sessions, target)
        first = next(k for k, chance in enumerate(forward) if chance <= target)
        assert answer.found == (balance + first, pytest.approx(forward[first], abs=1e-14))
        assert answer.before == (None if first == 0 else (balance + first - 1, pytest.approx(forward[first - 1])))


FLAT = ["--base-unit", 1, "--balance", 10, "--goal", 6, "--max-loss", 3]  # one spin a session: +6 or -3


def odds_json(*arguments) -> dict:
    return json.loads(velmora("odds", *arguments, "--json", "--seed", 1).stdout)


@pytest.mark.parametrize("reset", [0, 1])
@pytest.mark.parametrize("sessions", [1, 4, 7])
def test_flat_betting_from_a_bankroll_no_run_of_losses_empties_is_binomial(reset, sessions):
    bankroll = 10 + 3 * (sessions - 1)
    trip = odds_json(*FLAT, "--reset", reset, "--trip", sessions, "--bankroll", bankroll)["trip"]
    binomial = {
        9 * wins - 3 * sessions: math.comb(sessions, wins) * WIN**wins * (1 - WIN) ** (sessions - wins)
        for wins in range(sessions + 1)
    }
    assert [amount for amount, _ in trip["net_result"]] == sorted(binomial)
    assert [chance for _, chance in trip["net_result"]] == pytest.approx([binomial[k] for k in sorted(binomial)])
    assert (trip["ruin"], trip["sessions_played"]) == (0, [[sessions, pytest.approx(1)]])
    assert trip["expected_net"] == pytest.approx(sessions * (6 * WIN - 3 * (1 - WIN)))


def test_flat_betting_from_the_balance_alone_is_ruined_by_its_first_loss_until_a_win_covers_one():
    trip = odds_json(*FLAT, "--trip", 3, "--bankroll", 10)["trip"]
    lose = 1 - WIN
    # A first loss leaves 7, below the balance; a first win leaves 16, which covers the two sessions left.
    played = {1: lose, 3: WIN}
    assert dict(trip["sessions_played"]) == pytest.approx(played)
    assert trip["ruin"] == pytest.approx(lose)
    assert trip["expected_sessions"] == pytest.approx(1 * lose + 3 * WIN)
    net = {-3: lose, 0: WIN * lose * lose, 9: 2 * WIN * WIN * lose, 18: WIN**3}
    assert dict(trip["net_result"]) == pytest.approx(net)


def play_trip(rng, sessions, bankroll, settings):
    money, played = bankroll, 0
    while played < sessions and money >= settings["balance"]:
        _, final, _ = session_rules.live_session(
            1,
            settings["balance"],
            settings["goal"],
            settings["max_loss"],
            settings["reset"],
            500,
            lambda: rng.randint(0, 36),
        )
        money, played = round(money - settings["balance"] + final, 2), played + 1
    return money - bankroll, played


def test_the_interpreted_rules_played_trip_after_trip_agree_within_their_standard_errors():
    settings = {"balance": 30, "goal": 9, "max_loss": 30, "reset": 3}
    sessions, bankroll, trips = 4, 60, 20_000
    exact = odds_json(
        "--base-unit",
        1,
        "--balance",
        30,
        "--goal",
        9,
        "--max-loss",
        30,
        "--reset",
        3,
        "--trip",
        sessions,
        "--bankroll",
        bankroll,
    )["trip"]
    rng = random.Random(20261226)
    results = [play_trip(rng, sessions, bankroll, settings) for _ in range(trips)]
    figures = {
        "ruin": ([played < sessions for _, played in results], exact["ruin"]),
        "ahead": ([net > 0 for net, _ in results], exact["ahead"]),
        "expected_net": ([net for net, _ in results], exact["expected_net"]),
        "expected_sessions": ([played for _, played in results], exact["expected_sessions"]),
    }
    for name, (sample, expected) in figures.items():
        mean = math.fsum(sample) / trips
        sd = math.sqrt(math.fsum((x - mean) ** 2 for x in sample) / (trips - 1))
        assert abs(mean - expected) < 4.5 * sd / math.sqrt(trips) + 1e-12, (name, mean, expected)


BASE = ["--base-unit", 1, "--balance", 100, "--goal", 30, "--max-loss", 100, "--reset", 5]


def test_the_trip_in_text_and_json_gives_the_same_figures_whose_distributions_sum_to_one():
    text = velmora("odds", *BASE, "--trip", 10, "--bankroll", 500, "--seed", 1).stdout
    report = odds_json(*BASE, "--trip", 10, "--bankroll", 500)
    trip = report["trip"]
    assert math.fsum(chance for _, chance in trip["net_result"]) == pytest.approx(1, abs=1e-13)
    assert math.fsum(chance for _, chance in trip["sessions_played"]) == pytest.approx(1, abs=1e-13)
    assert trip["ahead"] + trip["even"] + trip["behind"] == pytest.approx(1, abs=1e-13)
    assert trip["ruin"] == pytest.approx(math.fsum(chance for k, chance in trip["sessions_played"] if k < 10))
    session_change = report["live"]["expected_final_balance"] - 100
    assert trip["expected_net"] == pytest.approx(trip["expected_sessions"] * session_change, abs=1e-9)
    assert f"ruin (the bankroll stops covering a session before the last): {100 * trip['ruin']:.4f}%" in text
    assert f"sessions played: expected {trip['expected_sessions']:.3f} of 10" in text
    assert f"net result: expected {trip['expected_net']:.2f}, standard deviation {trip['net_sd']:.2f}" in text


@pytest.mark.parametrize("target", [0.05, 0.2, 0.0])
def test_the_solved_bankroll_is_the_smallest_cent_whose_trip_meets_the_ruin(target):
    result = velmora("odds", *BASE, "--trip", 4, "--solve", "bankroll", "--target", f"ruin<={target}", "--json")
    report = json.loads(result.stdout)
    found = report["solve"]["value"]
    changes = {}
    for amount, chance in exact_odds.live_rule_statistics(1, 100, 30, 100, reset=5, table_limit=500)["final_balance"]:
        changes[round(amount * 100) - 10000] = chance
    ruin_at = lambda cents: trip_odds(changes, 10000, cents, 4).ruin  # noqa: E731
    assert ruin_at(round(found * 100)) <= target < ruin_at(round(found * 100) - 1)
    # every cent below it, each by its own forward chain, through the lattice's steps of 3 EUR
    assert all(ruin_at(cents) > target for cents in range(10000, round(found * 100), 7))
    assert report["trip"]["bankroll"] == found and report["trip"]["ruin"] == pytest.approx(ruin_at(round(found * 100)))
    assert result.returncode == 0


def test_the_solved_session_balance_is_the_first_of_its_grid_to_meet_the_target_each_solved_alone():
    arguments = ["--base-unit", 1, "--goal", 10, "--max-loss", 20, "--reset", 3]
    grid = [k // 100 if k % 100 == 0 else k / 100 for k in range(300, 2001)]
    won = [exact_odds.live_rule(1, b, 10, min(20, b), reset=3, table_limit=500).won for b in grid]
    for target in (0.3, 0.5):
        solve = odds_json(*arguments, "--solve", "balance", "--target", f"won>={target}")["solve"]
        first = next(k for k, chance in enumerate(won) if chance >= target)
        assert (solve["value"], solve["points"]) == (grid[first], len(grid))
    unmet = velmora("odds", *arguments, "--solve", "balance", "--target", "won>=0.99", check=False)
    assert unmet.returncode == 1
    assert f"the closest is {grid[won.index(max(won))]}: Won {100 * max(won):.4f}%" in unmet.stdout


def test_the_report_page_shows_the_trip_the_odds_command_gives(tmp_path):
    trip = odds_json(*BASE, "--trip", 10, "--bankroll", 500)["trip"]
    page = tmp_path / "page.html"
    velmora(
        "report", *BASE, "--trip", 10, "--bankroll", 500, "--out", page, "--data-dir", tmp_path / "data", cwd=tmp_path
    )
    html = page.read_text(encoding="utf-8")
    assert "<h2>A trip of 10 sessions from a bankroll of 500</h2>" in html
    assert f'data-probability="{trip["ruin"]!r}"' in html and f'data-probability="{trip["ahead"]!r}"' in html
    assert "net result of the trip" in html and f"<dd>{trip['expected_net']:.2f}</dd>" in html
    assert "A trip of" not in velmora("report", *BASE, "--out", page, "--data-dir", tmp_path / "data").stdout
    assert "A trip of" not in page.read_text(encoding="utf-8")
