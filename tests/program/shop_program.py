#!/usr/bin/python3
"""Purchases with real money in the program: quillbrawler_services runs on free ports, told the
game in place of the sample "LOCAL" online settings' ones, signing its receipts with a key it makes in the test's
folder; the game's configuration gets the public half. The store is scripted to complete two
purchases, then cancel one, fail one and defer one. The program, started headless with player "Bea"
and "shop.states", buys a Grind coin pack and the golden quill skin, then the pack three times more,
then restores its purchases twice. Its output shows each outcome as "PurchaseResultProvider" reads
it; the pack's 2000 Grind reach Bea's wallet in the file the program wrote, once, and the restores
grant nothing new. Usage: shop_program.py <quillbrawler> <quillbrawler_services> <test_game_app>
<GameApp.cfg>"""
import json
import os
import re
import shutil
import sys
import tempfile
import urllib.request

from remote_time_program import start_services
from rental_program import bea, helper
from running_program import RunningProgram, fail


def admin(services, token, path, body):
    request = urllib.request.Request("http://127.0.0.1:%d%s" % (services.port, path), data=json.dumps(body).encode(),
                                     headers={"Authorization": "Bearer " + token}, method="POST")
    with urllib.request.urlopen(request, timeout=10) as answer:
        answer.read()


def start_store(services_program, sample, work, outcomes):
    """The services with a receipt key of the test's folder, the store scripted with the outcomes, and
    a copy of the sample configuration holding the key's public half: (services, configuration)."""
    services = start_services(services_program, work, ["--store-key", os.path.join(work, "store-key.pem")])
    key = services.wait_for(r"^store-receipt-key ([0-9a-f]{64})$", "its receipt key", 20).group(1)
    token = services.wait_for(r"^admin-token (\S+)", "its admin token", 20).group(1)
    for outcome in outcomes:
        admin(services, token, "/admin/store/outcome", dict(outcome, device="*"))
    text, count = re.subn(r'\.ReceiptKey "[^"]*"', '.ReceiptKey "%s"' % key, open(sample, encoding="utf-8").read())
    if count != 1:
        services.terminate()
        fail("the sample configuration has no \"Store\" / \"ReceiptKey\"")
    config = os.path.join(work, "GameApp.cfg")
    with open(config, "w", encoding="utf-8") as out:
        out.write(text)
    return services, config


def main():
    program, services_program, app, sample = sys.argv[1:5]
    work = tempfile.mkdtemp(prefix="qb_shop_")
    os.makedirs(os.path.join(work, "cache"))
    services, config = start_store(services_program, sample, work,
                                   ({"result": 1}, {"result": 1}, {"result": 4}, {"result": 5, "code": 21}, {"result": 10}))
    try:
        helper(app, "DISABLED_WriteBeaForTheProgram", dict(os.environ, QOZ_PROFILE_OUT=os.path.join(work, "save")))
        before = bea(app, work)["grind"]

        env = services.game_env(dict(os.environ, QOZ_SAVE_DIR=os.path.join(work, "save") + "/",
                                     QOZ_CACHE_DIR=os.path.join(work, "cache") + "/", QOZ_ONLINE_ENVIRONMENT="LOCAL"))
        run = RunningProgram([program, "-headless", "-frames", "100000", "-cfg", config, "-ActiveProfile", "Bea",
                              "-GameStates", "shop.states"], env)
        status = run.wait_end("after the second restore", 180)
        output = run.output()
    finally:
        services.terminate()
    print(output)
    if status != 0:
        fail("the run ended with status %d" % status, output)
    after = bea(app, work)["grind"]
    shutil.rmtree(work, ignore_errors=True)

    granted = re.findall(r'^quillbrawler: store: "(\w+)" granted \(transaction ([0-9a-f]+)\), (\w+) wallet (\d+)$',
                         output, re.M)
    if [g[0] for g in granted] != ["cash_small_pack", "golden_quill"]:
        fail("the pack and the skin were not each granted once: %s" % granted, output)
    if granted[0][2] != "Grind" or int(granted[0][3]) != before + 2000:
        fail("the pack's wallet line is not Bea's Grind plus 2000 (%d before): %s" % (before, granted[0]), output)
    codes = re.findall(r'^quillbrawler: PurchaseResultProvider code (\d+) result_ok (\d) result_show_name (\d) '
                       r'"([^"]*)" "([^"]*)" "([^"]*)"$', output, re.M)
    expected = [("5", "1", "1"), ("5", "1", "1"), ("1", "0", "1"), ("6", "0", "1"), ("9", "0", "0"),
                ("8", "1", "0"), ("8", "1", "0")]
    if [c[:3] for c in codes] != expected:
        fail("the outcomes did not reach the provider in order: %s" % codes, output)
    if codes[2][3] != "The purchase of 2,000 Grind was cancelled.":
        fail("the cancelled pop-up text is %r" % codes[2][3], output)
    if not re.fullmatch(r"Error code \d+", codes[3][5]):
        fail("the failure's code text is %r" % codes[3][5], output)
    if codes[4][4] != "The purchase waits for approval.":
        fail("the deferred pop-up text is %r" % codes[4][4], output)
    skin = granted[1][1]
    again = re.findall(r'^quillbrawler: store: restored "golden_quill" transaction %s was granted already$' % skin,
                       output, re.M)
    if len(again) != 2 or re.search(r'^quillbrawler: store: restored "\w+" granted', output, re.M):
        fail("the two restores granted something again", output)
    if after != before + 2000:
        fail("Bea's saved Grind went from %d to %d, not 2000 more" % (before, after), output)
    print("PASS: the pack's 2000 Grind reached Bea once (%d to %d); cancelled, failed and deferred reached the "
          "provider; two restores granted nothing" % (before, after))


if __name__ == "__main__":
    main()
