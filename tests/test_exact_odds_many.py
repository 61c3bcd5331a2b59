"""Many points solved at once over the engine's own threads: the one-point
answers exactly, in their order; a refusal that names the lowest point
refused; and a cancellation or Ctrl-C that stops them all."""

import threading
import time

import pytest

from velmora_tools.analysis import exact_odds

# (base_unit, initial_balance, goal, max_loss) with (reset, table_limit) for the live rule:
# whole units and cents, never and after losses, with and without a table limit.
LIVE_POINTS = [
    (1, 100, 30, 100, 5, 500.0),
    (0.5, 37.5, 12.25, 20, None, None),
    (2, 1000, 100, 500, 0, 20.0),
    (0.1, 10, 40, 10, 1, None),
    (1, 100, 6, 3, 3, 500.0),
    (0.25, 50.5, 12.75, 40, 13, 8.0),
] * 7  # more points than threads, so each thread takes several


@pytest.mark.parametrize("threads", [1, 3, 64])
def test_many_points_give_each_the_answer_of_its_own_solve_in_their_order(threads):
    live = exact_odds.live_rules(LIVE_POINTS, threads=threads)
    assert live == [
        exact_odds.live_rule(*amounts, reset=reset, table_limit=limit) for *amounts, reset, limit in LIVE_POINTS
    ]
    groups = [point[:4] for point in LIVE_POINTS]
    assert exact_odds.group_rules(groups, threads=threads) == [exact_odds.group_rule(*point) for point in groups]
    assert exact_odds.live_rules([], threads=threads) == []


def test_a_refusal_stops_the_points_and_names_the_lowest_refused():
    small, large = (1, 100, 6, 3, 3, None), (0.01, 1000, 500, 1000, None, None)
    with pytest.raises(exact_odds.LimitError) as alone:
        exact_odds.live_rule(*large[:4], max_states=1000)
    points = [small] * 40 + [large] * 20 + [small] * 40
    with pytest.raises(exact_odds.PointRefused) as refused:
        exact_odds.live_rules(points, threads=4, max_states=1000)
    assert (refused.value.index, str(refused.value)) == (40, str(alone.value))


def test_a_cancellation_stops_many_long_points_at_once():
    cancellation, raised = exact_odds.Cancellation(), []
    long_points = [(0.01, 10**6, 2 * 10**5, 10**6)] * 8

    def solve():
        with exact_odds.solves_cancelled_by(cancellation):
            try:
                exact_odds.group_rules(long_points, threads=4, max_states=10**8, max_bytes=2**33)
            except exact_odds.Cancelled as error:
                raised.append(str(error))

    solver = threading.Thread(target=solve)
    solver.start()
    time.sleep(0.3)
    started = time.perf_counter()
    cancellation.request()
    solver.join(timeout=60)
    assert time.perf_counter() - started < 2 and raised == ["the exact solve was cancelled"]


@pytest.mark.parametrize("bad", [[(1, 100, 30)], [(1, 100, 30, "100")], [None]])
def test_a_point_that_is_no_tuple_of_amounts_is_refused_before_any_solve(bad):
    with pytest.raises((TypeError, IndexError)):
        exact_odds.group_rules(bad, threads=2)
