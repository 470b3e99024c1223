#!/usr/bin/env bash
# Whole backup commands through the headless driver `tavrel-ipc`, on the backup benchmarks' dataset
# (about 1 GB; TAVREL_BACKUP_BENCH_SCALE=0.1 gives about 100 MB), each beside its floor timed in the
# same run, pair by pair:
#   create   sign in, create_backup                    vs  zip -0 -r -q of the same files + sha256sum of them
#   restore  sign in, inspect_backup, restore_backup   vs  sha256sum of the archive + unzip -q of it
#                                                          + cp -a of the live "assets" and "reports"
#   session  start, sign in and stop only (the part of each driver run that is not the command)
#   create-required / restore-required: the same commands beside floors doing the work they must
#            (flushes and verification; see step_create_floor_required, step_restore_floor_required),
#            then the peak memory of one restore run (/usr/bin/time -v). Needs sqlite3 too.
# Each driver run is a new process that signs in first (the password hash is slow on purpose), so
# the session figure is printed too: subtract it for the command alone.
# The swap of a restore alone (journal to marker) is timed by BM_RestoreSwap_* in tavrel_bench.
#
# Usage:
#   bash bench/backup_restore.sh [BUILD_DIR]             builds, prepares, times TAVREL_BENCH_RUNS
#                                                        (default 3) pairs, prints medians, cleans up
#   bash bench/backup_restore.sh prepare WORK [BUILD_DIR]
#   bash bench/backup_restore.sh create|create-floor|restore|restore-floor|session WORK [BUILD_DIR]
#   bash bench/backup_restore.sh clean WORK
# The single steps let an outside timer run one command on a prepared WORK folder (kept under /tmp
# unless TMPDIR says otherwise). Needs jq, zip and unzip.
set -euo pipefail
cd "$(dirname "$0")/.."
readonly PASSWORD="Motdepasse-2025"

usage() {
  sed -n '/^# Usage:/,/^# unless/p' "$0" >&2
  exit 2
}

# XDG folders of the benchmark installation under WORK.
use_work() {
  WORK=$1
  export XDG_DATA_HOME="$WORK/home/data" XDG_CONFIG_HOME="$WORK/home/config" XDG_CACHE_HOME="$WORK/home/cache"
  export XDG_STATE_HOME="$WORK/home/state"
  DATA="$XDG_DATA_HOME/com.tavrel.orvanta"
  ARCHIVE="$WORK/out/bench.tavrel-backup"
}

# Runs the driver with the request lines on standard input; fails when an answer is an error.
# Prints the answers.
drive() {
  local answers
  answers=$(printf '%s\n' "$@" | "$IPC")
  if jq -e 'select(has("err"))' <<<"$answers" >/dev/null; then
    echo "driver error: $answers" >&2
    return 1
  fi
  printf '%s\n' "$answers"
}

login_line() {
  jq -cn --arg p "$PASSWORD" '{id:"login",cmd:"login",args:{username:"admin",password:$p,rememberMe:false}}'
}

user_id() { cat "$WORK/user-id"; }

step_prepare() {
  rm -rf "$WORK"
  mkdir -p "$WORK/home" "$WORK/out" "$WORK/floor"
  local setup
  setup=$(jq -cn --arg p "$PASSWORD" '{id:"setup",cmd:"complete_initial_setup",args:{input:{language:"fr",
    companyName:"Atlas",city:"Casablanca",phone:"0522000000",email:null,fullName:"Amina Berrada",
    username:"admin",password:$p}}}')
  drive "$setup" "$(login_line)" | jq -r 'select(.id=="login") | .ok.user.id' >"$WORK/user-id"
  [ -s "$WORK/user-id" ] || { echo "no user id" >&2; return 1; }
  "$DATASET" "$DATA"
  mkdir -p "$DATA/reports"
  printf 'report\n' >"$DATA/reports/bench.csv"
  # The archive every restore reads.
  step_create
  mv "$WORK/out/run.tavrel-backup" "$ARCHIVE"
}

step_session() { drive "$(login_line)" >/dev/null; }

step_create() {
  rm -f "$WORK/out/run.tavrel-backup"
  drive "$(login_line)" "$(jq -cn --arg a "$WORK/out/run.tavrel-backup" '{id:"dialog",dialog:[$a]}')" \
    "$(jq -cn --arg u "$(user_id)" '{id:"create",cmd:"create_backup",args:{userId:$u}}')" >/dev/null
}

step_create_floor() {
  rm -f "$WORK/floor/floor.zip"
  (cd "$DATA" && zip -0 -r -q "$WORK/floor/floor.zip" assets tavrel-orvanta.db &&
    find assets tavrel-orvanta.db -type f -print0 | xargs -0 sha256sum >/dev/null)
}

# Sign in, inspect, then restore with the inspection's token, on one driver kept open between lines.
step_restore() {
  local answer token to_ipc from_ipc
  coproc IPC_RUN { "$IPC"; }
  local pid=$IPC_RUN_PID
  to_ipc=${IPC_RUN[1]} from_ipc=${IPC_RUN[0]}
  call() {
    printf '%s\n' "$1" >&"$to_ipc"
    read -r answer <&"$from_ipc"
    if jq -e 'has("err")' <<<"$answer" >/dev/null; then
      echo "driver error: $answer" >&2
      return 1
    fi
  }
  call "$(login_line)"
  call "$(jq -cn --arg a "$ARCHIVE" '{id:"dialog",dialog:[$a]}')"
  call "$(jq -cn --arg u "$(user_id)" '{id:"inspect",cmd:"inspect_backup",args:{userId:$u}}')"
  token=$(jq -r '.ok.token' <<<"$answer")
  call "$(jq -cn --arg u "$(user_id)" --arg t "$token" '{id:"restore",cmd:"restore_backup",args:{userId:$u,token:$t}}')"
  eval "exec $to_ipc>&-"
  # The answer is in; the driver ends at the end of its input (bash may have reaped it already).
  wait "$pid" 2>/dev/null || true
}

step_restore_floor() {
  rm -rf "$WORK/floor/unzipped" "$WORK/floor/copy"
  sha256sum "$ARCHIVE" >/dev/null
  unzip -q "$ARCHIVE" -d "$WORK/floor/unzipped"
  mkdir "$WORK/floor/copy"
  cp -a "$DATA/assets" "$DATA/reports" "$WORK/floor/copy/"
}

# The floors of the work the commands must do. A backup: the files zipped and hashed, the archive
# flushed, then re-read for verification (extracted, every file hashed and flushed, the database
# checked). A restore: inspect_backup and restore_backup each hash the archive and verify it
# (extract, hash every member); the restore then extracts for staging with every file flushed and
# keeps a flushed safety copy of the live "assets" and "reports".
step_create_floor_required() {
  rm -rf "$WORK/floor/floor.zip" "$WORK/floor/verify"
  # Each file hashed when collected and again while copied (a file changed in between is refused).
  (cd "$DATA" && zip -0 -r -q "$WORK/floor/floor.zip" assets tavrel-orvanta.db &&
    find assets tavrel-orvanta.db -type f -print0 | xargs -0 sha256sum >/dev/null &&
    find assets tavrel-orvanta.db -type f -print0 | xargs -0 sha256sum >/dev/null)
  sync "$WORK/floor/floor.zip"
  unzip -q "$WORK/floor/floor.zip" -d "$WORK/floor/verify"
  (cd "$WORK/floor/verify" && find . -type f -print0 | xargs -0 sha256sum >/dev/null &&
    find . -type f -print0 | xargs -0 sync && sqlite3 tavrel-orvanta.db 'PRAGMA integrity_check' >/dev/null)
}

verify_archive_floor() {
  rm -rf "$1"
  sha256sum "$ARCHIVE" >/dev/null
  unzip -q "$ARCHIVE" -d "$1"
  (cd "$1" && find . -type f -print0 | xargs -0 sha256sum >/dev/null)
}

step_restore_floor_required() {
  rm -rf "$WORK/floor/copy"
  verify_archive_floor "$WORK/floor/inspected"
  verify_archive_floor "$WORK/floor/staged"
  (cd "$WORK/floor/staged" && find . -type f -print0 | xargs -0 sync)
  mkdir "$WORK/floor/copy"
  cp -a "$DATA/assets" "$DATA/reports" "$WORK/floor/copy/"
  find "$WORK/floor/copy" -type f -print0 | xargs -0 sync
  rm -rf "$WORK/floor/inspected"
}

now() { date +%s.%N; }

# Median of the numbers on standard input.
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Times `step` and `floor` in turn RUNS times and prints min/median/max of each and of the ratio.
compare() {
  local label=$1 step=$2 floor=$3 runs=$4 start a b
  local -a as=() bs=() ratios=()
  for ((i = 0; i < runs; i++)); do
    start=$(now); "$step"; a=$(echo "$(now) - $start" | bc -l)
    start=$(now); "$floor"; b=$(echo "$(now) - $start" | bc -l)
    as+=("$a") bs+=("$b") ratios+=("$(echo "$a / $b" | bc -l)")
  done
  # min/median/max of each.
  spread() { sort -g | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2;
    printf "%.2f/%.2f/%.2f", v[1], m, v[NR] }'; }
  printf '%-16s command %s s   floor %s s   ratio %s   (min/median/max of %d pairs)\n' "$label" \
    "$(printf '%s\n' "${as[@]}" | spread)" "$(printf '%s\n' "${bs[@]}" | spread)" \
    "$(printf '%s\n' "${ratios[@]}" | spread)" "$runs"
}

run_all() {
  BUILD_DIR=${1:-build-bench}
  cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DTAVREL_SANITIZE=OFF -DTAVREL_BUILD_BENCH=ON >/dev/null
  cmake --build "$BUILD_DIR" -j "${TAVREL_JOBS:-3}" --target tavrel-ipc tavrel_backup_dataset
  set_tools "$BUILD_DIR"
  use_work "$(mktemp -d)"
  trap 'rm -rf "$WORK"' EXIT
  step_prepare
  echo "managed files: $(du -sm "$DATA/assets" | cut -f1) MB; archive: $(du -m "$ARCHIVE" | cut -f1) MB"
  local runs=${TAVREL_BENCH_RUNS:-3} start session
  local -a sessions=()
  for ((i = 0; i < runs; i++)); do
    start=$(now); step_session; sessions+=("$(echo "$(now) - $start" | bc -l)")
  done
  session=$(printf '%s\n' "${sessions[@]}" | median)
  printf 'session  %.2f s (start, sign in, stop; included in each command figure)\n' "$session"
  compare create step_create step_create_floor "$runs"
  compare restore step_restore step_restore_floor "$runs"
  compare create-required step_create step_create_floor_required "$runs"
  compare restore-required step_restore step_restore_floor_required "$runs"
  # Peak memory of one whole restore driver run.
  /usr/bin/time -v bash "$0" restore "$WORK" "$BUILD_DIR" 2>&1 | grep 'Maximum resident' |
    sed 's/^[[:space:]]*/restore peak memory: /'
}

set_tools() {
  IPC="$1/tavrel-ipc"
  DATASET="$1/bench/tavrel_backup_dataset"
  if [ ! -x "$IPC" ] || [ ! -x "$DATASET" ]; then
    echo "build tavrel-ipc and tavrel_backup_dataset in $1" >&2
    exit 1
  fi
}

case "${1:-}" in
  prepare | create | create-floor | create-floor-required | restore | restore-floor | restore-floor-required | session)
    [ $# -ge 2 ] || usage
    set_tools "${3:-build-bench}"
    use_work "$(realpath -m "$2")"
    "step_${1//-/_}"
    ;;
  clean)
    [ $# -ge 2 ] || usage
    rm -rf "$2"
    ;;
  -h | --help) usage ;;
  *) run_all "$@" ;;
esac
