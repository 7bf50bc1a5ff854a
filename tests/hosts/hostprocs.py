"""Helpers the host-test scripts share: helper processes, waits, a private JACK registry, Xvfb."""
import os
import shutil
import signal
import subprocess
import sys
import time


class Processes:
    """Starts helper processes in their own process groups and stops them all by id."""

    def __init__(self, log_dir):
        self.log_dir, self.procs = log_dir, []

    def start(self, name, cmd, env, stdin=subprocess.DEVNULL, pass_fds=()):
        log = open(os.path.join(self.log_dir, name + ".log"), "w")
        proc = subprocess.Popen(cmd, env=env, stdin=stdin, stdout=log, stderr=subprocess.STDOUT, start_new_session=True,
                                pass_fds=pass_fds)
        self.procs.append((name, proc))
        return proc

    def stop(self, proc):
        if proc.poll() is None:
            os.killpg(proc.pid, signal.SIGTERM)
            try:
                proc.wait(5)
            except subprocess.TimeoutExpired:
                os.killpg(proc.pid, signal.SIGKILL)
                proc.wait()

    def stop_all(self):
        for _, proc in reversed(self.procs):
            if proc.poll() is None:
                os.killpg(proc.pid, signal.SIGTERM)
        deadline = time.time() + 5
        for _, proc in reversed(self.procs):
            try:
                proc.wait(max(0.1, deadline - time.time()))
            except subprocess.TimeoutExpired:
                os.killpg(proc.pid, signal.SIGKILL)
                proc.wait()


def wait_for(predicate, timeout, what):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if predicate():
            return
        time.sleep(0.1)
    raise RuntimeError(f"timed out waiting for {what}")


def jack_ports(env):
    result = subprocess.run(["jack_lsp"], env=env, capture_output=True, text=True, timeout=10)
    return result.stdout.split() if result.returncode == 0 else []


def start_jack(procs, env, server, rate, period):
    """A dummy JACK server of our own, named `server`; returns once its ports exist."""
    env.update(JACK_DEFAULT_SERVER=server, JACK_NO_AUDIO_RESERVATION="1", JACK_NO_START_SERVER="1")
    procs.start("jackd", ["jackd", "--no-realtime", "-n", server, "-d", "dummy", "-r", str(rate), "-p", str(period)], env)
    wait_for(lambda: "system:playback_1" in jack_ports(env), 15, "the JACK server")


def start_xvfb(procs, env, screen="1600x900x24"):
    """An Xvfb on the first free display number (the server picks it); returns the display name."""
    read_end, write_end = os.pipe()
    try:
        procs.start("xvfb", ["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen, "-nolisten", "tcp"], env,
                    pass_fds=(write_end,))
    finally:
        os.close(write_end)
    with os.fdopen(read_end) as announcement:
        number = announcement.readline().strip()
    if not number:
        raise RuntimeError("Xvfb did not start")
    return ":" + number


def isolate_shared_memory(script):
    """Re-runs `script` in a mount namespace with a /dev/shm of its own, where that is allowed.

    JACK keeps a registry of servers in /dev/shm and refuses to start once it holds a few stale
    entries left by servers that were killed; a private /dev/shm also keeps parallel runs apart."""
    if os.environ.get("KORVANE_PRIVATE_SHM") == "1" or not shutil.which("unshare"):
        return
    probe = subprocess.run(["unshare", "--mount", "--propagation", "private", "true"], capture_output=True)
    if probe.returncode != 0:
        return
    env = dict(os.environ, KORVANE_PRIVATE_SHM="1")
    command = 'mount -t tmpfs tmpfs /dev/shm && exec "$0" "$@"'
    result = subprocess.run(["unshare", "--mount", "--propagation", "private", "sh", "-c", command,
                             sys.executable, os.path.abspath(script), *sys.argv[1:]], env=env)
    sys.exit(result.returncode)
