"""Tools around the Velmora strategy modules: a simulated table that stands in
for the host application, and the command line (play, odds, install-page)."""


def __getattr__(name: str):
    # HOST_DIR: the folder holding the host stand-in modules ``Rotavia`` and ``Trend_Plot``. It is put on
    # ``sys.path`` only by this package's command and the tests, so the stand-in can never shadow a real host
    # installation. Made on first use: the command line starts without pathlib.
    if name == "HOST_DIR":
        from pathlib import Path

        return Path(__file__).parent / "standin" / "host"
    raise AttributeError(f"module {__name__!r} has no attribute {name!r}")
