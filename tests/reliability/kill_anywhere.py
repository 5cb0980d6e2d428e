#!/usr/bin/env python3
"""Kills the launcher with SIGKILL at random moments and checks that nothing is ever lost.

A game root is made in a temporary directory: the launcher's directory (a copy of the built
DAVureruvo.exe, launcher.ini) below it, the client around it. An update tree made by
dav-publish is served by dav-serve. Three starting states are used in turn:

  install  an old launcher and no client: self-update, restart, install, patch check
  patch    a current launcher and a client two versions old: the patch chain
  repair   a current launcher, a newest client with damaged files, started with -repaire

For every kill point the state is laid anew, the launcher is started headless and its whole
process group is killed after a random delay (seeded; the seed is printed). Then every
client and launcher file must equal one published version of it byte for byte, and
DAVureruvo.exe must be a whole program. The launcher is then started again, with every box
answered yes (so repair offers are accepted), until a run ends with the client and the
launcher at their newest versions, every program executable, and nothing left in the work
directories but the small files the procedures keep between runs.

Environment: DAV_BIN_DIR (the build's bin directory), KILL_POINTS (default 20),
KILL_SEED (default: from the clock), KILL_ONLY (a comma-separated list of points to run
again alone with that seed). Exit status 0 when every point converged.
"""

import hashlib
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

BIN = os.environ.get("DAV_BIN_DIR", "")
LAUNCHER_DIR = "Launcher"
LAUNCHER_EXE = "DAVureruvo.exe"
# Files of the launcher's directory that no version list names.
LAUNCHER_OWN = {"launcher.ini", "VXLaunch.bin", "Launch.log", "Launch.log.bak", "GameInfo.ini",
                "DAVureruvo.lock"}
WORK_DIRS = ["temp_d", "temp_game_install", "temp_patch", "temp_game", "temp_launcher",
             "TempUpdata"]
# The small files that the procedures keep in their work directories between runs (the
# version texts, lists and patch history they fetched); anything else left there at the end
# is unfinished work.
KEPT_WORK_FILES = {"temp_game_install/version", "temp_launcher/version", "temp_launcher/GameInfo.ini",
                   "temp_patch/AutoPatch.ini", "temp_game/version", "temp_game/GameInfo.ini"}
PARTIAL_SUFFIX = ".dav-partial"
GAME_VERSIONS = ["1.0", "1.1", "1.2"]
LAUNCHER_NEW = "2"
RUN_LIMIT_S = 90          # one launcher run; a run still going then is a failure
RESTARTS = 4              # starts after a kill before a point counts as failed
ANSWERS = ",".join(["yes"] * 8)


def md5(data):
    return hashlib.md5(data).hexdigest()


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    if data.startswith(b"#!") or data.startswith(b"\x7fELF"):
        os.chmod(path, 0o755)


def tree_files(root, skip_dir=None):
    """Relative path -> bytes of every file under root (skip_dir left out)."""
    out = {}
    for base, dirs, files in os.walk(root):
        if skip_dir and os.path.abspath(base) == os.path.abspath(root):
            dirs[:] = [d for d in dirs if d != skip_dir]
        for name in files:
            full = os.path.join(base, name)
            out[os.path.relpath(full, root)] = read(full)
    return out


def make_sources(work, rng):
    """Client directories of three versions and two launcher versions; returns their paths."""
    blob = bytes(rng.getrandbits(8) for _ in range(1 << 16)) * 24  # 1.5 MiB, delta-friendly
    versions = {}
    for i, v in enumerate(GAME_VERSIONS):
        d = os.path.join(work, "src", "game_" + v)
        big = bytearray(blob)
        for k in range(i * 3):                     # each version changes a few spans
            at = (k * 104729 + i * 7919) % (len(big) - 64)
            big[at:at + 64] = bytes((b + i + 1) & 0xFF for b in big[at:at + 64])
        write(os.path.join(d, "Data", "world.pak"), bytes(big))
        write(os.path.join(d, "client", "Morvane.exe"), b"#!/bin/sh\nexit 0\n# " + v.encode() + b"\n")
        write(os.path.join(d, "Data", "maps", "map%d.dat" % i), bytes(rng.getrandbits(8) for _ in range(300000)))
        if i < 2:
            write(os.path.join(d, "readme.txt"), ("version " + v + "\r\n").encode())
        write(os.path.join(d, "Data", "common.dat"), bytes(range(256)) * (200 + 10 * i))
        versions[v] = d
    exe = read(os.path.join(BIN, LAUNCHER_EXE))
    old = os.path.join(work, "src", "launcher_1")
    write(os.path.join(old, LAUNCHER_EXE), exe)
    write(os.path.join(old, "res", "skin.dat"), b"old skin\n" * 1000)
    new = os.path.join(work, "src", "launcher_" + LAUNCHER_NEW)
    # A program with bytes after its end still runs: the new launcher is the old one grown.
    write(os.path.join(new, LAUNCHER_EXE), exe + bytes(rng.getrandbits(8) for _ in range(200000)))
    write(os.path.join(new, "res", "skin.dat"), b"new skin\n" * 3000)
    write(os.path.join(new, "res", "font.dat"), bytes(rng.getrandbits(8) for _ in range(100000)))
    return versions, old, new


def publish(out, versions, launcher=None):
    args = [os.path.join(BIN, "dav-publish"), "--out", out, "--no-lzma", "--package-mib", "1"]
    for v in versions:
        args += ["--game", v]
    if launcher:
        args += ["--launcher", launcher]
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL)


class Server:
    def __init__(self, root, work):
        self.log = os.path.join(work, "requests.log")
        port_file = os.path.join(work, "port")
        self.proc = subprocess.Popen(
            [os.path.join(BIN, "dav-serve"), "--port", "0", "--port-file", port_file, "--log", self.log,
             "--analytics", os.path.join(work, "analytics.jsonl"), root],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.time() + 10
        while not (os.path.exists(port_file) and read(port_file).strip()):
            if time.time() > deadline or self.proc.poll() is not None:
                raise RuntimeError("dav-serve did not start")
            time.sleep(0.02)
        self.base = "http://127.0.0.1:%d" % int(read(port_file).strip())

    def log_size(self):
        return os.path.getsize(self.log) if os.path.exists(self.log) else 0

    def paths_since(self, offset):
        with open(self.log, "rb") as f:
            f.seek(offset)
            return [line.split()[1].decode(errors="replace") for line in f.read().splitlines() if line.strip()]

    def stop(self):
        self.proc.terminate()
        self.proc.wait(10)


class Harness:
    def __init__(self, work, seed):
        self.work = work
        self.rng = random.Random(seed)
        versions, old_launcher, new_launcher = make_sources(work, self.rng)
        srv = os.path.join(work, "srv")
        publish(os.path.join(srv, "VELDMOR"), ["%s=%s" % (v, versions[v]) for v in GAME_VERSIONS],
                "%s=%s" % (LAUNCHER_NEW, new_launcher))
        self.server = Server(srv, work)
        # What any client or launcher file may hold: the content of one version of it.
        self.game = {v: tree_files(versions[v]) for v in GAME_VERSIONS}
        self.launcher_old = tree_files(old_launcher)
        self.launcher_new = tree_files(new_launcher)
        self.lists = {}
        for v in GAME_VERSIONS:
            scratch = os.path.join(work, "lists", v)
            publish(scratch, ["%s=%s" % (v, versions[v])])
            self.lists[v] = read(os.path.join(scratch, "GameVersion", "Game_" + v, "GameInfo.ini"))
        self.launcher_list = read(os.path.join(srv, "VELDMOR", "LauncherVersion",
                                               "Launcher_" + LAUNCHER_NEW, "GameInfo.ini"))
        self.known = {}
        for files in list(self.game.values()):
            for path, data in files.items():
                self.known.setdefault(path, set()).add(md5(data))
        self.known["GameInfo.ini"] = {md5(x) for x in self.lists.values()}
        self.known_launcher = {}
        for files in (self.launcher_old, self.launcher_new):
            for path, data in files.items():
                self.known_launcher.setdefault(path, set()).add(md5(data))
        self.known_launcher["GameInfo.ini"] = {md5(self.launcher_list)}
        self.settings = ("[update]\r\nupdateUrl={b}\r\n[repaire]\r\nrepaireUrl={b}\r\n[install]\r\n"
                         "installUrl={b}\r\n[game]\r\ngameUrl={b}\r\n[launcher]\r\nlauncherUrl={b}\r\n"
                         "[bi]\r\nbiUrl={s}\r\n").format(b=self.server.base + "/VELDMOR",
                                                         s=self.server.base).encode()

    # ---- starting states ----
    def lay(self, scenario):
        root = os.path.join(self.work, "root")
        shutil.rmtree(root, ignore_errors=True)
        home = os.path.join(self.work, "home")
        shutil.rmtree(home, ignore_errors=True)
        os.makedirs(home)
        ldir = os.path.join(root, LAUNCHER_DIR)
        launcher = self.launcher_old if scenario == "install" else self.launcher_new
        for path, data in launcher.items():
            write(os.path.join(ldir, path), data)
        if scenario != "install":
            write(os.path.join(ldir, "GameInfo.ini"), self.launcher_list)
        write(os.path.join(ldir, "launcher.ini"), self.settings)
        if scenario == "patch":
            for path, data in self.game["1.0"].items():
                write(os.path.join(root, path), data)
            write(os.path.join(root, "GameInfo.ini"), self.lists["1.0"])
        elif scenario == "repair":
            for path, data in self.game["1.2"].items():
                write(os.path.join(root, path), data)
            write(os.path.join(root, "GameInfo.ini"), self.lists["1.2"])
            # damaged: a file of the right size with other bytes, a missing file, an old one
            pak = os.path.join(root, "Data", "world.pak")
            data = bytearray(read(pak))
            data[1000:1010] = b"XXXXXXXXXX"
            write(pak, bytes(data))
            self.known["Data/world.pak"].add(md5(bytes(data)))
            os.remove(os.path.join(root, "Data", "common.dat"))
            write(os.path.join(root, "client", "Morvane.exe"), self.game["1.0"][os.path.join("client", "Morvane.exe")])
        return root

    # ---- running ----
    def start(self, root, repair_flag, log_name):
        env = dict(os.environ)
        env.update({"DAVURERUVO_UI": "headless", "DAVURERUVO_ANSWERS": ANSWERS, "HOME": os.path.join(self.work, "home"),
                    "XDG_DATA_HOME": os.path.join(self.work, "home", "data"),
                    "DAVURERUVO_REGISTRY": os.path.join(self.work, "home", "registry")})
        env.pop("DAVURERUVO_START", None)
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        out = open(os.path.join(self.work, log_name), "ab")
        args = ["./" + LAUNCHER_EXE] + (["-repaire"] if repair_flag else [])
        proc = subprocess.Popen(args, cwd=os.path.join(root, LAUNCHER_DIR), env=env, stdout=out,
                                stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, start_new_session=True)
        out.close()
        return proc

    @staticmethod
    def group_alive(proc):
        proc.poll()
        try:
            os.killpg(proc.pid, 0)
            return True
        except ProcessLookupError:
            return False

    def wait_group(self, proc, limit):
        """Waits until every process of the run has ended; kills them after limit seconds."""
        deadline = time.time() + limit
        while self.group_alive(proc):
            if time.time() > deadline:
                self.kill_group(proc)
                return False
            time.sleep(0.01)
        return True

    def kill_group(self, proc):
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        while self.group_alive(proc):
            time.sleep(0.005)

    # ---- invariants ----
    def check_whole(self, root):
        """Every client and launcher file equals one version of it; returns the faults."""
        faults = []
        ldir = os.path.join(root, LAUNCHER_DIR)
        for path, data in tree_files(root, skip_dir=LAUNCHER_DIR).items():
            if path in self.known:
                if md5(data) not in self.known.get(path, set()):
                    faults.append("client file %s is no version of it (%d bytes)" % (path, len(data)))
        for path, data in tree_files(ldir).items():
            top = path.split(os.sep)[0]
            if top in WORK_DIRS or path in LAUNCHER_OWN - {"GameInfo.ini"} or path.endswith(PARTIAL_SUFFIX):
                continue
            if md5(data) not in self.known_launcher.get(path, set()):
                faults.append("launcher file %s is no version of it (%d bytes)" % (path, len(data)))
        exe = os.path.join(ldir, LAUNCHER_EXE)
        if not os.path.exists(exe):
            faults.append(LAUNCHER_EXE + " is missing")
        elif not read(exe).startswith(b"\x7fELF") or not os.access(exe, os.X_OK):
            faults.append(LAUNCHER_EXE + " is not a whole executable")
        return faults

    def check_final(self, root):
        """The client and the launcher at their newest versions, no work directory left."""
        faults = []
        ldir = os.path.join(root, LAUNCHER_DIR)
        client = tree_files(root, skip_dir=LAUNCHER_DIR)
        want = dict(self.game[GAME_VERSIONS[-1]])
        want["GameInfo.ini"] = self.lists[GAME_VERSIONS[-1]]
        for path in sorted(set(client) | set(want)):
            if path not in client:
                faults.append("client file %s missing" % path)
            elif path not in want:
                faults.append("stray client file %s" % path)
            elif client[path] != want[path]:
                faults.append("client file %s not newest" % path)
        launcher = tree_files(ldir)
        want = dict(self.launcher_new)
        want["GameInfo.ini"] = self.launcher_list
        for path in sorted(want):
            if launcher.get(path) != want[path]:
                faults.append("launcher file %s not newest" % path)
        for path in sorted(launcher):
            top = path.split(os.sep)[0]
            if top in WORK_DIRS and path.replace(os.sep, "/") not in KEPT_WORK_FILES:
                faults.append("work file %s left" % path)
        for path in sorted(set(client) | set(launcher)):
            if path.endswith(PARTIAL_SUFFIX):
                faults.append("partial file %s left" % path)
        for program in (os.path.join(ldir, LAUNCHER_EXE), os.path.join(root, "client", "Morvane.exe")):
            if os.path.exists(program) and not os.stat(program).st_mode & 0o100:
                faults.append("%s is not executable" % os.path.relpath(program, root))
        return faults

    def run_to_end(self, root, repair_flag, log_name):
        proc = self.start(root, repair_flag, log_name)
        t0 = time.time()
        ok = self.wait_group(proc, RUN_LIMIT_S)
        return ok, time.time() - t0


def main():
    if not BIN or not os.path.exists(os.path.join(BIN, LAUNCHER_EXE)):
        print("DAV_BIN_DIR must name the build's bin directory", file=sys.stderr)
        return 2
    points = int(os.environ.get("KILL_POINTS", "20"))
    seed = int(os.environ.get("KILL_SEED", str(int(time.time() * 1000) % 1000000007)))
    print("kill harness: %d kill points, seed %d (KILL_SEED=%d repeats this run)" % (points, seed, seed), flush=True)
    work = tempfile.mkdtemp(prefix="dav-kill-")
    keep = False
    harness = Harness(work, seed)
    try:
        scenarios = ["install", "patch", "repair"]
        durations = {}
        for name in scenarios:   # a clean run of each state: its length, and that it converges
            root = harness.lay(name)
            ok, took = harness.run_to_end(root, name == "repair", "clean-%s.out" % name)
            faults = ([] if ok else ["did not end"]) + harness.check_final(root)
            print("clean %-7s %.2fs %s" % (name, took, "; ".join(faults) or "converged"), flush=True)
            if faults:
                keep = True
                print(open(os.path.join(work, "clean-%s.out" % name), errors="replace").read()[-4000:])
                return 1
            durations[name] = took
        tried = by_themselves = through_repair = failures = 0
        only = os.environ.get("KILL_ONLY")
        for point in ([int(x) for x in only.split(",")] if only else range(points)):
            name = scenarios[point % len(scenarios)]
            root = harness.lay(name)
            # Each point draws from its own generator, so one point can be run again alone.
            delay = random.Random(seed * 100003 + point).uniform(0.0, durations[name])
            log_name = "point-%03d.out" % point
            proc = harness.start(root, name == "repair", log_name)
            time.sleep(delay)
            harness.kill_group(proc)
            tried += 1
            faults = harness.check_whole(root)
            offset = harness.server.log_size()
            runs = 0
            final = ["not run"]
            while not faults and runs < RESTARTS:
                runs += 1
                ok, _ = harness.run_to_end(root, name == "repair", log_name)
                faults = ([] if ok else ["run %d did not end" % runs]) + harness.check_whole(root)
                final = harness.check_final(root)
                if not final:
                    break
            repaired = name != "repair" and any("/GameVersion/" in p for p in harness.server.paths_since(offset))
            if faults or final:
                failures += 1
                keep = True
                shutil.copytree(root, os.path.join(work, "point-%03d-root" % point), symlinks=True)
                outcome = "FAILED: " + "; ".join(faults + final)
            elif repaired:
                through_repair += 1
                outcome = "converged through a repair"
            else:
                by_themselves += 1
                outcome = "converged"
            print("point %3d %-7s kill at %.3fs, %d restart(s): %s" % (point, name, delay, runs, outcome), flush=True)
        print("points tried %d, converged by themselves %d, converged through a repair %d, failures %d"
              % (tried, by_themselves, through_repair, failures), flush=True)
        return 1 if failures else 0
    finally:
        harness.server.stop()
        if keep:
            print("work directory kept: " + work)
        else:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
