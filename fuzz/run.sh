#!/usr/bin/env bash
# Runs every fuzz target of a build folder side by side for the given seconds and reports each.
set -uo pipefail
build=${1:?build folder}
seconds=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)
targets=(date_text time_text window_pos stored_int uri_list list_split disk_time time_log time_shift
         capture_tiff capture_jpeg capture_png capture_riff capture_bmff capture_movie name_time
         csv_times hand_off)

mkdir -p "$build/corpus" "$build/artifacts" "$build/logs"
for t in "${targets[@]}"; do
  # The corpus grows in the build folder; the checked-in seeds stay as they are.
  mkdir -p "$build/corpus/$t" "$build/artifacts/$t"
  dict=texts.dict
  [[ $t == capture_* ]] && dict=metadata.dict
  "$build/fuzz_$t" -max_total_time="$seconds" -print_final_stats=1 -dict="$here/$dict" \
    -artifact_prefix="$build/artifacts/$t/" "$build/corpus/$t" "$here/seeds/$t" \
    >"$build/logs/$t.log" 2>&1 &
  pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then result=clean; else result="FAILED (see $build/logs/$t.log)"; status=1; fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/logs/$t.log" | tail -1)
  echo "fuzz_$t: ${runs:-?} executions in ${seconds}s, $result"
done
exit $status
