# Sourced by dev.sh and the Windows harnesses.
# wine as an ordinary user, as Windows players run Vossik: root's wine lets a program
# write a read-only file. Its prefix lives in the build folder.
wine_home=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/build-windows/wine-home
as_windows_user() {
  if [ "$(id -u)" -eq 0 ]; then
    setpriv --reuid=65534 --regid=65534 --clear-groups \
      env HOME="$wine_home" WINEPREFIX="$wine_home/prefix" WINEDEBUG=-all "$@"
  else
    env WINEPREFIX="$wine_home/prefix" WINEDEBUG=-all "$@"
  fi
}
