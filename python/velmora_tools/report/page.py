"""The report as one HTML page: its style inline, its charts inline SVG, no
script, so it opens anywhere from a single file."""

from __future__ import annotations

from html import escape

from ..analysis.batch_summary import BatchSummary
from ..analysis.point_odds import OddsSettings
from ..analysis.verdict import outcome_verdict
from ..console.wording import amount_text, plural
from ..standin.balance_levels import balance_levels
from . import svg
from .model import Distribution, ReportData, StoredSession

PERCENT_DIGITS = 4  # as the command prints the exact odds

STYLE = """
*, *::before, *::after { box-sizing: border-box; }
html { -webkit-text-size-adjust: 100%; }
body { margin: 0 auto; max-width: 1000px; padding: 12px; color: #1d1d1d; background: #fff;
       font: 16px/1.45 system-ui, -apple-system, "Segoe UI", Roboto, sans-serif; overflow-wrap: anywhere; }
h1 { font-size: 1.45rem; margin: 0.4rem 0 0.8rem; }
h2 { font-size: 1.15rem; margin: 1.8rem 0 0.6rem; padding-bottom: 0.2rem; border-bottom: 1px solid #ddd; }
h3 { font-size: 1rem; margin: 0 0 0.3rem; }
p { margin: 0.4rem 0; }
.table-box { max-width: 100%; overflow-x: auto; }
table { border-collapse: collapse; min-width: 100%; font-variant-numeric: tabular-nums; }
th, td { padding: 4px 8px; border-bottom: 1px solid #e5e5e5; text-align: right; white-space: nowrap; }
th:first-child, td:first-child { text-align: left; }
thead th { border-bottom: 2px solid #bbb; }
dl.facts { display: grid; grid-template-columns: fit-content(60%) minmax(0, 1fr); gap: 2px 14px; margin: 0.4rem 0; }
dl.facts dt { color: #555; }
dl.facts dd { margin: 0; font-variant-numeric: tabular-nums; }
figure { margin: 0; min-width: 0; }
figcaption { font-size: 0.9rem; color: #555; margin-top: 0.2rem; }
svg.chart { display: block; width: 100%; height: auto; max-width: 100%; }
.charts { display: grid; gap: 18px; grid-template-columns: repeat(auto-fit, minmax(min(100%, 420px), 1fr)); }
.heatmap { max-width: 480px; }
.outside { color: #a33b2b; font-weight: 600; }
.unavailable { color: #666; font-style: italic; }
/* A phone: tables a size smaller with their headings wrapped, so the first columns fit on the screen. */
@media (max-width: 480px) {
  table { font-size: 0.875rem; }
  th, td { padding: 4px 5px; }
  thead th { white-space: normal; vertical-align: bottom; }
  .interval { white-space: normal; }
  th, .interval { overflow-wrap: normal; }  /* breaks between words only */
}
"""


def probability(value: float) -> str:
    """A probability in percent to fixed digits; the full value rides along for a reader."""
    return f'<span class="probability" data-probability="{value!r}">{100 * value:.{PERCENT_DIGITS}f}%</span>'


def money(value: float) -> str:
    return f"{value:.2f}"


def _facts(pairs: list[tuple[str, str]]) -> str:
    """Label and value pairs; values are HTML already."""
    items = "".join(f"<dt>{escape(label)}</dt><dd>{value}</dd>" for label, value in pairs)
    return f'<dl class="facts">{items}</dl>'


def _table(headings: list[str], rows: list[list[str]], **attributes: str) -> str:
    """Cells are HTML already; the table scrolls inside its own box when it is wider than the page."""
    extra = "".join(f' {key.replace("_", "-")}="{escape(value)}"' for key, value in attributes.items())
    head = "".join(f"<th>{escape(heading)}</th>" for heading in headings)
    body = "".join("<tr>" + "".join(f"<td>{cell}</td>" for cell in row) + "</tr>" for row in rows)
    return f'<div class="table-box"><table{extra}><thead><tr>{head}</tr></thead><tbody>{body}</tbody></table></div>'


def _unavailable(text: str) -> str:
    return f'<p class="unavailable">{escape(text)}</p>'


def _figure(chart: str, caption: str) -> str:
    return f"<figure>{chart}<figcaption>{escape(caption)}</figcaption></figure>"


def _settings(settings: OddsSettings) -> str:
    return _facts(
        [
            ("base unit", escape(amount_text(settings.base_unit))),
            ("starting balance", escape(amount_text(settings.balance))),
            ("goal", escape(amount_text(settings.goal))),
            ("loss limit", escape(amount_text(settings.max_loss))),
            (
                "reset",
                escape(f"after {plural(settings.reset, 'loss', 'losses')} in a row" if settings.reset else "never"),
            ),
            (
                "table limit per square",
                escape("none" if settings.table_limit is None else amount_text(settings.table_limit)),
            ),
        ]
    )


def _exact(data: ReportData) -> str:
    rows = [[escape(outcome), probability(p)] for outcome, p in data.exact.outcomes.items()]
    table = _table(["Outcome", "Exact probability"], rows, data_table="exact")
    facts = _facts(
        [
            ("expected spins", escape(f"{data.exact.expected_spins:.1f}")),
            ("expected final balance", escape(money(data.exact.expected_final_balance))),
        ]
    )
    return (
        f"<h2>Exact odds of the live rule</h2>{table}{facts}"
        "<p>The rule the live session plays: three squares, the Fibonacci stakes, the reset and the table's"
        " limit.</p>"
    )


def _cost(data: ReportData) -> str:
    cost = data.cost
    if cost is None:
        return ""
    hourly = (
        [("expected loss an hour", "none: no session places a bet")]
        if cost.loss_per_hour is None
        else [
            ("expected loss an hour", escape(money(cost.loss_per_hour))),
            ("its standard deviation an hour", escape(money(cost.sd_per_hour))),
        ]
    )
    tails = [
        (f"worst {100 * tail.share:g}% of sessions", f"value at risk {money(tail.value_at_risk)}, expected shortfall"
         f" {money(tail.expected_shortfall)}")
        for tail in cost.tails
    ]  # fmt: skip
    return (
        f"<h2>The cost of playing</h2>{_facts(hourly + tails)}"
        f"<p>Per hour: sessions played back to back at the table's {cost.spins_per_hour:.1f} spins an hour; over"
        " many hours the loss grows by the expected loss each hour and its spread by the square root of the hours"
        " times the deviation. A session's loss is its starting balance less its final balance; the value at risk"
        " is the loss that at most that share of sessions exceeds, the expected shortfall their mean loss.</p>"
    )


def _time(data: ReportData) -> str:
    time = data.time
    if time is None:
        return ""
    rows = [[escape(outcome), probability(p)] for outcome, p in time.outcomes.items()]
    table = _table(["Outcome", "Exact probability"], rows, data_table="time")
    chart = svg.line_chart(
        list(enumerate(time.ended)),
        title="sessions ended by each spin",
        x_label="spin",
        y_label="probability",
        step=True,
        y_format=svg.percent,
    )
    hours = plural(time.hours, "hour")
    return (
        f"<h2>A player who also leaves after {escape(hours)}</h2>"
        f"<p>{escape(hours)} is {time.max_spins} spins at the table's pace; left at time: the session"
        f' was still going on then.</p><div class="charts"><div>{table}</div>'
        + _figure(chart, "exact chance that the session has ended by each spin")
        + "</div>"
    )


def _host(data: ReportData) -> str:
    if data.estimate is None:
        estimate = '<span class="unavailable">not run</span>'
    else:
        estimate = escape(f"{data.estimate.percentage}% (95% interval {data.estimate.low}% to {data.estimate.high}%)")
    facts = _facts(
        [
            ("the host's estimate: six-group rule, 1000 simulated sessions", estimate),
            ("six-group rule, exact chance to reach the goal", probability(data.exact.group_rule_reach_goal)),
        ]
    )
    return (
        "<h2>What the host shows</h2>"
        "<p>The host's estimate plays the six-group rule, not the rule the session plays; beside it, that"
        f" rule's exact chance.</p>{facts}"
    )


def _distribution(points: Distribution, title: str, x_label: str) -> str:
    chart = svg.bar_chart(points, title=title, x_label=x_label, y_label="probability")
    return _figure(chart, title)


def _trip(data: ReportData) -> str:
    trip = data.trip
    if trip is None:
        return ""
    facts = _facts(
        [
            ("chance of ruin (the bankroll stops covering a session before the last)", probability(trip.ruin)),
            ("expected sessions played", escape(f"{trip.expected_sessions:.3f} of {trip.sessions}")),
            ("expected net result", escape(money(trip.expected_net))),
            ("standard deviation of the net result", escape(money(trip.net_sd))),
            ("chance to end ahead", probability(trip.share(lambda cents: cents > 0))),
        ]
    )
    chart = _distribution(
        [(cents / 100, chance) for cents, chance in trip.net.items()], "net result of the trip", "net result"
    )
    return (
        f"<h2>A trip of {escape(plural(trip.sessions, 'session'))} from a bankroll of"
        f" {escape(amount_text(trip.bankroll / 100))}</h2>{facts}"
        "<p>Each session takes the balance from the bankroll and hands its final balance back; a session starts"
        f" only while the bankroll covers its balance.</p>{chart}"
    )


def _heatmap(data: ReportData) -> str:
    heatmap = data.heatmap
    chart = svg.heatmap(
        heatmap.goals,
        heatmap.max_losses,
        heatmap.chances,
        title="chance to win",
        x_label="goal",
        y_label="loss limit",
        chosen=heatmap.chosen,
    )
    caption = (
        "exact chance to win of the live rule; the outlined cell is the chosen setting; n/a: too large for the engine"
    )
    balance = data.settings.balance
    beyond = [amount_text(max_loss) for max_loss in heatmap.max_losses if max_loss > balance]
    if beyond:
        caption += (
            f". Note: the loss {'limit' if len(beyond) == 1 else 'limits'} {', '.join(beyond)}"
            f" {'is' if len(beyond) == 1 else 'are'} more than the balance {amount_text(balance)}:"
            " a session would need more than the balance"
        )
    return f'<h2>Chance to win over goal and loss limit</h2><div class="heatmap">{_figure(chart, caption)}</div>'


def _batch_table(summary: BatchSummary) -> str:
    rows = []
    for share in summary.outcomes:
        exact = "" if share.exact is None else probability(share.exact)
        flag = '<span class="outside">outside</span>' if share.outside else ""
        # The exact probability beside the share it is compared with: on a phone both stay on the screen.
        rows.append(
            [
                escape(share.outcome),
                escape(str(share.count)),
                probability(share.share),
                exact,
                f'<span class="interval">{probability(share.low)} to {probability(share.high)}</span>',
                flag,
            ]
        )
    return _table(["Outcome", "Count", "Share", "Exact", "95% interval", ""], rows, data_table="batch")


def _batch(data: ReportData) -> str:
    heading = "<h2>Latest batch or replay</h2>"
    if data.batch is None:
        return heading + _unavailable("no batch or replay is stored yet")
    summary = data.batch.summary
    outside = [share.outcome for share in summary.outcomes if share.outside]
    verdict = (
        f'<p class="outside">The exact probability of {escape(", ".join(outside))} lies outside the'
        " observed share's 95% interval.</p>"
        if outside
        else "<p>Every exact probability lies inside its observed share's 95% interval.</p>"
    )
    expected = (
        ""
        if summary.expected_final_balance is None
        else f" (exact expectation {money(summary.expected_final_balance)})"
    )
    facts = _facts(
        [
            ("sessions", escape(str(summary.sessions))),
            ("mean final balance", escape(money(summary.mean_final_balance) + expected)),
            ("median final balance", escape(money(summary.median_final_balance))),
            ("mean spins", escape(f"{summary.mean_spins:.1f}")),
            ("largest stake", escape(money(summary.largest_stake))),
        ]
    )
    return f"{heading}<p>{escape(data.batch.label)}</p>{_batch_table(summary)}{verdict}{_chi_square(summary)}{facts}"


def _chi_square(summary: BatchSummary) -> str:
    found = outcome_verdict(summary)
    if found is None:
        return ""
    flagged = ' class="outside"' if found.consistent is False else ""
    return f'<p data-verdict="{found.consistent}"{flagged}>Verdict on the outcome counts: {escape(found.text())}.</p>'


def _session_chart(session: StoredSession) -> str:
    title = f"session {session.id}: {session.result}"
    if not session.balances:
        return f"<figure><h3>{escape(title)}</h3>{_unavailable('no balances saved')}</figure>"
    chart = svg.balance_chart(
        session.balances, title=title, levels=balance_levels(session.initial_balance, session.goal, session.max_loss)
    )
    return _figure(chart, f"{title}, final balance {money(session.balance)}")


def _sessions(data: ReportData) -> str:
    heading = "<h2>Stored sessions</h2>"
    if not data.sessions:
        return heading + _unavailable("no sessions are stored yet")
    shown = (
        f"the {len(data.sessions)} newest of {data.sessions_stored} stored sessions"
        if data.sessions_stored > len(data.sessions)
        else f"{plural(len(data.sessions), 'stored session')}"
    )
    rows = [
        [
            escape(str(s.id)),
            escape(s.date),
            escape(s.result),
            escape(money(s.balance)),
            escape(amount_text(s.base_unit)),
            escape(amount_text(s.initial_balance)),
            escape(amount_text(s.goal)),
            escape(s.total_time),
        ]
        for s in data.sessions
    ]
    headings = ["Session", "Date", "Outcome", "Final balance", "Base unit", "Starting balance", "Goal", "Time"]
    table = _table(headings, rows, data_table="sessions")
    charts = "".join(_session_chart(session) for session in data.sessions)
    return f'{heading}<p>{escape(shown)}, newest first.</p>{table}<div class="charts">{charts}</div>'


def render_page(data: ReportData) -> str:
    distributions = _distribution(data.final_balance, "final balance", "final balance") + _distribution(
        data.largest_stake, "largest stake", "stake"
    )
    body = "".join(
        [
            "<h1>Velmora report</h1>",
            "<h2>Settings</h2>",
            _settings(data.settings),
            _exact(data),
            _cost(data),
            _time(data),
            _host(data),
            "<h2>Distributions</h2>",
            f'<div class="charts">{distributions}</div>',
            _trip(data),
            _heatmap(data),
            _batch(data),
            _sessions(data),
        ]
    )
    return (
        "<!DOCTYPE html>\n"
        '<html lang="en"><head><meta charset="utf-8">'
        '<meta name="viewport" content="width=device-width, initial-scale=1">'
        "<title>Velmora report</title>"
        f"<style>{STYLE}</style></head><body>{body}</body></html>\n"
    )
