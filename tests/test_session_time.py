"""A session's length by outcome and a player who also leaves at a time:
against every draw sequence of the interpreted rules, seeded Monte Carlo runs
of them, a closed form of flat betting, and the table's own clock."""

import json
import math
import re
import threading
import time

import pytest

from session_rules import GROUPS, LEFT_AT_TIME, LIVE_WINNING, group_rule_session, live_session
from support.command_line import velmora
from support.report_store import SETTINGS as REPORT_SETTINGS
from test_exact_odds import HIT, WIN, within
from test_exact_odds_statistics import MISS, coin_sessions
from velmora_tools.analysis import exact_odds
from velmora_tools.analysis.session_time import MAX_SPINS, spins_within
from velmora_tools.report import gather_report, render_page
from velmora_tools.sessions.play import play_session
from velmora_tools.settings.session_settings import SessionSettings
from velmora_tools.standin import simulated_host as standin
from velmora_tools.table import TableTime


class Unwritten(Exception):
    """The session asks for a spin beyond the sequence it was given."""


def every_sequence(play, chance, winning_number, max_spins):
    """(outcome, final balance, spins, probability) of each sequence of wins and losses a session can draw
    before it ends or its player leaves: every branch, each with its chance."""
    found = []

    def walk(wins, probability):
        given = iter(wins)
        drawn = []

        def draw():
            won = next(given, None)
            if won is None:
                raise Unwritten
            drawn.append(won)
            return winning_number(sum(drawn)) if won else MISS

        try:
            outcome, balance, spins = play(draw, max_spins)
        except Unwritten:
            walk(wins + [True], probability * chance)
            walk(wins + [False], probability * (1 - chance))
            return
        found.append((outcome, balance, spins, probability))

    walk([], 1.0)
    return found


def live_play(amounts, reset, limit):
    table_limit = math.inf if limit is None else limit
    return lambda draw, max_spins: live_session(*amounts, reset, table_limit, draw, max_spins)


def group_play(amounts):
    return lambda draw, max_spins: group_rule_session(*amounts, draw, max_spins)


def group_number(hits):
    return GROUPS[(hits - 1) % 6][0]  # the group to hit moves on after each hit


def live_number(_):
    return min(LIVE_WINNING)


def check_sums(exact, outcome_names):
    """Every distribution sums to 1, by outcome to the outcome's chance; the chance to have ended never falls
    and at the last spin is that of the outcome."""
    tolerance = 1e-15 * (exact["max_spins"] + 100)
    assert set(exact["outcomes"]) == {*outcome_names, LEFT_AT_TIME}
    assert abs(math.fsum(exact["outcomes"].values()) - 1) < tolerance
    assert abs(math.fsum(p for _, p in exact["final_balance"]) - 1) < tolerance
    for outcome, rows in exact["final_balance_by_outcome"].items():
        assert abs(math.fsum(p for _, p in rows) - exact["outcomes"][outcome]) < tolerance
    for outcome, ended in exact["ended_by"].items():
        assert len(ended) == exact["max_spins"] + 1
        assert all(later >= earlier for earlier, later in zip(ended, ended[1:]))
        assert abs(ended[-1] - exact["outcomes"][outcome]) < tolerance


def distribution_of(sequences, outcome_names, max_spins):
    """What every_sequence gives, in the form of the engine's answer."""
    by_outcome = {name: {} for name in (*outcome_names, LEFT_AT_TIME)}
    ended = {name: [0.0] * (max_spins + 1) for name in outcome_names}
    for outcome, balance, spins, probability in sequences:
        by_outcome[outcome][balance] = by_outcome[outcome].get(balance, 0.0) + probability
        if outcome != LEFT_AT_TIME:
            for t in range(spins, max_spins + 1):
                ended[outcome][t] += probability
    return by_outcome, ended


EXHAUSTIVE = [
    ("live", (1, 100, 30, 50), 5, None, 12),
    ("live", (0.5, 100, 10, 20), 3, 10, 14),
    ("live", (1, 100, 30, 80), None, 5, 12),  # the table limit ends sessions
    ("live", (2, 200, 20, 40), 1, None, 14),  # every loss resets
    ("live", (2.675, 100, 30, 100), 6, 50, 11),  # stakes that round
    ("live", (1, 100, 30, 2), 5, None, 3),  # no first stake: Tied at once
    ("live", (1, 100, 6, 3), 5, None, 1),
    ("group", (1, 100, 30, 100), None, None, 11),
    ("group", (0.1, 100, 10, 50), None, None, 10),
]


@pytest.mark.parametrize("rule, amounts, reset, limit, max_spins", EXHAUSTIVE)
def test_every_draw_sequence_of_the_interpreted_rule_gives_the_same_distributions(
    rule, amounts, reset, limit, max_spins
):
    if rule == "live":
        names, chance, number, play = exact_odds.LIVE_OUTCOMES, WIN, live_number, live_play(amounts, reset, limit)
        exact = exact_odds.live_rule_time(*amounts, max_spins, reset=reset, table_limit=limit)
    else:
        names, chance, number, play = exact_odds.GROUP_OUTCOMES, HIT, group_number, group_play(amounts)
        exact = exact_odds.group_rule_time(*amounts, max_spins)
    by_outcome, ended = distribution_of(every_sequence(play, chance, number, max_spins), names, max_spins)
    for outcome, rows in exact["final_balance_by_outcome"].items():
        assert dict(rows) == pytest.approx(by_outcome[outcome], abs=1e-14, rel=1e-12), outcome
    for outcome in names:
        assert exact["ended_by"][outcome] == pytest.approx(ended[outcome], abs=1e-14, rel=1e-12), outcome
    check_sums(exact, names)


def agrees(probability, hits):
    """An impossible event never happens; a rare one is too rare for these runs' spread to say anything."""
    if probability == 0:
        assert not any(hits)
    elif probability > 0.001:
        within(probability, hits)


MONTE_CARLO = [
    ("live", (1, 100, 30, 100), 5, None, 100),
    ("live", (1, 100, 30, 80), None, 5, 40),
    ("live", (0.5, 100, 30, 100), 2, None, 133),
    ("group", (0.1, 100, 10, 50), None, None, 30),
]


@pytest.mark.parametrize("rule, amounts, reset, limit, max_spins", MONTE_CARLO)
def test_monte_carlo_of_the_interpreted_rule_agrees_within_four_standard_errors(rule, amounts, reset, limit, max_spins):
    if rule == "live":
        exact = exact_odds.live_rule_time(*amounts, max_spins, reset=reset, table_limit=limit)
        play, chance, number = live_play(amounts, reset, limit), WIN, live_number
    else:
        exact = exact_odds.group_rule_time(*amounts, max_spins)
        play, chance, number = group_play(amounts), HIT, group_number
    runs = [
        result
        for result, _ in coin_sessions(lambda draw: play(draw, max_spins), chance, number, 20_000, seed=max_spins)
    ]
    for outcome, probability in exact["outcomes"].items():
        agrees(probability, [float(result == outcome) for result, _, _ in runs])
    within(math.fsum(a * p for a, p in exact["final_balance"]), [balance for _, balance, _ in runs])
    for amount, probability in exact["final_balance_by_outcome"][LEFT_AT_TIME]:
        if probability > 0.01:
            within(probability, [float(result == LEFT_AT_TIME and b == amount) for result, b, _ in runs])
    halfway = max_spins // 2
    for outcome, ended in exact["ended_by"].items():
        agrees(ended[halfway], [float(result == outcome and spins <= halfway) for result, _, spins in runs])


def test_a_long_enough_stay_ends_as_the_session_does_without_a_time_limit():
    amounts, reset, limit = (1, 100, 30, 100), 5, 500
    exact = exact_odds.live_rule_time(*amounts, 20_000, reset=reset, table_limit=limit)
    statistics = exact_odds.live_rule_statistics(*amounts, reset=reset, table_limit=limit)
    assert exact["outcomes"][LEFT_AT_TIME] < 1e-200
    for outcome, probability in statistics["outcomes"].items():
        assert exact["outcomes"][outcome] == pytest.approx(probability, abs=1e-12)
        ended = exact["final_balance_by_outcome"][outcome]
        assert dict(ended) == pytest.approx(dict(statistics["final_balance_by_outcome"][outcome]), abs=1e-12)
    check_sums(exact, exact_odds.LIVE_OUTCOMES)


def hitting_time(k, n, win):
    """Flat betting wins +2 stakes at `win` and loses 1: the chance that its walk first stands k stakes down
    at spin n, k/n P(S_n = -k) by the hitting time theorem of a walk that steps down by one."""
    if (n - k) % 3 or n < k:
        return 0.0
    wins = (n - k) // 3
    return k / n * math.comb(n, wins) * win**wins * (1 - win) ** (n - wins)


@pytest.mark.parametrize("base_unit, losses", [(1, 5), (0.5, 1), (2, 12)])
def test_flat_betting_loses_by_each_spin_as_its_walk_first_falls_k_stakes(base_unit, losses):
    # With --reset 1 every stake is 3 base units and a win pays 9: +2 or -1 stakes. The goal lies out of
    # reach of 60 spins, so the walk ends Lost, the first time it stands `losses` stakes down.
    stake, max_spins = 3 * base_unit, 60
    exact = exact_odds.live_rule_time(base_unit, 1000, 2 * stake * max_spins + 1, losses * stake, max_spins, reset=1)
    lost, first = exact["ended_by"]["Lost"], [0.0]
    for n in range(1, max_spins + 1):
        first.append(first[-1] + hitting_time(losses, n, WIN))
    assert lost == pytest.approx(first, abs=1e-15, rel=1e-12)
    assert exact["ended_by"]["Won"] == [0.0] * (max_spins + 1)


def dealt_seconds(record) -> int:
    hours, minutes, seconds = map(int, record["total_time"].split(":"))
    return 3600 * hours + 60 * minutes + seconds


@pytest.mark.parametrize("seed", [3, 7])
def test_hours_count_the_spins_a_session_from_the_tables_start_plays_by_then(tmp_path, played_here, seed):
    settings = SessionSettings(seed=seed, reset=5)
    settings.live_chart, settings.email = False, False
    report = play_session(settings, tmp_path, say=lambda line: None)
    dealt = len(standin.current().table.ledger.spins)
    lasted = dealt_seconds(report.record)
    assert spins_within(lasted / 3600) == dealt
    assert spins_within((lasted - 1) / 3600) == dealt - 1


@pytest.mark.parametrize("hours, spins", [(1, 133), (0.75, 100), (27 / 3600, 1), (0.0074, 0), (750, 100_000)])
def test_hours_at_the_tables_pace(hours, spins):
    assert spins_within(hours) == spins
    assert TableTime().elapsed(spins) <= hours * 3600 < TableTime().elapsed(spins + 1)


SETTINGS = ["--base-unit", 1, "--balance", 100, "--goal", 30, "--max-loss", 100, "--reset", 5]


@pytest.mark.parametrize("limit, spins, hours", [(["--max-spins", 100], 100, None), (["--hours", 1], 133, 1)])
def test_the_command_gives_the_outcomes_of_a_player_who_leaves_at_time(limit, spins, hours):
    report = json.loads(velmora("odds", *SETTINGS, *limit, "--json").stdout)
    time_ = report["time"]
    assert (time_["max_spins"], time_["hours"]) == (spins, hours)
    assert time_["live"] == exact_odds.live_rule_time(1, 100, 30, 100, spins, reset=5, table_limit=500)
    assert time_["six_group"] == exact_odds.group_rule_time(1, 100, 30, 100, spins)
    assert report["live"] == exact_odds.live_rule_statistics(1, 100, 30, 100, reset=5, table_limit=500)
    text = velmora("odds", *SETTINGS, *limit).stdout
    for outcome, probability in time_["live"]["outcomes"].items():
        assert re.search(rf"^  {outcome} +{100 * probability:.4f}%$", text, re.M), text
    won = time_["live"]["ended_by"]["Won"]
    assert f"ended by spin {spins // 2:>6}: Won {100 * won[spins // 2]:.4f}%" in text


def test_the_search_over_chips_is_cut_at_the_chip_it_shows():
    report = json.loads(
        velmora("odds", "--balance", 100, "--goal", 30, "--max-loss", 100, "--max-spins", 50, "--json").stdout
    )
    chip = report["search"]["best_by_exact"]["live"]
    assert report["time"]["live"] == exact_odds.live_rule_time(chip, 100, 30, 100, 50, reset=None, table_limit=500)


@pytest.mark.parametrize(
    "arguments, message",
    [
        (["--max-spins", 0], "--max-spins 0: the spins must be a whole number from 1 to 100000"),
        (["--max-spins", MAX_SPINS + 1], "--max-spins 100001: the spins must be a whole number from 1 to 100000"),
        (["--max-spins", "1.5"], "invalid int value: '1.5'"),
        (["--hours", 0], "--hours 0: the hours must be a number above 0 and at most 750"),
        (["--hours", "nan"], "--hours nan: the hours must be a number above 0 and at most 750"),
        (["--hours", 751], "--hours 751: the hours must be a number above 0 and at most 750"),
        (["--hours", 0.001], "no spin fits in it"),
        (["--hours", 1, "--max-spins", 10], "not allowed with argument"),
        (["--max-spins", 10, "--sweep", "goal=10,20"], "a time limit applies to one session of one point of settings"),
        (["--max-spins", 10, "--solve", "goal", "--target", "won>=0.5"], "a time limit applies to one session"),
        (["--hours", 1, "--compare", "reset=0,1"], "not to --sweep, --solve, --compare or --trip"),
        (["--hours", 1, "--trip", 3, "--bankroll", 500], "not to --sweep, --solve, --compare or --trip"),
    ],
)
def test_the_command_refuses_a_time_limit_it_cannot_apply_in_one_line(arguments, message):
    refused = velmora("odds", *SETTINGS, *arguments, check=False)
    assert refused.returncode == 2 and refused.stderr.count("\n") == 1, refused.stderr
    assert refused.stderr.startswith("velmora odds: ") and message in refused.stderr, refused.stderr
    assert refused.stdout == ""


def test_steps_beyond_the_engines_work_are_refused_before_a_state_is_built():
    started = time.perf_counter()
    with pytest.raises(exact_odds.LimitError, match="state visits; the exact engine stops at 3000000000"):
        exact_odds.live_rule_time(0.01, 10_000, 1_000, 10_000, 100_000, reset=10)
    assert time.perf_counter() - started < 0.5  # generous: refused from the amounts alone
    with pytest.raises(exact_odds.LimitError, match="more than 300000 session states"):
        exact_odds.live_rule_time(0.01, 10_000, 1_000, 10_000, 10, reset=10)


def test_a_cancellation_stops_a_long_stepping_at_once():
    cancellation, raised = exact_odds.Cancellation(), []

    def step():
        with exact_odds.solves_cancelled_by(cancellation):
            try:
                exact_odds.live_rule_time(0.1, 1000, 100, 1000, 100_000, reset=5)  # some seconds
            except exact_odds.Cancelled as error:
                raised.append((error, time.perf_counter()))

    worker = threading.Thread(target=step)
    worker.start()
    time.sleep(0.3)
    asked = time.perf_counter()
    cancellation.request()
    worker.join(60)
    assert raised and raised[0][1] - asked < 1.0


def test_the_report_shows_an_hours_stay_as_the_engine_gives_it(tmp_path):
    data = gather_report(REPORT_SETTINGS, tmp_path / "no-store.db")
    s = REPORT_SETTINGS
    exact = exact_odds.live_rule_time(
        s.base_unit, s.balance, s.goal, s.max_loss, 133, reset=s.reset, table_limit=s.table_limit
    )
    assert (data.time.hours, data.time.max_spins, data.time.outcomes) == (1, 133, exact["outcomes"])
    for spin in (0, 50, 133):
        assert data.time.ended[spin] == pytest.approx(sum(ended[spin] for ended in exact["ended_by"].values()))
    page = render_page(data)
    assert "<h2>A player who also leaves after 1 hour</h2>" in page and "1 hour is 133 spins" in page
    rows = re.search(r'<table data-table="time">(.*?)</table>', page, re.S).group(1)
    shown = re.findall(r'<tr><td>([^<]*)</td><td><span class="probability" data-probability="([^"]*)">', rows)
    assert {outcome: float(p) for outcome, p in shown} == exact["outcomes"]
    assert [outcome for outcome, _ in shown] == [*exact_odds.LIVE_OUTCOMES, LEFT_AT_TIME]
    assert re.search(r'data-points="134"', page.split("sessions ended by each spin")[1])
