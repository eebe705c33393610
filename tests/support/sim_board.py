#!/usr/bin/python3
"""A simulated modem with a bulletin board behind it, on one side of a
pseudo-terminal pair.

    sim_board.py --line PATH --plan PLAN.json --report REPORT [--log LOG]

The plan (JSON):
  "numbers": {"5551234": "CONNECT 9600", "5550000": "BUSY", "5559999": null}
      the result per dialled number; null = the modem says nothing.
      A number not listed gets "NO ANSWER".
  "session": [step, ...]   run after every CONNECT; each step a list:
      ["send", text]            write the text
      ["expect", text]          read exactly these bytes; any other byte fails
      ["await", text]           read until these bytes have come, ignoring any
                                before them (what a transfer left on the line);
                                text may be a list: until any of them has come
      ["offer", text, answer]   write the text, then read as "await" does until
                                the answer (text or list) has come; the text
                                is written again after each second in which
                                nothing came. A prompt written as the other
                                side's transfer program ends may be lost
                                (lrzsz and G-Kermit flush the line as they
                                exit), so the board offers it until answered
      ["pause", seconds]
      ["drop"]                  the call ends: "NO CARRIER", back to commands
      ["run", program, args...] run a transfer program on the line (in --folder)
      ["run_socket", program, args...]  the same with the program on one end
                                of a socket pair, the board relaying between
                                it and the line; what the program writes just
                                before it ends (lrzsz's last ACK or "OO",
                                which it may flush away on a terminal) still
                                reaches the line, and what the line sent after
                                the program's last write (the other side's
                                next command, which the program flushed as it
                                ended) stays for the next steps
      ["freeze_after", count, program, args...]  run_socket until the program
                                has been given `count` bytes from the line;
                                then the program is killed, a file "frozen"
                                is made in --folder, and the board never
                                reads the line again (a line that takes
                                nothing)
      ["die_after_sent", count, program, args...]  run_socket until the
                                program has written `count` bytes to the
                                line; then the program is killed and the
                                board goes on with the next steps (a sender
                                that dies in the middle of a batch)
      ["lose_first_sent", text, program, args...]  run_socket, but what the
                                program writes up to and including its first
                                `text` never reaches the line (a line that
                                loses the sender's first packet: "\r" ends a
                                Kermit packet, so its Send-Init is repeated);
                                what was lost is kept in --folder/lost
      ["lose_first_given", text, program, args...]  the same for what the
                                line sends the program: it never gets the
                                line's bytes up to and including the first
                                `text` (the other side's first packet)
      ["mark", name]            make an empty file of that name in --folder
      ["freeze_once_whole", name, size, program, args...]  run_socket until
                                the file `name` in --folder holds `size`
                                bytes; the program's next write (its
                                acknowledgement of the file's end) still
                                reaches the line, then the program is killed,
                                a file "frozen" is made in --folder and the
                                line is never read again (a board whose
                                receiver dies right after the file's end)
      ["freeze_once_whole_unanswered", name, size, program, args...]  the
                                same, but that next write never reaches the
                                line (the receiver dies with the file whole,
                                its acknowledgement lost)
      ["drop_once_whole", name, size, program, args...]
      ["drop_once_whole_unanswered", name, size, program, args...]  as the
                                two above, but instead of freezing, the
                                board hangs up ("NO CARRIER"), marks "ended"
                                in --folder and the call ends (a board that
                                dies with the file whole)
      ["die_when_said", [pattern, ...], program, args...]  run_socket with
                                the program's error output read by the
                                board: once the regular expressions have
                                matched there one after the other (the
                                sender's reports of each file's end
                                acknowledged: lrzsz says "Bytes Sent: N
                                BPS" and G-Kermit logs "input[Y]" to its
                                EOF only once the receiver's answer came,
                                so the receiver has taken each file whole
                                by then), the program is killed before
                                anything more it writes reaches the line,
                                and the board goes on with the next steps (a
                                sender that dies before the batch's end)
      ["menu", prompt, {"U": [steps], ...}]  offer the prompt, run the steps of
                                the key typed, again until a choice drops
                                the call or the "+++" escape comes
  "expect_timeout": seconds  how long "expect", "await" and "offer" wait
      before they fail (60)
  "slow_small_writes": seconds  each write of fewer than 64 bytes a run_socket
      program makes (a handshake) reaches the line that much later
  "slow_after": count  slow_small_writes only once the program has written
      that many bytes (the goodbye after the data, not the opening)
  "hold_after_sent": count  once a run_socket program has written that many
      bytes to the line, the board relays nothing more from it (the sender
      stalls, its file half sent) and makes a file "held" in --folder, until
      a file "go" appears there
  "unpad": [name, as]  when a receiver is stopped once the file is whole
      (freeze_once_whole..., drop_once_whole...), the file `name` is kept
      as `as` without the ^Z padding of its last XModem block, as the
      board's own wrapper keeps it after a whole receive
  "drop_final": text  a run_socket program's writes that end in this text
      (lrzsz's closing "OO") keep it back until the program writes again;
      what it wrote last is never relayed: the line lost it
  After the session the board stays on line until the "+++" escape and ATH0.

Commands: ATZ and AT give OK, ATH/ATH0 give OK, ATDT<number> dials; an
unknown command gives ERROR. Every byte received is appended to LOG. The
first failure is written to REPORT; "OK" is written when the board ends
without one (the line closed or SIGTERM).

--received RECEIVED: what the board has of each file a transfer program
left in --folder: when a program the plan runs ends (or the board is
stopped while one runs), each file it made or changed is appended to
RECEIVED as a line "name size sha256" (whether it is whole is the reader's
to judge, by its bytes).
"""
import hashlib
import argparse
import json
import os
import re
import select
import signal
import socket
import subprocess
import sys
import time

failure = None

# Seconds an "expect", "await" or "offer" waits for the other side before it
# fails (the plan's "expect_timeout" sets another): a bound for a failure
# only, far beyond what a loaded machine takes to answer.
EXPECT_TIMEOUT = 60


def fail(text):
    global failure
    if failure is None:
        failure = text


class Line:
    def __init__(self, path, log):
        self.fd = os.open(path, os.O_RDWR | os.O_NOCTTY)
        self.log = open(log, "ab") if log else None
        self.kept = b""  # bytes a relayed program was given but never answered, read first

    def write(self, data):
        if isinstance(data, str):
            data = data.encode("latin-1")
        while data:
            n = os.write(self.fd, data)
            data = data[n:]

    def read(self, timeout):
        """One byte, or None after timeout seconds; raises EOFError when the line closes.
        Bytes are taken one at a time, so whatever follows stays on the line
        for a transfer program the plan runs next."""
        if self.kept:
            data, self.kept = self.kept[:1], self.kept[1:]
            if self.log:
                self.log.write(data)
                self.log.flush()
            return data
        r, _, _ = select.select([self.fd], [], [], timeout)
        if not r:
            return None
        try:
            data = os.read(self.fd, 1)
        except OSError:
            raise EOFError()
        if not data:
            raise EOFError()
        if self.log:
            self.log.write(data)
            self.log.flush()
        return data


def run_session(line, plan, folder):
    """True when the board is still on line at the end of the session."""
    return run_steps(line, plan.get("session", []), plan, folder)


def run_menu(line, prompt, choices, plan, folder):
    """Offers the menu until a choice drops the call or the caller hangs up."""
    keys = {k.upper(): v for k, v in choices.items()}
    escape = b""
    line.write(prompt)
    while True:
        c = line.read(0.5)
        if c is None:
            continue
        escape = (escape + c)[-3:]
        if escape == b"+++":
            return "escape"
        steps = keys.get(c.decode("latin-1").upper())
        if steps is None:
            continue
        if not run_steps(line, steps, plan, folder):
            return False
        line.write(prompt)


class Loss:
    """What a relay direction loses: everything up to and including the
    first `marker` (None: nothing), kept in the file "lost" in the folder."""

    def __init__(self, marker, folder):
        self.marker = marker.encode("latin-1") if marker else None
        self.folder = folder
        self.held = b""

    def passed(self, data):
        """What of `data` goes on (b"" while the loss lasts)."""
        if self.marker is None:
            return data
        self.held += data
        at = self.held.find(self.marker)
        if at < 0:
            return b""
        end = at + len(self.marker)
        with open(os.path.join(self.folder, "lost"), "wb") as f:
            f.write(self.held[:end])
        data, self.held, self.marker = self.held[end:], b"", None
        return data


def recv_some(sock):
    """What the program on the socket pair wrote next; b"" once it has
    ended (or was killed with bytes unread)."""
    try:
        return sock.recv(4096)
    except OSError:
        return b""


def read_line(line):
    """What came from the line next; b"" once it closed."""
    try:
        return os.read(line.fd, 4096)
    except OSError:
        return b""


def give(sock, data):
    """Hands the program what came from the line (a program that has gone
    takes nothing)."""
    try:
        sock.sendall(data)
    except OSError:
        pass


def run_on_socket(line, args, folder, plan=None, freeze_after=None, die_after_sent=None, lose_sent=None,
                  lose_given=None):
    """Runs a program on a socket pair and relays between it and the line
    until it has ended and all it wrote has gone to the line. With
    `freeze_after`, the line freezes once that many bytes went to the program;
    with `die_after_sent`, the program is killed once it wrote that many.
    With `lose_sent` (`lose_given`), the program's writes (the line's bytes
    for the program) up to and including the first of that text are lost."""
    sent_loss = Loss(lose_sent, folder)
    given_loss = Loss(lose_given, folder)
    slow = float((plan or {}).get("slow_small_writes", 0))
    slow_after = int((plan or {}).get("slow_after", 0))
    drop_final = (plan or {}).get("drop_final", "").encode("latin-1")
    hold_after = (plan or {}).get("hold_after_sent")
    go = os.path.join(folder, "go")
    held = b""  # the end of the program's last write, kept back (drop_final)
    sent = 0
    given = 0
    unanswered = b""  # what the program was given since it last wrote
    ours, theirs = socket.socketpair()
    child = subprocess.Popen(args, stdin=theirs.fileno(), stdout=theirs.fileno(), stderr=subprocess.DEVNULL,
                             cwd=folder)
    theirs.close()
    while True:
        running = child.poll() is None
        holding = hold_after is not None and sent >= int(hold_after) and not os.path.exists(go)
        if holding and not os.path.exists(os.path.join(folder, "held")):
            open(os.path.join(folder, "held"), "w").close()
        watched = ([] if holding else [ours]) + ([line.fd] if running else [])
        ready, _, _ = select.select(watched, [], [], 0.2)
        if ours in ready:
            data = recv_some(ours)
            if not data:
                break  # the program has ended and its writes are all relayed
            data = sent_loss.passed(data)
            if not data:
                continue
            if slow and len(data) < 64 and sent >= slow_after:
                time.sleep(slow)
            data, held = held + data, b""
            if drop_final and data.endswith(drop_final):
                data, held = data[:-len(drop_final)], drop_final
            line.write(data)
            sent += len(data)
            unanswered = b""
            if die_after_sent is not None and sent >= die_after_sent:
                child.kill()
                child.wait()
                break
        if line.fd in ready:
            data = read_line(line)
            if not data:
                child.kill()
                break
            data = given_loss.passed(data)
            if not data:
                continue
            give(ours, data)
            unanswered += data
            given += len(data)
            if freeze_after is not None and given >= freeze_after:
                child.kill()
                child.wait()
                open(os.path.join(folder, "frozen"), "w").close()
                while True:
                    time.sleep(1)  # until SIGTERM: the line is never read again
    ours.close()
    line.kept = unanswered + line.kept
    return child.wait()


received_log = None  # --received
folder_before = None  # the folder as a running transfer program found it


def folder_state(folder):
    state = {}
    for name in os.listdir(folder):
        path = os.path.join(folder, name)
        if os.path.isfile(path):
            st = os.stat(path)
            state[name] = (st.st_size, st.st_mtime_ns)
    return state


def note_received(folder):
    """Appends the files a transfer program made or changed since it started."""
    global folder_before
    if received_log is None or folder_before is None:
        return
    before, folder_before = folder_before, None
    lines = []
    for name, state in sorted(folder_state(folder).items()):
        if before.get(name) == state:
            continue
        with open(os.path.join(folder, name), "rb") as f:
            data = f.read()
        lines.append("%s %d %s\n" % (name, len(data), hashlib.sha256(data).hexdigest()))
    if lines:
        with open(received_log, "a") as f:
            f.write("".join(lines))


def unpad(folder, plan):
    """The plan's "unpad": the XModem file kept without its padding."""
    if not plan or not plan.get("unpad"):
        return
    name, keep_as = plan["unpad"]
    path = os.path.join(folder, name)
    if not os.path.exists(path):
        return
    with open(path, "rb") as f:
        data = f.read().rstrip(bytes([26]))
    with open(os.path.join(folder, keep_as), "wb") as f:
        f.write(data)
    os.remove(path)


def run_until_whole(line, name, size, args, folder, pass_last=True, plan=None, drop=False):
    """Relays between a program on a socket pair and the line; once the
    file `name` holds `size` bytes, the program's next write is relayed (or,
    without `pass_last`, lost) and the line freezes (see "freeze_once_whole"),
    or, with `drop`, the board hangs up and returns."""
    ours, theirs = socket.socketpair()
    child = subprocess.Popen(args, stdin=theirs.fileno(), stdout=theirs.fileno(), stderr=subprocess.DEVNULL,
                             cwd=folder)
    theirs.close()
    path = os.path.join(folder, name)
    while True:
        ready, _, _ = select.select([ours, line.fd], [], [], 0.2)
        if ours in ready:
            # Whole before this write was read: the write came after the close.
            whole = os.path.exists(path) and os.path.getsize(path) >= size
            data = recv_some(ours)
            if not data:
                break
            if whole and not pass_last:
                break
            line.write(data)
            if whole:
                break
        if line.fd in ready:
            data = read_line(line)
            if not data:
                break
            give(ours, data)
    child.kill()
    child.wait()
    unpad(folder, plan)
    if drop:
        line.write("\r\nNO CARRIER\r\n")
        return
    open(os.path.join(folder, "frozen"), "w").close()
    while True:
        time.sleep(1)  # until SIGTERM: the line is never read again


def run_until_said(line, patterns, args, folder):
    """Relays between a program on a socket pair and the line, its error
    output read by the board, until the patterns have matched there one after
    the other; then the program is killed (see "die_when_said")."""
    ours, theirs = socket.socketpair()
    said_r, said_w = os.pipe()
    child = subprocess.Popen(args, stdin=theirs.fileno(), stdout=theirs.fileno(), stderr=said_w, cwd=folder)
    theirs.close()
    os.close(said_w)
    said = b""
    at = 0
    wanted = [re.compile(p.encode("latin-1")) for p in patterns]
    said_open = True
    while True:
        ready, _, _ = select.select([ours, line.fd] + ([said_r] if said_open else []), [], [], 0.2)
        # What the program said is read first: it says a file's end was
        # acknowledged before it writes what comes next.
        if said_r in ready:
            data = os.read(said_r, 4096)
            if not data:
                said_open = False
            said += data
            while wanted:
                m = wanted[0].search(said, at)
                if not m:
                    break
                at = m.end()
                wanted.pop(0)
            if not wanted:
                break
            continue
        if ours in ready:
            data = recv_some(ours)
            if not data:
                break
            line.write(data)
        if line.fd in ready:
            data = read_line(line)
            if not data:
                break
            give(ours, data)
    child.kill()
    child.wait()
    ours.close()
    os.close(said_r)


def run_steps(line, steps, plan, folder):
    """True when the board is still on line after the steps."""
    global folder_before
    for step in steps:
        kind = step[0]
        if kind in ("run", "run_socket", "freeze_after", "die_after_sent", "lose_first_sent", "lose_first_given",
                    "drop_once_whole", "drop_once_whole_unanswered", "die_when_said"):
            folder_before = folder_state(folder)
        if kind == "send":
            line.write(step[1])
        elif kind == "expect":
            want = step[1].encode("latin-1")
            for i, c in enumerate(want):
                got = line.read(float(plan.get("expect_timeout", EXPECT_TIMEOUT)))
                if got is None:
                    fail("timed out expecting %r (got %r so far)" % (step[1], want[:i]))
                    return True
                if got[0] != c:
                    fail("expected %r, got byte %r after %r" % (step[1], got, want[:i]))
                    return True
        elif kind == "await":
            wants = [w.encode("latin-1") for w in (step[1] if isinstance(step[1], list) else [step[1]])]
            seen = b""
            while not any(seen.endswith(want) for want in wants):
                got = line.read(float(plan.get("expect_timeout", EXPECT_TIMEOUT)))
                if got is None:
                    fail("timed out awaiting %r (got %r)" % (step[1], seen[-40:]))
                    return True
                seen += got
        elif kind == "offer":
            wants = [w.encode("latin-1") for w in (step[2] if isinstance(step[2], list) else [step[2]])]
            deadline = time.monotonic() + float(plan.get("expect_timeout", EXPECT_TIMEOUT))
            line.write(step[1])
            seen = b""
            while not any(seen.endswith(want) for want in wants):
                got = line.read(1.0)
                if got is None:
                    if time.monotonic() > deadline:
                        fail("timed out awaiting %r after offering %r (got %r)" % (step[2], step[1], seen[-40:]))
                        return True
                    line.write(step[1])
                    continue
                seen += got
        elif kind == "pause":
            time.sleep(float(step[1]))
        elif kind == "drop":
            line.write("\r\nNO CARRIER\r\n")
            return False
        elif kind == "menu":
            result = run_menu(line, step[1], step[2], plan, folder)
            if result == "escape":
                return "escape"
            if not result:
                return False
        elif kind == "freeze_after":
            run_on_socket(line, step[2:], folder, plan, int(step[1]))
        elif kind == "die_after_sent":
            run_on_socket(line, step[2:], folder, plan, die_after_sent=int(step[1]))
        elif kind == "lose_first_sent":
            code = run_on_socket(line, step[2:], folder, plan, lose_sent=step[1])
            if code != 0 and not plan.get("run_may_fail"):
                fail("%s ended with %d" % (step[2], code))
        elif kind == "lose_first_given":
            code = run_on_socket(line, step[2:], folder, plan, lose_given=step[1])
            if code != 0 and not plan.get("run_may_fail"):
                fail("%s ended with %d" % (step[2], code))
        elif kind == "mark":
            open(os.path.join(folder, step[1]), "w").close()
        elif kind == "freeze_once_whole":
            run_until_whole(line, step[1], int(step[2]), step[3:], folder, plan=plan)
        elif kind == "freeze_once_whole_unanswered":
            run_until_whole(line, step[1], int(step[2]), step[3:], folder, pass_last=False, plan=plan)
        elif kind in ("drop_once_whole", "drop_once_whole_unanswered"):
            run_until_whole(line, step[1], int(step[2]), step[3:], folder, pass_last=kind == "drop_once_whole",
                            plan=plan, drop=True)
            note_received(folder)
            # The session is over: the caller may stop waiting for it.
            open(os.path.join(folder, "ended"), "w").close()
            return False
        elif kind == "die_when_said":
            run_until_said(line, step[1], step[2:], folder)
        elif kind in ("run", "run_socket"):
            if kind == "run":
                code = subprocess.call(step[1:], stdin=line.fd, stdout=line.fd, stderr=subprocess.DEVNULL,
                                       cwd=folder)
            else:
                code = run_on_socket(line, step[1:], folder, plan)
            if code != 0 and not plan.get("run_may_fail"):
                fail("%s ended with %d" % (step[1], code))
        else:
            fail("unknown plan step %r" % (kind,))
        note_received(folder)
    return True


def command_mode(line, plan, folder):
    text = b""
    online = False
    escape = b""
    while True:
        c = line.read(0.5)
        if c is None:
            continue
        if online:
            # On line after the session: only the escape and a hang-up matter.
            escape = (escape + c)[-8:]
            if escape.endswith(b"+++"):
                online = False
                text = b""
                line.write("\r\nOK\r\n")
            continue
        if c in (b"\r", b"\n"):
            command = text.strip().upper()
            text = b""
            if not command:
                continue
            if command in (b"AT", b"ATZ", b"ATH", b"ATH0"):
                line.write("\r\nOK\r\n")
            elif command.startswith(b"ATDT") or command.startswith(b"ATD"):
                number = command[4:] if command.startswith(b"ATDT") else command[3:]
                number = number.decode("latin-1")
                result = plan.get("numbers", {}).get(number, "NO ANSWER")
                if result is None:
                    continue
                line.write("\r\n%s\r\n" % result)
                if result.startswith("CONNECT"):
                    online = run_session(line, plan, folder)
                    escape = b""
                    if online == "escape":  # hung up inside a menu
                        online = False
                        line.write("\r\nOK\r\n")
            else:
                line.write("\r\nERROR\r\n")
        elif c == b"+":
            continue  # a hang-up escape sent while already in command mode
        else:
            text += c


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--line", required=True)
    parser.add_argument("--plan", required=True)
    parser.add_argument("--report", required=True)
    parser.add_argument("--log")
    parser.add_argument("--folder", default=".")
    parser.add_argument("--received")
    args = parser.parse_args()
    global received_log
    received_log = args.received
    with open(args.plan) as f:
        plan = json.load(f)

    def finish(*_):
        note_received(args.folder)
        with open(args.report, "w") as f:
            f.write(failure if failure is not None else "OK")
        sys.exit(0)

    signal.signal(signal.SIGTERM, finish)
    line = Line(args.line, args.log)
    print("ready", flush=True)
    try:
        command_mode(line, plan, args.folder)
    except EOFError:
        pass
    finish()


if __name__ == "__main__":
    main()
