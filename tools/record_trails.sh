#!/usr/bin/env bash
# Records the trails kept in data/trails again: each <name>.steps there is
# played by the driven build of zelsetup (setup/tests/e2e_driver.cpp) with
# "-uiflog" in a fresh platform root with the sample CD on D: (another of
# data/cd with "# cd: <name>"), Program Manager's stand-in running when it
# says "# runs: progman", and the trail it writes (on drive C:, the setup's
# trail_dir) becomes <name>.trail. Run it
# after the dialogs change; it needs a normal build (./build.sh run makes one).
# Names after the build directory record only those trails.
#   tools/record_trails.sh [build dir [name...]]
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
dir=${1:-build/normal}
shift || true
only=" $* "
driven="$dir/setup/config/zelsetup_driven"
progman="$PWD/$dir/platform/zelprogman"
[ -x "$driven" ] || { echo "no $driven: build first" >&2; exit 2; }
work=$(mktemp -d /tmp/zeltrail.XXXXXX)
progman_pid=
stop_progman() {
  if [ -n "$progman_pid" ]; then kill "$progman_pid" 2>/dev/null || true; wait "$progman_pid" 2>/dev/null || true; fi
  progman_pid=
}
trap 'stop_progman; rm -rf "$work"' EXIT
for steps in data/trails/*.steps; do
  name=$(basename "$steps" .steps)
  [ "$only" = "  " ] || [[ "$only" == *" $name "* ]] || continue
  root="$work/$name"
  mkdir -m 700 "$root"
  cd_name=$(sed -n 's/^# cd: *\([A-Za-z0-9_]*\).*/\1/p' "$steps" | head -n 1)
  cd_dir="$top/$dir/data/cd/${cd_name:-sample}"
  [ -f "$cd_dir.manifest" ] || { echo "no CD in $cd_dir: build first" >&2; exit 2; }
  echo "D=$cd_dir;CDFS" >"$root/drives"
  if grep -q '^# runs: progman' "$steps"; then
    mkdir -p "$root/drive_c"
    (cd "$root/drive_c" && ZEL_PLATFORM_ROOT="$root" exec "$progman") &
    progman_pid=$!
    for _ in $(seq 100); do grep -qs '^ready' "$root/progman/progman.log" && break; sleep 0.05; done
  fi
  echo "== recording $name"
  # A session that works on an earlier one names the kept trail to replay
  # first, in the same root, with "# replays first: <name>".
  first=$(sed -n 's/^# replays first: *\([A-Za-z0-9_]*\).*/\1/p' "$steps" | head -n 1)
  if [ -n "$first" ]; then
    (cd "$work" && env ZEL_PLATFORM_ROOT="$root" ZEL_UI_TEST=1 ZEL_UI_VIEW=off \
      "$top/$dir/setup/config/zelsetup" 'D:\' install -lang C \
      -uiftrail "$top/data/trails/$first.trail" <&- >/dev/null 2>&1) || true
    rm -f "$root"/drive_c/zelsetup_trl.txt.*
  fi
  # Files a session needs on drive C: (a web server's directories, say) are
  # kept in data/trails/fixtures/<name>, named by "# fixture: <name>".
  fixture=$(sed -n 's/^# fixture: *\([A-Za-z0-9_]*\).*/\1/p' "$steps" | head -n 1)
  if [ -n "$fixture" ]; then
    mkdir -p "$root/drive_c"
    cp -R "data/trails/fixtures/$fixture/." "$root/drive_c/"
  fi
  # The driven program ends when its steps are played and nothing more can
  # arrive (status 1); a step it cannot play is shown with the window tree.
  (cd "$work" && env ZEL_PLATFORM_ROOT="$root" ZEL_UI_TEST=1 ZEL_UI_VIEW=off \
    ZEL_E2E_STEPS="$top/$steps" "$top/$driven" 'D:\' install -lang C -uiflog <&- \
    2>"$work/$name.log") || true
  stop_progman
  if grep -q "cannot be played" "$work/$name.log"; then
    cat "$work/$name.log" >&2
    echo "$name: a step could not be played; the kept trail is left as it was" >&2
    exit 1
  fi
  trail=$(find "$root/drive_c" -maxdepth 1 -name 'zelsetup_trl.txt.*' | sort | head -n 1)
  [ -n "$trail" ] || { echo "$name: no trail was written" >&2; exit 1; }
  cp "$trail" "data/trails/$name.trail"
  echo "   data/trails/$name.trail ($(grep -c '^#' "data/trails/$name.trail") actions)"
done
