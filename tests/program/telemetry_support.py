"""What the program tests of telemetry share: the telemetry server's received events (read through
its admin route), and the program beside a data folder of its own whose package of online settings
(environment "TEST") enables uploads to that server."""
import json
import os
import shutil
import subprocess
import urllib.request

from running_program import fail


def admin_events(port, token):
    request = urllib.request.Request("http://127.0.0.1:%d/admin/telemetry/events" % port,
                                     headers={"Authorization": "Bearer " + token})
    with urllib.request.urlopen(request, timeout=10) as answer:
        return json.loads(answer.read().decode())["events"]


def script_answer(port, token, **answer):
    """The server's next answer to an upload, as scripted: "category", "delay_ms", "count", "drop"."""
    request = urllib.request.Request("http://127.0.0.1:%d/admin/telemetry/script" % port,
                                     data=json.dumps(answer).encode(), method="POST",
                                     headers={"Authorization": "Bearer " + token,
                                              "Content-Type": "application/json"})
    with urllib.request.urlopen(request, timeout=10) as reply:
        if not json.loads(reply.read().decode()).get("ok"):
            fail("the server refused the scripted answer %s" % json.dumps(answer))


def named(events, name):
    return [e for e in events if e.get("event") == name]


def link_tree(source, target):
    """The program's data folder, linked file by file where the file system allows."""
    for root, _dirs, files in os.walk(source):
        out = os.path.join(target, os.path.relpath(root, source))
        os.makedirs(out, exist_ok=True)
        for name in files:
            try:
                os.link(os.path.join(root, name), os.path.join(out, name))
            except OSError:
                shutil.copy2(os.path.join(root, name), os.path.join(out, name))


def pack(packer, source, output, configuration, package, *documents):
    result = subprocess.run([packer, source, output, "sgx", configuration, package] + list(documents),
                            capture_output=True, text=True)
    if result.returncode != 0:
        fail("quillbrawler_pack failed", result.stdout + result.stderr)


def program_uploading_to(work, program, packer, source, http, extra=""):
    """The program's path in a folder of its own under work, and its configuration file: the sample's,
    with a package of online settings mounted over it that uploads telemetry to the server's port
    (extra: more "TelemetrySettings" entries, as text)."""
    bin_dir = os.path.join(work, "bin")
    link_tree(os.path.join(os.path.dirname(program), "data"), os.path.join(bin_dir, "data"))
    os.link(program, os.path.join(bin_dir, "quillbrawler")) if os.stat(program).st_dev == os.stat(work).st_dev \
        else shutil.copy2(program, os.path.join(bin_dir, "quillbrawler"))
    settings_src = os.path.join(work, "settings_src")
    os.makedirs(os.path.join(settings_src, "qzb"))
    config = open(os.path.join(source, "GameApp.cfg"), encoding="utf-8").read().rstrip()
    if not config.endswith("}"):
        fail("the sample configuration does not end its dictionary")
    config = config[:-1] + '  .Mount_ExtraPaks [ "telemetry_test" ]\n}\n'
    with open(os.path.join(settings_src, "GameApp.cfg"), "w", encoding="utf-8") as out:
        out.write(config)
    with open(os.path.join(settings_src, "qzb", "online_settings"), "w", encoding="utf-8") as out:
        out.write('{ .OnlineSettings { .TelemetrySettings { .TEST { .Url "http://127.0.0.1/telemetry" .Port %d '
                  '.module_enabled true .min_time_to_upload 500 %s } } } }\n' % (http, extra))
    packed = os.path.join(work, "packed")
    os.makedirs(packed)
    pack(packer, settings_src, packed, "GameApp.cfg", "telemetry_test", "qzb/online_settings")
    for name in os.listdir(packed):
        if name.startswith("telemetry_test."):
            shutil.move(os.path.join(packed, name), os.path.join(bin_dir, "data", name))
    return os.path.join(bin_dir, "quillbrawler"), os.path.join(settings_src, "GameApp.cfg")
