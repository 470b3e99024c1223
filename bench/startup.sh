#!/usr/bin/env bash
# Whole starts of the headless driver `tavrel-ipc` (start, one get_app_info, stop) on a large
# installation beside a small one, timed in the same run, start by start in turn:
#   large  the backup benchmarks' dataset (bench/backup_dataset; TAVREL_STARTUP_SCALE, default 0.1,
#          about 100 MB; 1 gives about 1 GB) and 4 real restores, each leaving its "old" and "safety"
#          copies in "backup-recovery"
#   small  a fresh installation (set up, nothing else)
# The first start after the last restore (which walks the whole data folder once) is not timed.
# Prints min/median/max of TAVREL_BENCH_RUNS (default 3) starts of each and the ratio of the medians.
#
# Usage: bash bench/startup.sh [BUILD_DIR]   (default build-bench; builds tavrel-ipc and
#        tavrel_backup_dataset there; WORK folders under /tmp unless TMPDIR says otherwise). Needs jq.
set -euo pipefail
cd "$(dirname "$0")/.."
readonly PASSWORD="Motdepasse-2025"
BUILD_DIR=${1:-build-bench}
SCALE=${TAVREL_STARTUP_SCALE:-0.1}
RUNS=${TAVREL_BENCH_RUNS:-3}
RESTORES=4

cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DTAVREL_SANITIZE=OFF -DTAVREL_BUILD_BENCH=ON >/dev/null
cmake --build "$BUILD_DIR" -j "${TAVREL_JOBS:-3}" --target tavrel-ipc tavrel_backup_dataset >/dev/null
IPC="$BUILD_DIR/tavrel-ipc"
DATASET="$BUILD_DIR/bench/tavrel_backup_dataset"

ROOT=$(mktemp -d)
trap 'rm -rf "$ROOT"' EXIT

# Points the XDG folders at installation $1 under ROOT.
use() {
  local home="$ROOT/$1"
  export XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache"
  export XDG_STATE_HOME="$home/state"
  DATA="$XDG_DATA_HOME/com.tavrel.orvanta"
  OUT="$home/out"
  mkdir -p "$home" "$OUT"
}

# Runs the driver with the request lines on standard input; fails when an answer is an error.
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

# Sets up installation $1 and prints the administrator's id.
set_up() {
  use "$1"
  drive "$(jq -cn --arg p "$PASSWORD" '{id:"setup",cmd:"complete_initial_setup",args:{input:{language:"fr",
    companyName:"Atlas",city:"Casablanca",phone:"0522000000",email:null,fullName:"Amina Berrada",
    username:"admin",password:$p}}}')" "$(login_line)" | jq -r 'select(.id=="login") | .ok.user.id'
}

# One restore of ARCHIVE on one driver: sign in, inspect, restore (the driver then ends).
restore_once() {
  local user=$1 answer token
  coproc IPC_RUN { "$IPC"; }
  local pid=$IPC_RUN_PID to_ipc=${IPC_RUN[1]} from_ipc=${IPC_RUN[0]}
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
  call "$(jq -cn --arg u "$user" '{id:"inspect",cmd:"inspect_backup",args:{userId:$u}}')"
  token=$(jq -r '.ok.token' <<<"$answer")
  call "$(jq -cn --arg u "$user" --arg t "$token" '{id:"restore",cmd:"restore_backup",args:{userId:$u,token:$t}}')"
  eval "exec $to_ipc>&-"
  wait "$pid" 2>/dev/null || true
}

readonly APP_INFO='{"id":1,"cmd":"get_app_info","args":{}}'
start_once() { drive "$APP_INFO" >/dev/null; }
now() { date +%s.%N; }
stats() { sort -g | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2;
  printf "%.3f %.3f %.3f\n", v[1], m, v[NR] }'; }

echo "preparing the large installation (scale $SCALE, $RESTORES restores)..."
use large  # set_up runs in a subshell below: the folders are chosen here too
large_user=$(set_up large)
TAVREL_BACKUP_BENCH_SCALE=$SCALE "$DATASET" "$DATA" >/dev/null
ARCHIVE="$OUT/large.tavrel-backup"
drive "$(login_line)" "$(jq -cn --arg a "$ARCHIVE" '{id:"dialog",dialog:[$a]}')" \
  "$(jq -cn --arg u "$large_user" '{id:"create",cmd:"create_backup",args:{userId:$u}}')" >/dev/null
for ((i = 0; i < RESTORES; i++)); do restore_once "$large_user"; done
start_once  # the start that finishes the last restore and walks the whole folder once
large_entries=$(find "$DATA" | wc -l)
set_up small >/dev/null
start_once
small_entries=$(find "$DATA" | wc -l)

declare -a large=() small=()
for ((i = 0; i < RUNS; i++)); do
  use large; t=$(now); start_once; large+=("$(echo "$(now) - $t" | bc -l)")
  use small; t=$(now); start_once; small+=("$(echo "$(now) - $t" | bc -l)")
done
read -r lmin lmed lmax < <(printf '%s\n' "${large[@]}" | stats)
read -r smin smed smax < <(printf '%s\n' "${small[@]}" | stats)
printf 'large  %7d entries  start min %.3f  median %.3f  max %.3f s\n' "$large_entries" "$lmin" "$lmed" "$lmax"
printf 'small  %7d entries  start min %.3f  median %.3f  max %.3f s\n' "$small_entries" "$smin" "$smed" "$smax"
printf 'ratio  %.2f (median large / median small, %d starts each)\n' "$(echo "$lmed / $smed" | bc -l)" "$RUNS"
