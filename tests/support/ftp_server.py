#!/usr/bin/python3
"""A loopback FTP server for the tests: one user with a password and an
anonymous read-only login, in a given folder. Prints its port on the first
line of output and serves until it is stopped. --fault adds one misbehaviour:
  abort426   a RETR of a name holding "abort" sends 1000 bytes, then 426
  greeting   a greeting of several lines
  split      every reply arrives in two pieces, 50 ms apart
  dos        LIST answers with DOS-style lines
  masquerade PASV replies name another host (10.1.2.3)
  badpasv    PASV replies without six numbers
  early226   a STOR of a name holding "early" reads 64 KiB, then answers 226
             while the rest of the data stays unread; the data connection
             closes a second later
  dropstor   a STOR of a name holding "drop" reads 64 KiB, leaves the rest
             unread a moment (the client's buffers fill), then drops the
             whole session with resets, as a killed session process would
  silentstor a STOR of a name holding "silent" takes the data but never
             replies (neither 150 nor 226); the next command is answered
  silentquit QUIT is never answered, and the session stays open
--received RECEIVED: each file a STOR completed whole is appended to RECEIVED
as a line "name size sha256" (name relative to --root), once it is closed.
"""
import hashlib
import os
import argparse
import logging
import socket
import struct
import sys
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler
from pyftpdlib.log import config_logging
from pyftpdlib.servers import FTPServer

parser = argparse.ArgumentParser()
parser.add_argument("--root", required=True)
parser.add_argument("--user", default="user")
parser.add_argument("--password", default="secret")
parser.add_argument("--fault", default="")
parser.add_argument("--received")
args = parser.parse_args()


class AbortingProducer:
    def __init__(self):
        self.sent = False

    def more(self):
        if not self.sent:
            self.sent = True
            return b"x" * 1000
        raise RuntimeError("stopped on purpose")


def reset_on_close(sock):
    """A close of `sock` sends a reset, as the end of a killed process does."""
    try:
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    except OSError:
        pass


class CuttingDTP(DTPHandler):
    """The data channel of the early226 and dropstor faults."""
    LIMIT = 64 * 1024
    held = False

    def cut_here(self):
        name = self.file_obj.name if self.file_obj is not None else ""
        mark = {"early226": "early", "dropstor": "drop"}.get(args.fault)
        return (mark is not None and self.receive and mark in name.rsplit("/", 1)[-1]
                and self.tot_bytes_received >= self.LIMIT)

    def handle_read(self):
        DTPHandler.handle_read(self)
        if self.held or not self.cut_here():
            return
        self.held = True
        if args.fault == "early226":
            self.cmd_channel.respond("226 Transfer complete.")
            self.ioloop.call_later(1.0, self.close)
        else:
            self.ioloop.call_later(0.3, self.drop_session)

    handle_read_event = handle_read  # the base class reads through this name

    def drop_session(self):
        reset_on_close(self.socket)
        reset_on_close(self.cmd_channel.socket)
        self.cmd_channel.close()

    def readable(self):
        return False if self.held else DTPHandler.readable(self)


class Handler(FTPHandler):
    dtp_handler = CuttingDTP

    def ftp_RETR(self, file):
        if args.fault == "abort426" and "abort" in file:
            self.push_dtp_data(AbortingProducer(), isproducer=True, cmd="RETR")
            return file
        return FTPHandler.ftp_RETR(self, file)

    def ftp_LIST(self, path):
        if args.fault == "dos":
            lines = ("01-15-03  10:30AM       <DIR>          docs\r\n"
                     "12-31-99  11:59PM                 1234 report.txt\r\n")
            self.push_dtp_data(lines.encode("ascii"), isproducer=False, cmd="LIST")
            return path
        return FTPHandler.ftp_LIST(self, path)

    def ftp_PASV(self, line):
        if args.fault == "badpasv":
            self.respond("227 Entering Passive Mode (127,0,0,1,200).")
            return
        return FTPHandler.ftp_PASV(self, line)

    def ftp_QUIT(self, line):
        if args.fault == "silentquit":
            return  # neither answered nor closed
        return FTPHandler.ftp_QUIT(self, line)

    silent = False  # the replies to a silentstor STOR are never sent

    def on_file_received(self, file):
        if not args.received:
            return
        with open(file, "rb") as f:
            data = f.read()
        name = os.path.relpath(file, args.root)
        with open(args.received, "a") as f:
            f.write("%s %d %s\n" % (name, len(data), hashlib.sha256(data).hexdigest()))

    def ftp_STOR(self, file, mode="w"):
        self.silent = args.fault == "silentstor" and "silent" in file.rsplit("/", 1)[-1]
        return FTPHandler.ftp_STOR(self, file, mode)

    def pre_process_command(self, line, cmd, arg):
        if cmd.upper() != "STOR":
            self.silent = False
        return FTPHandler.pre_process_command(self, line, cmd, arg)

    def respond(self, resp, logfun=None):
        if self.silent:
            return
        if args.fault == "split" and len(resp) > 4:
            # Each reply in two pieces 50 ms apart, replies kept in order.
            data = resp + "\r\n"
            now = time.monotonic()
            start = max(now, getattr(self, "_free_at", now))
            self.ioloop.call_later(start - now, self.push, data[:3])
            self.ioloop.call_later(start - now + 0.05, self.push, data[3:])
            self._free_at = start + 0.06
            return
        if logfun is None:
            return FTPHandler.respond(self, resp)
        return FTPHandler.respond(self, resp, logfun)


authorizer = DummyAuthorizer()
authorizer.add_user(args.user, args.password, args.root, perm="elradfmwMT")
authorizer.add_anonymous(args.root, perm="elr")
Handler.authorizer = authorizer
Handler.permit_privileged_ports = False
if args.fault == "greeting":
    Handler.banner = "Welcome to the loopback test server, which has a great deal to say.\r\n220-Second line"
else:
    Handler.banner = "ready"
if args.fault == "masquerade":
    Handler.masquerade_address = "10.1.2.3"

config_logging(level=logging.WARNING)
server = FTPServer(("127.0.0.1", 0), Handler)
print(server.address[1], flush=True)
sys.stdout.close()
server.serve_forever(handle_exit=True)
