#!/usr/bin/python3
"""Cloud server discovery between processes: two servers carrying the cloud server plug-in post their
"CloudConnCount" rows; their list is uploaded with the content-delivery client to quillbrawler_services;
a client process with the discovery plug-in downloads it, connects to the first listed server and
reports its rows; the first server stopped, the client drops it and reports the second's rows; the
services restarted on the same database still serve the list. Usage:
cloud_discovery_program.py <cloud_discovery_probe> <quillbrawler_services>"""
import os
import shutil
import sys
import tempfile

from running_program import RunningProgram, fail

FILE = "CloudServers_test.bin"


def start_services(program, work):
    services = RunningProgram([program, "--db", os.path.join(work, "services.db"), "--port", "0",
                               "--game-port", "0", "--directory-port", "0"], dict(os.environ))
    port = services.wait_for(r"^services http 127\.0\.0\.1:(\d+)", "its HTTP port", 20).group(1)
    return services, "http://127.0.0.1:%s/cdn/resources" % port


def run_to_end(argv, what):
    run = RunningProgram(argv, dict(os.environ))
    status = run.wait_end(what, 60)
    return status, run.output()


def main():
    probe, services_program = sys.argv[1], sys.argv[2]
    work = tempfile.mkdtemp(prefix="qb_cloud_discovery_")
    services, url = start_services(services_program, work)
    first = RunningProgram([probe, "server", "3", "16", "5", "1"], dict(os.environ))
    second = RunningProgram([probe, "server", "4", "32", "7", "2"], dict(os.environ))
    a = first.wait_for(r"^server (127\.0\.0\.1\|\d+)$", "its address", 20).group(1)
    b = second.wait_for(r"^server (127\.0\.0\.1\|\d+)$", "its address", 20).group(1)
    # Only the first is listed at first: the client has one server to find.
    status, output = run_to_end([probe, "upload", url, FILE, a], "after the upload")
    print(output)
    if status != 0 or "uploaded " + FILE not in output:
        fail("the list was not uploaded", output)
    client = RunningProgram([probe, "client", url, FILE], dict(os.environ))
    client.wait_for(r"^connected " + a.replace("|", r"\|") + "$", "that it connected to the first server", 40)
    rows = client.wait_for(r"^rows from " + a.replace("|", r"\|") + ": (.*)$", "the first server's rows", 40).group(1)
    if rows.strip() != "%s zone 3 max 16 players 5 proxies 1;" % a:
        fail("the first server's rows read " + rows, client.output())
    # The second joins the list; the first stops: the client drops it and reaches the second.
    status, output = run_to_end([probe, "upload", url, FILE, a, b], "after the second upload")
    if status != 0:
        fail("the second list was not uploaded", output)
    first.terminate()
    rows = client.wait_for(r"^rows from " + b.replace("|", r"\|") + ": (.*)$", "the second server's rows", 60).group(1)
    if rows.strip() != "%s zone 4 max 32 players 7 proxies 2;" % b:
        fail("the second server's rows read " + rows, client.output())
    client.terminate()
    second.terminate()
    services.terminate()
    # The services restarted on their database still serve the list.
    services, url = start_services(services_program, work)
    status, output = run_to_end([probe, "fetch", url, FILE], "after the fetch")
    services.terminate()
    print(client.output())
    print(output)
    shutil.rmtree(work, ignore_errors=True)
    if status != 0 or output.strip() != "list 2: %s %s" % (a, b):
        fail("the restarted services did not serve the list", output)
    print("PASS: the client found the first server, then the second, from the list on the services")


if __name__ == "__main__":
    main()
