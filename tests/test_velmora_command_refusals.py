"""What the command does with input it cannot play, folders it cannot write,
Ctrl-C and a closed pipe: one line each, the right exit status, nothing half done."""

import argparse
import os
import signal
import subprocess
import sys
import textwrap

import pytest

from support.command_line import files_under, velmora
from support.stored import rows

posix_only = pytest.mark.skipif(sys.platform == "win32", reason="POSIX signals and resource limits")
LONG_SESSION = ["--base-unit", 0.1, "--balance", 1000, "--goal", 1000, "--max-loss", 1000, "--seed", 2]


def invalid_choice(option: str, value: str, choices: list[str]) -> str:
    """argparse's own line for a value not among the choices (its quoting changed within 3.12)."""
    parser = argparse.ArgumentParser(exit_on_error=False)
    parser.add_argument(option, choices=choices)
    with pytest.raises(argparse.ArgumentError) as refused:
        parser.parse_args([option, value])
    return str(refused.value)


def assert_refused(tmp_path, command, arguments, start):
    """Exit 2, one line on stderr that starts with `start`, nothing printed or written."""
    result = (
        velmora(command, *arguments, "--data-dir", tmp_path / "data", cwd=tmp_path, check=False)
        if command == "play"
        else velmora(command, *arguments, cwd=tmp_path, check=False)
    )
    assert (result.returncode, result.stdout) == (2, ""), result.stderr
    assert result.stderr.count("\n") == 1 and result.stderr.startswith(start), result.stderr
    assert files_under(tmp_path) == []
    return result.stderr


@pytest.mark.parametrize("command", ["play", "odds"])
@pytest.mark.parametrize("option", ["--base-unit", "--balance", "--goal", "--max-loss"])
@pytest.mark.parametrize("value", ["0", "-1", "-0.5", "nan", "inf", "-inf", "1e300", "1" + "0" * 400])
def test_an_amount_must_be_finite_positive_and_within_what_is_stored(tmp_path, command, option, value):
    shown = str(float(value)) if "e" in value or value.isalpha() else value
    line = assert_refused(
        tmp_path, command, [f"{option}={value}"], f"velmora {command}: {option} "
    )  # = lets -inf through
    assert shown in line if len(value) < 100 else f"{value[:60]}... (401 characters)" in line
    assert line.endswith(" must be a number above 0 and at most 1000000000000\n")


@pytest.mark.parametrize("max_loss", ["100.01", "150", "1e3"])
def test_play_refuses_a_loss_limit_beyond_the_balance(tmp_path, max_loss):
    assert_refused(
        tmp_path,
        "play",
        ["--balance", 100, "--max-loss", max_loss],
        f"velmora play: --max-loss {float(max_loss) if '.' in max_loss or 'e' in max_loss else max_loss}:"
        " the loss limit must be at most the balance (100)",
    )


@pytest.mark.parametrize("command", ["play", "odds"])
@pytest.mark.parametrize("reset", [-1, -100])
def test_a_reset_count_is_zero_or_more(tmp_path, command, reset):
    assert_refused(
        tmp_path,
        command,
        ["--reset", reset],
        f"velmora {command}: --reset {reset}: the reset count must be 0 or more (0: never reset)",
    )


@pytest.mark.parametrize(
    "base_unit, allowed",
    [
        ("0.15", "the base unit must be a stake the table's chips can make (0.1, 0.5, 1, 2, 5, 10, 25, 100)"),
        ("0.001", "the base unit must be a stake the table's chips can make (0.1, 0.5, 1, 2, 5, 10, 25, 100)"),
        ("600", "the base unit must be at most the table's limit of 500 per square"),
    ],
)
def test_play_refuses_a_base_unit_the_table_cannot_stake(tmp_path, base_unit, allowed):
    assert_refused(
        tmp_path,
        "play",
        ["--base-unit", base_unit, "--balance", 10000, "--max-loss", 5000],
        f"velmora play: --base-unit {base_unit}: {allowed}",
    )


@pytest.mark.parametrize("base_unit, max_loss, first_stake", [(1, 2, 3), (10, 29.99, 30), (0.5, 1, 1.5)])
def test_play_refuses_a_loss_limit_below_the_first_stake(tmp_path, base_unit, max_loss, first_stake):
    assert_refused(
        tmp_path,
        "play",
        ["--base-unit", base_unit, "--max-loss", max_loss],
        f"velmora play: --max-loss {max_loss}: the loss limit must cover the first stake, 3 x the base"
        f" unit = {first_stake}",
    )


@pytest.mark.parametrize(
    "command, arguments, complaint",
    [
        ("play", ["--balance", "abc"], "argument --balance: invalid amount value: 'abc'"),
        ("play", ["--reset", "1e3"], "argument --reset: invalid int value: '1e3'"),
        ("play", ["--placement", "sideways"], "argument --placement: invalid choice: 'sideways'"),
        ("odds", ["--seed", "x"], "argument --seed: invalid int value: 'x'"),
        ("fibo", ["ten"], "argument n: invalid int value: 'ten'"),
    ],
)
def test_a_malformed_command_line_is_one_line(tmp_path, command, arguments, complaint):
    line = assert_refused(tmp_path, command, arguments, f"velmora {command}: {complaint}")
    assert line.endswith(f"(see velmora {command} --help)\n")


@pytest.mark.parametrize("n", [0, -3, 10**7 + 1, 10**30])
def test_fibo_refuses_numbers_outside_its_bound(tmp_path, n):
    assert_refused(
        tmp_path,
        "fibo",
        [n],
        f"velmora fibo: n {n}: must be a whole number from 1 to 10000000 (beyond it the number alone takes gigabytes)",
    )


def make_file(path):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text("not a folder\n")


def not_a_database(path):
    path.mkdir()
    (path / "statistics.sqlite3").write_text("no database\n")


# (what to prepare under tmp_path, the command, the line it prints after "velmora <command>: ")
def system_words(failing) -> str:
    """The system's own words for the error that `failing` raises: Linux, Windows and wine word them apart."""
    try:
        failing()
    except OSError as error:
        return error.strerror
    raise AssertionError("it did not fail")


# The problem is its line with paths written with /, or what makes it from the test's folder.
FOLDER_PROBLEMS = [
    (
        lambda t: make_file(t / "data"),
        ["play", "--data-dir", "data"],
        "cannot use the data folder data: it is not a folder",
    ),
    (
        lambda t: make_file(t / "data"),
        ["play", "--data-dir", "data/sub"],
        lambda t: (
            f"cannot use the data folder data/sub: {system_words(lambda: (t / 'data' / 'sub').mkdir(parents=True))}"
        ),
    ),
    (
        lambda t: (t / "data" / "statistics.sqlite3").mkdir(parents=True),
        ["play", "--data-dir", "data"],
        lambda t: (
            "cannot write the session record to data/statistics.sqlite3: "
            f"{system_words(lambda: open(t / 'data' / 'statistics.sqlite3', 'rb'))}"
        ),
    ),
    (
        lambda t: not_a_database(t / "data"),
        ["play", "--data-dir", "data"],
        "cannot write the session record to data/statistics.sqlite3: file is not a database",
    ),
    (
        lambda t: make_file(t / "data" / "outbox"),
        ["play", "--data-dir", "data"],
        "cannot use the outbox folder data/outbox: it is not a folder",
    ),
    (
        lambda t: make_file(t / "appdata"),
        ["play", "--settings-file", "--data-dir", "data"],
        lambda t: (
            "cannot use the settings folder appdata/Harlowe_Roulette: "
            f"{system_words(lambda: (t / 'appdata' / 'Harlowe_Roulette').mkdir(parents=True))}"
        ),
    ),
    (
        lambda t: make_file(t / "plots"),
        ["odds", "--base-unit", "1", "--plot", "plots/odds.png"],
        "cannot use the folder of the odds chart plots: it is not a folder",
    ),
    (
        lambda t: (t / "odds.png").mkdir(),
        ["odds", "--base-unit", "1", "--plot", "odds.png"],
        "cannot write the odds chart to odds.png: it is a folder",
    ),
    (lambda t: make_file(t / "page"), ["install-page", "page"], "cannot use the page folder page: it is not a folder"),
]


@pytest.mark.parametrize("prepare, arguments, problem", FOLDER_PROBLEMS)
def test_a_folder_problem_is_one_line_before_any_work(tmp_path, prepare, arguments, problem):
    prepare(tmp_path)
    problem = (problem(tmp_path) if callable(problem) else problem).replace("/", os.sep)
    before = files_under(tmp_path)
    result = velmora(*arguments, cwd=tmp_path, env={"APPDATA": "appdata"}, check=False)
    assert result.returncode == 1 and result.stderr == f"velmora {arguments[0]}: {problem}\n"
    assert not any(line.startswith(("spin", "six-group", "best")) for line in result.stdout.splitlines())
    written = set(files_under(tmp_path)) - set(before)
    assert not any(name.endswith((".png", ".eml", ".csv", ".txt")) for name in written), written


@pytest.mark.skipif(sys.platform == "win32" or os.geteuid() == 0, reason="root writes to read-only folders")
def test_a_read_only_data_folder_is_found_before_the_first_spin(tmp_path):
    (tmp_path / "data").mkdir()
    (tmp_path / "data").chmod(0o555)
    result = velmora("play", "--data-dir", "data", cwd=tmp_path, check=False)
    assert (
        result.returncode == 1 and result.stderr == "velmora play: cannot use the data folder data: Permission denied\n"
    )


@posix_only
def test_a_full_disk_at_the_session_end_leaves_no_part_of_a_file(tmp_path):
    # Room for the record store but not for the chart: the session ends on writing it, and its record names none.
    program = textwrap.dedent("""
        import resource, sys
        resource.setrlimit(resource.RLIMIT_FSIZE, (36_000, 36_000))
        from velmora_tools.cli import main
        sys.exit(main(sys.argv[1:]))
    """)
    result = subprocess.run(
        [sys.executable, "-c", program, "play", "--seed", "1", "--data-dir", "data"],
        capture_output=True,
        text=True,
        cwd=tmp_path,
        timeout=300,
    )
    assert result.returncode == 1
    assert result.stderr == "velmora play: cannot write the balance chart to data/chart-1.png: File too large\n"
    assert files_under(tmp_path) == ["data", "data/outbox", "data/statistics.sqlite3"]
    assert rows(tmp_path / "data" / "statistics.sqlite3", "SELECT chart FROM session_details") == [{"chart": None}]


INTERRUPT_AT_SPIN_12 = textwrap.dedent("""
    import os, signal, sys
    from velmora_tools.cli import main
    from velmora_tools.table.simulated_table import SimulatedTable

    resolve = SimulatedTable._resolve_spin

    def resolve_then_interrupt(table):
        resolve(table)
        if len(table.ledger.staked_spins) == 12:
            os.kill(os.getpid(), signal.SIGINT)  # the player's Ctrl-C

    SimulatedTable._resolve_spin = resolve_then_interrupt
    sys.exit(main(sys.argv[1:]))
""")


@posix_only
def test_ctrl_c_during_play_says_how_far_it_got_and_records_nothing(tmp_path):
    result = subprocess.run(
        [sys.executable, "-c", INTERRUPT_AT_SPIN_12, "play", *map(str, LONG_SESSION), "--data-dir", "data"],
        capture_output=True,
        text=True,
        cwd=tmp_path,
        timeout=300,
    )
    spins = [line for line in result.stdout.splitlines() if line.startswith("spin")]
    balance = float(spins[-1].split()[-1])
    assert len(spins) == 12 and result.returncode == 130
    assert result.stderr == f"interrupted after 12 spins, balance {balance:.2f}; nothing was recorded\n"
    assert files_under(tmp_path) == ["data", "data/outbox", "data/statistics.sqlite3"]
    with __import__("sqlite3").connect(tmp_path / "data" / "statistics.sqlite3") as db:
        assert db.execute("SELECT (SELECT COUNT(*) FROM sessions) + (SELECT COUNT(*) FROM series)").fetchone() == (0,)


@posix_only
def test_ctrl_c_while_waiting_in_real_time(tmp_path):
    process = subprocess.Popen(
        [sys.executable, "-m", "velmora_tools", "play", "--real-time", "--data-dir", "data"],
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        text=True,
        cwd=tmp_path,
    )
    lines = [process.stdout.readline() for _ in range(3)]
    assert lines[2] == (
        "real time: one spin every 27 s (bets open 15 s, closed 12 s); waiting for the next betting window ...\n"
    )
    process.send_signal(signal.SIGINT)
    _, errors = process.communicate(timeout=30)
    assert process.returncode == 130
    assert errors == "interrupted after 0 spins, balance 100.00; nothing was recorded\n"


@posix_only
def test_a_closed_pipe_ends_play_quietly(tmp_path):
    process = subprocess.Popen(
        [sys.executable, "-m", "velmora_tools", "play", *map(str, LONG_SESSION), "--data-dir", "data"],
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        cwd=tmp_path,
    )
    process.stdout.readline()
    process.stdout.close()  # as `velmora play | head -1` does
    errors = process.stderr.read()
    assert process.wait(timeout=60) == 1 and errors == b""


SWEEP_FORM = "must be SETTING=START:STOP:STEP or SETTING=V1,V2,... with SETTING one of base-unit, goal, max-loss, reset"
TARGET_FORM = (
    "must be OUTCOME>=P or OUTCOME<=P with OUTCOME one of won, lost, table-limit, tied and P a chance from 0 to 1"
)
RANGE_RULE = "a range START:STOP:STEP needs finite numbers, START at most STOP and a STEP above 0"
AMOUNT_RULE = "must be a number above 0 and at most 1000000000000"
LONG_SWEEP = "goal=1,2," + "3" * 5000


@pytest.mark.parametrize(
    "arguments, line",
    [
        (["--sweep", "goal"], f"--sweep goal: {SWEEP_FORM}"),
        (["--sweep", "balance=10:20:5"], f"--sweep balance=10:20:5: {SWEEP_FORM}"),
        (["--sweep", "goal=10:x:5"], f"--sweep goal=10:x:5: {SWEEP_FORM}"),
        (["--sweep", "goal=10:20"], f"--sweep goal=10:20: {SWEEP_FORM}"),
        (["--sweep", "goal=10,,20"], f"--sweep goal=10,,20: {SWEEP_FORM}"),
        (["--sweep", "goal=20:10:5"], f"--sweep goal=20:10:5: {RANGE_RULE}"),
        (["--sweep", "goal=10:20:0"], f"--sweep goal=10:20:0: {RANGE_RULE}"),
        (["--sweep", "goal=10:inf:5"], f"--sweep goal=10:inf:5: {RANGE_RULE}"),
        (["--sweep", "goal=nan:20:5"], f"--sweep goal=nan:20:5: {RANGE_RULE}"),
        (["--sweep", "goal=0:100:10"], f"--sweep goal=0:100:10: the goal (the profit to stop at) {AMOUNT_RULE}, not 0"),
        (["--sweep", "max-loss=10,nan"], f"--sweep max-loss=10,nan: the loss limit {AMOUNT_RULE}, not nan"),
        (["--sweep", "base-unit=-1,1"], f"--sweep base-unit=-1,1: the base unit {AMOUNT_RULE}, not -1"),
        (
            ["--sweep", "reset=0:3:0.5"],
            "--sweep reset=0:3:0.5: the reset count must be 0 or more (0: never reset)"
            " and at most 1000, a whole number, not 0.5",
        ),
        (
            ["--sweep", "reset=-1,2"],
            "--sweep reset=-1,2: the reset count must be 0 or more (0: never reset) and at"
            " most 1000, a whole number, not -1",
        ),
        (
            ["--sweep", "goal=1:1e12:1"],
            "--sweep goal=1:1e12:1: a sweep has at most 10000 points; this one has 1000000000000",
        ),
        (["--sweep", "goal=sNaN"], f"--sweep goal=sNaN: the goal (the profit to stop at) {AMOUNT_RULE}, not nan"),
        (["--sweep", "goal=1e5000"], f"--sweep goal=1e5000: the goal (the profit to stop at) {AMOUNT_RULE}, not inf"),
        (
            ["--sweep", "goal=1e999999"],
            f"--sweep goal=1e999999: the goal (the profit to stop at) {AMOUNT_RULE}, not inf",
        ),
        (
            ["--sweep", "reset=1e999999999"],
            "--sweep reset=1e999999999: the reset count must be 0 or more (0: never"
            " reset) and at most 1000, a whole number, not inf",
        ),
        (
            ["--sweep", "reset=0,1001"],
            "--sweep reset=0,1001: the reset count must be 0 or more (0: never reset) and at"
            " most 1000, a whole number, not 1001",
        ),
        (
            ["--sweep", "goal=0.004,1"],
            "--sweep goal=0.004,1: the goal must be at least one cent (0.01): a smaller one"
            " rounds to the starting balance itself, not 0.004",
        ),
        (["--sweep", "goal=1_0,20"], f"--sweep goal=1_0,20: {SWEEP_FORM}"),
        (
            ["--sweep", "goal=1:1e999999999:1"],
            "--sweep goal=1:1e999999999:1: a sweep has at most 10000 points; this one has about 1.0E+999999999",
        ),
        (
            ["--sweep", "goal=1:2:1e-999999999"],
            "--sweep goal=1:2:1e-999999999: a sweep has at most 10000 points; this one has about 1.0E+999999999",
        ),
        (
            ["--sweep", LONG_SWEEP],
            f"--sweep {LONG_SWEEP[:60]}... (5009 characters): the goal (the profit to stop at) {AMOUNT_RULE}, not inf",
        ),
        (
            ["--sweep", "goal=1:200:1", "--sweep", "max-loss=1:100:1"],
            "--sweep max-loss=1:100:1: a sweep has at most 10000 points; these two make 20000",
        ),
        (["--sweep", "goal=10", "--sweep", "goal=20"], "--sweep goal=20: goal is already swept"),
        (
            ["--sweep", "goal=10", "--sweep", "reset=1", "--sweep", "max-loss=5"],
            "--sweep max-loss=5: at most two settings can be swept at once",
        ),
        (["--sweep", "goal=10:20:5"], "--sweep goal=10:20:5: needs --base-unit, unless it sweeps base-unit"),
        (["--base-unit", "1", "--target", "won>0.5", "--solve", "goal"], f"--target won>0.5: {TARGET_FORM}"),
        (["--base-unit", "1", "--target", "winning>=0.5", "--solve", "goal"], f"--target winning>=0.5: {TARGET_FORM}"),
        (["--base-unit", "1", "--target", "won>=1.5", "--solve", "goal"], f"--target won>=1.5: {TARGET_FORM}"),
        (["--base-unit", "1", "--target", "won>=nan", "--solve", "goal"], f"--target won>=nan: {TARGET_FORM}"),
        (["--base-unit", "1", "--target", "won>=50%", "--solve", "goal"], f"--target won>=50%: {TARGET_FORM}"),
        (["--base-unit", "1", "--target", "won>=0.7_5", "--solve", "goal"], f"--target won>=0.7_5: {TARGET_FORM}"),
        (
            ["--base-unit", "1", "--target", "won>=0.5"],
            "--target won>=0.5: needs --solve SETTING, SETTING one of base-unit, goal, max-loss, reset, balance",
        ),
        (["--base-unit", "1", "--solve", "goal"], "--solve goal: needs --target, such as --target 'won>=0.75'"),
        (
            ["--target", "won>=0.5", "--solve", "goal"],
            "--solve goal: needs --base-unit, unless it solves for base-unit",
        ),
        (["--base-unit", "1", "--any-unit"], "--any-unit: goes with --solve base-unit only"),
        (
            ["--base-unit", "1", "--any-unit", "--target", "won>=0.5", "--solve", "goal"],
            "--any-unit: goes with --solve base-unit only",
        ),
        (
            ["--base-unit", "1", "--sweep", "goal=10,20", "--target", "won>=0.5", "--solve", "max-loss"],
            "--target won>=0.5: answers for one point of settings; it does not go with --sweep",
        ),
        (
            ["--base-unit", "1", "--target", "won>=0.5", "--solve", "max-loss", "--plot", "x.png"],
            "--plot x.png: draws a sweep or the chances against the base unit; it does not go with --target",
        ),
        (
            ["--base-unit", "40", "--target", "won>=0.5", "--solve", "max-loss"],
            "--solve max-loss: the grid of whole cents from 120 to 100 (the first stake (3 x the base unit) to the"
            " balance) is empty",
        ),
        (
            ["--max-loss", "0.2", "--target", "won>=0.5", "--solve", "base-unit"],
            "--solve base-unit: none of the table's chips (0.1, 0.5, 1, 2, 5, 10, 25, 100) makes a first stake, 3 x the"
            " chip, within the loss limit 0.2",
        ),
        (
            ["--base-unit", "1", "--target", "won>=0.5", "--solve", "sideways"],
            invalid_choice("--solve", "sideways", ["base-unit", "goal", "max-loss", "reset", "balance", "bankroll"])
            + " (see velmora odds --help)",
        ),
    ],
)
@pytest.mark.parametrize("output", [[], ["--json"]])
def test_odds_refuses_a_sweep_or_a_question_it_cannot_answer(tmp_path, arguments, line, output):
    assert assert_refused(tmp_path, "odds", [*arguments, *output], "velmora odds: ") == f"velmora odds: {line}\n"


RUIN = "--target 'ruin<=0.05'"
TRIP_REFUSALS = [
    (["--trip", 0, "--bankroll", 500], "--trip 0: must be a whole number from 1 to 1000"),
    (["--trip", 1001, "--bankroll", 500], "--trip 1001: must be a whole number from 1 to 1000"),
    (["--trip", "3.5"], "argument --trip: invalid int value: '3.5' (see velmora odds --help)"),
    (["--trip", 3, "--bankroll", "-1"], "--bankroll -1: the bankroll " + AMOUNT_RULE),
    (["--trip", 3, "--bankroll", "nan"], "--bankroll nan: the bankroll " + AMOUNT_RULE),
    (
        ["--trip", 3, "--bankroll", "99.99"],
        "--bankroll 99.99: the bankroll must cover the balance of the first session (100)",
    ),
    (["--bankroll", 500], "--bankroll 500: needs --trip K, the sessions the bankroll plays"),
    (["--trip", 3], "--trip 3: needs --bankroll B, or --solve bankroll to find it"),
    (
        ["--solve", "bankroll", "--target", "ruin<=0.05"],
        "--solve bankroll: needs --trip K, the sessions the bankroll is to last",
    ),
    (
        ["--trip", 3, "--bankroll", 500, "--solve", "bankroll", "--target", "ruin<=0.05"],
        "--bankroll 500: is what --solve bankroll finds: give one or the other",
    ),
    (
        ["--trip", 3, "--bankroll", 500, "--sweep", "goal=10,20"],
        "--trip 3: goes with one point of settings or --solve bankroll",
    ),
    (
        ["--trip", 3, "--bankroll", 500, "--solve", "balance", "--target", "won>=0.5"],
        "--trip 3: goes with one point of settings or --solve bankroll",
    ),
    (
        ["--trip", 3, "--bankroll", 500, "--max-loss", 150],
        "--max-loss 150: with --trip the loss limit must be at most the balance (100): a session takes only its"
        " balance from the bankroll",
    ),
    (
        ["--trip", 3, "--solve", "bankroll", "--target", "ruin>=0.05"],
        "--target ruin>=0.05: a bankroll is found for a chance of ruin at most P (ruin<=P): a larger one never"
        " ruins more",
    ),
    (
        ["--trip", 3, "--solve", "bankroll", "--target", "ruin<=1.5"],
        "--target ruin<=1.5: must be ruin<=P with P a chance from 0 to 1",
    ),
    (
        ["--solve", "goal", "--target", "ruin<=0.05"],
        "--target ruin<=0.05: the chance of ruin is a trip's: it goes with --solve bankroll",
    ),
    (
        ["--trip", 3, "--solve", "bankroll", "--target", "won>=0.5"],
        f"--target won>=0.5: --solve bankroll meets a chance of ruin, such as {RUIN}",
    ),
    (
        ["--target", "ruin<=0.1"],
        "--target ruin<=0.1: needs --solve bankroll, with the sessions of the trip in --trip K",
    ),
    (["--trip", 3, "--solve", "bankroll"], f"--solve bankroll: needs --target, such as {RUIN}"),
    (
        ["--trip", 1000, "--bankroll", 500],
        "--trip 1000: a trip of 1000 sessions at these settings takes up to 1.7e+08 steps of its chain, more than"
        " the 6e+07 of a few seconds: fewer sessions, or amounts in whole euros, keep within it",
    ),
    (
        ["--goal", 10, "--max-loss", 2, "--solve", "balance", "--target", "won>=0.5"],
        "--solve balance: the grid of whole cents from 3 to 2 (the first stake (3 x the base unit) to the loss"
        " limit, which a smaller balance lowers to itself) is empty",
    ),
]


@pytest.mark.parametrize("arguments, line", TRIP_REFUSALS)
@pytest.mark.parametrize("output", [[], ["--json"]])
def test_odds_refuses_a_trip_or_its_solves_at_once(tmp_path, arguments, line, output):
    refused = assert_refused(tmp_path, "odds", ["--base-unit", 1, *arguments, *output], "velmora odds: ")
    assert refused == f"velmora odds: {line}\n"


@pytest.mark.parametrize(
    "arguments, complaint",
    [
        (["--sessions", 0], "--sessions 0: must be a whole number from 1 to 1000000"),
        (["--sessions", -5], "--sessions -5: must be a whole number from 1 to 1000000"),
        (["--sessions", 10**6 + 1], "--sessions 1000001: must be a whole number from 1 to 1000000"),
        (
            ["--sessions", 2, "--real-time"],
            "--sessions 2: a batch plays on the virtual clock; --real-time plays one session",
        ),
        (
            ["--sessions", 3, "--max-loss", 2],
            "--max-loss 2: the loss limit must cover the first stake, 3 x the base unit = 3",
        ),
        (["--sessions", "many"], "argument --sessions: invalid int value: 'many'"),
        (
            ["--sessions", 2, "--charts", "--no-chart"],
            "--no-chart: turns off the charts that --charts asks for: give one or the other",
        ),
        (["--charts", "--no-chart"], "--no-chart: turns off the charts that --charts asks for: give one or the other"),
        (["--sessions", 2, "--jobs", 0], "--jobs 0: must be a whole number from 1 to 61"),
        (["--sessions", 2, "--jobs", -3], "--jobs -3: must be a whole number from 1 to 61"),
        (["--sessions", 2, "--jobs", 62], "--jobs 62: must be a whole number from 1 to 61"),
        (["--sessions", 2, "--jobs", "all"], "argument --jobs: invalid int value: 'all'"),
    ],
)
def test_a_batch_refuses_what_it_cannot_play(tmp_path, arguments, complaint):
    assert_refused(tmp_path, "play", arguments, f"velmora play: {complaint}")


@pytest.mark.parametrize(
    "arguments, complaint",
    [
        (["--base-unit", "0.15"], "--base-unit 0.15: the base unit must be a stake the table's chips can make"),
        (["--max-loss", "150"], "--max-loss 150: the loss limit must be at most the balance (100)"),
        (["--reset", "-1"], "--reset -1: the reset count must be 0 or more"),
    ],
)
def test_a_replay_refuses_settings_before_reading_its_spins(tmp_path, arguments, complaint):
    assert_refused(tmp_path, "replay", ["missing.txt", *arguments], f"velmora replay: {complaint}")


def test_history_refuses_a_csv_path_it_cannot_write(tmp_path):
    (tmp_path / "out.csv").mkdir()
    result = velmora("history", "--csv", tmp_path / "out.csv", "--data-dir", tmp_path / "data", check=False)
    assert (result.returncode, result.stdout) == (1, "")
    assert (
        result.stderr
        == f"velmora history: cannot write the session history to {tmp_path / 'out.csv'}: it is a folder\n"
    )


INTERRUPT_IN_THE_SECOND_SESSION = textwrap.dedent("""
    import os, signal, sys
    from velmora_tools.cli import main
    from velmora_tools.table.simulated_table import SimulatedTable

    resolve, tables = SimulatedTable._resolve_spin, set()

    def resolve_then_interrupt(table):
        resolve(table)
        tables.add(id(table))
        if len(tables) == 2 and len(table.ledger.staked_spins) == 2:
            os.kill(os.getpid(), signal.SIGINT)  # the player's Ctrl-C

    SimulatedTable._resolve_spin = resolve_then_interrupt
    sys.exit(main(sys.argv[1:]))
""")


@posix_only
def test_ctrl_c_during_a_batch_keeps_the_sessions_played_in_their_interrupted_batch(tmp_path):
    result = subprocess.run(
        [
            sys.executable,
            "-c",
            INTERRUPT_IN_THE_SECOND_SESSION,
            "play",
            "--sessions",
            "5",
            "--seed",
            "1",
            "--jobs",
            "1",  # played here, where the spins are watched
            "--data-dir",
            "data",
        ],
        capture_output=True,
        text=True,
        cwd=tmp_path,
        timeout=300,
    )
    assert result.returncode == 130
    assert result.stderr.startswith("interrupted in session 2 of the batch after 2 spins, balance ")
    assert result.stderr.endswith("; 1 session of the batch recorded, kept in batch 1, stored as interrupted\n")
    with __import__("sqlite3").connect(tmp_path / "data" / "statistics.sqlite3") as db:
        assert db.execute(
            "SELECT (SELECT COUNT(*) FROM sessions), (SELECT group_concat(batch_id) FROM"
            " session_details), (SELECT ended FROM batches)"
        ).fetchone() == (1, "1", "interrupted")
