#!/usr/bin/env bash
# cpack -G DEB in the build folder: the package's files, its dependencies (shared libraries
# and what is opened at run time), its udev reload, lintian, and the program started from
# the unpacked tree.
# Usage: deb_package_test.sh BUILD_DIR
set -u
build=$1
for tool in cpack dpkg-deb dpkg-shlibdeps; do
  command -v $tool >/dev/null || { echo "SKIP: $tool missing"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/out/vorn-hub-studio_*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || fail "no package"

dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\./|/|' >"$work/files"
for f in /usr/bin/vorn-hub-studio /usr/bin/vorn-hub-sim \
         /usr/share/vorn-hub-studio/files/garage.json \
         /usr/share/vorn-hub-studio/images/home.png /usr/share/vorn-hub-studio/images/home.png.argb32 \
         /usr/share/applications/io.github.vornhub.Studio.desktop \
         /usr/share/metainfo/io.github.vornhub.Studio.metainfo.xml \
         /usr/share/icons/hicolor/256x256/apps/io.github.vornhub.Studio.png \
         /usr/share/doc/vorn-hub-studio/copyright /usr/share/doc/vorn-hub-studio/changelog.gz \
         /usr/share/man/man1/vorn-hub-studio.1.gz /usr/share/man/man1/vorn-hub-sim.1.gz \
         /usr/bin/vorn-hub /usr/share/man/man1/vorn-hub.1.gz \
         /usr/share/bash-completion/completions/vorn-hub \
         /lib/udev/rules.d/70-vorn-hub.rules \
         /usr/lib/systemd/user/vorn-hub-watch.service \
         /usr/share/vorn-hub-studio/autostart/vorn-hub-watch.desktop; do
  grep -qxF "$f" "$work/files" || fail "missing $f"
done
# Everything cmake --install installs is in the package, whatever component it belongs to.
DESTDIR="$work/installed" cmake --install "$build" --prefix /usr >/dev/null || fail "install"
(cd "$work/installed" && find . -type f -o -type l | sed 's|^\.||' | sort) >"$work/installed.list"
sort "$work/files" >"$work/packaged.list"
missing=$(comm -23 "$work/installed.list" "$work/packaged.list")
[ -z "$missing" ] || fail "installed but not packaged: $missing"
# Nothing beside the programs, nothing of a run in the build tree, no user data.
grep -E '^/usr/(libexec|local)|color_slots|garage1\.json|/files/[^/]+/$' "$work/files" && fail "stray files"
pngs=$(grep -c '/images/.*\.png$' "$work/files")
copies=$(grep -c '/images/.*\.png\.argb32$' "$work/files")
[ "$pngs" -gt 0 ] && [ "$pngs" -eq "$copies" ] || fail "$pngs pictures, $copies copies"

depends=$(dpkg-deb -f "$deb" Depends)
for d in libcurl4 qt6-qpa-plugins libqt6widgets6 libhidapi-hidraw0 libudev1 libfontconfig1 libc6; do
  echo "$depends" | grep -qE "(^|, )$d( |,|$)" || fail "no dependency on $d: $depends"
done
recommends=$(dpkg-deb -f "$deb" Recommends)
for r in fonts-noto-cjk qt6-wayland; do
  echo "$recommends" | grep -qE "(^|, )$r( |,|$)" || fail "does not recommend $r: $recommends"
done
dpkg-deb -e "$deb" "$work/control"
grep -q 'udevadm control --reload' "$work/control/postinst" || fail "postinst does not reload udev"

if command -v lintian >/dev/null; then
  lintian --allow-root "$deb" >"$work/lintian.log" 2>&1
  grep -E '^E: ' "$work/lintian.log" && fail "lintian errors"
fi

root="$work/root"
dpkg-deb -x "$deb" "$root"
# The watcher's unit and entry name the program where the package puts it.
grep -qx 'ExecStart=/usr/bin/vorn-hub watch' "$root/usr/lib/systemd/user/vorn-hub-watch.service" \
  || fail "the unit does not start /usr/bin/vorn-hub watch"
grep -qx 'Exec=/usr/bin/vorn-hub watch' "$root/usr/share/vorn-hub-studio/autostart/vorn-hub-watch.desktop" \
  || fail "the autostart entry does not start /usr/bin/vorn-hub watch"
# Both answers come without a window, so without a display too.
env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM= "$root/usr/bin/vorn-hub-studio" --version \
  | grep -qx "vorn-hub-studio [0-9.]*" || fail "--version"
env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM= "$root/usr/bin/vorn-hub-studio" --help \
  | grep -q "^Usage: vorn-hub-studio" || fail "--help"
# Started from the unpacked tree: it finds its data there and runs until ended.
home="$work/home"; mkdir -p "$home"
HOME="$home" QT_QPA_PLATFORM=offscreen VORN_HUB_SOCKET="$work/none.sock" VORN_HUB_SERVER= \
  "$root/usr/bin/vorn-hub-studio" >"$work/run.log" 2>&1 &
pid=$!
sleep 2
kill -0 $pid 2>/dev/null || { cat "$work/run.log"; fail "the unpacked program ended"; }
kill $pid; wait $pid 2>/dev/null
grep -q "cannot start" "$work/run.log" && fail "run-time folders not found"
echo "package $(basename "$deb"): files, dependencies, lintian and a start from the unpacked tree"
