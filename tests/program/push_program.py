#!/usr/bin/python3
"""Push notifications end to end: quillbrawler_services plays the push gateway (TLS on 127.0.0.1, a
client certificate of the test's authority required), with certificates and keys made for this run
only. Game A registers with the gateway and gets its token (the gateway keeps it for A's device id);
game B's developer console queues a party invitation to that token ("PushSend"), the request queue
hands it to the push server module, whose sender writes the frame to the gateway; the gateway
delivers it and game A posts TMsgInvitationReceived with the invitation's custom data. A peer without
a certificate, or with one the authority did not sign, is refused by the gateway; a game whose
authority does not vouch for the gateway neither registers nor sends. Then the same
over the local network, without the gateway: two development hosts ("CommunityDevHost.bin", the
sender with QOZ_PUSH_ENVIRONMENT=DEV), the invitation sent as "PNWINDOWS" to the first host's
address token.
Usage: push_program.py <quillbrawler> <quillbrawler_services> <GameApp.cfg>"""
import os
import re
import socket
import sqlite3
import ssl
import subprocess
import sys
import tempfile
import time

from running_program import RunningProgram, fail


def openssl(*args):
    subprocess.run(["openssl"] + list(args), check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_certificates(work):
    """An authority, the gateway's certificate for 127.0.0.1, a device's, the sender's and a stranger's."""
    key = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    path = lambda name: os.path.join(work, name)
    openssl("req", "-x509", *key, "-keyout", path("ca.key"), "-out", path("ca.pem"), "-days", "2", "-subj",
            "/CN=Quillbrawler test push authority")
    with open(path("gateway.ext"), "w") as out:
        out.write("subjectAltName=IP:127.0.0.1\n")
    for name, extension in (("gateway", path("gateway.ext")), ("device", None), ("push", None)):
        openssl("req", *key, "-keyout", path(name + ".key"), "-out", path(name + ".csr"), "-subj", "/CN=" + name)
        sign = ["x509", "-req", "-in", path(name + ".csr"), "-CA", path("ca.pem"), "-CAkey", path("ca.key"),
                "-CAcreateserial", "-out", path(name + ".pem"), "-days", "2"]
        openssl(*(sign + (["-extfile", extension] if extension else [])))
    openssl("req", "-x509", *key, "-keyout", path("stranger.key"), "-out", path("stranger.pem"), "-days", "2",
            "-subj", "/CN=stranger")
    for name in os.listdir(work):
        if name.endswith(".key"):
            os.chmod(path(name), 0o600)


def refused(port, work, certificate):
    """Whether the gateway ends a TLS session whose peer shows that certificate (None: none)."""
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
    context.load_verify_locations(os.path.join(work, "ca.pem"))
    if certificate:
        context.load_cert_chain(os.path.join(work, certificate + ".pem"), os.path.join(work, certificate + ".key"))
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=10) as raw:
            with context.wrap_socket(raw, server_hostname="127.0.0.1") as tls:
                tls.sendall(b"\xd0\x00\x00")
                return tls.recv(64) == b""
    except (ssl.SSLError, ConnectionError, socket.timeout):
        return True


def game_config(sample, work, port, device, authority="ca.pem"):
    text = open(sample, encoding="utf-8").read()
    gateway = ('.PushGateway { .Host "127.0.0.1" .Port %d .AuthorityFile "%s" .CertificateFile "%s" .KeyFile "%s" '
               '.DeviceId "%s" .CredentialsFolder "%s" }') % (port, os.path.join(work, authority),
                                                              os.path.join(work, "device.pem"),
                                                              os.path.join(work, "device.key"), device, work)
    text, count = re.subn(r"\.PushGateway \{[^}]*\}", gateway.replace("\\", "\\\\"), text)
    if count != 1:
        fail("the sample configuration has no \"PushGateway\"")
    config = os.path.join(work, "GameApp_%s.cfg" % device)
    with open(config, "w", encoding="utf-8") as out:
        out.write(text)
    return config


def main():
    program, services_program, sample = sys.argv[1:4]
    work = tempfile.mkdtemp(prefix="qb_push_")
    make_certificates(work)
    db = os.path.join(work, "services.db")
    services = RunningProgram([services_program, "--db", db, "--port", "0", "--game-port", "0", "--push-cert",
                               os.path.join(work, "gateway.pem"), "--push-key", os.path.join(work, "gateway.key"),
                               "--push-ca", os.path.join(work, "ca.pem")], dict(os.environ))
    port = int(services.wait_for(r"^services push 127\.0\.0\.1:(\d+)", "its push gateway's port", 20).group(1))
    if not refused(port, work, None) or not refused(port, work, "stranger"):
        services.terminate()
        fail("the gateway took a peer without a certificate of its authority", services.output())

    save_a = os.path.join(work, "a")
    os.makedirs(save_a)
    game_a = RunningProgram([program, "-headless", "-frames", "100000", "-cfg", game_config(sample, work, port, "player-a")],
                            dict(os.environ, QOZ_SAVE_DIR=save_a + "/"))
    game_a.wait_for(r"Register notifications with token", "that it registered with the gateway", 120)
    token = sqlite3.connect(db).execute("SELECT token FROM push_devices WHERE device = 'player-a'").fetchone()
    if not token or not re.fullmatch(r"[0-9a-f]{64}", token[0]):
        game_a.terminate()
        services.terminate()
        fail("the gateway keeps no token for game A's device", game_a.output() + services.output())
    token = token[0]

    save_b = os.path.join(work, "b")
    os.makedirs(save_b)
    command = ('Title,30,PushSend .Token "%s" .Body "Ann invites you" .Button Join .Badge 1 '
               '.Data { .InviteParty [ "Ann" [ "127.0.0.1" "5000" "42" ] ] }') % token
    game_b = RunningProgram([program, "-headless", "-frames", "100000", "-cfg", game_config(sample, work, port, "player-b"),
                             "-ScriptCommand", command], dict(os.environ, QOZ_SAVE_DIR=save_b + "/"))
    game_b.wait_for(r"^push sender: sent a \d+-byte frame to 127\.0\.0\.1:%d$" % port, "that its frame was sent", 120)
    received = game_a.wait_for(r"^quillbrawler: TMsgInvitationReceived (.*) \(from the system: 0\)$",
                               "that the invitation reached it", 60)
    game_b.terminate()
    # A gateway the configured authority does not vouch for gets nothing: neither the registration
    # nor the frame.
    save_c = os.path.join(work, "c")
    os.makedirs(save_c)
    game_c = RunningProgram([program, "-headless", "-frames", "100000", "-cfg",
                             game_config(sample, work, port, "player-c", "stranger.pem"), "-ScriptCommand", command],
                            dict(os.environ, QOZ_SAVE_DIR=save_c + "/"))
    game_c.wait_for(r"^push sender: not sent: certificate refused", "that its sender refused the gateway", 120)
    game_c.wait_for(r"Fail to register notifications with error: certificate refused", "that its link refused the gateway", 30)
    game_c.terminate()
    game_a.terminate()
    services.terminate()
    output = game_a.output() + game_b.output() + game_c.output() + services.output()
    print(output)
    payload = received.group(1)
    for part in ('"InviteParty"', '"Ann"', '"127.0.0.1"', '"5000"', '"42"'):
        if part not in payload:
            fail("the invitation game A posted lacks %s: %s" % (part, payload), output)
    # The token is the player's push address: no game line says it, past the command that was typed.
    said = [line for line in (game_a.output() + game_b.output()).splitlines() if not line.startswith('quillbrawler: command "PushSend')]
    if any(token in line for line in said):
        fail("a game printed the device token", output)
    delivered = re.findall(r"^push gateway: a \d+-byte notification is delivered to its device$", services.output(), re.M)
    if len(delivered) != 1:
        fail("the gateway delivered %d notifications, not game B's one" % len(delivered), output)
    development(program, sample, work)
    print("PASS")


def development(program, sample, work):
    text = open(sample, encoding="utf-8").read()
    text = text.replace("{", '{\n  .CommunityManager { .File "CommunityDevHost.bin" }', 1)
    config = os.path.join(work, "GameApp_dev.cfg")
    with open(config, "w", encoding="utf-8") as out:
        out.write(text)
    # Instances keep the two hosts' ports apart (40000 plus the instance) and clear of other runs.
    instance = 100 + os.getpid() % 1800
    runs = {}
    for name, number in (("a", instance), ("b", instance + 1)):
        save = os.path.join(work, "dev_" + name)
        os.makedirs(save)
        extra = []
        if name == "b":
            extra = ["-ScriptCommand", 'Title,30,PushSend .Token "127.0.0.1:%d" .Body "Ann invites you" .Button Join '
                     '.Data { .InviteParty [ "Ann" [ "127.0.0.1" "5000" "7" ] ] }' % (40000 + instance)]
        runs[name] = RunningProgram([program, "-headless", "-frames", "100000", "-cfg", config, "-GameInstance", str(number)]
                                    + extra, dict(os.environ, QOZ_SAVE_DIR=save + "/", QOZ_PUSH_ENVIRONMENT="DEV"))
        if name == "a":
            runs[name].wait_for(r'^push client: listening for "PNWINDOWS" on 127\.0\.0\.1:%d$' % (40000 + instance),
                                "that it listens for \"PNWINDOWS\"", 120)
    runs["b"].wait_for(r'^push server: "PNWINDOWS" sent to 127\.0\.0\.1:%d$' % (40000 + instance), "that it sent \"PNWINDOWS\"", 120)
    received = runs["a"].wait_for(r"^quillbrawler: TMsgInvitationReceived (.*) \(from the system: 0\)$",
                                  "that the invitation reached the development host", 60)
    runs["b"].terminate()
    runs["a"].terminate()
    if '"InviteParty"' not in received.group(1) or '"7"' not in received.group(1):
        fail("the development host posted another invitation: " + received.group(1), runs["a"].output())
    print(runs["a"].output() + runs["b"].output())


if __name__ == "__main__":
    main()
