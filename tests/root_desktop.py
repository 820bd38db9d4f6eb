"""What the tests of the desktops in the Debian 13 root share: failures
gathered as they come, waits, PNG pixels, and Vistrel run with a home
folder and settings of its own."""
import os
import struct
import subprocess
import tempfile
import time
import zlib

failures = []


def fail(text):
    failures.append(text)
    print("FAIL:", text, flush=True)


def wait_for(what, timeout=15.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        found = what()
        if found:
            return found
        time.sleep(0.1)
    return None


def png_size_and_rows(path):
    """Width, height, bytes per pixel and the rows of an 8-bit RGB(A) PNG."""
    data = open(path, "rb").read()
    pos, idat = 8, b""
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            width, height, _depth, colour = struct.unpack(">IIBB", body[:10])
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    bpp = {2: 3, 6: 4}[colour]
    raw, stride = zlib.decompress(idat), width * bpp
    rows, prev, i = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[i], bytearray(raw[i + 1:i + 1 + stride])
        i += 1 + stride
        for x in range(stride):
            a = line[x - bpp] if x >= bpp else 0
            b, c = prev[x], (prev[x - bpp] if x >= bpp else 0)
            if kind == 1:
                line[x] = (line[x] + a) & 255
            elif kind == 2:
                line[x] = (line[x] + b) & 255
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif kind == 4:
                pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    return width, height, bpp, rows


def pixels_apart(a, b):
    """The share of pixels (one in 16) that differ between two PNG files of
    one size; 1.0 when the sizes differ."""
    wa, ha, bpa, ra = png_size_and_rows(a)
    wb, hb, bpb, rb = png_size_and_rows(b)
    if (wa, ha) != (wb, hb):
        return 1.0
    apart = total = 0
    for y in range(0, ha, 4):
        for x in range(0, wa, 4):
            total += 1
            pa, pb = ra[y][x * bpa:x * bpa + 3], rb[y][x * bpb:x * bpb + 3]
            apart += any(abs(pa[i] - pb[i]) > 8 for i in range(3))
    return apart / total


class Vistrel:
    def __init__(self, store, program="vistrel"):
        self.program = program
        self.home = tempfile.mkdtemp(prefix="vistrel-home.")
        os.makedirs(os.path.join(self.home, ".config", "Vistrel"))
        with open(os.path.join(self.home, ".config", "Vistrel", "Vistrel.conf"), "w") as f:
            f.write(store)
        # The desktop's own settings (GNOME's, which dconf keeps under the
        # configuration folder) are the session's, as for any program the
        # user starts: only Vistrel's are its own.
        desktop_settings = os.path.join(os.environ.get("XDG_CONFIG_HOME") or
                                        os.path.join(os.environ["HOME"], ".config"), "dconf")
        os.makedirs(desktop_settings, exist_ok=True)
        os.symlink(desktop_settings, os.path.join(self.home, ".config", "dconf"))
        self.env = dict(os.environ, HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.home, ".config"))
        self.log = open(os.path.join(self.home, "vistrel.log"), "w+")
        self.proc = subprocess.Popen([program], env=self.env, stdout=self.log, stderr=subprocess.STDOUT)

    def output(self):
        self.log.seek(0)
        return self.log.read()

    def command(self, *args):
        p = subprocess.run([self.program, *args], env=self.env, capture_output=True, timeout=60)
        return p.returncode, p.stderr.decode(errors="replace")

    def pictures(self):
        return sorted(os.path.join(d, f) for d, _, files in os.walk(self.home) for f in files if f.endswith(".jpg"))

    def stop(self):
        """Quits it; its exit status."""
        self.command("--quit")
        try:
            code = self.proc.wait(timeout=15)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            code = self.proc.wait(timeout=10)
        print("--- %s's output ---\n%s" % (self.program, self.output()), flush=True)
        return code

    def bound(self):
        """Whether the desktop watches its keys, as it says once bound."""
        return "the desktop watches Vistrel's keys" in self.output()
