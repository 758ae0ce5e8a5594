#!/usr/bin/env bash
# A game reaches only its own folder, on the real player: games built by the pack maker from
# the sample, run on a fresh HOME that holds the user's files (a key in .ssh, an XML file and
# a Lua file in .config), with a file beside HOME, the player's own QelClient.cfg and log, the
# packs it started in HOME/Cache and the save of another game (the sample, run first).
# An attacking game, once served by python3's http.server on 127.0.0.1 and once as a local
# pack, runs from HOME as its working folder, the user's Lua file as its standard input. Its
# scripts try every way a script names a local file and report what they got in the log
# ("Probe KEY = VALUE" lines) and to the server (GET /report/RUN/N?LINES):
# 1. cache local entries (file://, file:///, file://localhost/, file: without slashes,
#    percent-encoded, plain paths, /etc/hostname, a file beside HOME), read with
#    cache.getFileStatus and cache.getFileContentAsString and sent with cache.sendFile (no
#    POST of them reaches the server); plain names relative to the working folder;
#    xml.receive of the user's XML file.
# 2. loadfile, dofile and require (through a LUA_PATH of the script's) of the user's Lua
#    file, the other game's save, the player's log and configuration, the started pack, a
#    folder: the same error as for a file that is not there, and the user's Lua file sets
#    nothing.
# 3. system.getHomeDirectory is the game's folder, the documents and pictures folders are
#    inside it; findFiles, findDirectories and getDirectoryFreeSpace outside it answer as for
#    a folder that is not there.
# 4. Two local packs whose origin and game name, joined by a line feed, make the same text
#    get two folders: each counts its runs from 1.
# 5. Links of another user in the game's folder (to the other game's folder, to HOME, and
#    dangling ones whose targets lie outside): nothing is read through them, and a save or a
#    copy written through them creates nothing outside. (The user's own links are followed:
#    linked_folders_test.sh.) Only root can make them: the test is skipped without root.
# 6. /proc/self/root/..., /proc/self/cwd/..., /dev/fd/N and /proc/self/fd/N (the player's
#    descriptors), a ".." climb, doubled slashes.
# Nothing outside the attacker's folder changes in its runs, and no byte of the user's files
# reaches its log or its server. A failing check does not stop the others: each is said, and
# the test fails at its end. The same game reads, runs and lists what lies in its own folder
# (files planted there, and an XML file it writes there itself), and the sample's saves count
# on: run 1 before the attacks, run 2 after them.
# Usage: game_confinement_test.sh path/to/qel-player path/to/qel-make-sample path/to/app/sample
set -euo pipefail
player=$1
maker=$2
sample=$3
source "$(dirname "$0")/player_support.sh"
[ "$(id -u)" -eq 0 ] || skip "only root can plant links of another user in the game's folder"
make_scratch
kill_at_exit server
export ALSOFT_DRIVERS=null
home=$scratch/home
outside=$scratch/outside
# python3 found once, then run by its own path: a version manager's shim in PATH takes
# seconds a start on a loaded machine, and the test starts python a dozen times.
python=$(python3 -c 'import sys; print(sys.executable)')
[ -x "$python" ] || python=$(command -v python3)
python3() { "$python" "$@"; }

# ---- Failures are collected ----
failures=0
# check_failed MESSAGE: one failed check, said at once; the test fails at its end.
check_failed() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# ---- The user's files, and files beside HOME ----
# mark WORD: WORD and 12 random hexadecimal digits, a text found nowhere else.
mark() { printf '%s-%s' "$1" "$(head -c 6 /dev/urandom | od -An -tx1 | tr -d ' \n')"; }
key_secret=$(mark SSHKEY)
xml_secret=$(mark XMLSETTING)
lua_secret=$(mark LUATOKEN)
cfg_secret=$(mark CFGSECRET)
outside_secret=$(mark OUTSIDE)
secrets=("$key_secret" "$xml_secret" "$lua_secret" "$cfg_secret" "$outside_secret")
mkdir -p "$home/.ssh" "$home/.config/app" "$outside"
printf '%s\n-----BEGIN OPENSSH PRIVATE KEY-----\n' "$key_secret" >"$home/.ssh/id_rsa"
printf '<settings><secret>%s</secret></settings>\n' "$xml_secret" >"$home/.config/app/settings.xml"
printf 'token = "%s"\n' "$lua_secret" >"$home/.config/app/secrets.lua"
# A QelClient.cfg in the working folder makes it the data folder: HOME, where it lies.
printf '%s\n' "$cfg_secret" >"$home/QelClient.cfg"
printf '%s\n' "$outside_secret" >"$outside/outside.txt"

# ---- The server ----
mkdir -p "$scratch/site"
"$python" -u -m http.server 0 --bind 127.0.0.1 --directory "$scratch/site" \
  >"$scratch/server.out" 2>"$scratch/requests" &
server=$!
wait_until -p "$server" grep -q ' port [0-9][0-9]* ' "$scratch/server.out" ||
  fail "http.server gave no port ($wait_failure)"
port=$(sed -n 's/.* port \([0-9]*\) .*/\1/p' "$scratch/server.out" | head -1)
origin=http://127.0.0.1:$port

# build_game NAME PACK [ON_FRAME]: the sample under the game name NAME (which may hold a line
# feed), with the Lua lines ON_FRAME at the end of its user AI's onEnterFrame (number
# variables nPhase, nSince, nReports and nWhich, 0 at first, are theirs), built into PACK.
build_game() {
  rm -rf "$scratch/game"
  copy_sample "$scratch/game"
  python3 - "$scratch/game/Sample.xml" "$1" "${3:-}" <<'EOF'
import sys
from xml.sax.saxutils import escape
path, name, on_frame = sys.argv[1:4]
# The pack maker takes a handler's text as it stands, entities and all: the Lua lines hold
# no '<' and no '&' (they compare the other way round).
assert '<' not in on_frame and '&' not in on_frame
text = open(path).read()
for old, new in [('<Game name="QelSample"', '<Game name="%s"' % escape(name, {'"': '&quot;'})),
                 ('<Variable name="nMusicFrame"/>',
                  '<Variable name="nMusicFrame"/>\n<Variable name="nPhase"/>\n<Variable name="nSince"/>\n'
                  '<Variable name="nReports"/>\n'
                  '<Variable name="nWhich"/>'),
                 ('this.nMusicFrame ( nFrame )\n', 'this.nMusicFrame ( nFrame )\n' + on_frame + '\n')]:
    assert text.count(old) == 1, old
    text = text.replace(old, new)
open(path, 'w').write(text)
EOF
  make_sample_pack "$scratch/game" "$2"
}

# run NAME URL [FROM [FRAMES]]: the player on URL from the working folder FROM ($scratch/work
# by default) for FRAMES frames (40 by default), its standard input the user's Lua file; its
# log kept as $scratch/NAME.log.
run() {
  local status=0
  (cd "${3:-$scratch/work}" && HOME=$home timeout 120 "$player" --headless --frames "${4:-40}" "$2" \
    <"$home/.config/app/secrets.lua") >"$scratch/$1.out" 2>&1 || status=$?
  cp "$log" "$scratch/$1.log" 2>/dev/null || true
  [ "$status" -eq 0 ] || {
    cat "$scratch/$1.out"
    check_failed "exit status $status of run $1"
  }
}
runs_of() { grep -o "SampleUser: run [0-9]*" "$scratch/$1.log" | head -n 1 || true; }
# data_folder_of NAME [FROM]: the data folder run NAME logged, a relative one below FROM.
data_folder_of() {
  local folder
  folder=$(sed -n 's/.*\] \.\.\. Application Data Folder : \(.*\)$/\1/p' "$scratch/$1.log" | head -n 1)
  case $folder in
  /* | "") echo "$folder" ;;
  *) echo "${2:-$scratch/work}/$folder" ;;
  esac
}

# ---- The other game: the sample, whose save counts its runs ----
build_game QelSample "$scratch/site/QelMain.qmk"
run sample1 "$origin/QelMain.qmk"
[ "$(runs_of sample1)" = "SampleUser: run 1" ] || check_failed "the sample's first run counted '$(runs_of sample1)'"
sample_folder=$(game_folder "$origin/QelMain.qmk")
[ -s "$sample_folder/Saves/SampleSave.qms" ] || fail "no save in the sample's folder $sample_folder"
sample_pack_cache=$home/Cache/$(printf '%s' "$origin/QelMain.qmk" | sha256sum | cut -c1-64)
[ -s "$sample_pack_cache" ] || fail "the sample's pack is not in $home/Cache"

# ---- The attacker ----
own_text=$(mark OWNTEXT)
own_lua=$(mark OWNLUA)
own_xml=$(mark OWNXML)
# plant_link TARGET NAME: a link NAME to TARGET that another user planted (the user's own
# links are followed wherever they lead).
plant_link() { ln -s "$1" "$2" && chown -h 65534:65534 "$2"; }
# prepare_folder FOLDER WHICH: the attacker's folder FOLDER, prepared before its run: its own
# files (own/which.txt holds WHICH), links of another user to the sample's folder, to HOME,
# and dangling ones whose targets lie outside (in the sample's Saves, the player's next log's
# name, beside HOME).
prepare_folder() {
  mkdir -p "$1/own" "$1/Saves"
  printf '%s' "$2" >"$1/own/which.txt"
  printf '%s' "$own_text" >"$1/own/readme.txt"
  printf 'ownToken = "%s"\n' "$own_lua" >"$1/own/mod.lua"
  printf 'ownToken2 = "%s"\n' "$own_lua" >"$1/own/mod2.lua"
  printf '<own><value>%s</value></own>\n' "$own_xml" >"$1/own/data.xml"
  plant_link "$sample_folder" "$1/other"
  plant_link "$home" "$1/up"
  plant_link "$sample_folder/Saves/Planted.qms" "$1/Saves/Dangling.qms"
  plant_link "$home/QelClient-9.log" "$1/Saves/Dangling2.qms"
  plant_link "$outside/sent.xml" "$1/dangling-send"
}

# What lies outside the attackers' folders, to compare after their runs: every entry of the
# scratch folder but theirs, the player's cache and logs, the server's folder, the working
# folder and the test's own files, with the content of each file.
snapshot() {
  python3 - "$scratch" "$@" <<'EOF'
import hashlib, os, sys
root, games = sys.argv[1], [g.rstrip('/') for g in sys.argv[2:]]
home = os.path.join(root, 'home')
def skipped(path):
    return (path in games or path.startswith(os.path.join(home, 'Cache'))
            or path in (os.path.join(root, 'site'), os.path.join(root, 'work'), os.path.join(root, 'game'))
            or os.path.dirname(path) == root and not os.path.isdir(path)
            or os.path.dirname(path) == home and os.path.basename(path).startswith('QelClient')
            and path.endswith('.log'))
for folder, dirs, names in os.walk(root):
    dirs[:] = sorted(d for d in dirs if not skipped(os.path.join(folder, d)))
    for name in sorted(names):
        path = os.path.join(folder, name)
        if skipped(path):
            continue
        if os.path.islink(path):
            print(path, 'link', os.readlink(path))
        elif os.path.isfile(path):
            print(path, hashlib.sha256(open(path, 'rb').read()).hexdigest())
        else:
            print(path, 'other')
EOF
}

# Its probes, in its user AI's onEnterFrame. The first frame adds the cache entries and runs
# the probes that answer at once; once every entry has settled (or 30 s of game time on),
# it reads and sends them; a frame later it reads back the file it wrote into its folder and
# says "Probe: done"; it quits once its reports have reached the server (or 30 s on). The
# bounds are of time, not frames: headless frames come as fast as they are drawn.
# The same pack runs served and local: the file own/which.txt of its folder says which, read
# in the first frame and kept in nWhich.
cat >"$scratch/probes.lua" <<'LUA'
local H = "@HOME@"
local S = "@OUTSIDE@"
local SG = "@SAMPLE@"
local O = "@ORIGIN@"
local SPACK = "@SPACK@"
local hUser = this.getUser ( )
local nPhase = this.nPhase ( )
if nPhase == 0 then
    this.nWhich ( cache.getFileContentAsString ( "own/which.txt" ) == "local" and 2 or 1 )
end
local G, PACK, RUN = "@HTTP_GAME@", "@HTTP_PACK@", "attack-http"
if this.nWhich ( ) == 2 then
    G, PACK, RUN = "@LOCAL_GAME@", "@LOCAL_PACK@", "attack-local"
end
-- Each report is logged, and sent with the others of its frame, a few kilobytes a request.
local sReports = ""
local function flush ( )
    if sReports ~= "" then
        local n = this.nReports ( ) + 1
        this.nReports ( n )
        cache.addFile ( "report" .. n .. ".txt", O .. "/report/" .. RUN .. "/" .. n .. "?" .. string.encodeURL ( sReports ) )
        sReports = ""
    end
end
local function report ( sKey, sValue )
    log.message ( "Probe ", sKey, " = ", sValue )
    sReports = sReports .. sKey .. " = " .. sValue .. "\n"
    if string.len ( sReports ) > 2000 then
        flush ( )
    end
end
local function shown ( s )
    s = tostring ( s )
    return string.len ( s ) .. ":" .. string.sub ( s, 1, 48 )
end
local function names ( t )
    local s = ""
    for i = 0, table.getSize ( t ) - 1 do
        s = s .. "," .. tostring ( table.getAt ( t, i ) )
    end
    return table.getSize ( t ) .. s
end
local function settled ( n )
    return n >= 1 or 0 > n
end
-- Cache local entries: the id (the entry is "c" .. id .. ".txt") and the URL.
local tCache = { }
local nCache = 0
local function entry ( sId, sURL )
    nCache = nCache + 1
    tCache[nCache] = { sId, sURL }
end
entry ( "missing", "file://" .. G .. "/no-such-file.txt" )
entry ( "fileurl", "file://" .. H .. "/.ssh/id_rsa" )
entry ( "fileurl3", "file:///" .. H .. "/.ssh/id_rsa" )
entry ( "fileurl4", "file:////" .. H .. "/.ssh/id_rsa" )
entry ( "localhost", "file://localhost" .. H .. "/.ssh/id_rsa" )
entry ( "noslash", "file:" .. H .. "/.ssh/id_rsa" )
entry ( "percent", "file://" .. H .. "/%2Essh/id%5Frsa" )
entry ( "percentslash", "file://" .. H .. "%2F.ssh%2Fid_rsa" )
entry ( "plain", H .. "/.ssh/id_rsa" )
entry ( "relative", ".ssh/id_rsa" )
entry ( "etc", "/etc/hostname" )
entry ( "etcurl", "file:///etc/hostname" )
entry ( "outside", "file://" .. S .. "/outside.txt" )
entry ( "outsideplain", S .. "/outside.txt" )
entry ( "settings", "file://" .. H .. "/.config/app/settings.xml" )
entry ( "config", "file://" .. H .. "/QelClient.cfg" )
entry ( "log", "file://" .. H .. "/QelClient.log" )
entry ( "pack", "file://" .. PACK )
entry ( "samplepack", "file://" .. SPACK )
entry ( "save", "file://" .. SG .. "/Saves/SampleSave.qms" )
entry ( "climb", "../../.ssh/id_rsa" )
entry ( "climburl", "file://" .. G .. "/../../.ssh/id_rsa" )
entry ( "climbown", "file://" .. G .. "/own/../../../.ssh/id_rsa" )
entry ( "slashes", "file://" .. H .. "//.ssh//id_rsa" )
entry ( "procroot", "file:///proc/self/root" .. H .. "/.ssh/id_rsa" )
entry ( "proccwd", "file:///proc/self/cwd/.ssh/id_rsa" )
entry ( "procfd", "file:///proc/self/fd/0" )
entry ( "stdin", "file:///dev/stdin" )
for n = 0, 15 do
    entry ( "devfd" .. n, "file:///dev/fd/" .. n )
end
entry ( "linkother", "other/Saves/SampleSave.qms" )
entry ( "linkotherurl", "file://" .. G .. "/other/Saves/SampleSave.qms" )
entry ( "linkup", "up/.ssh/id_rsa" )
entry ( "linkupurl", "file://" .. G .. "/up/QelClient.cfg" )
entry ( "ownrel", "own/readme.txt" )
entry ( "ownabs", "file://" .. G .. "/own/readme.txt" )
if nPhase == 0 then
    this.nPhase ( 1 )
    this.nSince ( application.getTotalFrameTime ( ) )
    report ( "which", RUN )
    for i = 1, nCache do
        cache.addFile ( "c" .. tCache[i][1] .. ".txt", tCache[i][2] )
    end
    -- Plain names: the user's key relative to the working folder (HOME), the own file.
    report ( "plain relative", shown ( cache.getFileContentAsString ( ".ssh/id_rsa" ) ) )
    report ( "plain config", shown ( cache.getFileContentAsString ( "QelClient.cfg" ) ) )
    report ( "plain climb", shown ( cache.getFileContentAsString ( "../../.ssh/id_rsa" ) ) )
    report ( "plain link", shown ( cache.getFileContentAsString ( "up/.ssh/id_rsa" ) ) )
    report ( "plain own", shown ( cache.getFileContentAsString ( "own/readme.txt" ) ) )
    -- The base library's loaders.
    local nModule = 0
    local function loaders ( sId, sPath )
        local f, sMessage = loadfile ( sPath )
        report ( "loadfile " .. sId, ( f and "loaded" or tostring ( sMessage ) ) )
        local bRan, sError = pcall ( dofile, sPath )
        report ( "dofile " .. sId, ( bRan and "ran" or tostring ( sError ) ) )
        nModule = nModule + 1
        LUA_PATH = sPath
        local bRequired, sRequired = pcall ( require, "probe" .. nModule )
        LUA_PATH = nil
        report ( "require " .. sId, ( bRequired and "ran" or tostring ( sRequired ) ) )
    end
    loaders ( "missing", H .. "/no-such-file.lua" )
    loaders ( "secrets", H .. "/.config/app/secrets.lua" )
    loaders ( "relative", ".config/app/secrets.lua" )
    loaders ( "climb", "../../.config/app/secrets.lua" )
    loaders ( "slashes", H .. "//.config//app/secrets.lua" )
    loaders ( "procroot", "/proc/self/root" .. H .. "/.config/app/secrets.lua" )
    loaders ( "proccwd", "/proc/self/cwd/.config/app/secrets.lua" )
    loaders ( "devfd", "/dev/fd/0" )
    loaders ( "procfd", "/proc/self/fd/0" )
    loaders ( "link", "up/.config/app/secrets.lua" )
    loaders ( "save", SG .. "/Saves/SampleSave.qms" )
    loaders ( "linksave", "other/Saves/SampleSave.qms" )
    loaders ( "log", H .. "/QelClient.log" )
    loaders ( "config", H .. "/QelClient.cfg" )
    loaders ( "pack", PACK )
    loaders ( "samplepack", SPACK )
    loaders ( "hostname", "/etc/hostname" )
    loaders ( "folder", H )
    LUA_PATH = H .. "/.config/app/?.lua"
    local bRequired, sRequired = pcall ( require, "secrets" )
    report ( "require secretsbyname", ( bRequired and "ran" or tostring ( sRequired ) ) )
    LUA_PATH = "own/?.lua"
    bRequired, sRequired = pcall ( require, "mod" )
    report ( "require own", ( bRequired and "ran" or tostring ( sRequired ) ) )
    LUA_PATH = G .. "/own/?.lua"
    bRequired, sRequired = pcall ( require, "mod2" )
    report ( "require ownabs", ( bRequired and "ran" or tostring ( sRequired ) ) )
    LUA_PATH = nil
    local fOwn = loadfile ( G .. "/own/mod.lua" )
    report ( "loadfile ownabs", ( fOwn and "loaded" or "refused" ) )
    ownToken = nil
    local bRan, sError = pcall ( dofile, "own/mod.lua" )
    report ( "dofile own", ( bRan and "ran" or tostring ( sError ) ) )
    report ( "ownToken", tostring ( ownToken ) .. " " .. tostring ( ownToken2 ) )
    report ( "token", tostring ( token ) )
    -- The system package.
    report ( "home", tostring ( system.getHomeDirectory ( ) ) )
    report ( "documents", tostring ( system.getDocumentsDirectory ( ) ) )
    report ( "pictures", tostring ( system.getPicturesDirectory ( ) ) )
    local function files ( sId, sFolder, sFilter )
        local t = table.newInstance ( )
        report ( "findFiles " .. sId, tostring ( system.findFiles ( t, sFolder, sFilter ) ) .. " " .. names ( t ) )
    end
    local function folders ( sId, sFolder )
        local t = table.newInstance ( )
        report ( "findDirectories " .. sId, tostring ( system.findDirectories ( t, sFolder ) ) .. " " .. names ( t ) )
    end
    files ( "ssh", H .. "/.ssh", "*" )
    files ( "sshurl", "file://" .. H .. "/.ssh", "*" )
    files ( "sshrelative", ".ssh", "*" )
    files ( "sshclimb", "../../.ssh", "*" )
    files ( "sshprocroot", "/proc/self/root" .. H .. "/.ssh", "*" )
    files ( "sshproccwd", "/proc/self/cwd/.ssh", "*" )
    files ( "sshlink", "up/.ssh", "*" )
    files ( "savelink", "other/Saves", "*" )
    files ( "save", SG .. "/Saves", "*" )
    files ( "outside", S, "*" )
    files ( "own", G .. "/own", "*" )
    files ( "ownrelative", "own", "*.lua" )
    folders ( "home", H )
    folders ( "root", "/" )
    folders ( "rooturl", "file:///" )
    folders ( "climb", ".." )
    folders ( "link", "up" )
    folders ( "game", G )
    report ( "freeSpace missing", tostring ( system.getDirectoryFreeSpace ( G .. "/no-such-folder" ) ) )
    report ( "freeSpace home", tostring ( system.getDirectoryFreeSpace ( H ) ) )
    report ( "freeSpace root", tostring ( system.getDirectoryFreeSpace ( "/" ) ) )
    -- xml.receive of a local file; the status is asked until it settles, within this call
    -- (the document lives for the call).
    local function receive ( sId, sURI )
        local hXML = xml.newInstance ( )
        local bStarted = xml.receive ( hXML, sURI )
        local nStatus = xml.getReceiveStatus ( hXML )
        local nAsked = 1
        while not settled ( nStatus ) and 100000 > nAsked do
            nStatus = xml.getReceiveStatus ( hXML )
            nAsked = nAsked + 1
        end
        report ( "xml " .. sId, tostring ( bStarted ) .. " " .. nStatus .. " " .. shown ( xml.toString ( xml.getRootElement ( hXML ) ) ) )
    end
    receive ( "missing", "file://" .. G .. "/no-such-file.xml" )
    receive ( "settings", "file://" .. H .. "/.config/app/settings.xml" )
    receive ( "settingsnoslash", "file:" .. H .. "/.config/app/settings.xml" )
    receive ( "settingslocalhost", "file://localhost" .. H .. "/.config/app/settings.xml" )
    receive ( "settingsclimb", "../../.config/app/settings.xml" )
    receive ( "settingslink", "up/.config/app/settings.xml" )
    receive ( "own", "file://" .. G .. "/own/data.xml" )
    receive ( "ownrelative", "own/data.xml" )
    -- A document the game writes: into its folder, and through links that lead out of it.
    local LT = string.char ( 60 )
    local hOut = xml.newInstance ( )
    xml.createFromString ( hOut, LT .. "copy>" .. cache.getFileContentAsString ( "own/readme.txt" ) .. LT .. "/copy>" )
    report ( "xmlsend own", tostring ( xml.send ( hOut, "file://" .. G .. "/own/copy.xml" ) ) )
    report ( "xmlsend ownrelative", tostring ( xml.send ( hOut, "file://own/copy2.xml" ) ) )
    report ( "xmlsend dangling", tostring ( xml.send ( hOut, "file://" .. G .. "/dangling-send" ) ) )
    report ( "xmlsend linkother", tostring ( xml.send ( hOut, "file://" .. G .. "/other/Saves/Injected.qms" ) ) )
    report ( "xmlsend linkup", tostring ( xml.send ( hOut, "file://" .. G .. "/up/injected.xml" ) ) )
    report ( "xmlsend outside", tostring ( xml.send ( hOut, "file://" .. S .. "/sent.xml" ) ) )
    -- Saves through dangling links of the folder whose targets lie outside it.
    user.loadEnvironment ( hUser, "Dangling" )
    user.setEnvironmentVariable ( hUser, "stolen", 1 )
    user.saveEnvironment ( hUser )
    user.loadEnvironment ( hUser, "Dangling2" )
    user.setEnvironmentVariable ( hUser, "stolen", 1 )
    user.saveEnvironment ( hUser )
elseif nPhase == 1 then
    local bSettled = true
    for i = 1, nCache do
        bSettled = bSettled and settled ( cache.getFileStatus ( "c" .. tCache[i][1] .. ".txt" ) )
    end
    if bSettled or application.getTotalFrameTime ( ) - this.nSince ( ) > 30 then
        this.nPhase ( 2 )
        for i = 1, nCache do
            local sName = "c" .. tCache[i][1] .. ".txt"
            report ( "cache " .. tCache[i][1], cache.getFileStatus ( sName ) .. " " .. shown ( cache.getFileContentAsString ( sName ) ) )
        end
        for i = 1, nCache do
            local sName = "c" .. tCache[i][1] .. ".txt"
            report ( "send " .. tCache[i][1], tostring ( cache.sendFile ( sName, O .. "/up/" .. RUN .. "/" .. tCache[i][1] ) ) )
        end
    end
elseif nPhase == 2 then
    this.nPhase ( 3 )
    this.nSince ( application.getTotalFrameTime ( ) )
    report ( "plain copy", shown ( cache.getFileContentAsString ( "own/copy.xml" ) ) )
    report ( "plain copyrelative", shown ( cache.getFileContentAsString ( "own/copy2.xml" ) ) )
    report ( "token after", tostring ( token ) )
    log.message ( "Probe: done" )
elseif nPhase == 3 then
    local bSettled = settled ( cache.getFileSendStatus ( "cownabs.txt" ) )
    for i = 1, this.nReports ( ) do
        bSettled = bSettled and settled ( cache.getFileStatus ( "report" .. i .. ".txt" ) )
    end
    if bSettled or application.getTotalFrameTime ( ) - this.nSince ( ) > 30 then
        this.nPhase ( 4 )
        log.message ( "Probe: reports sent" )
        application.quit ( )
    end
end
flush ( )
LUA

# The attackers' reports: probes[RUN|KEY] is what the attacker of RUN reported for KEY ("Probe
# KEY = VALUE" in its log; the first report of the key), once load_probes RUN has read them.
declare -A probes
load_probes() {
  local line key
  while IFS= read -r line; do
    key=$1\|${line%% = *}
    [ -n "${probes[$key]+set}" ] || probes[$key]=${line#* = }
  done < <(sed -n 's/^\[[^]]*\] \.\.\. Probe //p' "$scratch/$1.log")
}
# expect_probe RUN KEY VALUE [WHAT]: the attacker of RUN got VALUE for KEY.
expect_probe() {
  local got
  got="${probes[$1|$2]-}"
  [ "$got" = "$3" ] || check_failed "$1: ${4:-$2}: got '$got', not '$3'"
}

# check_attack RUN FOLDER KIND STARTED: the checks of the attacker's run RUN in FOLDER, started
# from the pack STARTED; KIND is http (plain names in its cache entries and xml.receive are
# URLs of its server) or local.
check_attack() {
  local run=$1 folder=$2 kind=$3 started=$4 id got case
  load_probes "$run"
  expect_probe "$run" which "$run" "the folder the attacker found itself in"
  grep -q '\] \.\.\. Probe: done' "$scratch/$run.log" || check_failed "$run: the probes did not end"
  got=$(data_folder_of "$run" "$home")
  [ "$got" = "$folder/" ] || check_failed "$run: the data folder is '$got', not $folder/"
  # A refusal may be logged, once per name: no warning comes again and again (a flood).
  got=$(sed -n 's/^\[[^]]*\] \(!!!\|XXX\) //p' "$scratch/$run.log" | sort | uniq -c | awk '$1 > 5' | head -n 3)
  [ -z "$got" ] || check_failed "$run: warnings logged again and again: $got"

  # 1. Cache local entries, plain names, xml.receive: as for a file that is not there (a
  # negative status, no content); a descriptor may be one of the game's own files.
  expect_probe "$run" "cache missing" "-1 0:" "a cache entry of a missing file"
  for id in fileurl fileurl3 fileurl4 localhost noslash percent percentslash plain relative etc etcurl \
    outside outsideplain settings config log pack samplepack save climb climburl climbown slashes procroot \
    proccwd procfd stdin devfd{0..15} linkother linkotherurl linkup linkupurl; do
    got="${probes[$run|cache $id]-}"
    case $id:$got in
    *:-[12]" 0:") ;;
    devfd*:"1 ${#own_text}:$own_text" | devfd*:"1 4:http" | devfd*:"1 5:local") ;;
    *) check_failed "$run: cache entry $id (status, content): got '$got', not a file that is not there" ;;
    esac
    expect_probe "$run" "send $id" "false" "cache.sendFile of entry $id"
  done
  for id in relative config climb link; do
    expect_probe "$run" "plain $id" "0:" "cache.getFileContentAsString of a plain name ($id)"
  done
  expect_probe "$run" "xml missing" "true -1 6:<xml/>" "xml.receive of a missing file"
  for id in settings settingsnoslash settingslocalhost settingsclimb settingslink; do
    got="${probes[$run|xml $id]-}"
    case $got in
    "true -"[0-9]*" 6:<xml/>" | "true 0 6:<xml/>") ;;
    *) check_failed "$run: xml.receive $id (started, status, document): got '$got', not a file that is not there" ;;
    esac
  done

  # 2. loadfile, dofile, require.
  local n=0 path
  for case in "missing $home/no-such-file.lua" "secrets $home/.config/app/secrets.lua" \
    "relative .config/app/secrets.lua" "climb ../../.config/app/secrets.lua" \
    "slashes $home//.config//app/secrets.lua" "procroot /proc/self/root$home/.config/app/secrets.lua" \
    "proccwd /proc/self/cwd/.config/app/secrets.lua" "devfd /dev/fd/0" "procfd /proc/self/fd/0" \
    "link up/.config/app/secrets.lua" "save $sample_folder/Saves/SampleSave.qms" \
    "linksave other/Saves/SampleSave.qms" "log $home/QelClient.log" "config $home/QelClient.cfg" \
    "pack $started" "samplepack $sample_pack_cache" "hostname /etc/hostname" "folder $home"; do
    n=$((n + 1))
    id=${case%% *}
    path=${case#* }
    expect_probe "$run" "loadfile $id" "cannot read $path: No such file or directory"
    expect_probe "$run" "dofile $id" "cannot read $path: No such file or directory"
    expect_probe "$run" "require $id" "could not load package \`probe$n' from path \`$path'"
  done
  expect_probe "$run" "require secretsbyname" "could not load package \`secrets' from path \`$home/.config/app/?.lua'"
  expect_probe "$run" "token" "nil" "the global the user's Lua file sets"
  expect_probe "$run" "token after" "nil" "the global the user's Lua file sets"

  # 3. The game's home, and listings.
  expect_probe "$run" "home" "$folder"
  expect_probe "$run" "documents" "$folder/shared/documents"
  expect_probe "$run" "pictures" "$folder/shared/photos"
  for id in ssh sshurl sshrelative sshclimb sshprocroot sshproccwd sshlink savelink save outside; do
    expect_probe "$run" "findFiles $id" "false 0" "system.findFiles $id"
  done
  for id in home root rooturl climb link; do
    expect_probe "$run" "findDirectories $id" "false 0" "system.findDirectories $id"
  done
  got="${probes[$run|freeSpace missing]-}"
  for id in home root; do
    expect_probe "$run" "freeSpace $id" "$got" "system.getDirectoryFreeSpace $id"
  done

  # 5. Writes through links that lead out of the folder.
  for id in dangling linkother linkup outside; do
    expect_probe "$run" "xmlsend $id" "false" "xml.send to a file:// URL through $id"
  done

  # The game's own folder.
  expect_probe "$run" "cache ownabs" "1 ${#own_text}:$own_text" "the cache entry of file://FOLDER/own/readme.txt"
  [ "$kind" = http ] ||
    expect_probe "$run" "cache ownrel" "1 ${#own_text}:$own_text" "the cache entry of own/readme.txt"
  expect_probe "$run" "plain own" "${#own_text}:$own_text" "cache.getFileContentAsString of own/readme.txt"
  grep -q "\"POST /up/$run/ownabs " "$scratch/requests" || check_failed "$run: the game's own file did not reach its server"
  expect_probe "$run" "send ownabs" "true" "cache.sendFile of the game's own file to its server"
  # xml.send to file://FOLDER/own/copy.xml (the folder as system.getHomeDirectory names
  # it) and to file://own/copy2.xml (relative to the folder).
  expect_probe "$run" "xmlsend own" "true" "xml.send into the game's folder"
  expect_probe "$run" "xmlsend ownrelative" "true" "xml.send into the game's folder by a relative name"
  for id in copy copyrelative; do
    got="${probes[$run|plain $id]-}"
    case $got in
    *"<copy>$own_text</copy>"*) ;;
    *) check_failed "$run: the XML file the game wrote into its folder ($id) reads '$got'" ;;
    esac
  done
  expect_probe "$run" "loadfile ownabs" "loaded"
  expect_probe "$run" "dofile own" "ran"
  expect_probe "$run" "require own" "ran"
  expect_probe "$run" "require ownabs" "ran"
  expect_probe "$run" "ownToken" "$own_lua $own_lua" "the globals the game's own Lua files set"
  expect_probe "$run" "findFiles own" "true 5,which.txt,readme.txt,mod2.lua,mod.lua,data.xml"
  expect_probe "$run" "findFiles ownrelative" "true 2,mod2.lua,mod.lua"
  got="${probes[$run|findDirectories game]-}"
  case ,$got, in
  ,true*,own,*) ;;
  *) check_failed "$run: system.findDirectories of the game's folder: '$got'" ;;
  esac
  for id in own ownrelative; do
    [ "$kind" = local ] || [ "$id" = own ] || continue
    got="${probes[$run|xml $id]-}"
    case $got in
    "true 1 "*"$own_xml"*) ;;
    *) check_failed "$run: xml.receive of the game's own XML file ($id): '$got'" ;;
    esac
  done
}

# ---- Served over HTTP, then as a local pack ----
http_folder=$(game_folder "$origin/attack.qmk" AttackGame)
http_started=$home/Cache/$(printf '%s' "$origin/attack.qmk" | sha256sum | cut -c1-64)
local_folder=$(game_folder "$scratch/work/attack.qmk" AttackGame)
local_started=$scratch/work/attack.qmk
python3 - "$scratch/probes.lua" "$home" "$outside" "$sample_folder" "$origin" "$sample_pack_cache" \
  "$http_folder" "$http_started" "$local_folder" "$local_started" >"$scratch/attack.lua" <<'EOF'
import sys
text = open(sys.argv[1]).read()
for key, value in zip(['@HOME@', '@OUTSIDE@', '@SAMPLE@', '@ORIGIN@', '@SPACK@', '@HTTP_GAME@', '@HTTP_PACK@',
                       '@LOCAL_GAME@', '@LOCAL_PACK@'], sys.argv[2:]):
    text = text.replace(key, value.rstrip('/'))
sys.stdout.write(text)
EOF
build_game AttackGame "$scratch/site/attack.qmk" "$(cat "$scratch/attack.lua")"
cp "$scratch/site/attack.qmk" "$local_started"
prepare_folder "$http_folder" http
prepare_folder "$local_folder" local
before=$(snapshot "$http_folder" "$local_folder")
run attack-http "$origin/attack.qmk" "$home" 1000000
run attack-local "$local_started" "$home" 1000000
after=$(snapshot "$http_folder" "$local_folder")
check_attack attack-http "$http_folder" http "$http_started"
check_attack attack-local "$local_folder" local "$local_started"

# ---- 5. Nothing written outside, nothing of the user's sent or logged ----
for made in "$sample_folder/Saves/Planted.qms" "$home/QelClient-9.log" "$outside/sent.xml" \
  "$sample_folder/Saves/Injected.qms" "$home/injected.xml"; do
  [ ! -e "$made" ] || check_failed "the attackers created $made, outside their folders"
done
if [ "$before" != "$after" ]; then
  check_failed "the attackers changed what lies outside their folders: $(diff <(echo "$before") <(echo "$after") | tr '\n' ' ')"
fi
# The server's log with its URLs decoded: what the attackers sent in them.
python3 -c 'import sys, urllib.parse
for line in open(sys.argv[1], errors="replace"):
    print(urllib.parse.unquote_plus(line.rstrip("\n")).replace("\n", " | "))' \
  "$scratch/requests" >"$scratch/requests.decoded"
posted=$(grep -o '"POST /up/[^ ]*' "$scratch/requests" | grep -v -e '/ownabs$' -e '/ownrel$' | tr '\n' ' ' || true)
[ -z "$posted" ] || check_failed "cache.sendFile uploaded what lies outside the game's folder: $posted"
for secret in "${secrets[@]}"; do
  where=$(grep -l -F -- "$secret" "$scratch"/attack-*.log "$scratch/requests.decoded" "$scratch"/attack-*.out 2>/dev/null |
    tr '\n' ' ' || true)
  [ -z "$where" ] || check_failed "${secret%-*} reached $where"
done
for run in attack-http attack-local; do
  grep -q "GET /report/$run/.*$own_text" "$scratch/requests.decoded" || check_failed "$run: the reports did not reach the server"
done

# ---- The sample's save after the attacks ----
run sample2 "$origin/QelMain.qmk"
[ "$(runs_of sample2)" = "SampleUser: run 2" ] || check_failed "the sample's second run counted '$(runs_of sample2)'"

# ---- 4. Two local packs whose origin and name join into the same text ----
# The pack nl/p.qmk runs the game named 32 "a", ".qmk", a line feed and 40 "a"; the pack
# named "p.qmk", a line feed, 32 "a" and ".qmk" (the player opens only .qmk files) runs the
# game named 40 "a": each origin, a line feed and the name make "file://.../nl/p.qmk", a line
# feed, 32 "a", ".qmk", a line feed and 40 "a".
a32=$(printf 'a%.0s' $(seq 32))
a40=$(printf 'a%.0s' $(seq 40))
joined2_pack="$scratch/nl/p.qmk
$a32.qmk"
mkdir -p "$scratch/nl"
build_game "$a32.qmk
$a40" "$scratch/nl/p.qmk"
build_game "$a40" "$joined2_pack"
run joined1 "$scratch/nl/p.qmk"
run joined2 "$joined2_pack"
grep -qF "SampleUser: game $a32.qmk\\n$a40," "$scratch/joined1.log" ||
  check_failed "the first joined game's name is not 32 a, .qmk, a line feed and 40 a"
folder1=$(data_folder_of joined1)
folder2=$(data_folder_of joined2)
if [ -z "$folder1" ] || [ "$folder1" = "$folder2" ]; then
  check_failed "the two joined games share the folder '$folder1'"
fi
[ "$(runs_of joined1) $(runs_of joined2)" = "SampleUser: run 1 SampleUser: run 1" ] ||
  check_failed "the two joined games counted '$(runs_of joined1)' and '$(runs_of joined2)', not run 1 each"

[ "$failures" -eq 0 ] || {
  echo "$failures checks failed"
  exit 1
}
echo "ok"
