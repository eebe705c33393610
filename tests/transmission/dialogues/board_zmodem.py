#!/usr/bin/python3
"""The simulated board's ZModem programs for the dialogue tests:

    board_zmodem.py rz|sz ARGUMENTS...

runs lrzsz's rz or sz on pipes between it and the line (stdin and stdout).
On a pseudo-terminal the closing "OO" of a ZModem session is often lost:
lrzsz flushes its end of the line as it exits, before socat has passed the
two bytes on, and the receiver then waits up to 30 seconds for them,
swallowing what the other side sends next. On pipes the board's own sz
loses nothing. For the board's rz the "OO" comes from the terminal's sz, so
once rz has answered the closing ZFIN this relay reads no more from the line
and gives rz the "OO" itself; an "OO" that does arrive stays on the line for
the board's next await.
"""
import os
import select
import subprocess
import sys

ZFIN = b"**\x18B0800000000022d"


def write_all(fd, data):
    while data:
        data = data[os.write(fd, data):]


def main():
    program = sys.argv[1]
    child = subprocess.Popen(sys.argv[1:], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL)
    to_child, from_child = child.stdin.fileno(), child.stdout.fileno()
    seen = b""
    closing = False
    while True:
        watched = [from_child] if closing else [from_child, 0]
        ready, _, _ = select.select(watched, [], [], 0.5)
        if from_child in ready:
            data = os.read(from_child, 4096)
            if not data:
                break
            seen = (seen + data)[-64:]
            if program == "rz" and not closing and ZFIN in seen:
                closing = True
                try:
                    write_all(to_child, b"OO")
                except OSError:
                    pass
            write_all(1, data)
        if 0 in ready and not closing:
            data = os.read(0, 4096)
            if not data:
                break
            try:
                write_all(to_child, data)
            except OSError:
                break
    sys.exit(child.wait())


if __name__ == "__main__":
    main()
