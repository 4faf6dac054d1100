#!/bin/sh
# Renders the default skin's SVG sources (skin/src/<category>/*.svg) into the PNGs that the
# library builds in (skin/<category>/<name>.png and <name>@2x.png at twice the size), and
# rewrites skin/skin.qrc to list them. A developer tool: the build uses the committed PNGs.
# Needs rsvg-convert (Debian: apt-get install librsvg2-bin).
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
skin="$here/skin"

if ! command -v rsvg-convert >/dev/null 2>&1; then
    echo "render-skin.sh: rsvg-convert not found (apt-get install librsvg2-bin)" >&2
    exit 1
fi

for dir in "$skin"/src/*/; do
    category=$(basename "$dir")
    mkdir -p "$skin/$category"
    # Drop pictures whose source is gone, so the qrc never lists a stale file.
    find "$skin/$category" -maxdepth 1 -name '*.png' -exec rm -f {} +
    for source in "$dir"*.svg; do
        name=$(basename "$source" .svg)
        rsvg-convert --zoom=1 --format=png --output="$skin/$category/$name.png" "$source"
        rsvg-convert --zoom=2 --format=png --output="$skin/$category/$name@2x.png" "$source"
    done
done

{
    echo '<!DOCTYPE RCC>'
    echo '<RCC version="1.0">'
    echo '<qresource prefix="/skin">'
    echo '    <file>style.qss</file>'
    (cd "$skin" && find . -mindepth 2 -maxdepth 2 -name '*.png' ! -path './src/*' | sed 's|^\./||' | LC_ALL=C sort) |
        while read -r file; do echo "    <file>$file</file>"; done
    echo '</qresource>'
    echo '</RCC>'
} > "$skin/skin.qrc"

echo "render-skin.sh: rendered $(find "$skin"/src -name '*.svg' | wc -l) pictures into $skin"
