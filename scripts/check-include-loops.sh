#!/usr/bin/env bash
# Fails when a subsystem folder builds on a folder that the README's layout paragraph lists
# after it, or when folders include each other in a loop. "Builds on" is every way the code
# can reach another folder:
#   - an include in any spelling: "map/x.h", <map/x.h>, "../map/x.h", "map/../model/x.h"
#     (a quoted name is looked up beside the including file first, as the compiler does),
#     also "../../map/x.h", which climbs above the tree: it is found from an include folder
#     deeper down (build/generated), so the steps above the tree are dropped;
#   - a promoted widget's header in a Designer form (<header>map/x.h</header>);
#   - a library named in the folder's CMake link dependencies.
# Each finding names the file and line (or the CMake file), so the offending line is easy to
# find. The README must list every folder of PENDROVA_SUBSYSTEMS exactly once.
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
cd "$root"

folders=$(sed -n '/^set(PENDROVA_SUBSYSTEMS/,/)/p' CMakeLists.txt | sed 's/set(PENDROVA_SUBSYSTEMS//' |
          tr -d '()' | tr -s ' \n' '\n' | grep -v '^$')

# The README's order: the backquoted "name/" folders under "## Layout" that are subsystems.
readme_order=$(awk '/^## /{ on = ($0 ~ /^## Layout/) ; next } on' README.md |
               grep -oE '`[a-z0-9_]+/`' | tr -d '`/' || true)

existing=()
for f in $folders; do [ -d "$f" ] && existing+=("$f"); done

sources='.*\.(h|hh|hpp|hxx|inl|ipp|tpp|c|cc|cpp|cxx)$'
# Every source file of the folders (to look up quoted includes beside their file).
files=$( ( [ ${#existing[@]} -gt 0 ] && find "${existing[@]}" -type f -regextype posix-extended -regex "$sources" ) || true)

# Rows "kind<TAB>file:line<TAB>text" for the includes, form headers and CMake dependencies.
raw=$(
  for f in "${existing[@]}"; do
    find "$f" -type f -regextype posix-extended -regex "$sources" -print0 |
      xargs -0 -r grep -HnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"][^">]+[">]' |
      sed -E 's/^([^:]+:[0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]*([<"])([^">]+)[">].*/inc\t\1\t\2\3/'
    find "$f" -type f -name '*.ui' -print0 |
      xargs -0 -r grep -HnoE '<header>[^<]+</header>' |
      sed -E 's|^([^:]+:[0-9]+):<header>([^<]+)</header>|inc\t\1\t<\2|'
    if [ -f "$f/CMakeLists.txt" ]; then
      # One line per library call with its whole argument list.
      sed 's/#.*$//' "$f/CMakeLists.txt" | tr '\n' ' ' |
        grep -oE '(pendrova_library|add_library|target_link_libraries)\([^)]*\)' |
        sed -E "s|^|cmake\t$f/CMakeLists.txt\t|" || true
    fi
  done
)

awk -F'\t' -v folders="$(echo $folders)" -v order="$(echo $readme_order)" -v files="$(echo $files)" '
  BEGIN {
    nf = split(folders, fl, " "); for (i = 1; i <= nf; i++) isFolder[fl[i]] = 1
    no = split(order, ol, " ")
    nfile = split(files, fs, " "); for (i = 1; i <= nfile; i++) isFile[fs[i]] = 1
    bad = 0
    for (i = 1; i <= no; i++) {
      if (!(ol[i] in isFolder)) continue  # tests/, bench/, fuzz/: no libraries
      if (ol[i] in pos) { problem("README layout lists " ol[i] "/ twice"); continue }
      pos[ol[i]] = i
    }
    for (i = 1; i <= nf; i++) if (!(fl[i] in pos)) problem("README layout does not list " fl[i] "/")
  }
  function problem(msg) { print msg > "/dev/stderr"; bad = 1 }
  # The path with "." and ".." steps resolved. A ".." above the root is dropped: the compiler
  # resolves such a name from an include folder inside the tree (build/generated).
  function normal(p,    n, parts, i, out, depth) {
    n = split(p, parts, "/"); depth = 0
    for (i = 1; i <= n; i++) {
      if (parts[i] == "" || parts[i] == ".") continue
      if (parts[i] == "..") { if (depth > 0) depth--; continue }
      st[++depth] = parts[i]
    }
    out = ""; for (i = 1; i <= depth; i++) out = out (i > 1 ? "/" : "") st[i]
    return out
  }
  function dirOf(p) { sub(/\/[^\/]*$/, "", p); return p }
  function folderOf(p) { return (p ~ /\//) ? substr(p, 1, index(p, "/") - 1) : "" }
  function edge(from, to, where) {
    if (to == "" || to == from || !(to in isFolder) || !(from in isFolder)) return
    if (!((from SUBSEP to) in wh)) { wh[from, to] = where; adj[from] = adj[from] " " to }
  }
  $1 == "inc" {
    loc = $2; file = loc; sub(/:[0-9]+$/, "", file)
    delim = substr($3, 1, 1); name = substr($3, 2)
    target = ""
    if (delim == "\"") { beside = normal(dirOf(file) "/" name); if (beside in isFile) target = beside }
    if (target == "") target = normal(name)
    edge(folderOf(file), folderOf(target), loc)
    next
  }
  $1 == "cmake" {
    where = $2; from = folderOf(where); call = $3
    sub(/^[a-z_]+\(/, "", call); sub(/\)$/, "", call)
    n = split(call, w, " ")
    if (n < 1) next
    owner[w[1]] = from
    for (i = 2; i <= n; i++) if (w[i] !~ /^(DEPS|EXCLUDE|ONLY|PUBLIC|PRIVATE|INTERFACE|STATIC|SHARED)$/) {
      links[++nl] = from SUBSEP w[i] SUBSEP where SUBSEP w[1]
    }
    next
  }
  # Breadth-first search from a to b over the edges; fills prev[].
  function path(a, b,    q, h, t, n, i, k, nb, cur) {
    delete prev; delete seen; h = 1; t = 1; q[1] = a; seen[a] = 1
    while (h <= t) {
      cur = q[h++]; n = split(adj[cur], nb, " ")
      for (i = 1; i <= n; i++) {
        k = nb[i]; if (k in seen) continue
        seen[k] = 1; prev[k] = cur; q[++t] = k
        if (k == b) return 1
      }
    }
    return 0
  }
  END {
    # A link names a library target; the folder that builds it is the one depended on.
    for (i = 1; i <= nl; i++) {
      split(links[i], l, SUBSEP)
      if (l[2] in owner) edge(l[1], owner[l[2]], l[3] " (" l[4] " links " l[2] ")")
    }
    for (e in wh) {
      split(e, p, SUBSEP); a = p[1]; b = p[2]
      if ((a in pos) && (b in pos) && pos[b] > pos[a])
        problem("folder order: " a "/ builds on " b "/, which the README lists after it (" wh[a, b] ")")
    }
    for (e in wh) {
      split(e, p, SUBSEP); a = p[1]; b = p[2]
      if (reported[a, b] || !path(b, a)) continue
      msg = "include loop: " a " -> " b " (" wh[a, b] ")"
      # Walk back from a to b to name the way back.
      n = 0; k = a
      while (k != b) { stp[++n] = k; k = prev[k] }
      cur = b
      for (i = n; i >= 1; i--) {
        msg = msg ", " cur " -> " stp[i] " (" wh[cur, stp[i]] ")"; reported[cur, stp[i]] = 1; cur = stp[i]
      }
      reported[a, b] = 1
      problem(msg)
    }
    exit bad
  }' <<<"$raw"
echo "subsystem folders build only on folders listed before them, without loops"
