"""A local SMTP server for the mail tests: takes every message on
127.0.0.1 and a port the system picks, and saves each to FOLDER as
NNNN.eml (the bytes that came after DATA) beside NNNN.json (the envelope:
MAIL FROM and each RCPT TO). The port is written to PORTFILE once the
server listens; the server runs until it gets SIGTERM.

    smtp_sink.py FOLDER PORTFILE
"""

import asyncio
import json
import os
import signal
import sys

from aiosmtpd.smtp import SMTP


class SaveToFolder:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        stem = os.path.join(self.folder, "%04d" % self.count)
        # The envelope first: a reader that sees the message also finds it.
        with open(stem + ".json.tmp", "w", encoding="utf-8") as out:
            json.dump({"mail_from": envelope.mail_from, "rcpt_tos": envelope.rcpt_tos}, out)
        os.rename(stem + ".json.tmp", stem + ".json")
        with open(stem + ".eml.tmp", "wb") as out:
            out.write(envelope.original_content)
        os.rename(stem + ".eml.tmp", stem + ".eml")
        return "250 Message accepted for delivery"


async def serve(folder, port_file):
    handler = SaveToFolder(folder)
    loop = asyncio.get_running_loop()
    server = await loop.create_server(
        lambda: SMTP(handler, hostname="sink.localhost"), "127.0.0.1", 0
    )
    port = server.sockets[0].getsockname()[1]
    with open(port_file + ".tmp", "w", encoding="ascii") as out:
        out.write("%d\n" % port)
    os.rename(port_file + ".tmp", port_file)
    stop = loop.create_future()
    loop.add_signal_handler(signal.SIGTERM, stop.set_result, None)
    await stop
    server.close()
    await server.wait_closed()


if __name__ == "__main__":
    asyncio.run(serve(sys.argv[1], sys.argv[2]))
