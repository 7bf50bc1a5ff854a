"""Private JACK servers, X displays and helper processes for the host tests."""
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
        proc = subprocess.Popen(cmd, env=env, stdin=stdin, stdout=log, stderr=subprocess.STDOUT,
                                start_new_session=True, pass_fds=pass_fds)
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


def poll(probe, done, timeout=10, interval=0.1):
    """Calls probe() until done(result) holds or `timeout` seconds have passed, and returns the last
    result, so the caller's check reports what was seen. Every wait of the host tests goes through
    here: each waits for what it checks, and a loaded machine only makes it slower."""
    deadline = time.monotonic() + timeout
    while True:
        result = probe()
        if done(result) or time.monotonic() > deadline:
            return result
        time.sleep(interval)


def poll_steady(probe, done=lambda result: True, timeout=10, hold=1.0, interval=0.2, key=lambda result: result):
    """As poll, once done(result) has held with key(result) unchanged for `hold` seconds: for what
    may still move after it first looks right (a window the window manager and the app both size, a
    face still painting)."""
    deadline = time.monotonic() + timeout
    since, last = None, None
    while True:
        result = probe()
        now = time.monotonic()
        if not done(result):
            since = None
        elif since is None or key(result) != last:
            since, last = now, key(result)
        elif now - since >= hold:
            return result
        if now > deadline:
            return result
        time.sleep(interval)


def wait_for(predicate, timeout, what):
    if not poll(predicate, bool, timeout):
        raise RuntimeError(f"timed out waiting for {what}")


def jack_env(base_env, server, home):
    """The environment of a client of the named private server, which never starts one itself."""
    return dict(base_env, HOME=home, JACK_DEFAULT_SERVER=server, JACK_NO_AUDIO_RESERVATION="1", JACK_NO_START_SERVER="1")


def jack_ports(env):
    """The server's ports; none while it is not answering yet (a loaded machine may keep jack_lsp
    waiting for it), so a caller polling for ports polls on."""
    try:
        result = subprocess.run(["jack_lsp"], env=env, capture_output=True, text=True, timeout=10)
    except subprocess.TimeoutExpired:
        return []
    return result.stdout.splitlines() if result.returncode == 0 else []


def start_jack(procs, env, server, rate, period):
    """A dummy JACK server of our own, named `server`, made the default of `env`."""
    env.update(JACK_DEFAULT_SERVER=server, JACK_NO_AUDIO_RESERVATION="1", JACK_NO_START_SERVER="1")
    start_dummy_jack(procs, env, server, rate, period)


def start_dummy_jack(procs, env, server, rate, period):
    procs.start("jackd", ["jackd", "--no-realtime", "-n", server, "-d", "dummy", "-r", str(rate), "-p", str(period)], env)
    wait_for(lambda: "system:playback_1" in jack_ports(env), 30, "the JACK server")


def start_xvfb(procs, env, screen="1280x800x24"):
    """Starts Xvfb on a display number it picks itself, so parallel runs never collide; returns ':N'."""
    read_end, write_end = os.pipe()
    procs.start("xvfb", ["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen, "-nolisten", "tcp"], env,
                pass_fds=(write_end,))
    os.close(write_end)
    number = b""
    deadline = time.time() + 15
    while not number.endswith(b"\n") and time.time() < deadline:
        chunk = os.read(read_end, 16)
        if not chunk:
            break
        number += chunk
    os.close(read_end)
    if not number.strip().isdigit():
        raise RuntimeError("Xvfb did not report a display")
    return ":" + number.strip().decode()


def start_openbox(procs, env, home):
    """Starts the openbox window manager on env's display, as a user's desktop has one, and waits until
    it manages windows. Its configuration and session files go below home, never the user's own."""
    os.makedirs(home, exist_ok=True)
    ready = os.path.join(home, "openbox-ready")
    if os.path.exists(ready):
        os.remove(ready)
    wm_env = dict(env, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                  XDG_CACHE_HOME=os.path.join(home, ".cache"))
    procs.start("openbox", ["openbox", "--sm-disable", "--startup", f"touch {ready}"], wm_env)
    wait_for(lambda: os.path.exists(ready), 15, "openbox to start")


def attempt_twice(run, name):
    """run()'s result, or None after two failures. A loaded machine can make the dummy JACK server
    drop a period; one more try tells that apart from a real fault, which fails every time."""
    for attempt in (1, 2):
        try:
            return run()
        except Exception as error:
            print(f"{'FAIL' if attempt == 2 else 'retrying'} {name}: {error}")
    return None


def find_alignment(output, reference, max_offset, tolerance):
    """The smallest offset at which output[offset + i] matches reference[i] on every channel, or None."""
    span = len(reference[0])
    for offset in range(max_offset + 1):
        if offset + span > len(output[0]):
            break
        if all(abs(output[c][offset + i] - reference[c][i]) <= tolerance
               for c in range(len(reference)) for i in range(span)):
            return offset
    return None


def isolate_shared_memory(script):
    """Re-runs the script in a mount namespace with a /dev/shm of its own, where that is allowed.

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
