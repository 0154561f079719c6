#!/usr/bin/env bash
# Mutation testing of the libraries under src/. Applies the mutants of a list one at a
# time: change the source, rebuild the tests incrementally, run them, restore the source.
# A mutant is "killed" when a test fails, crashes or hangs (timeout), "survived" when the
# whole suite passes. Not part of CI: a full run takes a rebuild per mutant.
#
#   tools/mutate.sh [options] [LIST]        run the mutants of LIST (tools/mutants.txt)
#   tools/mutate.sh --check [LIST]          only check that every mutant still applies
#   tools/mutate.sh --generate [--per-file N] [--seed S] [FILE...]
#                                           print candidate mutants for the files (all of
#                                           src/ by default) on stdout, to review and edit
# Options:
#   --build-dir DIR   build directory (build-mutate); configured as Release if missing
#   --timeout SECS    limit for one test run (default: 10 x the clean run, at least 30 s)
#   --only IDS        run only these mutants, by position in the list: 3,7-9
#   --keep-going      do not stop when the clean build or the clean test run fails
#
# The list: one mutant per line, five fields separated by single tabs, '#' starts a
# comment line:
#   operator <TAB> file <TAB> where <TAB> from-text <TAB> to-text
# where is '*': the from-text must occur exactly once in the whole file, so that a mutant
# follows its code wherever it moves (add context to the text to make it unique). The
# occurrence is replaced by the
# to-text, which may be empty. Spaces inside the fields count. A mutant whose from-text is
# missing or not unique is skipped as "stale" and the run goes on.
# Operators used in the list: rel (relational flip), int (+-1 on an integer constant or
# offset), drop (statement removed), float (float literal made double), assoc (sum
# reassociated), swap (operands of a non-commutative operation swapped).
#
# Ctrl-C or a TERM signal restores the mutated file before the script ends; a run that
# was killed hard leaves its backup in BUILD/mutate-backup, which the next run restores
# first.

set -uo pipefail
shopt -u patsub_replacement 2>/dev/null || true

# The whole script is one function, read in full before it runs: editing this file during
# a run cannot change the run.
main() {

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root" || exit 2

list=tools/mutants.txt
build=build-mutate
timeout_s=""
only=""
mode=run
keep_going=0
per_file=6
seed=1
gen_files=()

die() {
  echo "mutate.sh: $*" >&2
  exit 2
}

while (($#)); do
  case $1 in
    --build-dir) build=${2:?}; shift 2 ;;
    --timeout) timeout_s=${2:?}; shift 2 ;;
    --only) only=${2:?}; shift 2 ;;
    --check) mode=check; shift ;;
    --keep-going) keep_going=1; shift ;;
    --generate) mode=generate; shift ;;
    --per-file) per_file=${2:?}; shift 2 ;;
    --seed) seed=${2:?}; shift 2 ;;
    -h | --help) sed -n '2,/^$/{s/^# \{0,1\}//;p}' "$0"; exit 0 ;;
    -*) die "unknown option $1" ;;
    *)
      if [[ $mode == generate ]]; then gen_files+=("$1"); else list=$1; fi
      shift
      ;;
  esac
done

# ---------------------------------------------------------------------------------------
# Candidate generation: relational operators, float literals and integer constants of the
# code (comments, string literals, layouts and error messages left out), a sample of each
# kind per file, each anchored by the shortest snippet around it that is unique in the
# file.
if [[ $mode == generate ]]; then
  command -v python3 >/dev/null || die "--generate needs python3"
  ((${#gen_files[@]})) || mapfile -t gen_files < <(find src -name '*.cpp' | sort)
  exec python3 - "$per_file" "$seed" "${gen_files[@]}" <<'PY'
import random, re, sys

per_file, seed, files = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3:]
rng = random.Random(seed)
flip = {"<": "<=", "<=": "<", ">": ">=", ">=": ">", "==": "!=", "!=": "=="}
skip_line = re.compile(r'^\s*(#|//)|fatal\(|throw |Layout |\bstop\(|std::to_string')

def blank_strings(code):
    # string and char literals (raw strings included) become blanks of the same length
    out, i = [], 0
    while i < len(code):
        m = re.compile(r'R"([^(]*)\(').match(code, i)
        if m:
            end = code.find(")" + m.group(1) + '"', m.end())
            end = len(code) if end < 0 else end + len(m.group(1)) + 2
            out.append(" " * (end - i)); i = end; continue
        if code[i] in "\"'":
            q, j = code[i], i + 1
            while j < len(code) and code[j] != q:
                j += 2 if code[j] == "\\" else 1
            out.append(" " * (j + 1 - i)); i = j + 1; continue
        if code.startswith("//", i):
            end = code.find("\n", i)
            end = len(code) if end < 0 else end
            out.append(" " * (end - i)); i = end; continue
        out.append(code[i]); i += 1
    return "".join(out)

TOKEN = re.compile(r"\d+\.\d*(?:e[+-]?\d+)?f?|\w+|&&|\|\||<<|>>|[<>=!]=|->|::|\S")

def snippet(text, line, start, end):
    # the operator with at least two whole tokens on each side, more until it is unique
    toks = [m.span() for m in TOKEN.finditer(line)]
    lo = min(k for k, (s, e) in enumerate(toks) if e > start)
    hi = max(k for k, (s, e) in enumerate(toks) if s < end)
    ctx = 2
    while True:
        l, h = max(0, lo - ctx), min(len(toks) - 1, hi + ctx)
        s, e = toks[l][0], toks[h][1]
        if text.count(line[s:e]) == 1:
            return s, e
        if l == 0 and h == len(toks) - 1:
            return None
        ctx += 1

for path in files:
    text = open(path).read()
    lines = text.split("\n")
    code = blank_strings(text).split("\n")
    found = {"rel": [], "float": [], "int": []}
    for n, (raw, c) in enumerate(zip(lines, code)):
        if skip_line.search(raw) or not c.strip():
            continue
        for m in re.finditer(r"(?<=[\w)\]] )(<=|>=|==|!=|<|>)(?= [\w(!-])", c):
            found["rel"].append((n, m.start(), m.end(), flip[m.group(1)]))
        for m in re.finditer(r"(?<![\w.])(\d+\.\d*(?:e[+-]?\d+)?)f\b", c):
            found["float"].append((n, m.start(), m.end(), m.group(1)))
        for m in re.finditer(r"(?<=[-+<>=] )(\d+)\b(?![.\w])", c):
            found["int"].append((n, m.start(), m.end(), str(int(m.group(1)) + 1)))
    print(f"# {path}")
    for op, sites in found.items():
        for n, s, e, to in sorted(rng.sample(sites, min(per_file, len(sites)))):
            span = snippet(text, lines[n], s, e)
            line = lines[n]
            if span is None:
                print(f"# line {n + 1}: no text around {line[s:e]!r} is unique in the file")
                continue
            frm = line[span[0]:span[1]]
            new = line[span[0]:s] + to + line[e:span[1]]
            print("\t".join([op, path, "*", frm, new]))
PY
fi

# ---------------------------------------------------------------------------------------
# The list

[[ -f $list ]] || die "no mutant list $list"
ops=() files=() wheres=() froms=() tos=()
while IFS= read -r line || [[ -n $line ]]; do
  [[ -z ${line//[[:space:]]/} || $line == \#* ]] && continue
  fields=()
  rest=$line
  while [[ $rest == *$'\t'* ]]; do
    fields+=("${rest%%$'\t'*}")
    rest=${rest#*$'\t'}
  done
  fields+=("$rest")
  ((${#fields[@]} == 5)) || die "$list: not five tab-separated fields: $line"
  ops+=("${fields[0]}") files+=("${fields[1]}") wheres+=("${fields[2]}") froms+=("${fields[3]}") tos+=("${fields[4]}")
done <"$list"
total=${#ops[@]}
((total)) || die "$list holds no mutants"

selected=()
if [[ -n $only ]]; then
  IFS=, read -ra parts <<<"$only"
  for part in "${parts[@]}"; do
    if [[ $part =~ ^([0-9]+)-([0-9]+)$ ]]; then
      for ((k = BASH_REMATCH[1]; k <= BASH_REMATCH[2]; k++)); do selected+=("$k"); done
    elif [[ $part =~ ^[0-9]+$ ]]; then
      selected+=("$part")
    else
      die "bad --only $only"
    fi
  done
else
  for ((k = 1; k <= total; k++)); do selected+=("$k"); done
fi

# Occurrences of $2 in $1 (not overlapping).
count_in() {
  local rest=$1 pre n=0
  while [[ $rest == *"$2"* ]]; do
    pre=${rest%%"$2"*}
    rest=${rest:${#pre}+${#2}}
    n=$((n + 1))
  done
  echo "$n"
}

# Builds the mutated text of mutant $1: sets m_new and m_line, or m_err.
locate() {
  local k=$1 file=${files[$1 - 1]} where=${wheres[$1 - 1]} from=${froms[$1 - 1]} to=${tos[$1 - 1]}
  local content head="" rest line pre n i
  m_err="" m_new="" m_line=""
  [[ -f $file ]] || { m_err="no file $file"; return 1; }
  [[ -n $from && $from != "$to" ]] || { m_err="from-text empty or equal to the to-text"; return 1; }
  IFS= read -r -d '' content <"$file"
  if [[ $where == "*" ]]; then
    n=$(count_in "$content" "$from")
    ((n == 1)) || { m_err="found $n times in the file"; return 1; }
    pre=${content%%"$from"*}
    m_new=$pre$to${content:${#pre}+${#from}}
    line=${pre//[!$'\n']/}
    m_line=$((${#line} + 1))
  else
    m_err="where must be '*' (a mutant is found by its text, never by a line number): $where"
    return 1
  fi
}

describe() { # mutant id -> "file:line  op  'from' -> 'to'"
  local k=$1
  printf "%s:%s  %s  '%s' -> '%s'" "${files[k - 1]}" "${m_line:-${wheres[k - 1]}}" "${ops[k - 1]}" \
    "${froms[k - 1]}" "${tos[k - 1]}"
}

if [[ $mode == check ]]; then
  bad=0
  for k in "${selected[@]}"; do
    ((k >= 1 && k <= total)) || die "no mutant $k (the list holds $total)"
    if ! locate "$k"; then
      printf '[%3d] stale  %s  (%s)\n' "$k" "$(describe "$k")" "$m_err"
      bad=$((bad + 1))
    fi
  done
  echo "$((${#selected[@]} - bad)) of ${#selected[@]} mutants apply; $bad stale"
  ((bad == 0))
  exit
fi

# ---------------------------------------------------------------------------------------
# Running

export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
[[ $build == /* ]] || build=$root/$build
backup_dir=$build/mutate-backup
logs=$build/mutate-logs
applied=""  # the file that holds a mutant right now
child=""

restore() {
  [[ -n $applied ]] || return 0
  cat "$backup_dir/original" >"$applied"
  if cmp -s "$backup_dir/original" "$applied"; then
    rm -f "$backup_dir/original" "$backup_dir/path"
  else
    echo "mutate.sh: could not restore $applied; the original is in $backup_dir/original" >&2
  fi
  applied=""
}

on_signal() {
  [[ -n $child ]] && kill -TERM "$child" 2>/dev/null
  restore
  echo
  echo "interrupted: source restored"
  exit 130
}
trap on_signal INT TERM HUP
trap restore EXIT

# Runs a command in the background so that a signal reaches the trap at once.
run_child() {
  "$@" &
  child=$!
  wait "$child"
  local rc=$?
  child=""
  return $rc
}

mkdir -p "$backup_dir" "$logs"
if [[ -f $backup_dir/path && -f $backup_dir/original ]]; then
  applied=$(<"$backup_dir/path")
  echo "restoring $applied, left mutated by an interrupted run"
  restore
fi

build_targets() {
  run_child nice -n 19 cmake --build "$build" -j2 --target trajid_tests trajid >"$1" 2>&1
}

test_run() { # log, limit -> exit status of the test binary
  (cd "$build/tests" && exec nice -n 19 timeout -k 10 "$2" ./trajid_tests --gtest_brief=1 --gtest_color=no) >"$1" 2>&1 &
  child=$!
  wait "$child"
  local rc=$?
  child=""
  return $rc
}

object_of() { # source path -> its object file in the build directory
  local dir base
  dir=$(dirname "$1")
  base=$(basename "$1")
  find "$build/$dir" -path '*/CMakeFiles/*' -name "$base.o" 2>/dev/null | head -n 1
}

if [[ ! -f $build/build.ninja && ! -f $build/Makefile ]]; then
  launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  generator=()
  command -v ninja >/dev/null && generator=(-G Ninja)
  nice -n 19 cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DTRAJID_TESTS=ON \
    -DTRAJID_BENCH=OFF "${launcher[@]}" >"$logs/configure.log" 2>&1 || die "configure failed: $logs/configure.log"
fi

echo "mutants: ${#selected[@]} of $total in $list; build: $build"
echo "clean build and test run ..."
build_targets "$logs/clean.build.log" || die "the clean source does not build: $logs/clean.build.log"
start=$SECONDS
test_run "$logs/clean.test.log" 600
clean_rc=$?
clean_time=$((SECONDS - start))
if ((clean_rc != 0)); then
  ((keep_going)) || die "the tests fail on the clean source: $logs/clean.test.log"
  echo "warning: the tests fail on the clean source; results are not meaningful"
fi
[[ -n $timeout_s ]] || timeout_s=$((clean_time * 10 > 30 ? clean_time * 10 : 30))
declare -A clean_hash
while IFS= read -r obj; do
  clean_hash[$obj]=$(sha256sum <"$obj")
done < <(find "$build/src" -path '*/CMakeFiles/*' -name '*.o')
echo "clean tests: ${clean_time}s; limit per test run: ${timeout_s}s"
echo

killed=0 by_timeout=0 survived=0 same_object=0 stale=0 uncompilable=0
survivors=()
n_sel=${#selected[@]}
pos=0
for k in "${selected[@]}"; do
  pos=$((pos + 1))
  ((k >= 1 && k <= total)) || die "no mutant $k (the list holds $total)"
  tag=$(printf '[%3d/%d #%d]' "$pos" "$n_sel" "$k")
  file=${files[k - 1]}
  if ! locate "$k"; then
    printf '%s stale         %s  (%s)\n' "$tag" "$(describe "$k")" "$m_err"
    stale=$((stale + 1))
    continue
  fi
  t0=$SECONDS
  cp -p "$file" "$backup_dir/original"
  printf '%s\n' "$file" >"$backup_dir/path"
  applied=$file
  printf '%s' "$m_new" >"$file"

  if ! build_targets "$logs/$k.build.log"; then
    restore
    printf '%s uncompilable  %s  (%s)\n' "$tag" "$(describe "$k")" "$logs/$k.build.log"
    uncompilable=$((uncompilable + 1))
    continue
  fi
  obj=$(object_of "$file")
  if [[ -n $obj && -n ${clean_hash[$obj]:-} && $(sha256sum <"$obj") == "${clean_hash[$obj]}" ]]; then
    # the compiler made the same code of it: no test can tell it apart
    restore
    printf '%s survived      %s  [same object code as the original: equivalent] (%ds)\n' "$tag" \
      "$(describe "$k")" $((SECONDS - t0))
    survived=$((survived + 1))
    same_object=$((same_object + 1))
    survivors+=("$(describe "$k")  [same object code]")
    continue
  fi

  test_start=$SECONDS
  test_run "$logs/$k.test.log" "$timeout_s"
  rc=$?
  test_time=$((SECONDS - test_start))
  restore
  if ((rc == 0)); then
    printf '%s survived      %s  (%ds)\n' "$tag" "$(describe "$k")" $((SECONDS - t0))
    survived=$((survived + 1))
    survivors+=("$(describe "$k")")
  elif ((rc == 124 || (rc == 137 && test_time >= timeout_s))); then
    printf '%s killed        %s  [timeout after %ss] (%ds)\n' "$tag" "$(describe "$k")" "$timeout_s" $((SECONDS - t0))
    killed=$((killed + 1))
    by_timeout=$((by_timeout + 1))
  else
    mapfile -t failed < <(sed -n 's/^\[  FAILED  \] \([A-Za-z0-9_./]*\).*/\1/p' "$logs/$k.test.log" | sort -u)
    if ((${#failed[@]})); then
      why="${failed[0]}"
      ((${#failed[@]} > 1)) && why+=" +$((${#failed[@]} - 1)) more"
    else
      why="test binary ended with status $rc"
    fi
    printf '%s killed        %s  [%s] (%ds)\n' "$tag" "$(describe "$k")" "$why" $((SECONDS - t0))
    killed=$((killed + 1))
  fi
done

# Leave the build directory matching the restored source.
build_targets "$logs/final.build.log" || echo "warning: rebuilding the restored source failed: $logs/final.build.log"

run_total=$((killed + survived))
echo
echo "== summary"
if ((run_total)); then
  rate=$(awk -v k="$killed" -v t="$run_total" 'BEGIN { printf "%.1f", 100 * k / t }')
  echo "killed $killed/$run_total ($rate%): $((killed - by_timeout)) by failing tests, $by_timeout by timeout"
  if ((same_object)); then
    rate2=$(awk -v k="$killed" -v t="$((run_total - same_object))" 'BEGIN { printf "%.1f", t ? 100 * k / t : 0 }')
    echo "survived $survived, of them $same_object with the original object code;" \
      "without those: killed $killed/$((run_total - same_object)) ($rate2%)"
  else
    echo "survived $survived"
  fi
fi
echo "stale $stale, uncompilable $uncompilable (not counted)"
if ((${#survivors[@]})); then
  echo "== survivors"
  printf '  %s\n' "${survivors[@]}"
fi
}

main "$@"; exit
