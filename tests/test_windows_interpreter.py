"""The Windows interpreter of ./run windows-tests is refused unless its
python.exe and python312.dll carry the Python Software Foundation's valid
signature, chained to the pinned root (windows/windows_python.sh)."""

import os
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

from support.needs import missing, tool
from support.windows_build import ROOT

pytestmark = [
    pytest.mark.skipif(not sys.platform.startswith("linux"), reason="sets up the interpreter on Linux"),
    pytest.mark.xdist_group("the Windows interpreter's cache"),  # set up once, by one worker at a time
]

SCRIPT = ROOT / "windows" / "windows_python.sh"
PSF = "/C=US/ST=Oregon/L=Beaverton/O=Python Software Foundation/CN=Python Software Foundation"


@pytest.fixture(scope="module")
def interpreter() -> Path:
    """The cached interpreter, set up by the script (the sdist is fetched once)."""
    tool("osslsigncode")
    result = subprocess.run(["bash", str(SCRIPT), sys.executable], capture_output=True, text=True, timeout=600)
    if result.returncode != 0:
        missing(f"the Windows interpreter cannot be set up here: {result.stderr.strip().splitlines()[-1:]}")
    return Path(result.stdout.strip())


def set_up_in(cache: Path, interpreter: Path, dll: Path | None = None) -> subprocess.CompletedProcess:
    """The script's run over a cache that holds the interpreter's two files, python312.dll from `dll`."""
    folder = cache / interpreter.name
    folder.mkdir(parents=True)
    shutil.copy(interpreter / "python.exe", folder)
    shutil.copy(dll or interpreter / "python312.dll", folder / "python312.dll")
    return subprocess.run(
        ["bash", str(SCRIPT), sys.executable],
        capture_output=True,
        text=True,
        timeout=120,
        env=dict(os.environ, VELMORA_WINDOWS_CACHE=str(cache)),
    )


def test_the_signed_interpreter_is_taken(interpreter, tmp_path):
    result = set_up_in(tmp_path / "cache", interpreter)
    assert (result.returncode, result.stdout) == (0, f"{tmp_path / 'cache' / interpreter.name}\n"), result.stderr


def altered(interpreter: Path, tmp_path: Path) -> Path:
    image = bytearray((interpreter / "python312.dll").read_bytes())
    image[len(image) // 2] ^= 0xFF  # inside the code, which the signature's digest covers
    (tmp_path / "altered.dll").write_bytes(image)
    return tmp_path / "altered.dll"


def unsigned(interpreter: Path, tmp_path: Path) -> Path:
    subprocess.run(
        [
            "osslsigncode",
            "remove-signature",
            "-in",
            str(interpreter / "python312.dll"),
            "-out",
            str(tmp_path / "unsigned.dll"),
        ],
        capture_output=True,
        check=True,
    )
    return tmp_path / "unsigned.dll"


def signed_by_a_stranger_named_psf(interpreter: Path, tmp_path: Path) -> Path:
    subprocess.run(
        [
            tool("openssl"),
            "req",
            "-x509",
            "-newkey",
            "rsa:2048",
            "-nodes",
            "-days",
            "2",
            "-subj",
            PSF,
            "-keyout",
            str(tmp_path / "key.pem"),
            "-out",
            str(tmp_path / "cert.pem"),
        ],
        capture_output=True,
        check=True,
    )
    subprocess.run(
        [
            "osslsigncode",
            "sign",
            "-certs",
            str(tmp_path / "cert.pem"),
            "-key",
            str(tmp_path / "key.pem"),
            "-in",
            str(unsigned(interpreter, tmp_path)),
            "-out",
            str(tmp_path / "forged.dll"),
        ],
        capture_output=True,
        check=True,
    )
    return tmp_path / "forged.dll"


@pytest.mark.parametrize("make", [altered, unsigned, signed_by_a_stranger_named_psf])
def test_a_python312_dll_without_the_foundations_valid_signature_is_refused(interpreter, tmp_path, make):
    result = set_up_in(tmp_path / "cache", interpreter, make(interpreter, tmp_path))
    assert result.returncode == 1 and result.stdout == ""
    assert "refused: python312.dll of the sdist" in result.stderr.splitlines()[-1]
