#!/usr/bin/env bash
# The committed pictures of the pages are what the window draws now: the
# screenshot program draws every page into a scratch folder, and each
# picture in docs/ must match its fresh twin but for a few pixels (the
# record page shows today's date), with no page missing on either side.
#   pictures_test.sh SCREENSHOT_PROGRAM DOCS_DIR
set -uo pipefail
program="$1"
docs="$2"
command -v compare >/dev/null || { echo "SKIPPED: ImageMagick's compare is not installed"; exit 77; }
fresh="$(mktemp -d)"
trap 'rm -rf "$fresh"' EXIT
QT_QPA_PLATFORM=offscreen "$program" "$fresh" >/dev/null || { echo "FAIL: the screenshot program failed"; exit 1; }
status=0
for drawn in "$fresh"/page_*.png; do
  name="$(basename "$drawn")"
  committed="$docs/$name"
  if [ ! -f "$committed" ]; then
    echo "FAIL $name: the window has this page, docs/ has no picture of it"
    status=1
    continue
  fi
  # Pixels that differ by more than a shade; at most 1.5 % of the picture.
  size="$(identify -format '%w %h' "$drawn")"
  read -r w h <<<"$size"
  if [ "$(identify -format '%w %h' "$committed")" != "$size" ]; then
    echo "FAIL $name: docs/ holds a picture of another size"
    status=1
    continue
  fi
  differing="$(compare -metric AE -fuzz 5% "$drawn" "$committed" null: 2>&1 || true)"
  differing="${differing%% *}"
  limit=$((w * h * 15 / 1000))
  if ! [[ "$differing" =~ ^[0-9]+$ ]] || [ "$differing" -gt "$limit" ]; then
    echo "FAIL $name: $differing of $((w * h)) pixels differ from what the window draws (at most $limit)"
    status=1
  else
    echo "ok   $name ($differing pixels differ)"
  fi
done
for committed in "$docs"/page_*.png; do
  [ -f "$fresh/$(basename "$committed")" ] || { echo "FAIL $(basename "$committed"): no page of the window has it"; status=1; }
done
[ "$status" -eq 0 ] || echo "Draw them again: QT_QPA_PLATFORM=offscreen build/bin/velmora_ui_screenshots docs"
exit "$status"
