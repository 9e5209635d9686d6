#!/bin/sh
# Builds the Debian package from an already built tree into a scratch folder,
# the way `make deb` does, and holds it to what a distribution asks: lintian
# without errors or warnings, Qt's platform plugins among the dependencies
# (the program loads them at run time, so shlibdeps cannot see them), and
# icons only as PNG or SVG.
#   lintian.sh BUILD_DIR
# Exits 77 (skipped) when lintian or dpkg-deb is not installed.
set -eu

build=$1
for tool in lintian dpkg-deb cpack; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIP: $tool is not installed (tools/setup-deps.sh installs it)"
        exit 77
    fi
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch" >"$scratch/cpack.log" 2>&1 || {
    cat "$scratch/cpack.log"
    exit 1
}
deb=$(ls "$scratch"/*.deb)
echo "package: $(basename "$deb")"

failed=0
# Info and pedantic tags are shown but do not fail the test.
lintian --fail-on error,warning --display-info --pedantic "$deb" || failed=1

depends=$(dpkg-deb -f "$deb" Depends)
for plugin in qt6-qpa-plugins qt6-wayland; do
    case ", $depends," in
    *", $plugin,"* | *", $plugin ("*) ;;
    *)
        echo "FAIL: Depends lacks $plugin: $depends"
        failed=1
        ;;
    esac
done

bad_icons=$(dpkg-deb -c "$deb" | awk '{print $6}' | grep '^\./usr/share/icons/.*[^/]$' |
    grep -v -e '\.png$' -e '\.svg$' || true)
if [ -n "$bad_icons" ]; then
    echo "FAIL: icons other than PNG or SVG:"
    echo "$bad_icons"
    failed=1
fi

exit $failed
