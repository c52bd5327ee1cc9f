# Sourced by dev.sh and the Windows harnesses.
# wine as an ordinary user, as Windows players run Vossik: root's wine lets a program
# write a read-only file. Its prefix lives in the build folder.
wine_home=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/build-windows/wine-home
# A clone in a folder only its owner may enter (as mktemp -d makes one) is out of
# that user's reach: each folder above the project that bars others lets them pass
# through (not list it).
let_windows_user_pass() {
  local dir
  dir=$(dirname "$wine_home")
  while dir=$(dirname "$dir") && [ "$dir" != / ]; do
    [ $((8#$(stat -c %a "$dir") & 1)) -eq 1 ] || chmod o+x "$dir"
  done
}
as_windows_user() {
  if [ "$(id -u)" -eq 0 ]; then
    let_windows_user_pass
    setpriv --reuid=65534 --regid=65534 --clear-groups \
      env HOME="$wine_home" WINEPREFIX="$wine_home/prefix" WINEDEBUG=-all "$@"
  else
    env WINEPREFIX="$wine_home/prefix" WINEDEBUG=-all "$@"
  fi
}
