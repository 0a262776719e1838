"""The Windows download: `cpack -G ZIP` in the Windows build makes
vane-3.0.0-win64.zip with vane.exe, the samples and the README for Windows
sysops, and the vane.exe in it runs."""

import os
import subprocess
import zipfile

from wine_session import PipeSession

BUILD_DIR = os.environ.get("VANE_BUILD_DIR", "")
TOP = "vane-3.0.0-win64/"


def test_the_zip_holds_the_program_the_samples_and_the_readme(tmp_path):
    assert BUILD_DIR, "VANE_BUILD_DIR names the Windows build"
    subprocess.run(["cpack", "-G", "ZIP", "-B", str(tmp_path)], cwd=BUILD_DIR, check=True,
                   stdout=subprocess.DEVNULL)
    path = tmp_path / "vane-3.0.0-win64.zip"
    assert path.exists(), os.listdir(tmp_path)
    with zipfile.ZipFile(path) as z:
        names = sorted(n for n in z.namelist() if not n.endswith("/"))
        assert names == sorted(TOP + n for n in ["vane.exe", "README.txt", "VANE.CFG.sample",
                                                  "VANEGRT.TXT.sample", "NEWS.TXT.sample"])
        readme = z.read(TOP + "README.txt").decode("latin-1")
        for chain in ("vane.exe %C", "vane.exe --socket %Z %C", "vane.exe --handle %H %C"):
            assert chain in readme
        z.extractall(tmp_path / "unpacked")
    exe = tmp_path / "unpacked" / TOP / "vane.exe"
    # One file to copy: no DLL beside the system's own is needed.
    with open(exe, "rb") as f:
        image = f.read()
    for dll in (b"libstdc++-6.dll", b"libgcc_s_seh-1.dll", b"libwinpthread-1.dll"):
        assert dll not in image
    s = PipeSession(tmp_path, args=["--version"], binary=str(exe))
    assert s.wait_exit() == 0
    assert s.raw == b"VANE v3.00\n"
