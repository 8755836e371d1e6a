#!/usr/bin/python3
"""A friend invited into the party, two players in the program: quillbrawler_services on free ports
(the platform game service, where "Inkwell" (G:1001) and "Ann" (G:1003) are friends, the online
profiles and the push gateway) and the program as the room server. Ann's run ("friends_online.states",
her player "Ada") registers her online profile with her device's push address, as in the friends test.
Inkwell's run ("friends_invite.states", his player "Bea") lists her among the friends who play, logs in
to the room server, which makes him a party of his own, and shows the floating friends list: the
arrow key highlights her row and the confirming key invites her. His party module sends the party's
invitation to her push address through the gateway; Ann's run posts what it received, her party module
holds it (her run enters "Invited") and the invitation names Inkwell's player and his party's room
server. Usage: friends_invite_program.py <quillbrawler> <quillbrawler_services> <GameApp.cfg> <test_game_app>"""
import json
import os
import re
import shutil
import sys
import tempfile
import time

from friends_online_program import PLAYERS, admin, configure, start_run, start_services, stored_profile, write_player
from push_program import make_certificates
from running_program import RunningProgram, fail

# The arrow key down and the confirming key, on each of the first visits of the invitation screen.
KEYS = ";".join("%s,20,13;%s,40,16" % (state, state) for state in
                ("Invite", "InviteAgain", "Invite#2", "InviteAgain#2", "Invite#3", "InviteAgain#3", "Invite#4",
                 "InviteAgain#4"))


def start_room_server(program, work):
    conf = os.path.join(work, "ServersConf.cfg")
    with open(conf, "w", encoding="utf-8") as out:
        out.write('{ .LogFile "RoomServer.log" .LogPath "save/logs" .Sleep 1 .RakNetServerModule { .Port 0 '
                  '.Plugings [ ROOMS_SERVER STATISTICS_SERVER ] .TimeoutBackGround 5000 } }\n')
    save = os.path.join(work, "server") + "/"
    os.makedirs(save, exist_ok=True)
    server = RunningProgram([program, "-server", "-cfg", "server/RoomServer.cfg", "-FileServersConf", conf],
                            dict(os.environ, QOZ_SAVE_DIR=save))
    port = int(server.wait_for(r"RakNetServerModule: listening on 127\.0\.0\.1:(\d+)", "the room server's port", 90).group(1))
    return server, port


def with_room_server(config, port):
    """The run's configuration with the remote back end naming the room server."""
    text = open(config, encoding="utf-8").read()
    at = text.find("  .Multiplayer {")
    end = text.find("\n  .Community", at)
    if at < 0 or end < 0:
        fail("the configuration has no \"Multiplayer\" before \"Community\"")
    text = (text[:at] + '  .Multiplayer { .Develop 1 .Remoto [ { .type RakNet .Develop_DisableUPNP true '
            '.Develop_DisableNatTypeDetection true .TimeOutConnections 4000 .Develop_ServerTable { .ServerAddr '
            '"127.0.0.1" .ServerPort %d } } ] }' % port + text[end:])
    with open(config, "w", encoding="utf-8") as out:
        out.write(text)
    return config


def main():
    program, services_program, sample, suite = sys.argv[1:5]
    work = tempfile.mkdtemp(prefix="qb_friends_invite_")
    write_player(suite, work, "ann", "DISABLED_WriteAdaForTheProgram")
    write_player(suite, work, "inkwell", "DISABLED_WriteBeaForTheProgram")
    db = os.path.join(work, "services.db")
    make_certificates(work)
    room, room_port = start_room_server(program, work)
    services, game, token, push = start_services(services_program, work)
    runs = []
    try:
        for player, alias, secret in PLAYERS.values():
            admin(services, token, "/admin/gamecenter/players", {"id": player, "alias": alias, "secret": secret})
        admin(services, token, "/admin/gamecenter/friends", {"id": "G:1001", "friends": ["G:1003"]})
        admin(services, token, "/admin/gamecenter/friends", {"id": "G:1003", "friends": ["G:1001"]})

        ann = start_run(program, services, configure(sample, work, game, push, "ann"), work, "ann", ["-ActiveProfile", "Ada"])
        runs.append(ann)
        ann.wait_for(r"Register notifications with token", "that Ann's device registered with the gateway", 150)
        # Her push address is in her stored profile before Inkwell reads it.
        deadline = time.time() + 150
        while not (stored_profile(db, "G:1003")[1] or {}).get("push_notification"):
            if time.time() > deadline:
                fail("Ann's stored profile never carried her push address", ann.output())
            time.sleep(1)

        config = with_room_server(configure(sample, work, game, push, "inkwell"), room_port)
        inkwell = start_run(program, services, config, work, "inkwell", ["-ActiveProfile", "Bea", "-ScriptKey", KEYS],
                            "friends_invite.states")
        runs.append(inkwell)
        inkwell.wait_for(r'^friends module: "FriendsProvider": 1 of 1 rows with the game: \[Ada level 7\]$',
                         "Inkwell's friends list with Ann", 180)
        inkwell.wait_for(r'(?i)^quillbrawler: entered state "Invite"$', "Inkwell in his party, on the invitation screen", 120)
        inkwell.wait_for(r'(?i)^quillbrawler: entered state "FriendInvited"$', "Inkwell's invitation of the highlighted friend", 120)
        sent = inkwell.wait_for(r"^party: invitation queued as a push notification: (\{[^\n]*\})$",
                                "the invitation queued for her push address", 30)
        received = ann.wait_for(r"^quillbrawler: TMsgInvitationReceived (\{.*\}) \(from the system: 0\)$",
                                "the invitation at Ann's run", 120)
        ann.wait_for(r'(?i)^quillbrawler: entered state "Invited"$', "Ann's party module holding the invitation", 60)
        invitation = json.loads(received.group(1))
        inviter, (address, port, party) = invitation["InviteParty"]
        if (inviter, address, int(port)) != ("Bea", "127.0.0.1", room_port):
            fail("Ann received another invitation: %s" % received.group(1), ann.output() + inkwell.output())
        if json.loads(sent.group(1)) != invitation:
            fail("Ann received %s, Inkwell sent %s" % (received.group(1), sent.group(1)), ann.output())
        # One invitation for her one push address, and one notification delivered.
        queued = re.findall(r"^party: invitation queued as a push notification: ", inkwell.output(), re.M)
        if len(queued) != 1:
            fail("Inkwell queued %d invitations, not one for her one push address" % len(queued), inkwell.output())
        delivered = re.findall(r"^push gateway: a \d+-byte notification is delivered to its device$", services.output(), re.M)
        if len(delivered) != 1:
            fail("the gateway delivered %d notifications, not Inkwell's one" % len(delivered), services.output())
    finally:
        for run in runs:
            run.terminate(20)
        services.terminate()
        room.terminate()
    for run in runs:
        print(run.output())
    shutil.rmtree(work, ignore_errors=True)
    print("PASS: Inkwell invited Ann into party %s on 127.0.0.1:%d; her run received %s" % (party, room_port, received.group(1)))


if __name__ == "__main__":
    main()
