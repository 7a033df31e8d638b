"""websocket: the client side of a WebSocket (RFC 6455) on 127.0.0.1, as much as a WebDriver
BiDi session needs: the opening handshake, text messages each way (fragmented or not), and
the answers to pings and to a close. Python's standard library has no WebSocket client."""

import base64
import hashlib
import os
import socket
import struct

# The key's answer is the key and this, hashed (RFC 6455, section 1.3).
ACCEPT_SUFFIX = b"258EAFA5-E914-47DA-95CA-C5AB0DC85B11"
CONTINUATION, TEXT, BINARY, CLOSE, PING, PONG = 0x0, 0x1, 0x2, 0x8, 0x9, 0xA


class Closed(Exception):
    """The other end closed the connection."""


class WebSocket:
    """One connection to ws://127.0.0.1:`port``path`. `timeout` bounds the connection and
    its handshake; after that a read waits for as long as the other end stays silent (see
    close())."""

    def __init__(self, port, path, timeout):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=timeout)
        self._received = b""
        try:
            self._handshake(port, path)
        except BaseException:
            self.sock.close()
            raise
        self.sock.settimeout(None)

    def _handshake(self, port, path):
        key = base64.b64encode(os.urandom(16))
        self.sock.sendall(b"GET %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nUpgrade: websocket\r\n"
                          b"Connection: Upgrade\r\nSec-WebSocket-Key: %s\r\n"
                          b"Sec-WebSocket-Version: 13\r\n\r\n" % (path.encode(), port, key))
        while b"\r\n\r\n" not in self._received:
            self._fill()
        head, self._received = self._received.split(b"\r\n\r\n", 1)
        lines = head.decode("latin-1").split("\r\n")
        if not lines[0].startswith("HTTP/1.1 101"):
            raise ConnectionError("the WebSocket handshake was refused: " + lines[0])
        fields = {name.strip().lower(): value.strip()
                  for name, _, value in (line.partition(":") for line in lines[1:])}
        expected = base64.b64encode(hashlib.sha1(key + ACCEPT_SUFFIX).digest()).decode()
        if fields.get("sec-websocket-accept") != expected:
            raise ConnectionError("the WebSocket handshake gave a wrong accept key")

    def close(self):
        """Ends the connection; a receive() waiting in another thread raises Closed."""
        try:
            self._send_frame(CLOSE, struct.pack("!H", 1000))
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.sock.close()

    def send(self, text):
        self._send_frame(TEXT, text.encode())

    def receive(self):
        """The next text message; raises Closed once the other end has closed."""
        message = b""
        while True:
            final, opcode, payload = self._read_frame()
            if opcode == PING:
                self._send_frame(PONG, payload)
            elif opcode == CLOSE:
                raise Closed()
            elif opcode in (TEXT, BINARY, CONTINUATION):
                message += payload
                if final:
                    return message.decode()

    def _send_frame(self, opcode, payload):
        # A client masks every frame it sends (section 5.3).
        mask = os.urandom(4)
        length = len(payload)
        if length < 126:
            head = struct.pack("!BB", 0x80 | opcode, 0x80 | length)
        elif length < 1 << 16:
            head = struct.pack("!BBH", 0x80 | opcode, 0x80 | 126, length)
        else:
            head = struct.pack("!BBQ", 0x80 | opcode, 0x80 | 127, length)
        masked = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
        self.sock.sendall(head + mask + masked)

    def _read_frame(self):
        first, second = self._take(2)
        length = second & 0x7F
        if length == 126:
            (length,) = struct.unpack("!H", self._take(2))
        elif length == 127:
            (length,) = struct.unpack("!Q", self._take(8))
        # A server never masks its frames; a masked one is read all the same.
        mask = self._take(4) if second & 0x80 else None
        payload = self._take(length)
        if mask:
            payload = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
        return bool(first & 0x80), first & 0x0F, payload

    def _take(self, count):
        while len(self._received) < count:
            self._fill()
        taken, self._received = self._received[:count], self._received[count:]
        return taken

    def _fill(self):
        try:
            chunk = self.sock.recv(1 << 16)
        except OSError as error:
            raise Closed() from error
        if not chunk:
            raise Closed()
        self._received += chunk
