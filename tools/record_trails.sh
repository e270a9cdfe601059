#!/usr/bin/env bash
# Records the trails kept in data/trails again: each <name>.steps there is
# played by the driven build of zelsetup (setup/tests/e2e_driver.cpp) with
# "-uiflog" in a fresh platform root with the sample CD on D:, and the trail
# it writes (on drive C:, the setup's trail_dir) becomes <name>.trail. Run it
# after the dialogs change; it needs a normal build (./build.sh run makes one).
#   tools/record_trails.sh [build dir]
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
dir=${1:-build/normal}
driven="$dir/setup/config/zelsetup_driven"
cd_dir="$PWD/$dir/data/cd/sample"
[ -x "$driven" ] || { echo "no $driven: build first" >&2; exit 2; }
[ -f "$cd_dir.manifest" ] || { echo "no sample CD in $cd_dir: build first" >&2; exit 2; }
work=$(mktemp -d /tmp/zeltrail.XXXXXX)
trap 'rm -rf "$work"' EXIT
for steps in data/trails/*.steps; do
  name=$(basename "$steps" .steps)
  root="$work/$name"
  mkdir -m 700 "$root"
  echo "D=$cd_dir;CDFS" >"$root/drives"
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
  # The driven program ends when its steps are played and nothing more can
  # arrive (status 1); a step it cannot play is shown with the window tree.
  (cd "$work" && env ZEL_PLATFORM_ROOT="$root" ZEL_UI_TEST=1 ZEL_UI_VIEW=off \
    ZEL_E2E_STEPS="$top/$steps" "$top/$driven" 'D:\' install -lang C -uiflog <&- \
    2>"$work/$name.log") || true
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
