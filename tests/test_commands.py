"""The command line as a player runs it: play, odds, info, fibo."""

import email
import email.policy
import os
import re
import sqlite3
import subprocess
import sys

import pytest

SPIN_LINE = re.compile(r"^spin +(\d+)  number +(\d+)  (win |loss)  stake +([\d.]+)  balance +([\d.]+)$")


def velmora(*arguments, env=None, cwd=None):
    environment = dict(os.environ, **(env or {}))
    return subprocess.run([sys.executable, "-m", "velmora_tools", *map(str, arguments)], capture_output=True,
                          text=True, env=environment, cwd=cwd, timeout=300, check=True)


def test_play_prints_each_settled_spin_and_where_the_reports_are(tmp_path):
    result = velmora("play", "--seed", 3, "--reset", 5, "--goal", 30, "--max-loss", 50, "--data-dir", tmp_path)
    lines = result.stdout.splitlines()
    spins = [SPIN_LINE.match(line) for line in lines if line.startswith("spin")]
    assert spins and all(spins)
    assert [int(m[1]) for m in spins] == list(range(1, len(spins) + 1))
    outcome = next(line for line in lines if line.startswith("Outcome: "))
    final_balance = float(spins[-1][5])
    assert float(re.search(r"balance ([\d.]+)", outcome)[1]) == final_balance
    assert f"table ledger balance: {final_balance}" in lines
    email_path = next(line for line in lines if line.startswith("e-mail report: ")).split(": ", 1)[1]
    message = email.message_from_bytes(open(email_path, "rb").read(), policy=email.policy.default)
    assert message["To"] == "player@example.com"
    chart = next(line for line in lines if line.startswith("balance chart: ")).split(": ", 1)[1]
    assert open(chart, "rb").read(4) == b"\x89PNG"
    with sqlite3.connect(tmp_path / "statistics.sqlite3") as db:
        (result_text,) = db.execute("SELECT result FROM sessions").fetchone()
    assert outcome.startswith(f"Outcome: {result_text} ")


def test_play_with_reset_zero_never_resets_and_reads_no_settings(tmp_path):
    environment = {key: value for key, value in os.environ.items() if key != "APPDATA"}
    result = subprocess.run([sys.executable, "-m", "velmora_tools", "play", "--reset", "0", "--seed", "3",
                             "--no-chart", "--data-dir", str(tmp_path)], capture_output=True, text=True,
                            env=environment, timeout=300)
    assert result.returncode == 0, result.stderr  # with APPDATA unset, a settings read would fail
    assert "Outcome: " in result.stdout


def test_play_through_the_settings_file_without_appdata(tmp_path):
    environment = {key: value for key, value in os.environ.items() if key != "APPDATA"}
    result = subprocess.run([sys.executable, "-m", "velmora_tools", "play", "--settings-file", "--reset", "2",
                             "--seed", "1", "--no-chart", "--data-dir", str(tmp_path)], capture_output=True, text=True,
                            env=environment, timeout=300, check=True)
    settings = tmp_path / "appdata" / "Harlowe_Roulette" / "form_data.txt"
    assert f"APPDATA is not set; using {tmp_path / 'appdata'} for the settings folder" in result.stdout
    assert settings.exists() and settings.read_text() == ""  # consumed by the session
    assert "balance chart" not in result.stdout


def test_odds_with_a_base_unit_shows_the_estimate_the_exact_value_and_the_live_outcomes(tmp_path):
    from velmora_tools import exact_odds

    result = velmora("odds", "--base-unit", 1, "--balance", 100, "--goal", 30, "--max-loss", 100, "--reset", 5,
                     "--seed", 7, "--data-dir", tmp_path, "--plot", tmp_path / "chances.png")
    match = re.search(r"six-group rule, 1000 simulated sessions: ([\d.]+)%  \(95% interval ([\d.]+)% to ([\d.]+)%",
                      result.stdout)
    estimate, low, high = map(float, match.groups())
    assert low < estimate < high and 4 < high - low < 7
    exact = float(re.search(r"six-group rule, exact: ([\d.]+)%", result.stdout)[1])
    assert abs(exact - 100 * exact_odds.group_rule(1, 100, 30, 100).reach_goal) < 1e-4
    assert abs(exact - estimate) < 5  # the estimate is within its sampling error of the exact value
    live = exact_odds.live_rule(1, 100, 30, 100, reset=5, table_limit=500)
    assert "live rule, exact (three squares, resets after 5 losses, table limit 500 per square):" in result.stdout
    assert f"  Won          {100 * live.won:8.4f}%" in result.stdout
    assert (tmp_path / "chances.png").read_bytes()[:4] == b"\x89PNG"


def test_odds_without_a_base_unit_searches_the_tables_chips(tmp_path):
    result = velmora("odds", "--balance", 100, "--goal", 30, "--max-loss", 100, "--seed", 7, "--data-dir", tmp_path)
    assert result.stdout.startswith("Please wait while calculating the optimal base unit ...\n")
    assert re.search(r"best base unit among the table's chips \[.*\]: [\d.]+\n", result.stdout)
    assert re.search(r"best by exact odds: six-group rule [\d.]+ \([\d.]+%\), live rule [\d.]+ \([\d.]+%\)",
                     result.stdout)


def test_info_and_fibo(tmp_path):
    info = velmora("info").stdout.splitlines()
    assert info[1:] == ["  read_data_from_file", "  process_data", "  fibo", "  Velmora_Strategy",
                        "  Velmora_Simulator", "  Velmora_Percentage", "  Velmora_Optimal_Base_Unit"]
    assert velmora("fibo", 100).stdout.strip() == "354224848179261915075"


def test_the_stand_in_is_not_importable_from_a_plain_interpreter():
    result = subprocess.run([sys.executable, "-c", "import Rotavia"], capture_output=True, text=True)
    assert result.returncode != 0 and "No module named 'Rotavia'" in result.stderr
