"""The page `velmora report` writes over a store that a real batch filled, in a
real browser (headless Chromium): self-contained, the engine's numbers to the
printed digits, every chart visible, no sideways scrolling on a phone or a
desktop. VELMORA_BROWSER names the browser (else chromium on PATH);
VELMORA_SCREENSHOTS names the folder for the screenshots. Under CI=true a
missing browser fails instead of skipping."""

import os
import subprocess
import sys
from pathlib import Path

import pytest

from support.command_line import velmora
from support.needs import NO_BROWSER, browser_program
from support.report_store import SETTINGS
from velmora_tools.analysis import exact_odds

try:
    from playwright import sync_api
except ImportError:
    sync_api = None

SIZES = [(375, 667), (1280, 800)]
BATCH = 20
COMMAND_SETTINGS = [
    "--base-unit",
    SETTINGS.base_unit,
    "--balance",
    SETTINGS.balance,
    "--goal",
    SETTINGS.goal,
    "--max-loss",
    SETTINGS.max_loss,
    "--reset",
    SETTINGS.reset,
]


@pytest.fixture(scope="module")
def browser():
    missing = (
        "Playwright for Python is not installed"
        if sync_api is None
        else NO_BROWSER
        if browser_program() is None
        else None
    )
    if missing:
        if os.environ.get("CI") == "true":
            pytest.fail(missing)
        pytest.skip(missing)
    # The browser is not ours to sanitize: Playwright's driver, which starts it,
    # starts without a preloaded AddressSanitizer; the other tests keep the preload.
    with pytest.MonkeyPatch.context() as patch:
        patch.delenv("LD_PRELOAD", raising=False)
        playwright = sync_api.sync_playwright().start()
    try:
        launched = playwright.chromium.launch(executable_path=browser_program(), args=["--no-sandbox"])
        yield launched
        launched.close()
    finally:
        playwright.stop()


@pytest.fixture(scope="module")
def report(browser, tmp_path_factory):
    """The page `velmora report` writes over a store that a real batch filled."""
    folder = tmp_path_factory.mktemp("report")
    velmora("play", "--sessions", BATCH, "--seed", 7, *COMMAND_SETTINGS, "--data-dir", folder / "data")
    path = folder / "report.html"
    result = velmora("report", "--out", path, *COMMAND_SETTINGS, "--seed", 3, "--data-dir", folder / "data")
    assert result.stdout.splitlines()[-1] == (
        f"report: {path} ({BATCH} stored sessions, the newest {BATCH} with their charts; the latest batch)"
    ), result.stdout
    return path


def live():
    return exact_odds.live_rule(
        SETTINGS.base_unit,
        SETTINGS.balance,
        SETTINGS.goal,
        SETTINGS.max_loss,
        reset=SETTINGS.reset,
        table_limit=SETTINGS.table_limit,
    )


@pytest.fixture(params=SIZES, ids=lambda size: f"{size[0]}x{size[1]}")
def tab(request, browser, report):
    width, height = request.param
    context = browser.new_context(viewport={"width": width, "height": height})
    page = context.new_page()
    page.errors, page.outside = [], []
    page.on("pageerror", lambda error: page.errors.append(str(error)))
    page.on("console", lambda message: message.type == "error" and page.errors.append(message.text))

    def only_the_file(route):
        if route.request.url.startswith("file:"):
            route.continue_()
        else:
            page.outside.append(route.request.url)
            route.abort()

    page.route("**/*", only_the_file)
    page.goto(report.as_uri())
    page.size = (width, height)
    yield page
    context.close()


def test_the_page_loads_without_errors_and_asks_for_nothing_outside_the_file(tab):
    assert tab.errors == [] and tab.outside == []
    assert tab.evaluate("""() => ({
        external: document.querySelectorAll('script, link, img, iframe, object, embed, [src]').length,
        fonts: document.fonts.size,
        references: [...document.querySelectorAll('[href]')].map(e => e.getAttribute('href')),
    })""") == {"external": 0, "fonts": 0, "references": []}


def headings(tab, table: str) -> list[str]:
    return [" ".join(text.split()) for text in tab.locator(f"table[data-table={table}] thead th").all_inner_texts()]


def shown_probabilities(tab, table: str, heading: str) -> dict[str, tuple[str, float]]:
    column = headings(tab, table).index(heading)
    rows = tab.locator(f"table[data-table={table}] tbody tr")
    shown = {}
    for k in range(rows.count()):
        cell = rows.nth(k).locator("td").nth(column).locator(".probability")
        shown[rows.nth(k).locator("td").first.inner_text()] = (
            cell.inner_text(),
            float(cell.get_attribute("data-probability")),
        )
    return shown


def test_the_exact_probabilities_shown_are_the_engines_to_the_printed_digits(tab):
    expected = {outcome: (f"{100 * p:.4f}%", p) for outcome, p in live().outcomes().items()}
    assert shown_probabilities(tab, "exact", "Exact probability") == expected
    assert shown_probabilities(tab, "batch", "Exact") == expected  # the batch's exact column, stored beside its shares
    assert "Won" in expected and len(expected) == 4
    six_group = exact_odds.group_rule(SETTINGS.base_unit, SETTINGS.balance, SETTINGS.goal, SETTINGS.max_loss)
    shown = tab.locator("dl.facts .probability")
    assert (shown.inner_text(), float(shown.get_attribute("data-probability"))) == (
        f"{100 * six_group.reach_goal:.4f}%",
        six_group.reach_goal,
    )
    chosen = tab.locator("svg.chart-heatmap rect.cell.chosen")
    assert float(chosen.get_attribute("data-value")) == live().won


def test_every_chart_is_visible_and_fits_without_sideways_scrolling(tab, report):
    width, height = tab.size
    charts = tab.locator("svg.chart")
    assert charts.count() == 1 + 2 + 1 + BATCH  # an hour's stay, the two distributions, the heatmap, each session
    for k in range(charts.count()):
        chart = charts.nth(k)
        chart.scroll_into_view_if_needed()
        box = chart.bounding_box()
        assert chart.is_visible() and box["width"] > 0 and box["height"] > 0
        assert 0 <= box["x"] and box["x"] + box["width"] <= width
        assert chart.locator("rect.bar, rect.cell, polyline.line").count() > 0  # drawn, not an empty frame
    assert tab.evaluate("() => document.scrollingElement.scrollWidth <= innerWidth")
    assert tab.evaluate("innerWidth") == width
    folder = Path(os.environ.get("VELMORA_SCREENSHOTS") or report.parent)
    folder.mkdir(parents=True, exist_ok=True)
    tab.evaluate("window.scrollTo(0, 0)")
    tab.screenshot(path=folder / f"report-{width}.png", full_page=True)
    print(f"screenshot: {folder / f'report-{width}.png'}")


# What a reader compares in each table: on a phone these stay on the screen, the rest may scroll in its box.
KEY_COLUMNS = {
    "exact": ["Outcome", "Exact probability"],
    "time": ["Outcome", "Exact probability"],
    "batch": ["Outcome", "Share", "Exact"],
    "sessions": ["Session", "Outcome", "Final balance"],
}


def test_the_key_columns_fit_on_the_screen_and_no_text_is_smaller_than_10_px(tab):
    width, _ = tab.size
    for table, keys in KEY_COLUMNS.items():
        columns = [headings(tab, table).index(key) for key in keys]
        right = tab.evaluate(
            """([table, columns]) => Math.max(...[...document.querySelector(
            `table[data-table=${table}]`).rows].flatMap(
                row => columns.map(k => row.cells[k].getBoundingClientRect().right)))""",
            [table, columns],
        )
        assert right <= width, (table, right)
    # Text in a chart is scaled with its view box: its size on the screen is the font size times that scale.
    sizes = tab.evaluate("""() => {
        const html = [...document.body.querySelectorAll('*')].filter(e => !(e instanceof SVGElement)
            && [...e.childNodes].some(n => n.nodeType === Node.TEXT_NODE && n.textContent.trim()));
        const svg = [...document.querySelectorAll('svg text')];
        const scale = e => { const m = e.getScreenCTM(); return Math.hypot(m.a, m.b); };
        return {html: Math.min(...html.map(e => parseFloat(getComputedStyle(e).fontSize))),
                heatmap: Math.min(...[...document.querySelectorAll('svg.chart-heatmap text')].map(
                    e => parseFloat(getComputedStyle(e).fontSize) * scale(e))),
                charts: Math.min(...svg.map(e => parseFloat(getComputedStyle(e).fontSize) * scale(e)))};
    }""")
    assert min(sizes.values()) >= 10, sizes


@pytest.mark.parametrize("ci, returncode, verdict", [("true", 1, "1 error"), ("", 0, "1 skipped")])
def test_without_a_browser_the_page_test_fails_under_ci_and_skips_elsewhere(tmp_path, ci, returncode, verdict):
    environment = {key: value for key, value in os.environ.items() if key != "VELMORA_BROWSER"}
    environment.update(CI=ci, PATH=str(Path(sys.executable).parent))  # no chromium on this PATH
    result = subprocess.run(
        [
            sys.executable,
            "-m",
            "pytest",
            "-q",
            "-p",
            "no:cacheprovider",
            __file__,
            "-k",
            "loads_without_errors and 375",
        ],
        capture_output=True,
        text=True,
        cwd=tmp_path,
        env=environment,
        timeout=120,
    )
    assert (result.returncode, verdict in result.stdout) == (returncode, True), result.stdout + result.stderr
    assert NO_BROWSER in result.stdout
