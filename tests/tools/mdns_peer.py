#!/usr/bin/python3
"""A standard multicast DNS peer (python3-zeroconf) for the discovery tests.

  mdns_peer.py browse TYPE SECONDS
      Browses TYPE ("_x._tcp") in "local." and prints, for each service resolved,
      "FOUND <name> <port> <address>" and "TXT <key>=<hex of value>" lines, then "END".
  mdns_peer.py register TYPE NAME PORT TTL SECONDS
      Registers NAME with the text record {"userdata_0": "peer", "source": "python"} and times to
      live of TTL seconds, prints "READY" and waits SECONDS (the test may kill it before).
"""
import socket
import sys
import time

from zeroconf import ServiceBrowser, ServiceInfo, ServiceStateChange, Zeroconf


def browse(service_type, seconds):
    zc = Zeroconf(interfaces=["0.0.0.0"])
    full_type = service_type + ".local."
    done = set()

    def on_change(zeroconf, service_type, name, state_change):
        if state_change is not ServiceStateChange.Added or name in done:
            return
        info = zeroconf.get_service_info(service_type, name, timeout=3000)
        if info is None:
            return
        done.add(name)
        addresses = info.parsed_addresses()
        print("FOUND %s %d %s" % (name, info.port, addresses[0] if addresses else "-"), flush=True)
        for key, value in sorted(info.properties.items()):
            print("TXT %s=%s" % (key.decode("latin-1"), (value or b"").hex()), flush=True)

    ServiceBrowser(zc, full_type, handlers=[on_change])
    end = time.time() + seconds
    while time.time() < end and not done:
        time.sleep(0.05)
    print("END", flush=True)
    zc.close()


def register(service_type, name, port, ttl, seconds):
    zc = Zeroconf(interfaces=["0.0.0.0"])
    address = socket.inet_aton("127.0.0.1")
    info = ServiceInfo(service_type + ".local.", "%s.%s.local." % (name, service_type),
                       addresses=[address], port=port,
                       properties={"userdata_0": "peer", "source": "python"},
                       server="qzpeer-%s.local." % name.lower(), host_ttl=ttl, other_ttl=ttl)
    zc.register_service(info, allow_name_change=False, cooperating_responders=True)
    print("READY", flush=True)
    time.sleep(seconds)
    zc.unregister_service(info)
    zc.close()


def main():
    if len(sys.argv) >= 4 and sys.argv[1] == "browse":
        browse(sys.argv[2], float(sys.argv[3]))
    elif len(sys.argv) >= 7 and sys.argv[1] == "register":
        register(sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5]), float(sys.argv[6]))
    else:
        print(__doc__, file=sys.stderr)
        sys.exit(2)


if __name__ == "__main__":
    main()
