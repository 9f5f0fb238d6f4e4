#!/usr/bin/env bash
# Installs a build into a temporary prefix and checks what lands there: the
# file list, the desktop entry (desktop-file-validate), the AppStream
# metainfo (appstreamcli), the icons, the man pages (man --warnings, and
# every option of the programs' --help described), and the programs' --version.
#   check_install.sh BUILD_DIR SOURCE_DIR APP_ID VERSION
set -euo pipefail
build=$1 source=$2 id=$3 version=$4

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/usr
cmake --install "$build" --prefix "$prefix" >"$tmp/install.log"

# The file list.
expected=(
    bin/tarvessa
    bin/tarvessa-sim
    "share/applications/$id.desktop"
    "share/metainfo/$id.metainfo.xml"
    "share/icons/hicolor/scalable/apps/$id.svg"
    share/man/man1/tarvessa.1
    share/man/man1/tarvessa-sim.1
    share/doc/tarvessa/README.md
)
sizes=(16 24 32 48 64 128 256)
for size in "${sizes[@]}"; do
    expected+=("share/icons/hicolor/${size}x${size}/apps/$id.png")
done
# The README's pictures, so its links work where it is installed.
for picture in "$source"/docs/*.png; do
    expected+=("share/doc/tarvessa/docs/${picture##*/}")
done
diff <(printf '%s\n' "${expected[@]}" | sort) \
    <(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | sort) >"$tmp/list.diff" ||
    fail "installed files (< expected, > installed):"$'\n'"$(cat "$tmp/list.diff")"
for program in tarvessa tarvessa-sim; do
    [ -x "$prefix/bin/$program" ] || fail "bin/$program is not executable"
done

# The desktop entry.
desktop=$prefix/share/applications/$id.desktop
if [ -f "$desktop" ]; then
    desktop-file-validate "$desktop" || fail "desktop-file-validate $id.desktop"
    grep -qx "Icon=$id" "$desktop" || fail "the desktop entry's Icon is not $id"
    while IFS= read -r exec; do
        program=${exec#Exec=}
        program=${program%% *}
        [ -x "$prefix/bin/$program" ] || fail "the desktop entry runs $program, not installed"
    done < <(grep '^Exec=' "$desktop")
fi

# The metainfo.
metainfo=$prefix/share/metainfo/$id.metainfo.xml
if [ -f "$metainfo" ]; then
    appstreamcli validate --no-net --explain "$metainfo" ||
        fail "appstreamcli validate $id.metainfo.xml"
    grep -q "<id>$id</id>" "$metainfo" || fail "the metainfo's id is not $id"
    grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
        fail "the metainfo does not launch $id.desktop"
    grep -q "<release version=\"$version\"" "$metainfo" ||
        fail "the metainfo has no release $version"
    [ "$(grep -c '<caption>' "$metainfo")" = "$(grep -c '<screenshot[ >]' "$metainfo")" ] ||
        fail "a screenshot in the metainfo has no caption"
fi

# The icons: PNGs of the size their folder names.
for size in "${sizes[@]}"; do
    png=$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png
    [ -f "$png" ] || continue
    read -r w1 w2 w3 w4 h1 h2 h3 h4 < <(od -An -tu1 -j16 -N8 "$png")
    width=$(((w1 << 24) | (w2 << 16) | (w3 << 8) | w4))
    height=$(((h1 << 24) | (h2 << 16) | (h3 << 8) | h4))
    [ "$(head -c 8 "$png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
        fail "$png is not a PNG"
    [ "$width x $height" = "$size x $size" ] || fail "$png is $width x $height"
done

# The man pages: no warnings from man, every option of --help described.
for program in tarvessa tarvessa-sim; do
    page=$prefix/share/man/man1/$program.1
    [ -f "$page" ] || continue
    for locale in C.UTF-8 C; do
        LC_ALL=$locale MANWIDTH=80 man --warnings -l "$page" >"$tmp/$program.txt" \
            2>"$tmp/$program.err" || fail "man $program.1 ($locale) failed"
        [ ! -s "$tmp/$program.err" ] ||
            fail "man $program.1 ($locale) warns:"$'\n'"$(cat "$tmp/$program.err")"
    done
    for section in NAME SYNOPSIS DESCRIPTION OPTIONS 'EXIT STATUS' EXAMPLES 'SEE ALSO'; do
        grep -qx "$section" "$tmp/$program.txt" || fail "$program.1 has no $section"
    done
    # The help of the program in the build, which runs without a display.
    options=$("$prefix/bin/$program" --help | grep -o -- '--[a-z][a-z-]*' | sort -u)
    for option in $options; do
        grep -q -- "$option" "$tmp/$program.txt" || fail "$program.1 does not describe $option"
    done
    [ -n "$options" ] || fail "$program --help names no option"
done
for mode in demo echo pattern flood noise; do
    grep -q "^       $mode" "$tmp/tarvessa-sim.txt" || fail "tarvessa-sim.1 does not describe $mode"
done
for variable in TARVESSA_PORTS TARVESSA_HEADLESS QT_QPA_PLATFORM DISPLAY WAYLAND_DISPLAY; do
    grep -q "$variable" "$tmp/tarvessa.txt" || fail "tarvessa.1 does not describe $variable"
done

# The installed programs run and know their version.
for program in tarvessa tarvessa-sim; do
    answer=$(env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/$program" --version) ||
        fail "$program --version failed"
    [[ $answer == "$program $version"* ]] || fail "$program --version says '$answer'"
done

# The Debian package's version is the project's.
changelog=$(sed -n '1s/^tarvessa (\([^)]*\)).*/\1/p' "$source/debian/changelog")
[ "$changelog" = "$version" ] || fail "debian/changelog is at $changelog, the project at $version"

if [ "$failures" -gt 0 ]; then
    echo "$failures failed" >&2
    exit 1
fi
echo "installed layout: all checks passed"
