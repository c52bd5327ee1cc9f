#!/usr/bin/env bash
# vossik-cli's saves on a FUSE file system that keeps a file's bytes in memory until
# the file is synced (build/tests/vossik-lazyfs), its backing folder being what a
# power cut leaves: killed at every call that can change what is on disk, each file
# holds its old or its new bytes, or a copy of the old ones stands beside it; once
# vossik-cli has said "written", the new ones.
#   tests/cli/power-cut-on-fuse.sh MAPS_FOLDER
set -euo pipefail
cd "$(dirname "$0")/../.."

lazyfs_cli() {
  local fs=$PWD/build/tests/vossik-lazyfs cli=$PWD/build/vossik-cli work first line call count n cases=0 fs_pid
  if [ ! -e /dev/fuse ] || [ ! -x "$fs" ] || ! command -v strace >/dev/null; then
    echo "lazyfs: no /dev/fuse, vossik-lazyfs or strace here: the power-cut run on FUSE is skipped"
    return
  fi
  cmake --build build -j 2 --target vossik-cli vossik-lazyfs >/dev/null
  work=$(mktemp -d)
  mkdir "$work/start" "$work/mnt"
  find "$1" -maxdepth 1 -name '*.pud' | sort | head -n 8 | xargs -I{} cp {} "$work/start/"
  chmod u+w "$work"/start/*
  first=$(find "$work/start" -name '*.pud' | sort | head -n 1)
  ln "$first" "$work/start/second-name.pud"  # written in place
  head -c 600 /dev/urandom >"$work/start/game.sav"
  "$cli" export "$first" "$work/start/set.vsk" >/dev/null 2>&1
  "$cli" edit "$work/start/set.vsk" --section 1 --player 1 --deny Footman >/dev/null
  first=$(basename "$first")
  local calls=openat,close,write,pwrite64,fsync,fdatasync,syncfs,renameat2,linkat,unlinkat,ftruncate,fchmod,fchown,copy_file_range
  # A fresh disk holding the start, mounted; and the power cut: unmounted, its memory gone.
  mount_fresh() {
    rm -rf "$work/disk" && cp -a "$work/start" "$work/disk"
    "$fs" "$work/disk" "$work/mnt" &
    fs_pid=$!
    until mountpoint -q "$work/mnt"; do sleep 0.01; done
  }
  power_cut() {
    fusermount3 -u "$work/mnt"
    wait "$fs_pid"
  }
  # Each file holds its old or its new bytes (only the new ones after "written"), or
  # a copy of the old ones stands.
  check_disk() {
    local f name
    for f in "$work"/expected/* "$work"/start/*; do
      name=$(basename "$f")
      cmp -s "$work/disk/$name" "$work/expected/$name" 2>/dev/null && continue
      [ -z "${2:-}" ] || { echo "lazyfs: $1: $name lost its new bytes, though vossik-cli said written"; exit 1; }
      [ ! -e "$work/start/$name" ] && [ ! -e "$work/disk/$name" ] && continue
      cmp -s "$work/disk/$name" "$work/start/$name" 2>/dev/null && continue
      cmp -s "$work/disk/.$name.original" "$work/start/$name" 2>/dev/null && continue
      echo "lazyfs: $1: $name holds neither its old nor its new bytes, and no copy stands"
      exit 1
    done
  }
  while IFS= read -r line; do
    rm -rf "$work/expected" && cp -a "$work/start" "$work/expected"
    (cd "$work/expected" && eval "\"\$cli\" $line" >/dev/null 2>&1)
    mount_fresh
    (cd "$work/mnt" && eval "strace -f -qq -o \"\$work/calls\" -e trace=\$calls \"\$cli\" $line" >/dev/null 2>&1)
    power_cut
    check_disk "$line" final
    while read -r count call; do
      for ((n = 1; n <= count; n++)); do
        mount_fresh
        (cd "$work/mnt" &&
          eval "strace -f -qq -o /dev/null -e trace=\$call -e inject=\$call:signal=SIGKILL:when=\$n \"\$cli\" $line" \
            >/dev/null 2>&1) || true
        power_cut
        check_disk "$line, killed at $call #$n"
        cases=$((cases + 1))
      done
    done < <(grep -oE '^[0-9]+ +[a-z0-9_]+\(' "$work/calls" | awk '{print $2}' | tr -d '(' | sort | uniq -c)
  done <<EOF
apply set.vsk *.pud game.sav
remove *.pud
edit $first --section "Allowed Spells" --player 2 --deny Blizzard
edit second-name.pud --section 1 --player 3 --deny Footman
export $first new.vsk
EOF
  echo "lazyfs: vossik-cli killed at each of $cases calls on FUSE left every file old, new or copied; each run that said written left the new"
  rm -rf "$work"
}

lazyfs_cli "$@"
