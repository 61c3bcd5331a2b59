"""`velmora odds`: one point of settings, the search over the table's chips, a
sweep or the inverse question; as text, or as JSON on stdout with --json."""

from __future__ import annotations

import sys

from .common import EXIT_NOT_MET, add_amounts, add_estimate_seed, say, settings_lines


def add_to(commands) -> None:
    commands.add_parser(
        "odds",
        help="chance to reach the goal; without --base-unit, the best base unit",
        description="The chance of a session to reach its goal, estimated as the host does"
        " and exact for both rules. Writes nothing but the --plot file.",
        options=add_options,
    )


def add_options(odds) -> None:
    from pathlib import Path

    from ..analysis.session_time import add_time_limit
    from ..settings.player_input import SOLVE_SETTINGS, amount, whole_number

    add_amounts(
        odds, None, "the stake per square of the first round, in EUR (default: search the table's chips for the best)"
    )
    add_estimate_seed(odds)
    odds.add_argument(
        "--plot",
        type=Path,
        default=None,
        metavar="FILE",
        help="write a chart (PNG, SVG, PDF or JPEG, as its suffix says) of the exact chances against"
        " the base unit, or of the sweep: a heatmap for two settings, a line for one, or of the"
        " comparison (default: none; needs matplotlib)",
    )
    odds.add_argument(
        "--sweep",
        action="append",
        default=[],
        metavar="SETTING=VALUES",
        help="exact odds over a range START:STOP:STEP or a list V1,V2,... of base-unit, goal, max-loss"
        " or reset; once or twice (default: one point)",
    )
    odds.add_argument(
        "--compare",
        default=None,
        metavar="SETTING=V1,V2,...",
        help="every exact statistic of the live rule at 2 to 10 values of base-unit, goal, max-loss or"
        " reset side by side, such as reset=0,1,5 (1: flat betting); --plot draws them (default: none)",
    )
    odds.add_argument(
        "--target",
        default=None,
        metavar="OUTCOME>=P",
        help="with --solve: the chance to meet, OUTCOME>=P or OUTCOME<=P, OUTCOME one of won, lost,"
        " table-limit, tied; ruin<=P with --solve bankroll (default: none)",
    )
    odds.add_argument(
        "--solve",
        choices=SOLVE_SETTINGS,
        default=None,
        help="find the smallest base unit, loss limit or reset, or the largest goal, that meets"
        " --target; balance: the smallest balance, the session's loss limit at most it; bankroll: the"
        " smallest bankroll of a --trip; exit status 1 when none does (default: none)",
    )
    odds.add_argument(
        "--trip",
        type=whole_number,
        default=None,
        metavar="K",
        help="K sessions in a row from --bankroll, each taking the balance and handing back its final"
        " balance: the net result, the chance of ruin and the sessions played (default: one session)",
    )
    odds.add_argument(
        "--bankroll",
        type=amount,
        default=None,
        metavar="EUR",
        help="with --trip: the money the sessions' balances come from, in EUR (default: none)",
    )
    odds.add_argument(
        "--any-unit",
        action="store_true",
        help="with --solve base-unit: any whole number of cents, not only the table's chips (default: the chips)",
    )
    add_time_limit(odds)
    odds.add_argument(
        "--json",
        action="store_true",
        help="print one JSON object on stdout (a list of them with --sweep) instead of text (default: text)",
    )
    odds.set_defaults(run=run)


def run(args) -> int:
    import json

    from ..analysis.point_odds import OddsSettings
    from ..analysis.session_time import check_time, session_time, time_lines
    from ..files.file_access import writable_file
    from ..settings.player_input import Refusal, check_compare, check_odds, check_solve, check_sweeps, check_trip
    from ..standin.chart import INSTALL_MATPLOTLIB, load_pyplot
    from ..table import TableConfig

    check_odds(args.base_unit, args.balance, args.goal, args.max_loss, args.reset)
    sweeps = check_sweeps(args.sweep, args.base_unit)
    target = check_solve(args.target, args.solve, args.any_unit, args.base_unit, sweeps, args.plot)
    check_trip(args.trip, args.bankroll, args.solve, args.base_unit, args.balance, args.max_loss, sweeps)
    choice = check_compare(args.compare, args.base_unit, sweeps, args.solve, args.trip)
    max_spins = check_time(args.max_spins, args.hours, not (sweeps or target or choice or args.trip))
    if args.plot and load_pyplot() is None:
        raise Refusal("--plot", args.plot, f"the chart needs matplotlib, which is not installed ({INSTALL_MATPLOTLIB})")
    if args.plot:
        from ..analysis.odds_charts import plot_format

        plot_format(args.plot)
        writable_file(args.plot, "the odds chart")
    config = TableConfig(seed=args.seed)
    base = OddsSettings(
        args.base_unit, args.balance, args.goal, args.max_loss, args.reset, config.stake_limit_per_square
    )
    if args.trip:
        from ..analysis.trip_report import check_trip_work

        check_trip_work(base, args.trip)
    text = (lambda line: None) if args.json else say
    status = 0

    def settings_and_notes(settings, seed=None) -> None:
        for line in settings_lines(
            settings.base_unit, settings.balance, settings.goal, settings.max_loss, settings.reset, seed
        ) + _notes(settings):
            text(line)

    if choice is not None:
        report = _compare(args, base, choice, text)
    elif sweeps:
        from ..analysis.sweeps import plot_sweep, run_sweep, sweep_lines

        widest = base
        for sweep in sweeps:
            widest = widest.with_setting(sweep.setting, max(sweep.values))
        for note in _notes(widest):
            text(note)
        found = run_sweep(base, sweeps, full=args.json)
        for line in sweep_lines(base, sweeps, found.shown):
            text(line)
        report = found.as_json() if args.json else None
        if args.plot:
            text(f"chart of the sweep: {plot_sweep(args.plot, base, sweeps, found.shown)}")
    elif target is not None:
        report = _solve(args, base, config, target, text, settings_and_notes)
        status = 0 if report["solve"]["value"] is not None else EXIT_NOT_MET
    else:
        report = _one_point(args, base, config, text, settings_and_notes)
        if max_spins is not None:
            report["time"] = session_time(OddsSettings(**report["settings"]), max_spins, args.hours)
            for line in time_lines(report["time"]):
                text(line)
    if args.json:
        say(json.dumps(report, allow_nan=False))
    return status


def _notes(settings) -> list[str]:
    from ..settings.player_input import check_odds

    return check_odds(settings.base_unit, settings.balance, settings.goal, settings.max_loss, settings.reset)


def _compare(args, base, choice, text) -> dict:
    from ..analysis.compare import compare_json, compare_lines, plot_compare, run_compare

    for note in _notes(base.with_setting(choice.setting, max(choice.values))):
        text(note)
    rows = run_compare(base, choice)
    for line in compare_lines(base, choice, rows):
        text(line)
    if args.plot:
        text(f"chart of the comparison: {plot_compare(args.plot, base, choice, rows)}")
    return compare_json(base, choice, rows)


def _solve(args, base, config, target, text, settings_and_notes) -> dict:
    from ..analysis.inverse import answer_json, answer_lines, grid_for, solve
    from ..analysis.odds_lines import exact_lines
    from ..analysis.point_odds import as_json

    if args.solve == "bankroll":
        return _solve_bankroll(args, base, target, text, settings_and_notes)
    answer = solve(grid_for(args.solve, base, config.chips, args.any_unit), target, base)
    for line in answer_lines(answer):
        text(line)
    report = {}
    if answer.found is not None:
        settings_and_notes(answer.found.settings)
        for line in exact_lines(None, answer.found):
            text(line)
        report = as_json(answer.found)
    return {**report, "solve": answer_json(answer)}


def _trip(point, sessions, bankroll, text) -> dict:
    from ..analysis.trip_report import trip_at, trip_json, trip_lines

    trip = trip_at(point, sessions, bankroll)
    for line in trip_lines(trip):
        text(line)
    return trip_json(trip)


def _solve_bankroll(args, base, target, text, settings_and_notes) -> dict:
    from ..analysis.odds_lines import exact_lines
    from ..analysis.point_odds import as_json, exact_odds_at
    from ..analysis.trip_report import bankroll_json, bankroll_lines, solve_bankroll_at

    point = exact_odds_at(base)
    answer = solve_bankroll_at(point, args.trip, target)
    for line in bankroll_lines(answer, args.trip):
        text(line)
    report = {}
    if answer.found is not None:
        settings_and_notes(base)
        for line in exact_lines(None, point):
            text(line)
        report = {**as_json(point), "trip": _trip(point, args.trip, answer.found[0] / 100, text)}
    return {**report, "solve": bankroll_json(answer)}


def _one_point(args, base, config, text, settings_and_notes) -> dict:
    from ..analysis.cost_of_play import cost_lines, cost_of_play
    from ..analysis.estimate import estimate, open_analysis
    from ..analysis.odds_charts import plot_chances
    from ..analysis.odds_lines import exact_lines
    from ..analysis.point_odds import as_json, exact_odds_at

    velmora, table = open_analysis(args.seed)
    settings_and_notes(base, args.seed)
    if base.base_unit is None:
        report = _search(args, base, config, velmora, table, text)
    else:
        found = estimate(velmora, base.base_unit, base.balance, base.goal, base.max_loss)
        point = exact_odds_at(base)
        for line in exact_lines(found, point):
            text(line)
        cost = cost_of_play(point.live, base.balance)
        for line in cost_lines(cost):
            text(line)
        report = {**as_json(point, found, args.seed), "cost": cost.as_json()}
        if args.trip:
            report["trip"] = _trip(point, args.trip, args.bankroll, text)
    if args.plot:
        path = plot_chances(
            args.plot, config.chips, base.balance, base.goal, base.max_loss, base.reset, base.table_limit
        )
        text(f"chart of the exact chances: {path}")
    return report


def _search(args, base, config, velmora, table, text) -> dict:
    from ..analysis.point_odds import as_json, exact_odds_at

    """The live rule's best chip by exact odds with its odds first; then the host's search, which scores
    another rule, with what the live rule gives at the chip it picks."""
    from ..analysis.estimate import best_base_unit
    from ..analysis.odds_lines import HOST_SEARCH, live_lines
    from ..analysis.point_odds import exact_best

    chips = config.chips
    (group_chip, group_chance), (live_chip, live_chance) = exact_best(
        chips, base.balance, base.goal, base.max_loss, base.reset, base.table_limit
    )
    text(
        f"best base unit for the live rule, by exact odds among the table's chips {', '.join(map(str, chips))}:"
        f" {live_chip} (Won {100 * live_chance:.4f}%)"
    )
    point = exact_odds_at(base.with_setting("base-unit", live_chip))
    for line in live_lines(point):
        text(line)
    text(HOST_SEARCH)
    import contextlib

    # The host's search prints its own waiting line; stdout carries only the JSON then.
    with contextlib.redirect_stdout(sys.stderr) if args.json else contextlib.nullcontext():
        best = best_base_unit(velmora, table, base.balance, base.goal, base.max_loss)
    picked = exact_odds_at(base.with_setting("base-unit", best.base_unit))
    live = picked.live
    text(
        f"  the host's best base unit: {best.base_unit}, chance {best.percentage}%"
        f"  (95% interval {best.low}% to {best.high}%)"
    )
    text(f"  six-group rule, exact: best base unit {group_chip} ({100 * group_chance:.4f}%)")
    text(
        f"  the live rule at the host's base unit {best.base_unit}: Won {100 * picked.chance('Won'):.4f}%  (expected"
        f" {live['expected_spins']:.1f} spins, final balance {live['expected_final_balance']:.2f})"
    )
    return {
        **as_json(point, best, args.seed),
        "search": {
            "chips": list(chips),
            "best_by_exact": {"six_group": group_chip, "live": live_chip},
            "host": as_json(picked),
        },
    }
