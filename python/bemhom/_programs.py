"""Finding and running the installed commands.

Every run happens in a private temporary folder of its own (the deck copied in, an empty
result/ folder beside it), so that two runs of one Python process never share a file, and
the folder is removed whatever happens; nothing is handed to the caller before every file
of the run has been read whole.
"""

import os
import shutil
import subprocess
import tempfile
from pathlib import Path

PROGRAMS = ("bemhom", "bemhom-cell", "bemhom-converge", "bemhom-sweep", "bemhom-plot")


class BemhomError(Exception):
    """A command ended without a complete result.

    ``message`` is the program's own last line (the reason it gives), ``status`` its exit
    status (negative: killed by that signal; None: it did not run or was stopped for its
    time), ``program`` the command and ``console`` everything it printed.
    """

    def __init__(self, message, status=None, program=None, console=""):
        super().__init__(message)
        self.message = message
        self.status = status
        self.program = program
        self.console = console

    def __str__(self):
        return self.message


class ProgramNotFound(BemhomError):
    """The command is neither in the folder given, nor in BEMHOM_BIN_DIR, nor on the PATH."""


def find_program(name, bin_dir=None):
    """The path of the command `name`: in `bin_dir` if given, else in the folder named by
    the environment variable BEMHOM_BIN_DIR, else on the PATH."""
    if bin_dir is None:
        bin_dir = os.environ.get("BEMHOM_BIN_DIR") or None
    if bin_dir is not None:
        path = Path(bin_dir) / name
        if path.is_file() and os.access(path, os.X_OK):
            return str(path)
        raise ProgramNotFound(f"{name}: no such program in {bin_dir}", program=name)
    found = shutil.which(name)
    if found is None:
        raise ProgramNotFound(
            f"{name}: not found on the PATH (give bin_dir=... or set BEMHOM_BIN_DIR to the "
            "folder of the bemhom programs)", program=name)
    return found


def last_line(*texts):
    """The last non-blank line of the first text that has one (stderr before stdout)."""
    for text in texts:
        for line in reversed(text.splitlines()):
            if line.strip():
                return line.strip()
    return ""


class Completed:
    """What a finished command left: its exit status and its two output streams."""

    def __init__(self, program, status, stdout, stderr):
        self.program = program
        self.status = status
        self.stdout = stdout
        self.stderr = stderr

    def error(self):
        """The exception that says why the command did not finish (its own last line)."""
        if self.status is not None and self.status < 0:
            message = f"{self.program} was ended by signal {-self.status}"
            reason = last_line(self.stderr, self.stdout)
            if reason:
                message += f" (last line: {reason})"
        else:
            message = last_line(self.stderr, self.stdout) or (
                f"{self.program} ended with status {self.status} and said nothing")
        return BemhomError(message, self.status, self.program, self.stdout + self.stderr)


def execute(argv, cwd, stdin_text=None, env=None, timeout=None):
    """Runs argv in cwd with stdin_text (or nothing) on its standard input; returns a
    Completed.

    An interruption or a time limit ends the command before the exception goes on, so no
    program of ours outlives the call."""
    program = os.path.basename(argv[0])
    full_env = dict(os.environ)
    for k, v in (env or {}).items():
        if v is None:
            full_env.pop(k, None)  # left out of the command's environment
        else:
            full_env[k] = str(v)
    try:
        # Without text for it, the command's standard input is empty: a program that
        # would ask for something sees the end of its input instead of waiting.
        stdin = subprocess.DEVNULL if stdin_text is None else None
        proc = subprocess.run(argv, cwd=cwd, input=stdin_text, stdin=stdin, env=full_env, timeout=timeout,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              text=True, errors="replace")
    except subprocess.TimeoutExpired as e:
        out = e.stdout.decode(errors="replace") if isinstance(e.stdout, bytes) else (e.stdout or "")
        raise BemhomError(f"{program} did not finish within {timeout} s and was ended", None,
                          program, out) from None
    except OSError as e:
        raise BemhomError(f"{program}: cannot be started ({e.strerror})", None, program) from None
    return Completed(program, proc.returncode, proc.stdout, proc.stderr)


class PrivateFolder:
    """A temporary folder for one run, removed on leaving the block."""

    def __init__(self, tmpdir=None):
        self.path = Path(tempfile.mkdtemp(prefix="bemhom-", dir=tmpdir))

    def __enter__(self):
        return self.path

    def __exit__(self, *exc):
        shutil.rmtree(self.path, ignore_errors=True)
        return False


def threads_env(threads, env):
    """The environment additions of a run: BEMHOM_THREADS when `threads` is given."""
    out = dict(env or {})
    if threads is not None:
        out["BEMHOM_THREADS"] = str(int(threads))
    return out
