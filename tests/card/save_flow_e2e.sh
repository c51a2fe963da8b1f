#!/usr/bin/env bash
# save_flow_e2e.sh CARDLING_EXE [WORK_DIR]
#
# Saves personalised copies through the real program, driven with xdotool as
# a user would: the show is cut short with a right click, Ctrl+M on the card
# opens the message entry, and the save-file dialog gets a name.
#   1. A new file: the program closes and the copy greets with both lines.
#   2. The running executable itself: it is replaced once the program has
#      ended, and no temporary file is left.
#   3. The same, but the copy process is killed as soon as it starts: the
#      executable stays as it was; killed once the program has ended, the
#      executable is whole, old or new.
#   4. Cancelling the message, an empty message and cancelling the save-file
#      dialog leave the card open and write nothing.
#   5. The running executable under its short 8.3 name can't be written while
#      it runs: "Error" is shown, the program ends, the executable is kept.
#   6. Over an earlier file on a drive too small for the copy (a small tmpfs
#      mapped as drive Q:): "Error" is shown, the earlier file is kept byte for
#      byte and nothing is left beside it.
#   7. Greetings in many scripts, typed as an input method sends them, saved as
#      and into folders named in Cyrillic, Japanese and with "Noël €", as a new
#      file and over the running card, each under a code page that can't hold
#      the name (1252, 1251 or 932): every copy holds what was typed (by the
#      stored-form rule: Windows-1252 when it fits, else UTF-8 behind its
#      mark, at most 255 UTF-16 units) and starts: its card opens, or, for a
#      long Japanese greeting under its own code page, its tag shows the
#      greeting pixel for pixel as the card's drawing code draws it.
# ASCII and Windows-1252 copies are byte for byte the personaliser's copy with
# the same Windows-1252 bytes, which is what the card wrote before it took
# text in any script.
# Runs inside scripts/wine-rig (DISPLAY and WINEPREFIX set), with LOCPATH
# holding the ru_RU and ja_JP locales, CARDLING_TYPE_TEXT the typing helper,
# CARDLING_PERSONALISE the host personaliser, CARDLING_TAG_PROBE the tag's
# drawing probe and CARDLING_TAG_MATCH the folder of tag_match.py.
set -uo pipefail

[ $# -ge 1 ] || { echo "usage: save_flow_e2e.sh CARDLING_EXE [WORK_DIR]" >&2; exit 2; }
source_exe=$1
work=${2:-$(mktemp -d)}
python=/usr/bin/python3
message_typed=("Greetings from" "the two of us")
message_stored=$'Greetings from\r\nthe two of us'
failures=0
started_pids=()

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

full_drive=""
cleanup() {
  for pid in "${started_pids[@]}"; do
    kill "$pid" 2>/dev/null
  done
  if [ -n "$full_drive" ]; then
    rm -f "$WINEPREFIX/dosdevices/q:"
    umount "$full_drive" 2>/dev/null
    rmdir "$full_drive" 2>/dev/null
  fi
}
trap cleanup EXIT

# Z:\ path of a Unix path, as the program's own dialogs show it.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

# Prints the program's greeting (MSGTEXT 101) as stored in an executable.
greeting_of() {
  "$python" - "$1" <<'EOF'
import sys, pefile
pe = pefile.PE(sys.argv[1], fast_load=True)
pe.parse_data_directories([pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
    if str(kind.name) != "MSGTEXT":
        continue
    for name in kind.directory.entries:
        if name.id == 101:
            entry = name.directory.entries[0].data.struct
            sys.stdout.buffer.write(pe.get_data(entry.OffsetToData, entry.Size))
EOF
}

has_greeting() { [ "$(greeting_of "$1")" = "$2" ]; }

# The stored form of the UTF-8 text in a file as the message entry takes it
# (line ends as CR LF, at most 255 UTF-16 units, a pair never cut in half).
stored_form() {
  "$python" - "$1" <<'EOF'
import sys
text = open(sys.argv[1], encoding="utf-8").read().replace("\n", "\r\n")
units = text.encode("utf-16-le")[:2 * 255].decode("utf-16-le", errors="ignore")
if units.endswith("\r"):
    units = units[:-1]
try:
    stored = units.encode("cp1252")
    # Windows-1252 bytes that would read as the mark are stored as UTF-8.
    if stored.startswith(b"\xef\xbb\xbf"):
        raise UnicodeEncodeError("cp1252", units, 0, 3, "reads as the mark")
except UnicodeEncodeError:
    stored = b"\xef\xbb\xbf" + units.encode("utf-8")
sys.stdout.buffer.write(stored)
EOF
}

# True when the executable's greeting is exactly the bytes in the file.
holds_stored() { greeting_of "$1" | cmp -s - "$2"; }

# True when the copy is byte for byte the personaliser's copy of the source
# with the same Windows-1252 bytes.
same_as_personalised() { # copy stored-bytes-file
  local reference="$work/personalised.exe"
  rm -f "$reference"
  "$CARDLING_PERSONALISE" --encoding cp1252 "$source_exe" "$reference" --message-file "$2" >/dev/null &&
    cmp -s "$1" "$reference"
}

# Starts a copy in a locale and waits until its tag shows, pixel for pixel, the
# tag the card's drawing code draws for the stored greeting (tag_probe.exe,
# drawn on this rig, and tests/stage/tag_match.py).
shows_on_tag() { # exe stored-bytes-file locale
  local probe="$work/probe"
  rm -f "$probe"0.bmp "$probe"1.bmp
  wine "$CARDLING_TAG_PROBE" "$(windows_path "$2")" "$(windows_path "$probe")" >/dev/null 2>&1 || return 1
  LC_ALL=$3 start_program "$1"
  "$python" - "$probe" "$work/tag-shot.png" <<'EOF'
import os, sys
sys.path.insert(0, os.environ["CARDLING_TAG_MATCH"])
from PIL import Image
from tag_match import wait_for_tag
# The tag shows about 27 s after the start; a loaded machine needs more.
match, shot = wait_for_tag([sys.argv[1] + "0.bmp", sys.argv[1] + "1.bmp"], 120)
Image.fromarray(shot).save(sys.argv[2])
print(f"note: the best place of the tag: {match}")
sys.exit(0 if match and match.mismatched == 0 else 1)
EOF
}

# Types text in any script into the window that has the keyboard.
type_unicode() {
  printf '%s' "$1" >"$work/typed.txt"
  wine "$CARDLING_TYPE_TEXT" "$(windows_path "$work/typed.txt")" >/dev/null 2>&1
}

wait_until() { # seconds command...
  local limit=$(($1 * 10)); shift
  for ((i = 0; i < limit; i++)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

process_gone() { ! kill -0 "$1" 2>/dev/null; }

# The window of this title, waiting for it to appear.
find_window() {
  local deadline=$((SECONDS + ${2:-20})) found
  while :; do
    # A search dies of a window that goes while it looks (BadWindow), so it
    # looks again rather than wait inside one search.
    found=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1)
    [ -n "$found" ] && echo "$found" && return 0
    ((SECONDS < deadline)) || return 1
    sleep 0.2
  done
}

# The window of this title once it has the keyboard: keys sent before would
# go to the window that had it. Wine does not always move the X server's
# focus to a window it activates (its own focus then routes the keys), so
# after a while the window counts as ready anyway.
find_focused_window() {
  local window
  window=$(find_window "$1" "${2:-20}")
  [ -n "$window" ] || return 1
  wait_until 3 has_focus "$window" || sleep 0.5
  echo "$window"
}
has_focus() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }

# Tells which step a scenario could not take, and what was on the screen.
step_failed() {
  step_shots=$((${step_shots:-0} + 1))
  local shot="$work/step-failed-$step_shots.png" window
  "$python" -c 'import os, sys; from PIL import ImageGrab; ImageGrab.grab(xdisplay=os.environ["DISPLAY"]).save(sys.argv[1])' "$shot"
  echo "note: $1 (screen in $shot); visible windows:"
  for window in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
    echo "note:   '$(xdotool getwindowname "$window")' $(xdotool getwindowgeometry "$window" | tr -s '\n ' ' ')"
  done
  return 1
}

# The centre of the largest visible window of the program on the screen.
largest_window_centre() {
  local class=$1 best="" area=0
  local WINDOW X Y WIDTH HEIGHT SCREEN
  for window in $(xdotool search --onlyvisible --classname "$class" 2>/dev/null); do
    X=-1 Y=-1 # the window may be gone by now
    eval "$(xdotool getwindowgeometry --shell "$window" 2>/dev/null)"
    # The host window, once used for a wipe, is parked off the screen.
    ((X >= 0 && Y >= 0)) || continue
    if ((WIDTH * HEIGHT > area)); then
      area=$((WIDTH * HEIGHT)) best="$((X + WIDTH / 2)) $((Y + HEIGHT / 2))"
    fi
  done
  ((area >= 100)) && echo "$best"
}

# Right-clicks the stage window with the gift box, which ends the show and
# opens the card. The centre of a stage window can be bare (the sprites it
# holds are apart, or the box is still small), so a user would click again.
open_card() {
  local class=$1 centre=""
  for ((try = 0; try < 100; try++)); do
    centre=$(largest_window_centre "$class") && break
    sleep 0.2
  done
  [ -n "$centre" ] || step_failed "no stage window of $class" || return 1
  for ((click = 0; click < 4; click++)); do
    xdotool mousemove $centre click 3
    [ -n "$(find_window "Christmas Cardlings" 5)" ] && return 0
    centre=$(largest_window_centre "$class") || break
  done
  step_failed "no card after right clicks at the stage window's centre, the last at $centre"
}

open_message_dialog() {
  [ -n "$(find_focused_window "Christmas Cardlings" 10)" ] || step_failed "the card does not have the keyboard" || return 1
  xdotool key ctrl+m
  [ -n "$(find_focused_window "Enter your message" 15)" ] || step_failed "no message entry after Ctrl+M"
}

# Tab from the entry field goes to OK.
press_ok() { xdotool key Tab Return; }

card_is_open() {
  kill -0 "$program_pid" 2>/dev/null && [ -n "$(find_window "Christmas Cardlings" 1)" ]
}

window_absent() { [ -z "$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null)" ]; }

# What Wine's save-file dialog and its question are titled in the language
# of the locale the program runs in, and the key that answers Yes.
wine_titles() { # locale
  case "$1" in
    ru_RU*) save_title="Сохранить как" error_title="Ошибка" yes_key=Return ;;
    ja_JP*) save_title="名前を付けて保存" error_title="エラー" yes_key=Return ;;
    *) save_title="Save As" error_title="Error" yes_key=y ;;
  esac
}
wine_titles C

# Ctrl+M on the card, the two lines, then OK; leaves the save-file dialog
# open.
enter_message() {
  open_message_dialog || return 1
  xdotool type --delay 15 "${message_typed[0]}"
  xdotool key Return
  xdotool type --delay 15 "${message_typed[1]}"
  press_ok
  # It comes in half a second; once in a few hundred times, on a loaded
  # machine, it has taken over 20 s: the time is printed to find out why.
  local asked=$SECONDS
  [ -n "$(find_focused_window "$save_title" 60)" ] || step_failed "no save-file dialog after the message" || return 1
  ((SECONDS - asked < 5)) || echo "note: the save-file dialog took $((SECONDS - asked)) s to come"
}

# Replaces the proposed file name with the given one.
type_file_name() {
  xdotool key End shift+Home
  xdotool type --delay 10 "$1"
}

# Wine's save-file dialog asks "File already exists. Do you want to replace
# it?" in a box titled "Error", like the program's own error box; the test
# tells them apart by window.
question=""
visible_errors() { xdotool search --onlyvisible --name "^$error_title\$" 2>/dev/null; }
window_shown() { visible_errors | grep -qx "$1"; }

# Answers Yes to the question once it is shown and waits until it has gone.
confirm_replace() {
  question=$(find_focused_window "$error_title" 20)
  [ -n "$question" ] || step_failed "no overwrite question with the keyboard" || return 1
  xdotool key "$yes_key"
  wait_until 10 eval '! window_shown "$question"'
}

# The program's own "Error" box, not the question answered before it.
error_box() { # seconds
  local box
  for ((i = 0; i < $1 * 10; i++)); do
    box=$(visible_errors | grep -vx "${question:-none}" | head -1)
    [ -n "$box" ] && echo "$box" && return 0
    sleep 0.1
  done
  return 1
}

start_program() { # exe -> sets program_pid
  # A scenario that failed may have left its program running; it must not
  # take the next one's input.
  local pid
  for pid in "${started_pids[@]}"; do
    kill -0 "$pid" 2>/dev/null && kill -9 "$pid" 2>/dev/null
  done
  wine "$1" >/dev/null 2>&1 &
  program_pid=$!
  started_pids+=("$program_pid")
}

temp_folder=$(wine cmd /c 'echo %TEMP%' 2>/dev/null | tr -d '\r')
temp_folder=$(winepath -u "$temp_folder" 2>/dev/null)
temp_listing() { ls -1 "$temp_folder" 2>/dev/null | sort; }
new_temp_files() { comm -13 <(echo "$temp_before") <(temp_listing); }
remove_new_temp_files() {
  for name in $(new_temp_files); do
    rm -f "$temp_folder/$name"
  done
}

# Pid of the temporary copy running in copy mode, if one runs.
copy_process() { ps -eo pid=,args= | grep -F -- ' -1 ' | grep -F '.tmp' | grep -v grep | awk '{print $1}' | head -1; }

echo "work folder: $work"
mkdir -p "$work/card folder"
exe="$work/card folder/cardling.exe"
class=cardling.exe

# --- 1. a new file -----------------------------------------------------------
cp "$source_exe" "$exe"
original_sum=$(sha256sum <"$exe")
new_copy="$work/card folder/for grandma.exe"
rm -f "$new_copy"
temp_before=$(temp_listing)
start_program "$exe"
if open_card "$class" && enter_message; then
  type_file_name "$(windows_path "$new_copy")"
  xdotool key Return
  if wait_until 30 process_gone "$program_pid"; then pass "new file: the program closed"; else fail "new file: the program still runs"; fi
  if has_greeting "$new_copy" "$message_stored"; then pass "new file: holds the two lines"; else fail "new file: greeting is '$(greeting_of "$new_copy" | od -c | head -3)'"; fi
  printf '%s' "$message_stored" >"$work/ascii.bin"
  same_as_personalised "$new_copy" "$work/ascii.bin" && pass "new file: byte for byte the personaliser's copy" || fail "new file: differs from the personaliser's copy"
  [ "$(sha256sum <"$exe")" = "$original_sum" ] && pass "new file: the running executable is unchanged" || fail "new file: the running executable changed"
  # The copy runs: its show starts with a stage window of its own.
  start_program "$new_copy"
  if open_card "for grandma.exe"; then pass "new file: the copy runs and opens its card"; else fail "new file: the copy shows nothing"; fi
  kill "$program_pid" 2>/dev/null
  wait_until 10 process_gone "$program_pid"
  remove_new_temp_files # the killed copy's tune
else
  fail "new file: could not reach the save-file dialog"
fi

# --- 2. over the running executable ------------------------------------------
cp "$source_exe" "$exe"
temp_before=$(temp_listing)
start_program "$exe"
if open_card "$class" && enter_message; then
  xdotool key Return # the proposed name is the running executable's own
  confirm_replace || fail "over itself: no overwrite question"
  if wait_until 30 process_gone "$program_pid"; then pass "over itself: the program closed"; else fail "over itself: the program still runs"; fi
  if wait_until 60 has_greeting "$exe" "$message_stored"; then pass "over itself: the executable now holds the two lines"; else fail "over itself: the executable was not replaced"; fi
  wait_until 30 test -z "$(copy_process)"
  no_new_temp_files() { [ -z "$(new_temp_files)" ]; }
  if wait_until 30 no_new_temp_files; then pass "over itself: no temporary file is left"; else fail "over itself: left in the temporary folder: $(new_temp_files | tr '\n' ' ')"; fi
  leftovers=$(ls "$work/card folder" | grep -v -e '^cardling.exe$' -e '^for grandma.exe$')
  [ -z "$leftovers" ] && pass "over itself: nothing left beside it" || fail "over itself: left beside the executable: $leftovers"
else
  fail "over itself: could not reach the save-file dialog"
fi

# --- 3. the copy process killed as it starts ---------------------------------
cp "$source_exe" "$exe"
original_sum=$(sha256sum <"$exe")
temp_before=$(temp_listing)
start_program "$exe"
if open_card "$class" && enter_message; then
  # Typed in capitals: still recognised as the running executable.
  upper=$(windows_path "$exe" | tr '[:lower:]' '[:upper:]')
  type_file_name "$upper"
  xdotool key Return
  confirm_replace || fail "killed: no overwrite question"
  copier=""
  for ((i = 0; i < 3000; i++)); do
    copier=$(copy_process)
    [ -z "$copier" ] || break
    sleep 0.01
  done
  if [ -n "$copier" ]; then
    kill -9 "$copier"
    pass "killed: the copy process started from the capitalised path"
  else
    fail "killed: no copy process appeared"
  fi
  wait_until 30 process_gone "$program_pid"
  sleep 2
  [ "$(sha256sum <"$exe")" = "$original_sum" ] && pass "killed: the executable is as it was" || fail "killed: the executable changed"
  # Nothing is left to delete the temporary copy once its process is gone.
  remove_new_temp_files
else
  fail "killed: could not reach the save-file dialog"
fi

# --- 3b. the copy process killed once the program has ended ------------------
# It is waiting for the file or copying it then: the executable must be
# whole, either the old one or the new one.
cp "$source_exe" "$exe"
original_sum=$(sha256sum <"$exe")
temp_before=$(temp_listing)
start_program "$exe"
if open_card "$class" && enter_message; then
  xdotool key Return
  confirm_replace || fail "killed after the end: no overwrite question"
  wait_until 30 process_gone "$program_pid"
  copier=$(copy_process)
  [ -n "$copier" ] && kill -9 "$copier"
  sleep 2
  if [ "$(sha256sum <"$exe")" = "$original_sum" ]; then
    pass "killed after the end: the executable is the old one"
  elif has_greeting "$exe" "$message_stored"; then
    pass "killed after the end: the executable is the new one"
  else
    fail "killed after the end: the executable is neither the old nor the new one"
  fi
  remove_new_temp_files
  # The copy writes beside the target first; killed then, that file stays.
  for name in $(ls "$work/card folder" | grep -v -e '^cardling.exe$' -e '^for grandma.exe$'); do
    echo "note: killed after the end: left beside the executable: $name"
    rm -f "$work/card folder/$name"
  done
else
  fail "killed after the end: could not reach the save-file dialog"
fi

# --- 4. cancelled and empty -------------------------------------------------
cp "$source_exe" "$exe"
listing_before=$(ls "$work/card folder")
start_program "$exe"
if open_card "$class"; then
  if open_message_dialog; then
    xdotool key Escape
    wait_until 5 window_absent "Enter your message"
    card_is_open && pass "cancelled: Esc in the message entry keeps the card" || fail "cancelled: the card closed after Esc"
  else
    fail "cancelled: no message entry"
  fi
  if open_message_dialog; then
    press_ok
    sleep 2
    window_absent "Save As" && card_is_open && pass "cancelled: an empty message asks nothing more" || fail "cancelled: an empty message went on"
  else
    fail "cancelled: no message entry the second time"
  fi
  if enter_message; then
    xdotool key Escape
    wait_until 5 window_absent "Save As"
    card_is_open && pass "cancelled: cancelling the save-file dialog keeps the card" || fail "cancelled: the card closed with the save-file dialog"
  else
    fail "cancelled: could not reach the save-file dialog"
  fi
  [ "$(ls "$work/card folder")" = "$listing_before" ] && pass "cancelled: nothing was written" || fail "cancelled: files appeared"
  find_focused_window "Christmas Cardlings" 10 >/dev/null || step_failed "the card does not have the keyboard"
  xdotool key Escape # closes the card and the program
  if wait_until 30 process_gone "$program_pid"; then pass "cancelled: Esc on the card ends the program"; else fail "cancelled: the program still runs"; fi
else
  fail "cancelled: no card"
fi

# --- 5. the running executable under its short name --------------------------
cp "$source_exe" "$exe"
original_sum=$(sha256sum <"$exe")
temp_before=$(temp_listing)
short=$(windows_path "$(winepath -s "$exe" 2>/dev/null)")
start_program "$exe"
if [ "$short" != "$(windows_path "$exe")" ] && open_card "$class" && enter_message; then
  type_file_name "$short"
  xdotool key Return
  confirm_replace || fail "short name: no overwrite question"
  if [ -n "$(error_box 10)" ]; then
    pass "short name: the \"Error\" box is shown"
    xdotool key Return
  else
    fail "short name: no \"Error\" box"
  fi
  if wait_until 30 process_gone "$program_pid"; then pass "short name: the program ended"; else fail "short name: the program still runs"; fi
  [ "$(sha256sum <"$exe")" = "$original_sum" ] && pass "short name: the executable is as it was" || fail "short name: the executable changed"
  [ -z "$(new_temp_files)" ] && pass "short name: no temporary file" || fail "short name: left in the temporary folder: $(new_temp_files | tr '\n' ' ')"
else
  fail "short name: could not reach the save-file dialog with a short name ($short)"
fi

# --- 6. over an earlier file on a full drive ---------------------------------
cp "$source_exe" "$exe"
full_drive=$(mktemp -d)
if mount -t tmpfs -o size=64k tmpfs "$full_drive" && ln -sfn "$full_drive" "$WINEPREFIX/dosdevices/q:"; then
  printf 'the earlier card, kept' >"$full_drive/earlier.exe"
  earlier_sum=$(sha256sum <"$full_drive/earlier.exe")
  start_program "$exe"
  if open_card "$class" && enter_message; then
    type_file_name 'Q:\earlier.exe'
    xdotool key Return
    confirm_replace || fail "full drive: no overwrite question"
    if [ -n "$(error_box 15)" ]; then
      pass "full drive: the \"Error\" box is shown"
      xdotool key Return
    else
      fail "full drive: no \"Error\" box"
    fi
    if wait_until 30 process_gone "$program_pid"; then pass "full drive: the program ended"; else fail "full drive: the program still runs"; fi
    [ "$(sha256sum <"$full_drive/earlier.exe")" = "$earlier_sum" ] && pass "full drive: the earlier file is kept byte for byte" || fail "full drive: the earlier file changed"
    [ "$(ls "$full_drive")" = "earlier.exe" ] && pass "full drive: nothing left beside it" || fail "full drive: left on the drive: $(ls "$full_drive" | tr '\n' ' ')"
  else
    fail "full drive: could not reach the save-file dialog"
  fi
else
  fail "full drive: could not mount a small drive"
fi

# --- 7. greetings and paths in any script ------------------------------------
# locale, folder, over itself or a new file of the folder's name, how the
# started copy is checked (its card opens, or its tag shows the greeting as
# the card's drawing code draws it), greeting. Each name is one the locale's
# code page lacks. The 255-unit limit is left to the dialog's own test and
# the personaliser's (typed here it took most of a minute). The stored bytes
# of every copy are checked; the tags of copies holding the same bytes,
# written by the personaliser, are matched by personalise_greetings_e2e, so
# one tag here is matched too (the longest).
cyrillic=Открытка japanese=カード latin="Noël €"
long_japanese=メリークリスマスそしてよいお年をお迎えくださいみんなでたのしいクリスマスをすごしましょうまたらいねんもよろしくおねがいします
greeting_cases=(
  "C.UTF-8|$cyrillic|new|card|Joyeux Noël, bonne année à tous! 5 €"
  "C.UTF-8|$cyrillic|self|card|Καλά Χριστούγεννα"
  "ru_RU.UTF-8|$japanese|new|card|С Рождеством и Новым годом!"
  "ru_RU.UTF-8|$japanese|self|card|Wesołych Świąt
חג שמח"
  "ja_JP.UTF-8|$latin|new|tag|$long_japanese"
  "ja_JP.UTF-8|$latin|self|card|圣诞快乐 🎄🎁"
)
for case in "${greeting_cases[@]}"; do
  IFS='|' read -r locale folder_name target_kind check greeting <<<"$case"
  greeting=${case#*|*|*|*|}
  label="$locale, $folder_name, $target_kind, ${greeting:0:12}"
  folder="$work/$folder_name"
  rm -rf "$folder" && mkdir -p "$folder"
  exe="$folder/cardling.exe"
  cp "$source_exe" "$exe"
  printf '%s' "$greeting" >"$work/greeting.txt"
  stored_form "$work/greeting.txt" >"$work/expected.bin"
  if [ "$target_kind" = self ]; then target=$exe; else target="$folder/$folder_name.exe"; fi
  temp_before=$(temp_listing)
  wine_titles "$locale"
  LC_ALL=$locale start_program "$exe"
  if open_card "$class" && open_message_dialog; then
    type_unicode "$greeting"
    press_ok
    if [ -n "$(find_focused_window "$save_title" 60)" ]; then
      xdotool key End shift+Home
      type_unicode "$(windows_path "$target")"
      xdotool key Return
      [ "$target_kind" = self ] && { confirm_replace || fail "$label: no overwrite question"; }
      wait_until 30 process_gone "$program_pid" || fail "$label: the program still runs"
      if wait_until 60 holds_stored "$target" "$work/expected.bin"; then
        pass "$label: the copy holds the greeting as typed"
      else
        fail "$label: the copy holds '$(greeting_of "$target" | od -An -tx1 | head -3)', not '$(od -An -tx1 "$work/expected.bin" | head -3)'"
      fi
      if [ "$(head -c 3 "$work/expected.bin")" != $'\xef\xbb\xbf' ]; then
        same_as_personalised "$target" "$work/expected.bin" && pass "$label: byte for byte the personaliser's copy" ||
          fail "$label: differs from the personaliser's copy"
      fi
      wait_until 30 test -z "$(copy_process)"
      if [ "$check" = card ]; then
        start_program "$target"
        # Wine names the program's X windows after its file, in lower case.
        if open_card "$(printf '%s' "${target##*/}" | "$python" -c 'import sys; print(sys.stdin.read().lower())')"; then
          pass "$label: the copy starts and opens its card"
        else
          fail "$label: the copy shows nothing"
        fi
      elif [ "$check" = tag ]; then
        if shows_on_tag "$target" "$work/expected.bin" "$locale"; then
          pass "$label: the copy shows the greeting on its tag"
        else
          fail "$label: the copy's tag is not the greeting drawn"
        fi
      fi
      kill "$program_pid" 2>/dev/null
      wait_until 10 process_gone "$program_pid"
      remove_new_temp_files # the killed copy's tune
    else
      step_failed "no save-file dialog after the message"
      fail "$label: could not reach the save-file dialog"
    fi
  else
    fail "$label: could not reach the message entry"
  fi
done
wine_titles C

if ((failures)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
