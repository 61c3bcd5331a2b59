"""The command line as a player runs it: play, odds, info, fibo, install-page."""

import argparse
import email
import email.policy
import json
import os
import random
import re
import sqlite3
import subprocess
import sys

import pytest

from support.command_line import files_under, velmora

SPIN_LINE = re.compile(r"^spin +(\d+)  number +(\d+)  (win |loss)  stake +([\d.]+)  balance +([\d.]+)$")
SETTINGS_LINE = re.compile(
    r"^settings: base unit (\S+), balance (\S+), goal \+(\S+) \(stops at (\S+)\), loss limit (\S+)"
    r" \(never below a balance of (\S+)\),"
    r" progression (never resets|resets after 1 loss|resets after \d+ losses),"
    r" placement (plan|old way), seed (\d+)$"
)


def line_after(lines, prefix: str) -> str:
    return next(line for line in lines if line.startswith(prefix))[len(prefix) :]


def message_at(path) -> email.message.EmailMessage:
    return email.message_from_bytes(open(path, "rb").read(), policy=email.policy.default)


@pytest.mark.parametrize(
    "arguments, outcome",
    [
        (["--seed", 1, "--reset", 5], "Won"),
        (["--seed", 3, "--reset", 5, "--placement", "old way"], "Lost"),
        (["--seed", 1, "--base-unit", 100, "--balance", 100000, "--goal", 100000, "--max-loss", 100000], "Table Limit"),
    ],
)
def test_play_prints_its_settings_each_spin_why_it_stopped_and_where_the_reports_are(tmp_path, arguments, outcome):
    result = velmora("play", *arguments, "--data-dir", tmp_path)
    lines = result.stdout.splitlines()
    options = dict(zip(arguments[::2], arguments[1::2]))
    base_unit, balance = options.get("--base-unit", 1), options.get("--balance", 100)
    goal, max_loss = options.get("--goal", 30), options.get("--max-loss", 50)
    settings = SETTINGS_LINE.match(lines[0])
    assert settings, lines[0]
    assert settings.groups() == (
        str(base_unit),
        str(balance),
        str(goal),
        str(balance + goal),
        str(max_loss),
        str(balance - max_loss),
        f"resets after {options['--reset']} losses" if "--reset" in options else "never resets",
        options.get("--placement", "plan"),
        str(options["--seed"]),
    )
    assert lines[1] == ("table: chips 0.1, 0.5, 1, 2, 5, 10, 25, 100; stakes 0.1 to 500 per square, 0.1 to 5000 in all")

    spins = [SPIN_LINE.match(line) for line in lines if line.startswith("spin")]
    assert spins and all(spins)
    assert [int(m[1]) for m in spins] == list(range(1, len(spins) + 1))
    final_balance = float(spins[-1][5])
    assert line_after(lines, "Outcome: ").startswith(f"{outcome}  balance ")
    assert float(re.search(r"balance ([\d.]+)", line_after(lines, "Outcome: "))[1]) == final_balance
    assert f"table ledger balance: {final_balance:.2f}" in lines
    with sqlite3.connect(tmp_path / "statistics.sqlite3") as db:
        (stored,) = db.execute("SELECT result FROM sessions").fetchone()
    assert stored == outcome

    why = line_after(lines, "why: ")
    if outcome == "Won":
        assert why == f"the balance {final_balance:.2f} reached the goal, {balance} + {goal} = {balance + goal:.2f}"
    elif outcome == "Lost":
        stake, left, floor = map(
            float,
            re.fullmatch(
                r"the next stake, ([\d.]+), is more than the ([\d.]+) left above the loss limit \(([\d.]+)\)", why
            ).groups(),
        )
        assert stake > left == round(final_balance - floor, 2) and floor == balance - max_loss
        assert stake / (3 * base_unit) in (1, 2, 3, 5, 8, 13, 21, 34)  # a stake of the progression
    else:
        per_square = float(
            re.fullmatch(
                r"the next stake per square, ([\d.]+), is above the table's limit of 500"
                r" per square",
                why,
            )[1]
        )
        assert per_square > 500

    message = message_at(line_after(lines, "e-mail report: "))
    assert message["To"] == "player@example.com"
    assert open(line_after(lines, "balance chart: "), "rb").read(4) == b"\x89PNG"


@pytest.mark.parametrize(
    "arguments, expected",
    [
        (
            ["odds", "--base-unit", 1, "--balance", "1e12", "--goal", 30, "--max-loss", 50],
            [
                "settings: base unit 1, balance 1000000000000, goal +30 (stops at 1000000000030), loss limit 50"
                " (never below a balance of 999999999950), progression never resets, no seed"
            ],
        ),
        (
            ["odds", "--base-unit", 1, "--balance", "100.0", "--max-loss", "150.0", "--seed", 1],
            ["note: the loss limit 150 is more than the balance 100: a session would need more than the balance"],
        ),
        (
            [
                "play",
                "--balance",
                "100.0",
                "--goal",
                "30.50",
                "--max-loss",
                "50.0",
                "--reset",
                1,
                "--seed",
                1,
                "--no-chart",
            ],
            [
                "settings: base unit 1, balance 100, goal +30.5 (stops at 130.5), loss limit 50 (never below a"
                " balance of 50), progression resets after 1 loss, placement plan, seed 1",
                "why: the balance 136.00 reached the goal, 100 + 30.5 = 130.50",
                "table ledger balance: 136.00",
            ],
        ),
        (
            ["play", "--sessions", 1, "--seed", 3, "--no-chart"],
            [
                "batch: 1 session, each with its own seed derived from seed 3 (velmora play --seed SEED with the"
                " same settings plays one again)",
                "summary of 1 session, beside the exact odds of the live rule (three squares, never resets, table"
                " limit 500 per square):",
            ],
        ),
    ],
)
def test_amounts_and_counts_are_printed_as_a_person_writes_them(tmp_path, arguments, expected):
    lines = velmora(*arguments, cwd=tmp_path).stdout.splitlines()
    assert [line for line in lines if line in expected] == expected, lines


def test_play_without_a_seed_chooses_one_and_says_how_to_play_it_again(tmp_path):
    first = velmora("play", "--no-chart", "--data-dir", tmp_path / "first").stdout
    seed = SETTINGS_LINE.match(first.splitlines()[0])[9]
    assert first.splitlines()[-1] == f"play this session again with --seed {seed}"
    again = velmora("play", "--no-chart", "--seed", seed, "--data-dir", tmp_path / "again").stdout
    spins = lambda output: [line for line in output.splitlines() if line.startswith("spin")]  # noqa: E731
    assert spins(again) == spins(first)


def test_play_with_reset_zero_never_resets_and_reads_no_settings(tmp_path):
    environment = {key: value for key, value in os.environ.items() if key != "APPDATA"}
    result = subprocess.run(
        [
            sys.executable,
            "-m",
            "velmora_tools",
            "play",
            "--reset",
            "0",
            "--seed",
            "3",
            "--no-chart",
            "--data-dir",
            str(tmp_path),
        ],
        capture_output=True,
        text=True,
        env=environment,
        timeout=300,
    )
    assert result.returncode == 0, result.stderr  # with APPDATA unset, a settings read would fail
    assert "progression never resets" in result.stdout.splitlines()[0]
    assert "Outcome: " in result.stdout


def test_play_through_the_settings_file_without_appdata(tmp_path):
    environment = {key: value for key, value in os.environ.items() if key != "APPDATA"}
    result = subprocess.run(
        [
            sys.executable,
            "-m",
            "velmora_tools",
            "play",
            "--settings-file",
            "--reset",
            "2",
            "--seed",
            "1",
            "--no-chart",
            "--data-dir",
            str(tmp_path),
        ],
        capture_output=True,
        text=True,
        env=environment,
        timeout=300,
        check=True,
    )
    settings = tmp_path / "appdata" / "Harlowe_Roulette" / "form_data.txt"
    assert f"APPDATA is not set; using {tmp_path / 'appdata'} for the settings folder" in result.stdout
    assert settings.exists() and settings.read_text() == ""  # consumed by the session
    assert "balance chart" not in result.stdout


def test_decimal_text_stays_a_float():
    from velmora_tools.settings.player_input import amount

    assert [(value, type(value)) for value in map(amount, ["1e10", "12", "12.0", "-3", "2.5e-1"])] == [
        (1e10, float),
        (12, int),
        (12.0, float),
        (-3, int),
        (0.25, float),
    ]


def test_each_session_keeps_its_own_chart_named_after_its_record(tmp_path):
    def chart_of_a_session(seed):
        lines = velmora("play", "--seed", seed, "--data-dir", tmp_path).stdout.splitlines()
        session = re.search(r"\(session (\d+)\)", line_after(lines, "session record: "))[1]
        return session, line_after(lines, "balance chart: ")

    first, first_chart = chart_of_a_session(1)
    picture = open(first_chart, "rb").read()
    second, second_chart = chart_of_a_session(2)
    assert (first, first_chart, second, second_chart) == (
        "1",
        str(tmp_path / "chart-1.png"),
        "2",
        str(tmp_path / "chart-2.png"),
    )
    (tmp_path / "statistics.sqlite3").unlink()  # a new store numbers its sessions from 1 again
    _, third_chart = chart_of_a_session(3)
    assert third_chart == str(tmp_path / "chart-1-2.png")
    assert open(first_chart, "rb").read() == picture


def test_the_e_mail_carries_the_settings_the_result_and_the_stored_chart(tmp_path):
    lines = velmora("play", "--seed", 3, "--reset", 4, "--max-loss", 60, "--data-dir", tmp_path).stdout.splitlines()
    message = message_at(line_after(lines, "e-mail report: "))
    assert message.is_multipart() and message.get_content_type() == "multipart/mixed"
    assert not message.defects and all(not part.defects for part in message.walk())
    text = message.get_body(("plain",)).get_content().splitlines()
    with sqlite3.connect(tmp_path / "statistics.sqlite3") as db:
        balance, result = db.execute("SELECT balance, result FROM sessions").fetchone()
        spins = db.execute("SELECT values_json FROM series ORDER BY id").fetchone()[0]
    staked_spins = sum(1 for line in lines if line.startswith("spin"))
    assert {
        "Loss limit: 60",
        "Progression: resets after 4 losses",
        f"Spins: {staked_spins}",
        f"Net result: {balance - 100:+.2f}",
        f"Result: {result}",
    } <= set(text)
    assert spins.endswith(f", {staked_spins}]")
    (attachment,) = message.iter_attachments()
    assert (attachment.get_content_type(), attachment.get_filename()) == ("image/png", "balance.png")
    assert attachment.get_content()[:8] == b"\x89PNG\r\n\x1a\n"


def test_without_matplotlib_the_chart_and_the_attachment_are_the_stored_series(tmp_path):
    no_matplotlib = tmp_path / "no_matplotlib" / "matplotlib"
    no_matplotlib.mkdir(parents=True)
    (no_matplotlib / "__init__.py").write_text("raise ImportError('No module named matplotlib')\n")
    environment = {"PYTHONPATH": str(no_matplotlib.parent)}
    lines = velmora("play", "--seed", 2, "--data-dir", tmp_path / "data", env=environment).stdout.splitlines()
    chart = line_after(lines, "balance chart: ")
    assert chart.endswith(
        ".csv  (the balance series as CSV: matplotlib is not installed; pip install matplotlib,"
        " or pip install 'velmora-plugin[plot]')"
    )
    with sqlite3.connect(tmp_path / "data" / "statistics.sqlite3") as db:
        spins, balances = (json.loads(values) for (values,) in db.execute("SELECT values_json FROM series ORDER BY id"))
    series = "spin,balance\n" + "".join(f"{s},{b}\n" for s, b in zip(spins, balances))
    assert open(chart.split("  ")[0]).read() == series
    (attachment,) = message_at(line_after(lines, "e-mail report: ")).iter_attachments()
    assert (attachment.get_content_type(), attachment.get_content()) == ("text/csv", series)

    refused = velmora("odds", "--base-unit", 1, "--plot", tmp_path / "odds.png", env=environment, check=False)
    assert (refused.returncode, refused.stdout) == (2, "")
    assert refused.stderr == (
        f"velmora odds: --plot {tmp_path / 'odds.png'}: the chart needs matplotlib, which is"
        " not installed (pip install matplotlib, or pip install 'velmora-plugin[plot]')\n"
    )


def test_odds_with_a_base_unit_shows_the_live_outcomes_then_the_estimate_and_its_exact_value(tmp_path):
    from velmora_tools.analysis import exact_odds

    result = velmora(
        "odds",
        "--base-unit",
        1,
        "--balance",
        100,
        "--goal",
        30,
        "--max-loss",
        100,
        "--reset",
        5,
        "--seed",
        7,
        "--plot",
        tmp_path / "chances.png",
        cwd=tmp_path,
    )
    assert result.stdout.splitlines()[0] == (
        "settings: base unit 1, balance 100, goal +30 (stops at 130), loss limit"
        " 100 (never below a balance of 0), progression resets after 5 losses,"
        " seed 7"
    )
    match = re.search(
        r"six-group rule, 1000 simulated sessions: ([\d.]+)%  \(95% interval ([\d.]+)% to ([\d.]+)%", result.stdout
    )
    estimate, low, high = map(float, match.groups())
    assert low < estimate < high and 4 < high - low < 7
    exact = float(re.search(r"six-group rule, exact: ([\d.]+)%", result.stdout)[1])
    assert abs(exact - 100 * exact_odds.group_rule(1, 100, 30, 100).reach_goal) < 1e-4
    assert abs(exact - estimate) < 5  # the estimate is within its sampling error of the exact value
    live = exact_odds.live_rule(1, 100, 30, 100, reset=5, table_limit=500)
    lines = result.stdout.splitlines()
    assert lines[1:3] == [
        "live rule, exact (three squares, resets after 5 losses, table limit 500 per square):",
        f"  Won          {100 * live.won:8.4f}%",
    ]  # the rule the session plays comes first
    host = lines.index("what the host shows: its estimate simulates the six-group rule, not the rule the session plays")
    assert lines[host + 1].startswith("six-group rule, 1000 simulated sessions: ")
    assert (tmp_path / "chances.png").read_bytes()[:4] == b"\x89PNG"
    assert files_under(tmp_path) == ["chances.png"]  # no database, no scratch files


def test_odds_without_a_base_unit_leads_with_the_live_rules_best_chip_then_shows_the_hosts_search(
    tmp_path, monkeypatch, capsys
):
    import analysis_rules
    from velmora_tools.analysis import exact_odds

    lines = velmora(
        "odds", "--balance", 100, "--goal", 30, "--max-loss", 50, "--reset", 6, "--seed", 7, cwd=tmp_path
    ).stdout.splitlines()
    chips = [0.1, 0.5, 1, 2, 5, 10, 25, 100]
    won = {chip: exact_odds.live_rule(chip, 100, 30, 50, reset=6, table_limit=500).won for chip in chips}
    best = max(chips, key=won.get)
    assert lines[1] == (
        "best base unit for the live rule, by exact odds among the table's chips"
        f" 0.1, 0.5, 1, 2, 5, 10, 25, 100: {best} (Won {100 * won[best]:.4f}%)"
    )
    assert lines[2].startswith("live rule, exact (three squares, resets after 6 losses,")
    assert lines[3] == f"  Won          {100 * won[best]:8.4f}%"
    host = next(k for k, line in enumerate(lines) if line.startswith("what the host shows: "))
    assert host > 4 and not any("six-group" in line for line in lines[:host])
    assert lines[host + 1] == "Please wait while calculating the optimal base unit ..."
    # The host's search as the interpreted rule plays it, from the same seed.
    monkeypatch.setattr(analysis_rules, "Rotavia", argparse.Namespace(get_base_units=lambda *where: chips))
    random.seed(7)
    picked, chance = analysis_rules.Velmora_Optimal_Base_Unit("c", "t", "EUR", 100, 30, 50, "u")
    capsys.readouterr()
    assert won[picked] < won[best]  # the case in point: the host's pick loses more often at the live rule
    assert lines[host + 2].startswith(f"  the host's best base unit: {picked}, chance {chance}%  (95% interval ")
    assert lines[-1].startswith(f"  the live rule at the host's base unit {picked}: Won {100 * won[picked]:.4f}%")
    assert files_under(tmp_path) == []


def test_odds_looks_at_a_loss_limit_beyond_the_balance_and_says_so(tmp_path):
    lines = velmora("odds", "--base-unit", 1, "--balance", 100, "--max-loss", 150, cwd=tmp_path).stdout.splitlines()
    assert (
        lines[1] == "note: the loss limit 150 is more than the balance 100: a session would need more than the balance"
    )
    assert any(line.startswith("six-group rule, exact: ") for line in lines)


def test_info_and_fibo(tmp_path):
    from session_rules import fibo

    info = velmora("info", cwd=tmp_path).stdout.splitlines()
    assert info[1:] == [
        "  read_data_from_file",
        "  process_data",
        "  fibo",
        "  Velmora_Strategy",
        "  Velmora_Simulator",
        "  Velmora_Percentage",
        "  Velmora_Optimal_Base_Unit",
    ]
    assert velmora("fibo", 100).stdout.strip() == "354224848179261915075"
    sys.set_int_max_str_digits(0)
    assert velmora("fibo", 100_000, cwd=tmp_path).stdout == f"{fibo(100_000)}\n"  # beyond the default digit limit
    assert files_under(tmp_path) == []


def test_help_describes_every_option_with_its_default_and_the_outcomes():
    from velmora_tools.cli import build_parser

    parser = build_parser()
    (commands,) = [action for action in parser._actions if isinstance(action, argparse._SubParsersAction)]
    for name, command in commands.choices.items():
        command.add_options()  # added when the command is parsed
        for action in command._actions:
            if isinstance(action, argparse._HelpAction):
                continue
            assert action.help, (name, action.dest)
            assert action.option_strings == [] or "default" in action.help, (name, action.dest)
    play_help = velmora("play", "--help").stdout
    for outcome in ("Won", "Lost", "Table Limit", "Tied"):
        assert re.search(rf"^  {outcome} +\w", play_help, re.M), outcome
    assert "profit over the starting balance" in play_help and "0 or absent: never" in play_help


def sample_page_copy(folder, names=("index.html", "scripts.js")):
    from velmora_tools.host_page.install_page import SAMPLE_PAGE

    folder.mkdir()
    for name in names:
        (folder / name).write_text((SAMPLE_PAGE / name).read_text())


@pytest.mark.parametrize(
    "make_folder, copied",
    [
        (lambda folder: None, True),  # missing
        (lambda folder: folder.mkdir(), True),  # empty
        (sample_page_copy, False),  # the user's own page, without a style sheet
    ],
)
def test_install_page_edits_a_page_once_and_then_says_it_is_installed(tmp_path, make_folder, copied):
    folder = tmp_path / "page"
    make_folder(folder)
    before = files_under(tmp_path)
    first = velmora("install-page", folder)
    assert ("copied the sample page" in first.stdout) == copied and first.stderr == ""
    assert "+" + " " * 44 + '<option value="Velmora">Velmora</option>' in first.stdout.splitlines()
    expected = ["page", "page/index.html", "page/scripts.js", "page/style.css"] if copied else before
    assert files_under(tmp_path) == expected  # no sample file beside a user's page
    page = {name: (folder / name).read_text() for name in ("index.html", "scripts.js")}
    second = velmora("install-page", folder)
    assert second.stdout.splitlines() == [
        "nothing changed: the strategy was already installed (its four texts are in the page)"
    ]
    assert {name: (folder / name).read_text() for name in page} == page


def test_install_page_reports_each_edit_that_failed(tmp_path):
    folder = tmp_path / "page"
    folder.mkdir()
    (folder / "index.html").write_text("<html>no anchors here</html>\n")
    (folder / "scripts.js").write_text("// nor here\n")
    result = velmora("install-page", folder, check=False)
    assert result.returncode == 1 and "already installed" not in result.stdout
    problems = result.stderr.splitlines()
    assert sum(line.startswith("velmora install-page: installer: Target line '") for line in problems) == 4
    assert [line for line in problems if " is not in " in line] == [
        f"velmora install-page: the strategy's drop-down entry is not in {folder / 'index.html'}",
        f"velmora install-page: the reset setting's input is not in {folder / 'index.html'}",
        f"velmora install-page: the start-up call of toggleVelmoraOptions is not in {folder / 'scripts.js'}",
        f"velmora install-page: the function toggleVelmoraOptions is not in {folder / 'scripts.js'}",
    ]


@pytest.mark.parametrize("undecodable", ["index.html", "scripts.js"])
def test_install_page_on_a_page_its_encoding_cannot_read_says_so_and_leaves_the_page(tmp_path, undecodable):
    folder = tmp_path / "page"
    sample_page_copy(folder)
    page = folder / undecodable
    page.write_bytes(page.read_bytes() + "// caf\u00e9\n".encode("cp1252"))  # é is 0xe9 in CP1252, not UTF-8
    before = {name: (folder / name).read_bytes() for name in ("index.html", "scripts.js")}
    offset = len(before[undecodable]) - 2
    result = velmora("install-page", folder, env={"PYTHONUTF8": "1"}, check=False)
    assert (result.returncode, result.stdout) == (1, "")
    assert result.stderr == (
        f"velmora install-page: cannot read the page file {page}: it is not utf-8 text, the"
        f" encoding the installer reads it with (byte 0xe9 at offset {offset})\n"
    )
    assert {name: (folder / name).read_bytes() for name in before} == before


def test_install_page_leaves_a_folder_without_a_page_alone(tmp_path):
    folder = tmp_path / "photos"
    folder.mkdir()
    (folder / "holiday.jpg").write_bytes(b"\xff\xd8")
    sample_page_copy(tmp_path / "half", names=("index.html",))
    for target in (folder, tmp_path / "half"):
        result = velmora("install-page", target, check=False)
        assert (result.returncode, result.stdout) == (2, "")
        assert result.stderr == (
            f"velmora install-page: folder {target}: must hold a host page (index.html and"
            " scripts.js), or be missing or empty for a copy of the sample page\n"
        )
    assert files_under(tmp_path) == ["half", "half/index.html", "photos", "photos/holiday.jpg"]


def test_the_stand_in_is_not_importable_from_a_plain_interpreter():
    result = subprocess.run([sys.executable, "-c", "import Rotavia"], capture_output=True, text=True)
    assert result.returncode != 0 and "No module named 'Rotavia'" in result.stderr
