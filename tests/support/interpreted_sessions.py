"""The six-group rule's sessions as the interpreted rule plays them: the oracle
of the native kernel's sessions, whichever book plays them."""

from session_rules import group_rule_session


def interpreted_sessions(amounts, generator, sessions):
    """The sessions' verdicts (a byte each), their spins in all, and the generator's words after them."""
    verdicts, spins = [], 0
    for _ in range(sessions):
        verdict, _, played = group_rule_session(*amounts, lambda: generator.randint(0, 36))
        verdicts.append(verdict == "yes")
        spins += played
    return bytes(verdicts), spins, generator.getstate()[1]
