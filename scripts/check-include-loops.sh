#!/usr/bin/env bash
# Fails when the subsystem folders include each other in a loop: folder A includes a header
# of folder B while B (directly or through other folders) includes one of A. Names each loop
# with one include line per step, so the offending header is easy to find.
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
cd "$root"

folders=$(sed -n '/^set(PENDROVA_SUBSYSTEMS/,/)/p' CMakeLists.txt | tr -d '()' |
          sed 's/set PENDROVA_SUBSYSTEMS//' | tr -s ' \n' '\n' | grep -v '^$')

# One "from to file:line" row per include of another folder's header.
edges=$(for f in $folders; do
  [ -d "$f" ] || continue
  grep -rnE --include='*.h' --include='*.cpp' --include='*.hpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[a-z0-9_]+/' "$f" 2>/dev/null |
  sed -E 's|^([^:]+):([0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]+"([a-z0-9_]+)/.*|\1:\2 \3|' |
  while read -r loc to; do
    if [ "$to" != "$f" ] && grep -qx "$to" <<<"$folders"; then echo "$f $to $loc"; fi
  done
done)

awk -v folders="$(echo $folders)" '
  { if (!(($1 SUBSEP $2) in where)) where[$1, $2] = $3; adj[$1] = adj[$1] " " $2 }
  # Breadth-first search from a to b over the include edges; fills prev[].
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
    bad = 0
    for (e in where) {
      split(e, p, SUBSEP); a = p[1]; b = p[2]
      if (reported[a, b] || !path(b, a)) continue
      bad = 1
      msg = "include loop: " a " -> " b " (" where[a, b] ")"
      # Walk back from a to b to name the way back.
      n = 0; k = a
      while (k != b) { st[++n] = k; k = prev[k] }
      cur = b
      for (i = n; i >= 1; i--) {
        msg = msg ", " cur " -> " st[i] " (" where[cur, st[i]] ")"; reported[cur, st[i]] = 1; cur = st[i]
      }
      reported[a, b] = 1
      print msg > "/dev/stderr"
    }
    exit bad
  }' <<<"$edges"
echo "include graph of the subsystem folders has no loops"
