#!/usr/bin/python3
"""The cloud server mesh between processes: three room servers ("quillbrawler -server -cfg
server/RoomServer.cfg" with a servers' configuration of the test's own carrying the cloud framework,
its mesh secret in a file only its owner reads) and quillbrawler_services on 127.0.0.1. The first is
told "leader" on its console and writes the directory; the two others find it through the directory,
authenticate and join; the directory then lists all three, exactly one server leads, and each one's
counts name all three; the dynamic-DNS name points at the leader's address. The leader killed, a new
leader among the two left rewrites the directory with the two. Before that, a UDP proxy server process
finds the servers through the same directory and logs into all three coordinators with the proxy
secret (the logins run at once), and the servers' counts show the proxy. A server started with a secret file others may read refuses to start. Usage: cloud_mesh_program.py <quillbrawler> <quillbrawler_services>"""
import base64
import json
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import urllib.request

from running_program import RunningProgram, fail

FILE = "CloudMesh_DEV.bin"
DNS = "mesh.quillbrawler.test"


def directory(http):
    """(leader GUID, addresses) of the directory on the services, or None while there is none."""
    try:
        with urllib.request.urlopen("%s/cdn/resources?resource=%s" % (http, FILE), timeout=5) as answer:
            body = json.loads(answer.read().decode())
    except OSError:
        return None
    if body.get("status") != 0:
        return None
    data = base64.b64decode(body["data"])
    if len(data) < 26:
        return None
    guid = struct.unpack_from("<Q", data, 0)[0]
    count = struct.unpack_from("<I", data, 22)[0]
    addresses = []
    for i in range(count):
        raw = data[26 + 6 * i: 32 + 6 * i]
        ip = ".".join(str(b ^ 0xFF) for b in raw[:4])
        addresses.append("%s|%d" % (ip, struct.unpack(">H", raw[4:6])[0]))
    return str(guid), sorted(addresses)


def resolve(http):
    try:
        with urllib.request.urlopen("%s/dyndns/resolve?resource=%s" % (http, DNS), timeout=5) as answer:
            return json.loads(answer.read().decode()).get("address")
    except OSError:
        return None


STARTED = []


def started(argv, env, stdin=None):
    """A RunningProgram that is killed and reaped however the test ends (a failure exits at once)."""
    run = RunningProgram(argv, env, stdin)
    STARTED.append(run)
    return run


def wait(check, what, seconds, programs):
    end = time.time() + seconds
    while time.time() < end:
        value = check()
        if value:
            return value
        time.sleep(0.5)
    fail("no " + what + " within %d s" % seconds, "\n----\n".join(p.output() for p in programs))


def main():
    try:
        mesh()
    finally:
        for run in STARTED:
            if run.run.poll() is None:
                run.run.kill()
            run.run.wait()


def mesh():
    program, services_program = sys.argv[1], sys.argv[2]
    work = tempfile.mkdtemp(prefix="qb_cloud_mesh_")
    env = dict(os.environ)
    env["QOZ_KIT_ENVIRONMENT"] = "DEV"
    services = started([services_program, "--db", os.path.join(work, "services.db"), "--port", "0",
                               "--game-port", "0", "--directory-port", "0"], env)
    port = services.wait_for(r"^services http 127\.0\.0\.1:(\d+)", "its HTTP port", 20).group(1)
    http = "http://127.0.0.1:%s" % port
    secret = os.path.join(work, "mesh.secret")
    with open(secret, "w") as out:
        out.write("mesh-secret-of-the-test-0123456789\n")
    os.chmod(secret, 0o600)

    proxy_secret = os.path.join(work, "proxy.secret")
    with open(proxy_secret, "w") as out:
        out.write("proxy-secret-of-the-test-0123456789\n")
    os.chmod(proxy_secret, 0o600)

    def start(name, secret_file, plugins="STATISTICS_SERVER ROOMS_SERVER CLOUD_SERVER UDP_PROXY_COORDINATOR"):
        conf = os.path.join(work, name + ".cfg")
        with open(conf, "w") as out:
            out.write('{ .LogFile "%s.log" .LogPath "save/logs" .Sleep 1 .RakNetServerModule { .Port 0 '
                      '.Plugings [ %s ] .CloudSecretFile "%s" .ProxyCoordinatorSecretFile "%s" '
                      '.CDN { .Config { .Server "127.0.0.1:%s" .DirUri "/cdn/resources" .IpUri "/cdn/ip" } } '
                      '.DynDns { .Config { .Server "127.0.0.1:%s" .Password "dns-pass-of-the-test" } } '
                      '.CDN_DynDns [ { .CDN { .File "CloudMesh_$ENVIROMENT$.bin" } .DynDns { .Dns "%s" } } ] } }\n'
                      % (name, plugins, secret_file, proxy_secret, port, port, DNS))
        save = os.path.join(work, name)
        os.makedirs(save, exist_ok=True)
        server_env = dict(env)
        server_env["QOZ_SAVE_DIR"] = save
        run = started([program, "-server", "-cfg", "server/RoomServer.cfg", "-FileServersConf", conf],
                             server_env, stdin=subprocess.PIPE)
        address = run.wait_for(r"listening on (127\.0\.0\.1):(\d+)", name + "'s port", 60)
        if "CLOUD_SERVER" not in plugins:
            return run, None, None
        guid = run.wait_for(r"CloudServer: (\d+) looks for the other servers", name + "'s GUID", 60).group(1)
        return run, guid, "%s|%s" % (address.group(1), address.group(2))

    a, guid_a, addr_a = start("a", secret)
    a.run.stdin.write("leader\n")
    a.run.stdin.flush()
    first = wait(lambda: directory(http), "directory from the first server", 60, [a])
    if first != (guid_a, [addr_a]):
        fail("the first directory reads %s" % (first,), a.output())
    b, guid_b, addr_b = start("b", secret)
    c, guid_c, addr_c = start("c", secret)
    servers = [a, b, c]
    everyone = sorted([addr_a, addr_b, addr_c])
    wait(lambda: directory(http) == (guid_a, everyone), "directory of the three led by the first", 120, servers)
    # Each one's counts name all three.
    for run in servers:
        wait(lambda: re.search(r"CloudServer: counts of 3 servers:", run.output()), "counts of three", 60, servers)
    leads = [run for run in servers if re.search(r"CloudServer: this server \(\d+\) leads the mesh", run.output())]
    if leads != [a]:
        fail("the first should be the one leader", "\n----\n".join(p.output() for p in servers))
    if wait(lambda: resolve(http), "dynamic-DNS name", 60, servers) != "127.0.0.1":
        fail("the name does not point at the leader's address", a.output())

    # A proxy server process: it reads the servers from the directory and logs into their coordinators.
    proxy, _, _ = start("proxy", secret, "STATISTICS_SERVER UDP_PROXY_SERVER")
    proxy.wait_for(r"UDPProxyServer: logged in into the coordinator 127\.0\.0\.1\|\d+", "its login", 120)
    # Into every server's coordinator, though the logins run at once.
    wait(lambda: len(set(re.findall(r"logged in into the coordinator (127\.0\.0\.1\|\d+)", proxy.output()))) == 3,
         "login into the three coordinators", 60, servers + [proxy])
    if "UDPProxyServer: refused" in proxy.output():
        fail("a coordinator refused the proxy server", proxy.output())
    wait(lambda: any(re.search(r"UDPProxyCoordinator: 1 proxy servers", run.output()) for run in servers),
         "coordinator that took the proxy", 60, servers + [proxy])
    wait(lambda: any(re.search(r"counts of 3 servers:.*proxies 1", run.output()) for run in servers),
         "proxy in the counts", 60, servers + [proxy])
    proxy.terminate()

    # The leader dies: one of the two left leads and rewrites the directory with the two.
    a.run.send_signal(signal.SIGKILL)
    a.run.wait(20)
    two = sorted([addr_b, addr_c])
    after = wait(lambda: (lambda d: d if d and d[0] in (guid_b, guid_c) and d[1] == two else None)(directory(http)),
                 "directory rewritten by a new leader", 120, [b, c])
    new_leader = b if after[0] == guid_b else c
    other = c if new_leader is b else b
    if not re.search(r"CloudServer: this server \(%s\) leads the mesh" % after[0], new_leader.output()):
        fail("the directory's leader did not say it leads", new_leader.output())
    if re.search(r"CloudServer: this server \(%s\) leads the mesh" % (guid_c if new_leader is b else guid_b),
                 other.output()):
        fail("both servers left lead", other.output())
    print(new_leader.output())

    # A secret that others may read: the server does not start.
    loose = os.path.join(work, "loose.secret")
    with open(loose, "w") as out:
        out.write("mesh-secret-of-the-test-0123456789\n")
    os.chmod(loose, 0o644)
    conf = os.path.join(work, "loose.cfg")
    with open(conf, "w") as out:
        out.write('{ .RakNetServerModule { .Port 0 .Plugings [ CLOUD_SERVER ] .CloudSecretFile "%s" '
                  '.CDN_DynDns [ { .CDN { .File "CloudMesh_$ENVIROMENT$.bin" } } ] } }\n' % loose)
    refused = started([program, "-server", "-cfg", "server/RoomServer.cfg", "-FileServersConf", conf], env)
    status = refused.wait_end("with a secret others may read", 60)
    if status != 3 or "may be read or written by others" not in refused.output():
        fail("a secret others may read was taken (status %d)" % status, refused.output())

    for run in (b, c, services):
        run.terminate()
    shutil.rmtree(work, ignore_errors=True)
    print("PASS: three servers met through the directory; the leader killed, %s leads and wrote the directory"
          % after[0])


if __name__ == "__main__":
    main()
