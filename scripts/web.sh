#!/usr/bin/env bash
# Builds the browser edition into dist/web/: the core in WebAssembly (with
# the software extended layer) run by a worker, the page, its icon and
# manifest, and a service worker that keeps the site for offline use.
#   bash scripts/web.sh           install what is missing, build, write dist/web/
#   bash scripts/web.sh --serve   the same, then serve it on http://127.0.0.1:8080/
# Any static host can serve dist/web/ as it is (see the README).
set -euo pipefail
cd "$(dirname "$0")/.."
serve=0
case "${1:-}" in
  "") ;;
  --serve) serve=1 ;;
  *)
    echo "usage: bash scripts/web.sh [--serve]" >&2
    exit 2
    ;;
esac

bash scripts/setup.sh web

# Debian's emscripten runs its JavaScript optimizer with the machine's node,
# which finds Debian's JavaScript modules (acorn) only through NODE_PATH.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
build=${WEB_BUILD_DIR:-build-web}
out=${WEB_OUT_DIR:-dist/web}
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi

# Boost's headers (the software layer's 256-bit functions) on their own,
# without the rest of the host's /usr/include.
boost_include=$(mkdir -p "$build/boost-include" && cd "$build/boost-include" && pwd)
ln -sfn /usr/include/boost "$boost_include/boost"
# Exceptions on: a thread cannot be started there, which the engine learns
# from an exception and then computes on the calling thread. The analysis
# library (analysis/) goes into a second module, for the section 分布と確率.
emcmake cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DTOLMAV_BUILD_UI=OFF -DTOLMAV_BUILD_TESTS=OFF -DTOLMAV_BUILD_BENCH=OFF \
  -DTOLMAV_EXACT=ON -DTOLMAV_SOFT_EXTENDED=ON -DCMAKE_CXX_FLAGS=-fexceptions \
  -DTOLMAV_BOOST_INCLUDE_DIR="$boost_include" \
  "${launcher[@]}" >/dev/null
cmake --build "$build" --target tolmav_web tolmav_analysis_web -j 2

rm -rf "$out"
mkdir -p "$out/worker" "$out/icons" "$out/analysis" "$out/estimate" "$out/plan"
cp web/index.html web/style.css web/main.js web/manifest.webmanifest "$out/"
cp ui/tolmav.svg "$out/tolmav.svg"
cp web/worker/worker.js "$build/web/worker/tolmav.js" "$build/web/worker/tolmav.wasm" "$out/worker/"
# The section 分布と確率: loaded only when it is first opened.
cp web/analysis/section.js web/analysis/section.css web/analysis/analysis-worker.js web/analysis/questions.js \
  "$build/web/analysis/tolmav-analysis.js" "$build/web/analysis/tolmav-analysis.wasm" "$out/analysis/"
# The section 検定と推定: its script and styles, loaded only when it is first
# opened; its worker is the one above.
cp web/estimate/section.js web/estimate/section.css web/estimate/blocks.js web/estimate/blocks.css "$out/estimate/"
# The section 検出力と抜取検査: the same, with the same worker.
cp web/plan/section.js web/plan/section.css "$out/plan/"
# The user's guide (docs/ja/guide.md) as a page of the site, with a link
# back to the calculator; the link 使い方 below the form opens it.
/usr/bin/python3 scripts/render-guide.py docs/ja/guide.md "$out/guide" --back ../
for size in 180 192 512; do
  rsvg-convert -w "$size" -h "$size" ui/tolmav.svg -o "$out/icons/tolmav-$size.png"
done

# The service worker sits at the top of the site so that it controls all of
# it. Its cache carries the version: a hash of every other file of the site.
# It installs with the form's files and the guide's page and styles (so the
# guide opens offline after one visit); the sections' files and the guide's
# pictures are cached as they are first fetched.
files=$(cd "$out" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
version=$(cd "$out" && sha256sum $files | sha256sum | cut -c1-16)
list=$( (echo "./"; echo "guide/"; echo "$files" |
  grep -v -e '^analysis/' -e '^estimate/' -e '^plan/' -e '^guide/.*\.png$' -e '^guide/index\.html$') |
  sed 's/.*/"&"/' | paste -sd, -)
sed -e "s|@VERSION@|$version|" -e "s|@FILES@|[$list]|" web/sw/sw.js >"$out/sw.js"

size=$(du -sb "$out" | cut -f1)
section=$(du -sb "$out/analysis" | cut -f1)
estimate=$(du -sb "$out/estimate" | cut -f1)
plan=$(du -sb "$out/plan" | cut -f1)
guide=$(du -sb "$out/guide" | cut -f1)
echo "web: wrote $out/ (version $version, $size bytes; the form's $((size - section - estimate - plan - guide)), the sections' $section, $estimate and $plan, the guide's $guide)"

if [ "$serve" -eq 1 ]; then
  exec node scripts/web-serve.mjs "$out" "${TOLMAV_WEB_PORT:-8080}"
fi
