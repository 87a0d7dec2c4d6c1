#!/usr/bin/env bash
# Builds the fuzz targets with clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer
# in their own build folder, then runs each for a bounded time over a fresh copy of its seed
# corpus (fuzz/corpus/<target>/) plus its saved crashes (fuzz/regressions/<target>/).
#
#   scripts/fuzz.sh [target ...]     all targets when none is named
#   FUZZ_SECONDS=3 scripts/fuzz.sh   seconds per target (default 60)
#   FUZZ_BUILD_DIR=...               build folder (default build-fuzz)
#
# Exits non-zero when a target fails and prints where its crashing input was saved; copy that
# file into fuzz/regressions/<target>/ so the replay tests keep it.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${FUZZ_BUILD_DIR:-"$here/build-fuzz"}
seconds=${FUZZ_SECONDS:-60}
all=(screen_answer json_document compact_answer plan_arguments export_message local_url ready_line)
targets=("$@")
((${#targets[@]})) || targets=("${all[@]}")

for t in "${targets[@]}"; do
  [[ -d $here/fuzz/corpus/$t ]] || { echo "fuzz: no target named $t (have: ${all[*]})" >&2; exit 2; }
done
command -v clang++ >/dev/null || { echo "fuzz: clang++ is missing (scripts/setup.sh installs it)" >&2; exit 2; }

# Only the fuzz programs are built: the rest of the tree (the GTK adapter included) is configured
# but never compiled here.
CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTARVO_FUZZ=ON -DTARVO_WERROR=OFF -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --target "${targets[@]/#/fuzz_}" -- --quiet

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

failed=()
for t in "${targets[@]}"; do
  run=$build/fuzz-runs/$t
  rm -rf "$run"
  mkdir -p "$run/corpus" "$run/artifacts"
  cp -R "$here/fuzz/corpus/$t/." "$run/corpus/"
  dirs=("$run/corpus")
  [[ -d $here/fuzz/regressions/$t ]] && dirs+=("$here/fuzz/regressions/$t")

  echo "fuzz: $t for ${seconds}s" >&2
  status=0
  "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=25 -print_final_stats=1 \
    -artifact_prefix="$run/artifacts/" "${dirs[@]}" >"$run/log" 2>&1 || status=$?

  mapfile -t found < <(find "$run/artifacts" -type f | sort)
  if ((status != 0 || ${#found[@]} > 0)); then
    failed+=("$t")
    echo "fuzz: $t FAILED (exit status $status); from its log ($run/log):" >&2
    grep -E -A2 'invariant broken|runtime error|ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)' \
      "$run/log" | head -n 30 >&2 || true
    tail -n 12 "$run/log" >&2
    for f in "${found[@]}"; do echo "fuzz: $t crashing input: $f" >&2; done
    echo "fuzz: keep it with: cp <input> $here/fuzz/regressions/$t/" >&2
  else
    grep -E '^stat::number_of_executed_units|^#[0-9]+.*DONE' "$run/log" | tail -n 2 | sed "s/^/fuzz: $t: /" >&2 || true
  fi
done

if ((${#failed[@]})); then
  echo "fuzz: failed: ${failed[*]}" >&2
  exit 1
fi
echo "fuzz: every target ran ${seconds}s without a failure: ${targets[*]}" >&2
