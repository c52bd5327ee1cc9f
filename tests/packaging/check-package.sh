#!/usr/bin/env bash
# The Debian package built by ./dev.sh package: its desktop entry, MIME type and
# AppStream data validated, the package built and checked for its files and by
# lintian, then installed, started without a display, and removed leaving nothing.
set -euo pipefail
cd "$(dirname "$0")/../.."

desktop-file-validate packaging/vossik.desktop
xmllint --noout packaging/vossik-mime.xml
appstreamcli validate --no-net build/packaging/io.github.vossik.Vossik.metainfo.xml
(cd build && rm -f vossik_*.deb && cpack -G DEB >/dev/null)
deb=$(ls build/vossik_*.deb)
contents=$(dpkg-deb -c "$deb")
for f in usr/bin/vossik usr/bin/vossik-cli usr/share/man/man1/vossik-cli.1.gz usr/share/applications/vossik.desktop usr/share/icons/hicolor/scalable/apps/vossik.svg \
         usr/share/icons/hicolor/48x48/apps/vossik.png usr/share/metainfo/io.github.vossik.Vossik.metainfo.xml \
         usr/share/mime/packages/vossik.xml usr/share/doc/vossik/copyright usr/share/man/man1/vossik.1.gz; do
  grep -q " \./$f\$" <<<"$contents" || { echo "$deb lacks $f"; exit 1; }
done
lintian --fail-on error "$deb"
echo "$deb: contents and lintian fine"
if dpkg-query -W -f='${Status}' vossik 2>/dev/null | grep -q "install ok installed"; then
  echo "Vossik is installed on this machine already: the install test is skipped."
  exit 0
fi
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print substr($6, 2)}')
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "./$deb" >/dev/null
test -f /usr/share/applications/vossik.desktop
# Started without a display, it must still be running when told to stop.
status=0
QT_QPA_PLATFORM=offscreen timeout 5 vossik >/dev/null 2>&1 || status=$?
vossik-cli --version | grep -q "^vossik-cli " || { echo "the installed vossik-cli does not run"; status=1; }
DEBIAN_FRONTEND=noninteractive $sudo apt-get remove --purge -y -qq vossik >/dev/null
[ "$status" -eq 124 ] || { echo "the installed vossik did not start (exit $status)"; exit 1; }
for f in $files; do
  [ ! -e "$f" ] || { echo "left behind after removal: $f"; exit 1; }
done
echo "$deb installs, starts and removes cleanly"
