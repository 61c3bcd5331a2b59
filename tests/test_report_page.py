"""The report page's HTML: every stored text escaped, what is missing said plainly."""

import dataclasses
from html.parser import HTMLParser

import pytest

from support.report_store import SETTINGS, sample_summary
from velmora_tools.analysis.batch_summary import SessionResult, summarize
from velmora_tools.analysis.cost_of_play import CostOfPlay, Tail
from velmora_tools.analysis.estimate import Estimate
from velmora_tools.report import render_page
from velmora_tools.report.model import ExactOdds, Heatmap, ReportData, StoredBatch, StoredSession

HOSTILE = '<script>alert("x")</script> & <img src=x onerror=alert(1)>'
EXACT = {"Won": 0.7056561, "Lost": 0.2943439, "Table Limit": 0.0, "Tied": 0.0}


class Page(HTMLParser):
    """The tags, the attributes and the text of a page, as a browser's parser sees them."""

    def __init__(self, html: str) -> None:
        super().__init__()
        self.tags, self.attributes, self.texts = [], [], []
        self.feed(html)

    def handle_starttag(self, tag, attributes):
        self.tags.append(tag)
        self.attributes.extend(attributes)

    def handle_data(self, data):
        self.texts.append(data)

    @property
    def text(self) -> str:
        return "".join(self.texts)


@pytest.fixture
def data():
    session = StoredSession(
        id=4,
        date=HOSTILE,
        result=HOSTILE,
        base_unit=1,
        initial_balance=100,
        goal=30,
        balance=64.5,
        total_time=HOSTILE,
        balances=[100, 97, 64.5],
        max_loss=40,
    )
    return ReportData(
        settings=SETTINGS,
        exact=ExactOdds(EXACT, 41.2, 94.32, 0.6801),
        estimate=Estimate(1, 69.6, 66.7, 72.4),
        final_balance=[(1.0, 0.29), (130.0, 0.7), (131.0, 0.01)],
        largest_stake=[(3.0, 0.6), (6.0, 0.4)],
        heatmap=Heatmap([15, 30], [50, 100], [[0.6, 0.5], [0.8, None]], (30, 100)),
        batch=StoredBatch(HOSTILE, sample_summary(EXACT)),
        sessions=[session, dataclasses.replace(session, id=3, balances=[])],
        sessions_stored=9,
    )


def test_stored_text_is_shown_as_text_never_as_markup(data):
    page = Page(render_page(data))
    assert "script" not in page.tags and "img" not in page.tags
    assert not any(name.startswith("on") for name, _ in page.attributes)
    assert page.text.count(HOSTILE) >= 4  # the batch's label, and each session's date, outcome and time


def test_what_is_missing_is_said_and_the_rest_is_shown(data):
    page = Page(render_page(data))
    assert "no balances saved" in page.text and "the 2 newest of 9 stored sessions" in page.text
    assert "69.6% (95% interval 66.7% to 72.4%)" in page.text
    assert "70.5656%" in page.text and ("data-probability", "0.7056561") in page.attributes
    assert page.tags.count("svg") == 4  # the two distributions, the heatmap and the one session with balances
    empty = Page(render_page(dataclasses.replace(data, batch=None, sessions=[], sessions_stored=0, estimate=None)))
    assert "no batch or replay is stored yet" in empty.text and "no sessions are stored yet" in empty.text
    assert "not run" in empty.text


def test_an_exact_probability_outside_the_observed_interval_is_said_plainly(data):
    inside = render_page(data)
    assert "Every exact probability lies inside" in Page(inside).text and 'class="outside"' not in inside
    far = dataclasses.replace(data, batch=StoredBatch("batch", sample_summary({**EXACT, "Won": 0.99})))
    assert "The exact probability of Won lies outside the observed share's 95% interval." in Page(render_page(far)).text


def test_the_live_rules_odds_come_first_and_the_hosts_estimate_after_them_under_its_own_heading(data):
    html = render_page(data)
    text = Page(html).text
    live, host, estimate = (
        text.index(part)
        for part in ("Exact odds of the live rule", "What the host shows", "69.6% (95% interval 66.7% to 72.4%)")
    )
    assert live < text.index("70.5656%") < host < estimate < text.index("Distributions")
    assert "six-group" not in text[:host]


def level_labels(html: str) -> list[str]:
    class Labels(HTMLParser):
        def __init__(self):
            super().__init__()
            self.labels, self.inside = [], False

        def handle_starttag(self, tag, attributes):
            self.inside = "level-label" in (dict(attributes).get("class") or "")

        def handle_data(self, data):
            if self.inside:
                self.labels.append(data)
                self.inside = False

    parser = Labels()
    parser.feed(html)
    return parser.labels


@pytest.mark.parametrize(
    "max_loss, labels",
    [
        (40, ["goal 130 (+30)", "start 100", "floor 60 (loss limit 40)"]),
        (None, ["goal 130 (+30)", "start 100"]),  # a host that was not told the loss limit
    ],
)
def test_each_session_chart_marks_the_start_the_goal_and_the_floor(data, max_loss, labels):
    session = dataclasses.replace(data.sessions[0], max_loss=max_loss)
    assert level_labels(render_page(dataclasses.replace(data, sessions=[session]))) == labels


@pytest.mark.parametrize(
    "max_losses, note",
    [
        ([50, 100], None),
        (
            [75, 100, 125],
            "Note: the loss limit 125 is more than the balance 100: a session would need more than the balance",
        ),
        (
            [75, 100, 150.5, 200],
            "Note: the loss limits 150.5, 200 are more than the balance 100: a session would need"
            " more than the balance",
        ),
    ],
)
def test_the_heatmap_notes_the_loss_limits_beyond_the_balance_as_odds_does(data, max_losses, note):
    chances = [[0.5, 0.5] for _ in max_losses]
    page = Page(render_page(dataclasses.replace(data, heatmap=Heatmap([15, 30], max_losses, chances, (30, 100)))))
    assert ("Note: " in page.text) == (note is not None) and (note is None or note in page.text)


def test_amounts_read_as_a_player_writes_them(data):
    settings = dataclasses.replace(SETTINGS, balance=1_000_000_000_000.0, max_loss=1234567.5)
    session = dataclasses.replace(data.sessions[0], initial_balance=1_000_000_000_000.0, goal=2_000_000)
    text = Page(render_page(dataclasses.replace(data, settings=settings, sessions=[session]))).text
    assert "starting balance1000000000000" in text and "loss limit1234567.5" in text
    assert "64.50110000000000002000000" in text  # the sessions table: final balance, base unit, start, goal


@pytest.mark.parametrize(
    "cost, shown",
    [
        (
            CostOfPlay(133.3, 18.384, 100.536, [Tail(0.05, 99.0, 99.0), Tail(0.01, -20.0, -3.5)]),
            ["expected loss an hour18.38", "its standard deviation an hour100.54",
             "worst 5% of sessionsvalue at risk 99.00, expected shortfall 99.00",
             "worst 1% of sessionsvalue at risk -20.00, expected shortfall -3.50", "133.3 spins an hour"],
        ),
        (CostOfPlay(133.3, None, None, [Tail(0.05, 0, 0)]), ["expected loss an hournone: no session places a bet"]),
        (None, []),
    ],
)  # fmt: skip
def test_the_cost_of_playing_follows_the_exact_odds_when_there_is_one(data, cost, shown):
    text = Page(render_page(dataclasses.replace(data, cost=cost))).text
    assert all(part in text for part in shown), text
    assert ("The cost of playing" in text) == (cost is not None)
    assert text.index("Exact odds of the live rule") < text.find("The cost of playing") or cost is None


def test_the_batch_verdict_is_shown_and_a_failed_one_flagged(data):
    def page_of(won: int, lost: int) -> str:
        summary = summarize([SessionResult("Won", 130, 12, 9)] * won + [SessionResult("Lost", 1, 60, 9)] * lost, EXACT)
        return render_page(dataclasses.replace(data, batch=StoredBatch("batch", summary)))

    def verdict_of(won: int, lost: int) -> str:
        (line,) = [text for text in Page(page_of(won, lost)).texts if text.startswith("Verdict on the outcome counts")]
        return line

    assert verdict_of(7, 3) == (
        "Verdict on the outcome counts: too few sessions (10) for the test: no two groups"
        " of them with an expected count of 5 or more."
    )
    pooled = "; cells with an expected count below 5 pooled: Lost + Table Limit + Tied."
    consistent = verdict_of(706, 294)
    assert consistent.startswith("Verdict on the outcome counts: chi-square 0.000")
    assert consistent.endswith(": consistent with the exact odds at the 1% level" + pooled)
    assert verdict_of(756, 244).endswith(": not consistent with the exact odds at the 1% level (p < 0.01)" + pooled)
    assert '<p data-verdict="False" class="outside">Verdict on the outcome counts' in page_of(756, 244)
    assert '<p data-verdict="True">Verdict on the outcome counts' in page_of(706, 294)
