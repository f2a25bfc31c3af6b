#!/bin/sh
# Every relative link of README.md and doc/*.md names a file that exists, and a link's anchor (#...) a heading
# of that file as GitHub names its anchors: lower case, blanks to '-', ASCII punctuation other than '-' and '_'
# left out, letters beyond ASCII kept as they are written, a repeated heading's anchor followed by -1, -2... Web
# links are not fetched; links in code are not links. Names each broken link (file:line) and fails, or prints
# one line.
#   check-docs.sh [FOLDER]    the documents of FOLDER (default: the clone), such as a package's copy of them
set -eu
root=$(cd "${1:-$(dirname "$0")/..}" && pwd)
cd "$root"
[ -f README.md ] || { echo "check-docs.sh: $root holds no README.md" >&2; exit 1; }

set -- README.md
for document in doc/*.md; do
  [ -f "$document" ] && set -- "$@" "$document"
done
# Byte by byte, so that a letter beyond ASCII is kept as it is whatever the locale.
LC_ALL=C awk '
function slug(heading,   text, out, c, i) {
  text = heading
  sub(/^ *#+[ \t]*/, "", text)
  sub(/[ \t]+#+[ \t]*$/, "", text)
  sub(/[ \t]+$/, "", text)
  gsub(/\]\([^)]*\)/, "]", text)
  text = tolower(text)
  out = ""
  for (i = 1; i <= length(text); i++) {
    c = substr(text, i, 1)
    if (c == " ") out = out "-"
    else if (index(PUNCTUATION, c) == 0) out = out c
  }
  return out
}

# Code that markdown shows as it is: fenced blocks, and lines indented by four after a blank line or code.
function code(line) {
  if (line ~ /^ ? ? ?(```|~~~)/) { fenced = !fenced; wasCode = 1; return 1 }
  if (fenced) return 1
  if (line ~ /^(    |\t)/ && (previousBlank || wasCode)) { wasCode = 1; return 1 }
  if (line !~ /^[ \t]*$/) wasCode = 0
  return 0
}

# The reading of the document being checked goes on afterwards: its state is kept aside meanwhile.
function loadHeadings(file,   line, previous, anchor, keptFenced, keptWasCode, keptPreviousBlank) {
  if (file in loaded) return
  loaded[file] = 1
  keptFenced = fenced; keptWasCode = wasCode; keptPreviousBlank = previousBlank
  fenced = 0; wasCode = 0; previousBlank = 1; previous = ""
  while ((getline line < file) > 0) {
    if (!code(line)) {
      anchor = ""
      if (line ~ /^ ? ? ?#+[ \t]/ || line ~ /^ ? ? ?#+$/) anchor = slug(line)
      else if (line ~ /^ ? ? ?(=+|-+)[ \t]*$/ && previous !~ /^[ \t]*$/) anchor = slug(previous)
      if (anchor != "") {
        if ((file, anchor) in seen) anchor = anchor "-" seen[file, anchor]++
        else seen[file, anchor] = 1
        anchors[file, anchor] = 1
      }
    }
    previousBlank = line ~ /^[ \t]*$/
    previous = line
  }
  close(file)
  fenced = keptFenced; wasCode = keptWasCode; previousBlank = keptPreviousBlank
}

function decoded(text,   out, i, c) {
  out = ""
  for (i = 1; i <= length(text); i++) {
    c = substr(text, i, 1)
    if (c == "%" && i + 2 <= length(text)) {
      out = out sprintf("%c", 16 * (index(HEX, tolower(substr(text, i + 1, 1))) - 1) + \
        index(HEX, tolower(substr(text, i + 2, 1))) - 1)
      i += 2
    } else out = out c
  }
  return out
}

function exists(path,   quoted) {
  quoted = path
  gsub(QUOTE, QUOTE "\\" QUOTE QUOTE, quoted)
  return system("test -e " QUOTE quoted QUOTE) == 0
}

function broken(why) {
  print "check-docs.sh: " FILENAME ":" FNR ": " why > "/dev/stderr"
  failures++
}

function check(target,   path, anchor, hash, file) {
  sub(/^</, "", target); sub(/>$/, "", target)
  sub(/[ \t].*/, "", target)
  if (target ~ /^[A-Za-z][A-Za-z0-9+.-]*:/) return
  links++
  if (target == "") { broken("a link with no target"); return }
  hash = index(target, "#")
  path = hash ? substr(target, 1, hash - 1) : target
  anchor = hash ? decoded(substr(target, hash + 1)) : ""
  path = decoded(path)
  if (path == "") file = FILENAME
  else if (path ~ /^\//) file = substr(path, 2)
  else file = (FILENAME ~ /\//) ? substr(FILENAME, 1, match(FILENAME, /[^\/]*$/) - 1) path : path
  if (!exists(file)) { broken("(" target ") names no file: " file); return }
  if (!hash) return
  if (file !~ /\.(md|markdown)$/) { broken("(" target ") has an anchor into " file ", which has no headings"); return }
  loadHeadings(file)
  if (!((file, anchor) in anchors)) broken("(" target ") names no heading of " file ": #" anchor)
}

BEGIN {
  QUOTE = "\047"
  PUNCTUATION = "!\"#$%&" QUOTE "()*+,./:;<=>?@[\\]^`{|}~"
  HEX = "0123456789abcdef"
}
FNR == 1 { fenced = 0; wasCode = 0; previousBlank = 1 }
{
  line = $0
  if (!code(line)) {
    gsub(/`[^`]*`/, "", line)
    if (line ~ /^ ? ? ?\[[^]]+\]:[ \t]/) { sub(/^[^]]*\]:[ \t]+/, "", line); check(line) }
    else while (match(line, /\]\([^)]*\)/)) {
      target = substr(line, RSTART + 2, RLENGTH - 3)
      line = substr(line, RSTART + RLENGTH)
      check(target)
    }
  }
  previousBlank = $0 ~ /^[ \t]*$/
}
END {
  if (failures) exit 1
  print "check-docs.sh: " links " links in " ARGC - 1 " documents resolve"
}
' "$@"
