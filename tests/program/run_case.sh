#!/bin/sh
# run_case.sh <case> <program>: one run of the program and what it must answer, its exit code and a
# text of its output. The damaged-data cases run a copy of the program (a hard link where the file
# system allows) beside a data folder of their own, since the program reads the data folder next to
# its executable.
case_name=$1
prog=$2
dir=$(dirname "$prog")
work=$(mktemp -d "$dir/run_case.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT

# A copy of the program beside a copy of its data (or an empty data folder), for the case to damage.
copy() {
  mkdir -p "$work/bin/data"
  ln "$prog" "$work/bin/quillbrawler" 2>/dev/null || cp "$prog" "$work/bin/quillbrawler" || exit 1
  [ "$1" = empty ] || cp -R "$dir/data/." "$work/bin/data/" || exit 1
  prog="$work/bin/quillbrawler"
}

# expect <exit code> <text> <arguments...>; the run is FRAMES engine ticks long (3 unless set).
expect() {
  want=$1 text=$2
  shift 2
  out=$("$prog" -headless -frames "${FRAMES:-3}" "$@" 2>&1)
  got=$?
  printf '%s\n' "$out"
  if [ "$got" -ne "$want" ]; then
    echo "run_case $case_name: exit code $got, expected $want" >&2
    exit 1
  fi
  if ! printf '%s' "$out" | grep -qF -- "$text"; then
    echo "run_case $case_name: the output does not say \"$text\"" >&2
    exit 1
  fi
}

case "$case_name" in
  # Every allocator brings the program up and down cleanly.
  platform-heap) expect 0 'entered state "Start"' ;;
  guarded) expect 0 'entered state "Start"' -allocator "guarded-alloc" ;;
  private-64m) expect 0 'entered state "Start"' -allocator "douglea-alloc initial-size: 64m" ;;
  private-64k) expect 0 'entered state "Start"' -allocator "douglea-alloc initial-size: 64k" ;;
  # A failed start names what failed and ends with exit code 3.
  missing-cfg) expect 3 'nosuch.cfg' -cfg nosuch.cfg ;;
  missing-flow) expect 3 'nosuchflow' -GameStates nosuchflow ;;
  empty-data) copy empty; expect 3 'GameApp.cfg' ;;
  # A package with a damaged header is named; what it held (the flow's states file) is missing.
  damaged-package)
    copy
    printf 'not a package header' >"$work/bin/data/core.pakh"
    expect 3 'package "core" has a damaged header' ;;
  empty-preset)
    copy
    printf '{ .Pak { .File @"core" .Platform sgx } .Engine { .RenderPreset { .Name "" } } }\n' >"$work/bin/data/preset.cfg"
    expect 3 '"Engine" settings' -cfg preset.cfg ;;
  # A LAN host started without -MultiplayerLocal asks its local back end for a match behind the
  # directory's relay, which it cannot give: the flow takes the failure, and the headless run says
  # what failed and ends at once with exit code 4 (not when its ticks are spent, with 0).
  lan-host-not-local)
    FRAMES=900 expect 4 'multiplayer failure: "CANT_CREATE_GAME"' -GameStates lan_host.states ;;
  # Two runs on one save folder: the second reads what the first saved (its launch counter grows).
  launch-counter)
    mkdir -p "$work/save" "$work/cache"
    export QOZ_SAVE_DIR="$work/save" QOZ_CACHE_DIR="$work/cache"
    expect 0 'second start-up stage done (launch 1)'
    expect 0 'second start-up stage done (launch 2)'
    # The save keeps a backup copy, and holds neither the settings nor the install id readable.
    [ -s "$work/save/quillbrawler_settings.bak" ] || { echo "run_case $case_name: no backup" >&2; exit 1; }
    if grep -q launch_count "$work/save/quillbrawler_settings"; then
      echo "run_case $case_name: the save is not enciphered" >&2; exit 1
    fi ;;
  # Two headless runs of the bot match from one seed and frame count print the same board, and its
  # players scored (the bots earn their awards; the local player is played by the bots' brain).
  seeded-repeat)
    board() { printf '%s\n' "$out" | sed -n '/scoreboard/,$p' | grep -E 'scoreboard|^quillbrawler:   [0-9]+\.'; }
    # Each run from the same (empty) saved state: what a run saves (a boss countdown) changes the next.
    seeded() {
      mkdir -p "$work/save$1" "$work/cache$1"
      export QOZ_SAVE_DIR="$work/save$1" QOZ_CACHE_DIR="$work/cache$1"
      FRAMES=${SEEDED_FRAMES:-2400}
      expect 0 'scoreboard of a match left before its end' -seed 7 -GameStates deathmatch.states
    }
    seeded 1
    first=$(board)
    seeded 2
    second=$(board)
    printf 'first board:\n%s\nsecond board:\n%s\n' "$first" "$second"
    [ -n "$first" ] && [ "$first" = "$second" ] || { echo "run_case $case_name: the boards differ" >&2; exit 1; }
    printf '%s\n' "$first" | grep -qE 'score [1-9]' || { echo "run_case $case_name: nobody scored" >&2; exit 1; } ;;
  # The sample's shop: every record of the catalogue (the table's own, the weapons' "shop" records
  # and the skills' records) is read at start-up, a real-money item with its store product from IAP.
  shop-catalogue)
    expect 0 'shop catalogue: 42 items'
    for line in 'shop weapon: reed_rifle splat_shotgun blot_launcher' 'shop head: no_head ink_hood' \
      'shop body: quill_coat_m quill_coat_f' 'shop legs: quill_breeches' 'shop gadget: no_gadget hand_grenade' \
      'shop elite: elite_pass' 'shop skill: thick_skin thicker_skin quick_step fast_mend blot_training' \
      'shop armor: ink_plate scout_vest' 'shop weapon_skin: gilded_reed golden_quill (com.quillbrawler.game.golden_quill) no_weapon_skin' \
      'shop head_skin: no_head_skin crimson_hood' 'shop body_skin: no_body_skin ash_coat' \
      'shop legs_skin: no_legs_skin patched_breeches' 'shop gadget_skin: no_gadget_skin gold_pin' \
      'shop armor_skin: no_armor_skin soot_plate' 'shop rental: splat_shotgun_day' \
      'shop bundle: inkwell_bundle scribe_set no_bundle' 'shop deals: blot_week_deal quill_day_deal ink_pot_deal' \
      'shop bank: cash_small_pack cash_medium_pack premium_small_pack premium_medium_pack'; do
      printf '%s' "$out" | grep -qxF -- "quillbrawler: $line" || { echo "run_case $case_name: no \"$line\"" >&2; exit 1; }
    done ;;
  # The sample's skills and skill grid are read at start-up: each skill's unlock level, each node
  # with the nodes its links join, both ways.
  skills)
    expect 0 'skill grid: 5 nodes, 5 links'
    for line in 'skills: thick_skin@2 thicker_skin@5 quick_step@3 fast_mend@4 blot_training@6' \
      'skill grid: root thick_skin at 0,0, links feet hands hide' \
      'skill grid: blot blot_training at 1,1 hidden, links feet hands'; do
      printf '%s' "$out" | grep -qxF -- "quillbrawler: $line" || { echo "run_case $case_name: no \"$line\"" >&2; exit 1; }
    done ;;
  # The sample's missions and achievements are read at start-up: three tiers filling the three slots,
  # the rewards' thresholds, the achievements by type, and every condition type used.
  objectives)
    expect 0 'missions: 10 in 3 tiers, rewards at 3 8 15'
    for line in 'missions tier 1: kill_3_enemies (fidelity) ink_collector (skill) window_shopper (wildcard)' \
      'missions tier 3: untouchable (fidelity) podium (skill) blitz (wildcard)' \
      'achievements: 8 achievements, 1 events, 0 missions' \
      'objective conditions: kills 6 pickups 1 stat 1 death 1 time 1 buy 1 run 2 award 1 results 3 shoot_pressed 1 player_undamaged 1 equipment 1 mission_event 1 reload 2'; do
      printf '%s' "$out" | grep -qixF -- "quillbrawler: $line" || { echo "run_case $case_name: no \"$line\"" >&2; exit 1; }
    done ;;
  # The sample's level table is read at start-up: its levels and tiers, and a new player's matches.
  player-progression)
    expect 0 'player progression: 20 levels, the last at 22000 XP, tiers 1 to 4'
    printf '%s' "$out" | grep -qixF -- 'quillbrawler: player progression: level 1: 3 bots, locations InkpotArena 1' ||
      { echo "run_case $case_name: no level 1 line" >&2; exit 1; } ;;
  # A profile written by the profiles module (the game suite's helper) with player "Ada" at level 7:
  # the program selects her, names her on the board, builds the bots for her level, and writes her
  # back at the end with her coat and one more counted save.
  active-profile)
    mkdir -p "$work/save" "$work/cache"
    QOZ_PROFILE_OUT="$work/save" "$dir/../tests/test_game_app" --gtest_also_run_disabled_tests \
      --gtest_filter=ProfilesModuleTest.DISABLED_WriteAdaForTheProgram >/dev/null 2>&1 ||
      { echo "run_case $case_name: the profile could not be written" >&2; exit 1; }
    before=$(cksum < "$work/save/profile.dat")
    export QOZ_SAVE_DIR="$work/save" QOZ_CACHE_DIR="$work/cache"
    FRAMES=${PROFILE_FRAMES:-2400}
    expect 0 'bots built for a player of level 7' -seed 7 -ActiveProfile Ada -GameStates deathmatch.states
    printf '%s' "$out" | grep -qE '^quillbrawler:   [0-9]+\. Ada \(team' ||
      { echo "run_case $case_name: Ada is not on the board" >&2; exit 1; }
    [ "$(cksum < "$work/save/profile.dat")" != "$before" ] || { echo "run_case $case_name: not written" >&2; exit 1; }
    [ -s "$work/save/profile.bak" ] || { echo "run_case $case_name: no backup" >&2; exit 1; }
    QOZ_PROFILE_IN="$work/save/profile.dat" "$dir/../tests/test_game_app" --gtest_also_run_disabled_tests \
      --gtest_filter=ProfilesModuleTest.DISABLED_ReadAdaAfterTheProgram ||
      { echo "run_case $case_name: the written profile is not Ada's" >&2; exit 1; } ;;
  # The end of a match pays into the active profile, and the next run starts from what was saved:
  # "Bea" (one experience point from level 2) plays the bot match to its end twice on one save
  # folder; after the first run her file holds the experience, score and grind coins the match paid
  # and level 2 reached (with its grind bonus), and the second run adds its own.
  match-rewards)
    mkdir -p "$work/save" "$work/cache"
    QOZ_PROFILE_OUT="$work/save" "$dir/../tests/test_game_app" --gtest_also_run_disabled_tests \
      --gtest_filter=ProfilesModuleTest.DISABLED_WriteBeaForTheProgram >/dev/null 2>&1 ||
      { echo "run_case $case_name: the profile could not be written" >&2; exit 1; }
    export QOZ_SAVE_DIR="$work/save" QOZ_CACHE_DIR="$work/cache"
    bea() {
      QOZ_PROFILE_IN="$work/save/profile.dat" "$dir/../tests/test_game_app" --gtest_also_run_disabled_tests \
        --gtest_filter=ProfilesModuleTest.DISABLED_PrintBeaAfterTheProgram | grep '^Bea:'
    }
    # value <line> <name>: the number after the name.
    value() { printf '%s\n' "$1" | awk -v key="$2" '{ for (i = 2; i < NF; i += 2) if ($i == key) print $(i + 1) }'; }
    FRAMES=${REWARD_FRAMES:-12000}
    expect 0 'final scoreboard' -seed 7 -ActiveProfile Bea -GameStates deathmatch.states
    first=$(bea)
    expect 0 'final scoreboard' -seed 7 -ActiveProfile Bea -GameStates deathmatch.states
    second=$(bea)
    printf 'after run 1: %s\nafter run 2: %s\n' "$first" "$second"
    [ -n "$first" ] && [ -n "$second" ] || { echo "run_case $case_name: Bea was not read back" >&2; exit 1; }
    for key in xp score grind; do
      a=$(value "$first" $key) b=$(value "$second" $key)
      [ "$a" -gt 0 ] && [ "$b" -gt "$a" ] || { echo "run_case $case_name: $key $a then $b" >&2; exit 1; }
    done
    # Level 2's grind bonus is 150: more than that is the match's pay.
    [ "$(value "$first" xp)" -gt 99 ] && [ "$(value "$first" level)" -ge 2 ] && [ "$(value "$first" grind)" -gt 150 ] ||
      { echo "run_case $case_name: run 1 paid no match or gained no level" >&2; exit 1; }
    # The results pay once the match has ended and its clock stands still: their grind is in the file.
    [ "$(value "$first" match_grind)" -gt 0 ] && [ "$(value "$second" match_grind)" -gt 0 ] ||
      { echo "run_case $case_name: the results' pay was not written" >&2; exit 1; } ;;
  # The bot match played from the main menu pays into the profile too: Bea (99 XP) goes from the title
  # to Home, plays, the match is ended from the console, OK on the results goes back to Home, where
  # the run ends a few seconds later. The file holds the match's pay (its 10 XP take her to level 2).
  menu-match-rewards)
    mkdir -p "$work/save" "$work/cache"
    QOZ_PROFILE_OUT="$work/save" "$dir/../tests/test_game_app" --gtest_also_run_disabled_tests \
      --gtest_filter=ProfilesModuleTest.DISABLED_WriteBeaForTheProgram >/dev/null 2>&1 ||
      { echo "run_case $case_name: the profile could not be written" >&2; exit 1; }
    export QOZ_SAVE_DIR="$work/save/" QOZ_CACHE_DIR="$work/cache/"
    FRAMES=8000 expect 0 'frame written' -ActiveProfile Bea \
      -ScriptKey "Title,20,16;Tutorial,10,24;Home#2,20,16;Results,30,16" \
      -ScriptCommand "Match,60,EndMatch" -FrameDump "Home#3,150,$work/home.tga"
    bea=$(QOZ_PROFILE_IN="$work/save/profile.dat" "$dir/../tests/test_game_app" --gtest_also_run_disabled_tests \
      --gtest_filter=ProfilesModuleTest.DISABLED_PrintBeaAfterTheProgram | grep '^Bea:')
    printf 'after the match: %s\n' "$bea"
    xp=$(printf '%s\n' "$bea" | awk '{ for (i = 2; i < NF; i += 2) if ($i == "xp") print $(i + 1) }')
    grind=$(printf '%s\n' "$bea" | awk '{ for (i = 2; i < NF; i += 2) if ($i == "match_grind") print $(i + 1) }')
    [ -n "$xp" ] && [ "$xp" -gt 99 ] && [ "${grind:-0}" -gt 0 ] ||
      { echo "run_case $case_name: the match's pay is not in the file ($bea)" >&2; exit 1; } ;;
  # Ada's fidelity slot holds the sample mission "kill_3_enemies": the program restores it, completes
  # it on the local player's third kill of the seeded match (paying its grind into her wallets), ends
  # the match, launches the next missions on the results, and writes them into her file, which the
  # game suite reads back.
  missions)
    mkdir -p "$work/save" "$work/cache"
    QOZ_PROFILE_OUT="$work/save" "$dir/../tests/test_game_app" --gtest_also_run_disabled_tests \
      --gtest_filter=ProfilesModuleTest.DISABLED_WriteMissionPlayerForTheProgram >/dev/null 2>&1 ||
      { echo "run_case $case_name: the profile could not be written" >&2; exit 1; }
    export QOZ_SAVE_DIR="$work/save" QOZ_CACHE_DIR="$work/cache"
    FRAMES=${MISSION_FRAMES:-3000}
    expect 0 'mission completed: kill_3_enemies (fidelity slot), grind +100, xp +50, grind balance' \
      -seed 3 -ActiveProfile Ada -GameStates deathmatch.states -ScriptCommand "match,${MISSION_END_TICKS:-1500},EndMatch"
    order=$(printf '%s\n' "$out" | grep -E '^quillbrawler: (mission (restored|launched|completed):|entered state "results")' | sed 's/,.*//')
    # Her file holds the fidelity mission alone: the empty slots take theirs as she is set, before the
    # match, and the fidelity slot its next one once the results completed its mission.
    expected='quillbrawler: mission restored: kill_3_enemies (fidelity slot)
quillbrawler: mission launched: ink_collector (skill slot)
quillbrawler: mission launched: window_shopper (wildcard slot)
quillbrawler: mission completed: kill_3_enemies (fidelity slot)
quillbrawler: entered state "results"
quillbrawler: mission launched: reed_marksman (fidelity slot)'
    [ "$order" = "$expected" ] || { printf 'run_case %s: the missions went\n%s\n' "$case_name" "$order" >&2; exit 1; }
    QOZ_PROFILE_IN="$work/save/profile.dat" "$dir/../tests/test_game_app" --gtest_also_run_disabled_tests \
      --gtest_filter=ProfilesModuleTest.DISABLED_ReadMissionsAfterTheProgram ||
      { echo "run_case $case_name: the written profile does not hold the missions" >&2; exit 1; } ;;
  # Three short bot matches at fixed seeds on one save folder: "Cy" runs "regular" (three whole
  # matches in a row, a results condition) and "long_runner" (metres run by the motor). After each
  # match her file holds the streak's count and more metres; the third match completes the streak.
  objective-streak)
    mkdir -p "$work/save" "$work/cache"
    QOZ_PROFILE_OUT="$work/save" "$dir/../tests/test_game_app" --gtest_also_run_disabled_tests \
      --gtest_filter=ProfilesModuleTest.DISABLED_WriteStreakPlayerForTheProgram >/dev/null 2>&1 ||
      { echo "run_case $case_name: the profile could not be written" >&2; exit 1; }
    export QOZ_SAVE_DIR="$work/save" QOZ_CACHE_DIR="$work/cache"
    cy() {
      QOZ_PROFILE_IN="$work/save/profile.dat" "$dir/../tests/test_game_app" --gtest_also_run_disabled_tests \
        --gtest_filter=ProfilesModuleTest.DISABLED_PrintStreakAfterTheProgram | grep '^Cy:'
    }
    # field <line> <name>: the word after the name.
    field() { printf '%s\n' "$1" | awk -v key="$2" '{ for (i = 2; i < NF; i += 2) if ($i == key) print $(i + 1) }'; }
    FRAMES=${STREAK_FRAMES:-1800}
    metres=0 match=0
    for seed in 7 8 9; do
      match=$((match + 1))
      expect 0 'entered state "results"' -seed $seed -ActiveProfile Cy -GameStates deathmatch.states \
        -ScriptCommand "match,${STREAK_END_TICKS:-900},EndMatch"
      line=$(cy)
      printf 'after match %s: %s\n' "$match" "$line"
      [ -n "$line" ] || { echo "run_case $case_name: Cy was not read back after match $match" >&2; exit 1; }
      if [ $match -lt 3 ]; then
        [ "$(field "$line" matches)" = "$match" ] ||
          { echo "run_case $case_name: the streak holds $(field "$line" matches) after match $match" >&2; exit 1; }
      else
        printf '%s' "$out" | grep -qxF 'quillbrawler: mission completed: regular (fidelity slot), grind +120, xp +90, grind balance 120' ||
          printf '%s' "$out" | grep -q '^quillbrawler: mission completed: regular (fidelity slot)' ||
          { echo "run_case $case_name: the third match did not complete the streak" >&2; exit 1; }
        case ",$(field "$line" completed)," in *,regular,*) ;; *)
          echo "run_case $case_name: the file does not list the streak as completed" >&2; exit 1 ;; esac
      fi
      # The metres grow match by match while the mission runs.
      now=$(field "$line" metres)
      case ",$(field "$line" completed)," in *,long_runner,*) ;; *)
        awk -v a="$metres" -v b="$now" 'BEGIN { exit !(b > a) }' ||
          { echo "run_case $case_name: metres $metres then $now" >&2; exit 1; }
        metres=$now ;; esac
    done ;;
  # Cy is one match short of "regular" (fidelity slot). She runs (W held) through a match whose
  # results complete the streak, and leaves the results with OK: on the way to the main menu the
  # emptied slot takes its next mission, and her file keeps what the match gave (the metres, the
  # completed streak). The next run restores the new mission into the fidelity slot for its match.
  # ESC leaves the results the same way.
  mission-refill)
    # OK (16) and ESC (24) both leave the results, each on a save folder of its own.
    for key in 16 24; do
      rm -rf "$work/save" "$work/cache"
      mkdir -p "$work/save" "$work/cache"
      QOZ_PROFILE_OUT="$work/save" "$dir/../tests/test_game_app" --gtest_also_run_disabled_tests \
        --gtest_filter=ProfilesModuleTest.DISABLED_WriteStreakNearlyDoneForTheProgram >/dev/null 2>&1 ||
        { echo "run_case $case_name: the profile could not be written" >&2; exit 1; }
      export QOZ_SAVE_DIR="$work/save" QOZ_CACHE_DIR="$work/cache"
      FRAMES=${REFILL_FRAMES:-1800}
      expect 0 'entered state "mainmenu"' -seed 7 -ActiveProfile Cy -GameStates deathmatch.states \
        -ScriptCommand "match,${REFILL_END_TICKS:-900},EndMatch" -ScriptKey "match,60,44,400;Results,30,$key"
      order=$(printf '%s\n' "$out" |
        grep -E "^quillbrawler: (mission (launched|completed): [a-z_]* \\(fidelity|entered state \"(results|mainmenu)\"|key $key pressed)" |
        sed 's/,.*//; s/ in state.*//')
      launched=$(printf '%s\n' "$order" | sed -n 's/^quillbrawler: mission launched: \([a-z_]*\) (fidelity slot)$/\1/p')
      expected="quillbrawler: entered state \"results\"
quillbrawler: mission completed: regular (fidelity slot)
quillbrawler: key $key pressed
quillbrawler: mission launched: $launched (fidelity slot)
quillbrawler: entered state \"mainmenu\""
      [ -n "$launched" ] && [ "$order" = "$expected" ] ||
        { printf 'run_case %s: with key %s the fidelity slot went\n%s\n' "$case_name" "$key" "$order" >&2; exit 1; }
      line=$(QOZ_PROFILE_IN="$work/save/profile.dat" "$dir/../tests/test_game_app" --gtest_also_run_disabled_tests \
        --gtest_filter=ProfilesModuleTest.DISABLED_PrintStreakAfterTheProgram | grep '^Cy:')
      printf 'after the match left with key %s: %s\n' "$key" "$line"
      metres=$(printf '%s\n' "$line" | awk '{ for (i = 2; i < NF; i += 2) if ($i == "metres") print $(i + 1) }')
      awk -v m="${metres:--1}" 'BEGIN { exit !(m > 0) }' ||
        { echo "run_case $case_name: the metres of the match are not in the file ($line)" >&2; exit 1; }
      case "$line" in *" completed regular"*) ;; *)
        echo "run_case $case_name: the file does not list the streak as completed ($line)" >&2; exit 1 ;; esac
      FRAMES=300 expect 0 "mission restored: $launched (fidelity slot)" -ActiveProfile Cy -GameStates deathmatch.states
    done
    # The program ended while the results show (neither OK nor ESC): the slot the results emptied is
    # filled at the next start, before its first match.
    rm -rf "$work/save" "$work/cache"
    mkdir -p "$work/save" "$work/cache"
    QOZ_PROFILE_OUT="$work/save" "$dir/../tests/test_game_app" --gtest_also_run_disabled_tests \
      --gtest_filter=ProfilesModuleTest.DISABLED_WriteStreakNearlyDoneForTheProgram >/dev/null 2>&1 ||
      { echo "run_case $case_name: the profile could not be written" >&2; exit 1; }
    FRAMES=${REFILL_FRAMES:-1800} expect 0 'mission completed: regular (fidelity slot)' -seed 7 -ActiveProfile Cy \
      -GameStates deathmatch.states -ScriptCommand "match,${REFILL_END_TICKS:-900},EndMatch" -ScriptKey "match,60,44,400"
    case "$out" in *'entered state "mainmenu"'*)
      echo "run_case $case_name: the run left the results before it ended" >&2; exit 1 ;; esac
    FRAMES=300 expect 0 'entered state "match"' -ActiveProfile Cy -GameStates deathmatch.states
    filled=$(printf '%s\n' "$out" | grep -E '^quillbrawler: (mission (launched|restored): [a-z_]* \(fidelity slot\)|entered state "match")' |
      head -1)
    case "$filled" in "quillbrawler: mission launched: "*" (fidelity slot)"*) ;; *)
      printf 'run_case %s: the next start left the fidelity slot empty (%s)\n' "$case_name" "$filled" >&2; exit 1 ;; esac
    ;;
  # A first start as a player takes it: OK on the title, OK on the character screen (its name field
  # holds the host's name, as a first start fills it), OK on the tutorial, Play. The name entered is
  # the character's alias: the final board names the local player by it, and so does the profiles'
  # provider. From start-up through the results nothing reports a stand-in.
  character-alias)
    mkdir -p "$work/save" "$work/cache"
    export QOZ_SAVE_DIR="$work/save/" QOZ_CACHE_DIR="$work/cache/"
    FRAMES=${ALIAS_FRAMES:-6000} expect 0 'final scoreboard (4 players)' -seed 7 -GameStates bootstrap.states \
      -ScriptKey "Title,20,16;Character,20,16;Tutorial,20,16;Home#2,30,16" -ScriptCommand "match,${ALIAS_END_TICKS:-900},EndMatch"
    name=$(printf '%s\n' "$out" | sed -n 's/^quillbrawler: active player profile "\(.*\)" (body type [01]) of 1$/\1/p' | tail -n 1)
    [ -n "$name" ] || { echo "run_case $case_name: no character was made" >&2; exit 1; }
    printf '%s\n' "$out" | grep -E '^quillbrawler:   [0-9]+\. ' | grep -qF " $name (team 0): score" ||
      { echo "run_case $case_name: the final board does not name the local player \"$name\"" >&2; exit 1; }
    printf '%s\n' "$out" | grep '^quillbrawler: profile providers: PlayerProfiles:' | tail -n 1 | grep -qF "Alias \"$name\"" ||
      { echo "run_case $case_name: the profile's alias is not \"$name\"" >&2; exit 1; }
    ! printf '%s\n' "$out" | grep -F 'not available yet' ||
      { echo "run_case $case_name: the run reports a stand-in" >&2; exit 1; } ;;
  # The community manager reads the sample community document at start-up, runs the login sequence
  # and keeps the services' switches in its backup in the save folder.
  community-start)
    mkdir -p "$work/save" "$work/cache"
    # The sample's configuration with Game Center on a port that refuses (the sample's own may be in use).
    printf '#!/bin/sh\nexec python3 "%s" "%s" "%s" "%s" "$@"\n' "$(dirname "$0")/game_center_port.py" \
      "$(dirname "$0")/../../data/GameApp.cfg" "$(cd "$work" && pwd)/refused.cfg" "$prog" >"$work/refusing" && chmod +x "$work/refusing" || exit 1
    prog="$work/refusing"
    export QOZ_SAVE_DIR="$work/save" QOZ_CACHE_DIR="$work/cache"
    FRAMES=30 expect 0 'community manager: Community.bin: 18 of 18 services set up; communities: Game Center GlenwickLite'
    ! printf '%s' "$out" | grep -qE '^social queue: (Mail|Twitter): not available yet$' ||
      { echo "run_case $case_name: the queue says a service of the sample is missing" >&2; exit 1; }
    # Without a community back end both logins end unavailable, and the set-up is done.
    printf '%s' "$out" | grep -qxF 'community manager: set up; login states: Game Center 3, GlenwickLite 3' ||
      { echo "run_case $case_name: no set-up with the login states" >&2; exit 1; }
    grep -qai cantwitter "$work/save/CommMgrBackUp.dat" ||
      { echo "run_case $case_name: no backup of the switches" >&2; exit 1; } ;;
  # The sample's live events are read at start-up: the included archive first, then the two-tier rally
  # with its prizes, modes and the configurations it hands to matches.
  events)
    expect 0 'live events: reed_week inkpot_rally'
    for line in 'live event reed_week: tiers 1 reed_week_kills (gilded_reed); modes MULTIPLAYER/TEAM_DEATHMATCH MULTIPLAYER/DEATHMATCH; configurations none; level stats none' \
      'live event inkpot_rally: tiers 1 rally_hunter (hand_grenade,ink_hood) 2 rally_finisher (crimson_hood); modes SINGLEPLAYER/TEAM_DEATHMATCH SINGLEPLAYER/DEATHMATCH MULTIPLAYER/TEAM_DEATHMATCH MULTIPLAYER/DEATHMATCH; configurations awards shop_changes tip_screens pickups_config hud; level stats yes'; do
      printf '%s' "$out" | grep -qixF -- "quillbrawler: $line" || { echo "run_case $case_name: no \"$line\"" >&2; exit 1; }
    done ;;
  # The daily reward across runs on one save folder, with the calendar set by -Today: the first claim
  # pays day 1, the next day's run pays day 2 from the saved profile, a second run that day pays
  # nothing, and a run after a missed day starts the cycle again; with the clock set back a day, and
  # forward again to the claim's day, nothing is paid until the next day. The profile file holds the claim.
  daily-reward)
    mkdir -p "$work/save" "$work/cache"
    export QOZ_SAVE_DIR="$work/save" QOZ_CACHE_DIR="$work/cache"
    reward() {
      QOZ_PROFILE_IN="$work/save/profile.dat" "$dir/../tests/test_game_app" --gtest_also_run_disabled_tests \
        --gtest_filter=EngagementTest.DISABLED_PrintDailyRewardAfterTheProgram | grep '^daily reward:'
    }
    FRAMES=${DAILY_FRAMES:-120}
    expect 0 'daily reward day 1: 100 Grind, 14 hours to the next reward' -GameStates daily_reward.states -Today 2026-12-17T10:00
    first=$(reward)
    expect 0 'daily reward day 2: 250 Grind, 1 hours to the next reward' -GameStates daily_reward.states -Today 2026-12-18T23:30
    second=$(reward)
    expect 0 'entered state "rewards"' -GameStates daily_reward.states -Today 2026-12-18T23:50
    if printf '%s' "$out" | grep -q 'daily reward day'; then echo "run_case $case_name: paid twice on one day" >&2; exit 1; fi
    expect 0 'daily reward day 1: 100 Grind' -GameStates daily_reward.states -Today 2026-12-21T08:00
    # The clock set back a day (the claim 14 hours ahead), then forward to the claim's day again: no
    # reward either time; the next day pays day 2.
    for today in 2026-12-20T10:00 2026-12-21T09:00 2026-12-20T23:00; do
      expect 0 'entered state "rewards"' -GameStates daily_reward.states -Today $today
      if printf '%s' "$out" | grep -q 'daily reward day'; then
        echo "run_case $case_name: paid at $today after the claim of 2026-12-21" >&2; exit 1
      fi
    done
    expect 0 'daily reward day 2: 250 Grind' -GameStates daily_reward.states -Today 2026-12-22T09:00
    printf 'after run 1: %s\nafter run 2: %s\n' "$first" "$second"
    [ "$first" = 'daily reward: index 0 date 2026-12-17' ] && [ "$second" = 'daily reward: index 1 date 2026-12-18' ] ||
      { echo "run_case $case_name: the profile does not hold the claims" >&2; exit 1; } ;;
  # An achievement earned in the seeded bot match ("first_blood", the local player's first kill) and a
  # buy suggestion made from the sample rules when the results are in; the next run on the same save
  # folder lists the achievement completed from the local save and does not run it again.
  achievements)
    mkdir -p "$work/save" "$work/cache"
    export QOZ_SAVE_DIR="$work/save" QOZ_CACHE_DIR="$work/cache"
    FRAMES=${ACHIEVEMENT_FRAMES:-3000}
    expect 0 'achievement completed: first_blood' -seed 7 -GameStates deathmatch.states \
      -ScriptCommand "match,${ACHIEVEMENT_END_TICKS:-1500},EndMatch"
    printf '%s' "$out" | grep -q '^quillbrawler: achievements (local save): [0-9]* running, completed: none$' ||
      { echo "run_case $case_name: the first run did not start from an empty state" >&2; exit 1; }
    # The completion's banner, in the English text with the achievement's title, not its id or text key.
    printf '%s' "$out" | grep -q '^quillbrawler: notification banner 0 "First blood unlocked!"$' ||
      { echo "run_case $case_name: the achievement's banner does not show its English text" >&2; exit 1; }
    printf '%s' "$out" | grep -q '^quillbrawler: buy suggestion match_results_left: [a-z_]*$' &&
      ! printf '%s' "$out" | grep -q '^quillbrawler: buy suggestion match_results_left: none$' ||
      { echo "run_case $case_name: no buy suggestion at the results" >&2; exit 1; }
    FRAMES=120 expect 0 'achievements (local save): ' -GameStates deathmatch.states
    printf '%s' "$out" | grep -q '^quillbrawler: achievements (local save): [0-9]* running, completed:.* first_blood' ||
      { echo "run_case $case_name: the next run does not list the achievement completed" >&2; exit 1; }
    if printf '%s' "$out" | grep -q 'achievement completed: first_blood'; then
      echo "run_case $case_name: the completed achievement ran again" >&2; exit 1
    fi ;;
  *) echo "run_case: no case \"$case_name\"" >&2; exit 2 ;;
esac
