#!/usr/bin/env bash
# Checks that vossik-cli.exe does to real maps byte for byte what vossik-cli does:
# runs each command listed at the end (one a line, its words split as the shell
# splits them) with vossik-cli in one copy of the maps and with vossik-cli.exe under
# wine in another, and fails at the first whose exit status, lines or files differ.
#   tests/windows/compare-cli.sh MAPS_FOLDER, once ./dev.sh has built both programs
set -euo pipefail
cd "$(dirname "$0")/../.."
source tests/windows/wine-user.sh

compare_cli() {
  local maps=$1 work line side status first
  work=$(mktemp -d)
  chmod 755 "$work"  # for the ordinary user wine runs as
  first=$(ls "$maps"/*.pud | head -n 1)
  for side in linux windows; do
    mkdir "$work/$side"
    cp "$maps"/*.pud "$work/$side/"
    # Names in other scripts, and with a blank.
    cp "$first" "$work/$side/Kärte ü.pud"
    cp "$first" "$work/$side/地图.pud"
    chmod u+w "$work/$side"/*.pud
  done
  [ "$(id -u)" -ne 0 ] || chown -R 65534:65534 "$work/windows"
  local cli=$PWD/build/vossik-cli exe=$PWD/build-windows/cli/vossik-cli.exe count=0
  while IFS= read -r line; do
    status=0; (cd "$work/linux" && eval "\"\$cli\" $line" >../linux.out 2>../linux.err) || status=$?
    echo "exit $status" >>"$work/linux.out"
    status=0; (cd "$work/windows" && eval "as_windows_user wine \"\$exe\" $line" >../windows.out 2>../windows.err) || status=$?
    echo "exit $status" >>"$work/windows.out"
    # Windows ends a line of text with CR LF.
    sed -i 's/\r$//' "$work/windows.out" "$work/windows.err"
    if ! cmp -s "$work/linux.out" "$work/windows.out" || ! cmp -s "$work/linux.err" "$work/windows.err"; then
      echo "windows: vossik-cli $line: the Windows program says otherwise:"
      diff "$work/linux.out" "$work/windows.out" || true
      diff "$work/linux.err" "$work/windows.err" || true
      exit 1
    fi
    if ! diff -r "$work/linux" "$work/windows" >/dev/null; then
      echo "windows: vossik-cli $line: the files differ:"
      diff -rq "$work/linux" "$work/windows" || true
      exit 1
    fi
    count=$((count + 1))
  done
  echo "windows: vossik-cli.exe gave the lines, exit statuses and bytes of vossik-cli in $count commands on $(ls "$work/linux"/*.pud | wc -l) maps"
  rm -rf "$work"
}

compare_cli "$1" <<'EOF'
show 4-corners-4p.pud
show --json 地图.pud
export "Kärte ü.pud" plain.vsk
remove *.pud
edit "Kärte ü.pud" --section "Allowed Units/Buildings" --player 1 --deny Footman
edit 地图.pud --section "Allowed Spells" --player 2 --deny Blizzard "Death and Decay"
export "Kärte ü.pud" set.vsk
apply --dry-run set.vsk *.pud
apply set.vsk *.pud
diff set.vsk 地图.pud
diff set.vsk little-ambush-3p.pud
apply set.vsk plain.vsk
show set.vsk
edit set.vsk --copy-player 1
remove *.pud
remove *.pud
show missing.pud
export missing.pud other.vsk
restore 4-corners-4p.pud
EOF
