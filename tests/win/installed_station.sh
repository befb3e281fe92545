#!/usr/bin/env bash
# The station as an operator gets it on Windows, tried under wine: the .msi
# installed silently for all users into a fresh prefix; the installed
# velmora-cli.exe against velmora-sim (Linux) through COM7, a wine COM port
# on a pty; the installed velmora-sim.exe serving COM8, read by the Linux
# velmora-cli through a pty pair, stopped by Ctrl+C with its tallies, its
# trace laid beside the runner's, and ending when the pair goes away under
# it; the installed window on Xvfb and what it
# stored of its read; an update to a later version, which replaces the
# installed one and keeps the data, and a downgrade, which is refused; the
# uninstall, which keeps settings, history and record.
#   installed_station.sh MSI LINUX_BUILD_DIR OUT_DIR [LATER_MSI]
set -euo pipefail
msi="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
linux_build="$2"
out="$3"
later_msi=""
[ -n "${4:-}" ] && later_msi="$(cd "$(dirname "$4")" && pwd)/$(basename "$4")"
here="$(cd "$(dirname "$0")" && pwd)"
sim_bin="$linux_build/bin/velmora-sim"
mkdir -p "$out"
work="$(mktemp -d)"
export LANG=C.UTF-8 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEPREFIX="$work/prefix"
sim_pid=""
pair_pid=""
xvfb_pid=""
failures=0
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
  [ -n "$pair_pid" ] && kill "$pair_pid" 2>/dev/null || true
  wineserver -k 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

check() {  # check NAME CONDITION-COMMAND...
  local name="$1"
  shift
  if "$@"; then echo "ok   $name"; else echo "FAIL $name"; failures=$((failures + 1)); fi
}
has() {  # has TEXT PART...: the text holds each part
  local text="$1"
  shift
  for part; do
    if ! grep -qF -- "$part" <<<"$text"; then
      # What the program printed instead, for the log of a failed run.
      echo "     no \"$part\" in:"
      head -n 20 <<<"$text" | sed 's/^/     | /'
      return 1
    fi
  done
}
logged() {  # logged FILE TEXT...: the file holds each text
  local file="$1"
  shift
  for text; do grep -qF -- "$text" "$file" || return 1; done
}

# ended_within SECONDS PID: sets ended to the exit status of a child that
# ends within SECONDS, to "running" (and kills it) when it does not.
ended=""
ended_within() {
  for _ in $(seq $(($1 * 10))); do kill -0 "$2" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$2" 2>/dev/null; then
    kill -9 "$2" 2>/dev/null
    wait "$2" 2>/dev/null || true
    ended=running
    return
  fi
  ended=0
  wait "$2" || ended=$?
}

restart_wineserver() {
  wineserver -k 2>/dev/null || true
  wineserver -w
  wineserver -p </dev/null >/dev/null 2>&1
  wine wineboot </dev/null >/dev/null 2>&1
}

mkdir -p "$WINEPREFIX"
wineboot -i </dev/null >/dev/null 2>&1
wineserver -w
wineserver -p </dev/null >/dev/null 2>&1

echo "== install"
# Once in a fresh prefix wine's msiexec failed at this step where the same
# .msi installed on the next run: a failed install is started once more,
# which the log says, and a second failure ends the checks here.
install_status=0
wine msiexec /i "$(winepath -w "$msi")" /qn </dev/null || install_status=$?
if [ "$install_status" -ne 0 ]; then
  echo "     msiexec ended with status $install_status; started again"
  restart_wineserver
  install_status=0
  wine msiexec /i "$(winepath -w "$msi")" /qn </dev/null || install_status=$?
fi
check "the .msi installs silently (msiexec status $install_status)" test "$install_status" -eq 0
[ "$install_status" -eq 0 ] || exit 1
dir="$WINEPREFIX/drive_c/Program Files/Velmora"
check "the programs are in the program folder" test -f "$dir/velmora.exe" -a -f "$dir/velmora-cli.exe" -a -f "$dir/velmora-sim.exe"
check "Qt and its plugins lie beside them" test -f "$dir/Qt6Widgets.dll" -a -f "$dir/platforms/qwindows.dll" -a -f "$dir/libstdc++-6.dll"
check "the licences lie beside them" test -f "$dir/LICENSE" -a -f "$dir/NOTICE" -a -f "$dir/LICENSE.LGPL-3.txt" \
  -a -f "$dir/licenses/qt6-base.copyright" -a -f "$dir/licenses/sqlite3.copyright"
# The station's entries in the list of programs, one line "VERSION" each.
installed_versions() {
  wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null | tr -d '\r' |
    awk '/^HKEY/ { name = ""; version = "" } /DisplayName +REG_SZ +Velmora$/ { name = 1 }
         /DisplayVersion +REG_SZ/ { version = $3 } name && version { print version; name = ""; version = "" }'
}
first_version="$(installed_versions)"
check "one entry in the list of programs ($first_version)" test "$(wc -l <<<"$first_version")" -eq 1 -a -n "$first_version"
exe_version="$(wine "$dir/velmora-cli.exe" --version </dev/null 2>/dev/null | tr -d '\r')"
check "velmora-cli.exe --version tells the build's version ($exe_version)" has "$exe_version" "velmora-cli $first_version"
# A per-machine install: the product registered for the machine (the
# system's account, S-1-5-18), the Start-menu entry in the menu of all users.
check "the product is registered for the machine" has \
  "$(wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Installer\UserData\S-1-5-18\Products' /s 2>/dev/null |
    tr -d '\r')" "DisplayName    REG_SZ    Velmora"
menu_entry="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Velmora.lnk"
check "the Start-menu entry is in the menu of all users" test -f "$menu_entry"
check "and not in the user's own" test -z "$(find "$WINEPREFIX/drive_c/users" -name 'Velmora.lnk' | head -n 1)"
# The shortcut's strings: the target (in its 8-bit link information) and
# the icon (UTF-16), which the installer put beside its cached copy of the .msi.
lnk_text="$(strings -a "$menu_entry" 2>/dev/null; strings -a -el "$menu_entry" 2>/dev/null || true)"
check "the entry starts the installed velmora.exe" has "$lnk_text" 'C:\Program Files\Velmora\velmora.exe'
icon="$(grep -o 'C:\\.*\.ico$' <<<"$lnk_text" | head -n 1 || true)"
check "the entry shows the icon ($icon)" test -n "$icon" -a -f "$(winepath -u "${icon:-C:\nonexistent}" 2>/dev/null)"
cli='C:\Program Files\Velmora\velmora-cli.exe'

# COM7 names a link that each run points at the simulator's new pty: wine
# opens the link's target when the station opens the port. COM8 names a
# link to one end of a pty pair, whose other end the Linux runner opens.
start_pair() {
  rm -f "$work/pair"
  /usr/bin/python3 "$here/pty_pair.py" "$work/pair" &
  pair_pid=$!
  for _ in $(seq 100); do [ -f "$work/pair" ] && break; sleep 0.05; done
  read -r com8_end linux_end <"$work/pair"
  ln -sfn "$com8_end" "$work/com8"
}
start_pair
wine reg add 'HKLM\Software\Wine\Ports' /v COM7 /t REG_SZ /d "$work/com7" /f >/dev/null
wine reg add 'HKLM\Software\Wine\Ports' /v COM8 /t REG_SZ /d "$work/com8" /f >/dev/null
restart_wineserver
start_sim() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null || true
  "$sim_bin" "$@" >"$work/sim.log" 2>&1 &
  sim_pid=$!
  for _ in $(seq 100); do grep -q '^port: ' "$work/sim.log" && break; sleep 0.05; done
  ln -sfn "$(sed -n 's/^port: //p' "$work/sim.log")" "$work/com7"
}
run_cli() { timeout 60 wine "$cli" --port COM7 --yes "$@" </dev/null 2>&1 | tr -d '\r' || true; }

echo "== velmora-cli.exe on COM7 against velmora-sim"
start_sim --meter 00000001,wheels=5,positions=1.1/3.3/0.1/9.6/5.3
r="$(run_cli click:btnReadMeter show:lblStatus show:edtAddress rgpType=2 setTime=1 rgLBTestMode=1 cbxTest=1 wait:2500 cbxTest=0 show:lblStatus show:lblg show:lblw)"
check "internal read" has "$r" "lblStatus=读表成功"
check "internal read gives the address" has "$r" "edtAddress=00000001"
check "self-test from the automatic cycle" has "$r" "lblStatus=表自检成功"
check "self-test wheel codes" has "$r" "lblw=0x1D 5.25-5.50"

start_sim --meter 645:000000000001,reading=204851.36
r="$(run_cli tab:ts645 edtDz=000000000001 click:btnDb show:lblTxzt show:edtDs)"
check "645 read" has "$r" "lblTxzt=读表成功"
check "645 reading" has "$r" "edtDs=204851"

# The node command asks for 8E1; the pty refuses even parity (EINVAL) and
# the port goes on without it. The preloaded library records what wine
# asked of the terminal layer.
gcc -shared -fPIC -O2 -o "$work/termios_log.so" "$here/termios_log.c" -ldl
start_sim --framing 8E1 --meter 645node:000010000009,password=00000000
r="$(VELMORA_TERMIOS_LOG="$work/termios.log" LD_PRELOAD="$work/termios_log.so" \
  run_cli tab:ts645 edJAddress645=000010000009 click:BitOpenZJ0C645 show:lblTxzt show:edJAddress645)"
check "645 node command at 8E1 answered" has "$r" "lblTxzt=写操作成功"
check "the port asked for even parity and one stop bit" grep -q "parity=even stop=1" "$work/termios.log"
check "the pty refused it" grep -q "parity=even stop=1 rc=-1 EINVAL" "$work/termios.log"
check "the simulator heard the node command" grep -q "645 node 000010000009" "$work/sim.log"

start_sim --baud 9600 --meter modbus:1,value=20484
r="$(run_cli rgpBaud=3 tab:tsMODBUS cbMODBUSDataType=0 click:btnReadMODBUS show:lblTxztMODBUS show:edMODBUSData)"
check "Modbus read" has "$r" "lblTxztMODBUS=通讯成功!"
check "Modbus value" has "$r" "edMODBUSData=204.84"

# The simulator goes away in the middle of the automatic cycle, as a pulled
# converter does: the port reports the loss and the status bar names it.
start_sim --meter 00000001,wheels=5,positions=1.1/3.3/0.1/9.6/5.3
# It goes once it has answered the cycle's first exchange (the runner's
# start under wine takes a varying time).
(for _ in $(seq 600); do grep -q ' answer ' "$work/sim.log" && break; sleep 0.05; done; sleep 0.3; kill "$sim_pid") &
killer=$!
# 2400 baud again: the Modbus read above left 9600 in the settings file.
# The wait leaves the cycle several of its exchanges after the loss even
# when wine's start and the first answer take seconds on a loaded machine.
r="$(run_cli rgpBaud=1 tab:tsLB rgpType=2 setTime=1 rgLBTestMode=1 cbxTest=1 wait:10000 cbxTest=0 show:StatusBar1 show:lblStatus)"
wait "$killer" || true
check "the simulator answered before it went" grep -q ' answer ' "$work/sim.log"
check "a port pulled away mid-cycle is reported lost" has "$r" "StatusBar1=串口COM7丢失"
has "$r" "StatusBar1=串口COM7丢失" || echo "$r"

echo "== velmora-sim.exe on COM8, read by velmora-cli (Linux) at the pair's other end"
# One line with a meter of each protocol, as a bench line holds them.
wine 'C:\Program Files\Velmora\velmora-sim.exe' --device COM8 --meter 00000003,wheels=5,positions=2.2/4.4/0.1/9.6/5.3 \
  --meter 645:000000000002,reading=51836.72 --meter modbus:2,value=31415 </dev/null >"$work/sim_exe.log" 2>&1 &
sim_exe_pid=$!
for _ in $(seq 200); do grep -q '^port: COM8' "$work/sim_exe.log" && break; sleep 0.05; done
check "velmora-sim.exe serves COM8" grep -q '^port: COM8' "$work/sim_exe.log"
r="$(timeout 60 "$linux_build/bin/velmora-cli" --port "$linux_end" --home "$work/linux_station" --yes \
  click:btnReadMeter show:lblStatus show:edtAddress \
  tab:ts645 edtDz=000000000002 click:btnDb show:lblTxzt show:edtDs \
  tab:tsMODBUS edMODBUSAddr=0002 cbMODBUSDataType=0 click:btnReadMODBUS show:lblTxztMODBUS show:edMODBUSData \
  </dev/null 2>&1 || true)"
# Stopped as Ctrl+C stops it: wine hands a SIGINT to the program as the
# console's CTRL_C_EVENT (a SIGTERM would end the process unasked).
kill -INT "$sim_exe_pid" 2>/dev/null || true
ended_within 10 "$sim_exe_pid"
check "internal read from velmora-sim.exe" has "$r" "lblStatus=读表成功"
check "its address" has "$r" "edtAddress=00000003"
check "645 read from velmora-sim.exe" has "$r" "lblTxzt=读表成功"
check "its reading" has "$r" "edtDs=51836"
check "Modbus read from velmora-sim.exe" has "$r" "lblTxztMODBUS=通讯成功!"
check "its value" has "$r" "edMODBUSData=314.15"
check "velmora-sim.exe logged each answer" \
  logged "$work/sim_exe.log" 'answer meter 00000003' 'answer 645 meter 000000000002' 'answer modbus 02'
has "$r" "edMODBUSData=314.15" || { echo "$r"; tr -d '\r' <"$work/sim_exe.log"; }
check "velmora-sim.exe ends at Ctrl+C with status 0 ($ended)" test "$ended" = 0
check "and logs each device's tally" logged "$work/sim_exe.log" 'tally meter 00000003: requests 1, answers 1, good 1' \
  'tally 645 meter 000000000002: requests 1, answers 1, good 1' 'tally modbus 02: requests 1, answers 1, good 1' 'stopped'
logged "$work/sim_exe.log" 'stopped' || tr -d '\r' <"$work/sim_exe.log"

echo "== velmora-sim.exe --trace on COM8, beside the trace the Linux velmora-cli wrote of the same line"
sim_version="$(wine 'C:\Program Files\Velmora\velmora-sim.exe' --version </dev/null 2>&1 | tr -d '\r')"
wine 'C:\Program Files\Velmora\velmora-sim.exe' --device COM8 --trace \
  --meter 645:000000000002,reading=51836.72,silent=2 </dev/null >"$work/sim_exe_trace.log" 2>&1 &
sim_exe_pid=$!
for _ in $(seq 200); do grep -q '^port: COM8' "$work/sim_exe_trace.log" && break; sleep 0.05; done
# The second read is met with silence, the first and third are answered.
timeout 60 "$linux_build/bin/velmora-cli" --port "$linux_end" --home "$work/linux_station" --yes \
  --trace "$work/cli_trace.txt" tab:ts645 edtDz=000000000002 click:btnDb click:btnDb click:btnDb \
  </dev/null >/dev/null 2>&1 || true
sleep 0.5
kill "$sim_exe_pid" 2>/dev/null || true
wait "$sim_exe_pid" 2>/dev/null || true
kill "$pair_pid" 2>/dev/null || true
pair_pid=""
tr -d '\r' <"$work/sim_exe_trace.log" >"$work/sim_trace.txt"
check "velmora-sim.exe --trace heads its trace with its version ($sim_version)" \
  grep -qxF "# $sim_version" "$work/sim_trace.txt"
check "it traced the answered read" grep -qE ' RX ts645 FE FE FE 68 02 00 00 00 00 00 68 .* answered$' "$work/sim_trace.txt"
check "and the one it stayed silent to" grep -qE ' RX ts645 FE FE FE 68 02 00 00 00 00 00 68 .* silent$' "$work/sim_trace.txt"
check "its trace lines up with the station's frame for frame" \
  /usr/bin/python3 "$here/trace_lineup.py" "$work/cli_trace.txt" "$work/sim_trace.txt" 5

echo "== velmora-sim.exe on COM8 when the port goes away"
# As a pulled converter: the pair's ptys close under the simulator, and the
# port's state, asked once a second, fails.
start_pair
wine 'C:\Program Files\Velmora\velmora-sim.exe' --device COM8 --meter 00000003 </dev/null >"$work/sim_exe.log" 2>&1 &
sim_exe_pid=$!
for _ in $(seq 200); do grep -q '^port: COM8' "$work/sim_exe.log" && break; sleep 0.05; done
kill "$pair_pid" 2>/dev/null || true
wait "$pair_pid" 2>/dev/null || true
pair_pid=""
ended_within 10 "$sim_exe_pid"
check "velmora-sim.exe ends with status 1 when its COM port goes away ($ended)" test "$ended" = 1
check "and says so, with the tally" logged "$work/sim_exe.log" 'velmora-sim: COM8 went away' \
  'tally meter 00000003: requests 0, answers 0, good 0' 'stopped'
logged "$work/sim_exe.log" 'stopped' || tr -d '\r' <"$work/sim_exe.log"
echo "== settings and history in the per-user folder"
r="$(timeout 60 wine "$cli" --port sim --yes click:btnReadMeter edtAddress=00000002 click:btnSetAddress show:lblStatus show:@HistoryDir </dev/null 2>&1 | tr -d '\r')"
check "an address change on the simulated line" has "$r" "lblStatus=地址设置成功"
# An installed station keeps its files in %APPDATA%\Velmora, nothing beside
# the programs under Program Files.
user_dir="$(find "$WINEPREFIX/drive_c/users" -type d -path '*/AppData/Roaming/Velmora' | head -n 1)"
check "the settings file was written into %APPDATA%\\Velmora" test -n "$user_dir" -a -n "$(find "${user_dir:-/nonexistent}" -maxdepth 1 -name '*.ini' 2>/dev/null | head -n 1)"
check "a history file was written there" test -n "$(find "${user_dir:-/nonexistent}/HistoryDaily" -name '*.txt' 2>/dev/null | head -n 1)"
check "nothing was written beside the programs" test -z "$(find "$dir" -maxdepth 1 -name '*.ini')" -a ! -e "$dir/HistoryDaily"

# The newest record of the production record beside the history, one CSV
# line as the installed runner prints it (empty when there is none).
record_last() {
  timeout 60 wine "$cli" --port sim --yes show:record.last </dev/null 2>/dev/null | tr -d '\r' | sed -n 's/^record.last=//p'
}

if [ "${VELMORA_SKIP_WINDOW:-0}" != 1 ]; then
  echo "== the installed window on Xvfb"
  record_before="$(record_last)"
  display=":$((90 + RANDOM % 100))"
  Xvfb "$display" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  sleep 1
  export DISPLAY="$display"
  wine 'C:\Program Files\Velmora\velmora.exe' --sim --port sim </dev/null >/dev/null 2>&1 &
  window_pid=$!
  win=""
  for _ in $(seq 60); do win="$(xdotool search --onlyvisible --name '^Velmora' 2>/dev/null | head -n 1)" && [ -n "$win" ] && break; sleep 0.5; done
  check "the window opens" test -n "$win"
  if [ -n "$win" ]; then
    sleep 2
    geometry="$(xdotool getwindowgeometry "$win" | sed -n 's/.*Geometry: //p')"
    check "the window is 834x571 as on Linux ($geometry)" test "$geometry" = "834x571"
    # The page tabs and the 读表 button where the window draws them.
    tabs=(150 210 268 337 418 490 548)
    for page in 0 1 2 3 4 5 6; do
      xdotool mousemove --window "$win" "${tabs[$page]}" 59 click 1
      sleep 0.7
      import -window "$win" "$out/windows_page$page.png"
      check "page $page shot at 834x571" test "$(identify -format '%wx%h' "$out/windows_page$page.png")" = "834x571"
    done
    check "each page shows itself" test "$(md5sum "$out"/windows_page*.png | cut -d' ' -f1 | sort -u | wc -l)" -eq 7
    # 读表 on the simulated line: the status label's text turns green
    # (0,128,0), the success style; before it is black.
    xdotool mousemove --window "$win" "${tabs[0]}" 59 click 1
    sleep 0.5
    green() { convert "$1" -crop 400x24+200+298 +repage -fill black +opaque 'rgb(0,128,0)' -fill white -opaque 'rgb(0,128,0)' -format '%[fx:round(mean*w*h)]' info:; }
    before="$(green "$out/windows_page0.png")"
    xdotool mousemove --window "$win" 175 275 click 1
    sleep 2
    import -window "$win" "$out/windows_read.png"
    after="$(green "$out/windows_read.png")"
    check "读表 shows its success in green in the status label ($before then $after green pixels)" test "$before" -eq 0 -a "$after" -gt 20
    # The window closed as the operator closes it (WM_CLOSE, which taskkill
    # without /F sends), then what the station stored of that read: the
    # record holds the status and the values as the window showed them.
    wine taskkill /IM velmora.exe >/dev/null 2>&1 || true
    for _ in $(seq 40); do kill -0 "$window_pid" 2>/dev/null || break; sleep 0.25; done
    kill -0 "$window_pid" 2>/dev/null && kill "$window_pid"
    window_status=0
    wait "$window_pid" || window_status=$?
    check "the window closes when asked, with status 0 ($window_status)" test "$window_status" -eq 0
    record_after="$(record_last)"
    seq_before="${record_before%%,*}"
    seq_after="${record_after%%,*}"
    check "the window's read was recorded (newest record ${seq_before:-none} then ${seq_after:-none})" \
      test "${seq_after:-0}" -gt "${seq_before:-0}"
    # Only a record the window added speaks for it.
    window_record=""
    [ "${seq_after:-0}" -gt "${seq_before:-0}" ] && window_record="$record_after"
    check "as the 读表 of the internal page, answered" has "$window_record" ",tsLB,0,btnReadMeter,manual," ",answered,"
    check "with the status the window showed: 读表成功" has "$window_record" '""lblStatus"":""读表成功""'
    check "and the reading it showed: 1234" has "$window_record" '""lblValue"":""1234""'
    has "$window_record" '""lblStatus"":""读表成功""' || echo "newest record: $record_after"
  fi
  kill "$window_pid" 2>/dev/null || true
  restart_wineserver
fi

if [ -n "$later_msi" ]; then
  echo "== update to a later version, then a downgrade"
  record_file="${user_dir:-/nonexistent}/velmora-record.sqlite"
  record_before_update="$(stat -c %s "$record_file" 2>/dev/null || echo none)"
  update_status=0
  wine msiexec /i "$(winepath -w "$later_msi")" /qn </dev/null || update_status=$?
  versions="$(installed_versions)"
  check "the update installs ($update_status)" test "$update_status" -eq 0
  check "one entry in the list of programs, the later one ($(tr '\n' ' ' <<<"$versions"))" \
    test "$(wc -l <<<"$versions")" -eq 1 -a "$versions" != "$first_version"
  check "the programs are still there" test -f "$dir/velmora.exe" -a -f "$dir/Qt6Core.dll"
  check "the settings, the history and the record stay" test -n "$(find "${user_dir:-/nonexistent}" -maxdepth 1 -name '*.ini')" \
    -a -n "$(find "${user_dir:-/nonexistent}/HistoryDaily" -name '*.txt' | head -n 1)" \
    -a "$(stat -c %s "$record_file" 2>/dev/null || echo gone)" = "$record_before_update"
  downgrade_status=0
  wine msiexec /i "$(winepath -w "$msi")" /qn /l*v "$(winepath -w "$work/downgrade.log")" </dev/null || downgrade_status=$?
  check "a downgrade is refused ($downgrade_status)" test "$downgrade_status" -ne 0
  # By its launch condition, whose message a silent install does not show
  # and wine's installer does not log.
  # Wine writes the log in UTF-16 or in 8 bits; its ASCII reads either way without the NULs.
  downgrade_log="$(tr -d '\000\r' <"$work/downgrade.log")"
  check "by the condition that a newer version is not installed" has "$downgrade_log" \
    "Action ended" "LaunchConditions. Return value 0."
  check "whose message names the cause" has "$(msiinfo export "$msi" LaunchCondition)" \
    "NOT WIX_DOWNGRADE_DETECTED" "A newer version of Velmora is already installed."
  check "and the later version stays the one entry" test "$(installed_versions)" = "$versions"
  msi="$later_msi"
fi

echo "== uninstall"
wine msiexec /x "$(winepath -w "$msi")" /qn </dev/null
check "the programs are gone" test ! -e "$dir/velmora.exe" -a ! -e "$dir/Qt6Core.dll"
check "the program folder is gone" test ! -e "$dir"
check "the Start-menu entry is gone" test ! -e "$menu_entry"
check "the settings file stays" test -n "$(find "${user_dir:-/nonexistent}" -maxdepth 1 -name '*.ini' 2>/dev/null | head -n 1)"
check "the history stays" test -n "$(find "${user_dir:-/nonexistent}/HistoryDaily" -name '*.txt' 2>/dev/null | head -n 1)"
check "the production record stays" test -f "${user_dir:-/nonexistent}/velmora-record.sqlite"

echo "$failures failed"
[ "$failures" -eq 0 ]
