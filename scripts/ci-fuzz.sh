#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer and UndefinedBehaviorSanitizer) into
# build-fuzz/ and runs each for a bounded time (FUZZ_SECONDS, default 60) from a small seed
# corpus. A crash input is copied into fuzz/regressions/<target>/, where the normal test
# run replays it; commit it with the fix. Exits non-zero when a target found something.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${FUZZ_SECONDS:-60}"
build=build-fuzz
targets=(v4_file v4_rows base64 plist_nesting visible_name)

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DKEPLA_SANITIZE=ON -DKEPLA_FUZZ=ON \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" >/dev/null
cmake --build "$build" -j "$(nproc)" --target make-v4-sample $(printf 'fuzz_%s ' "${targets[@]}")

# Seeds: small old databases from the sample builder, and a few texts for the decoder.
corpus="$build/corpus"
rm -rf "$corpus" "$build/artifacts"
mkdir -p "$corpus"/{v4_file,v4_rows,base64,plist_nesting,visible_name}
sample="$build/tools/make-v4-sample"
"$sample" --output "$corpus/v4_file/one" --sets 1 --clippings 1 --flavors 1 >/dev/null
"$sample" --output "$corpus/v4_file/two" --sets 2 --clippings 2 --flavors 2 --file-share 0.5 --seed 2 >/dev/null
"$sample" --output "$corpus/v4_file/three" --sets 3 --clippings 3 --large-share 0.3 --seed 3 >/dev/null
head -c 512 /dev/urandom >"$corpus/v4_rows/random"
printf '\003\012\020%0300d' 0 >"$corpus/v4_rows/zeros"
printf 'SGVsbG8sIHdvcmxkIQ==' >"$corpus/base64/hello"
printf 'SGVs\r\nbG8s IHdv\ncmxk\tIQ=' >"$corpus/base64/broken"
printf '\x00\xff\x10\x80=' >"$corpus/base64/binary"
# Names: bytes as they are (an even first byte), with accents, flags, an emoji sequence and
# invisible characters; and code points three bytes each (an odd first byte).
printf '\000Wo\302\255rk caf\145\314\201 \360\237\207\253\360\237\207\267 \360\237\221\250\342\200\215\360\237\221\251' \
  >"$corpus/visible_name/mixed"
printf '\000%0120d\342\235\244\357\270\217\033[2J' 0 >"$corpus/visible_name/long"
printf '\001\001\361\346\001\361\353\000\040\015\016\001\000' >"$corpus/visible_name/codepoints"
# Binary lists without their magic (the entry puts it back): nested arrays and a dictionary.
for seed in '<array><array><array><string>x</string></array></array></array>' \
  '<dict><key>a</key><array><dict><key>b</key><integer>1</integer></dict></array></dict>'; do
  name="$corpus/plist_nesting/$(printf '%s' "$seed" | md5sum | cut -c1-8)"
  printf '<?xml version="1.0"?><plist version="1.0">%s</plist>' "$seed" >"$name.xml"
  plistutil -f bin -i "$name.xml" -o "$name.bin"
  tail -c +9 "$name.bin" >"$name"
  rm "$name.xml" "$name.bin"
done

status=0
declare -A pids
for target in "${targets[@]}"; do
  mkdir -p "$build/artifacts/$target" "fuzz/regressions/$target"
  max_len=4096
  [ "$target" = v4_file ] && max_len=65536
  "$build/fuzz/fuzz_$target" "$corpus/$target" "fuzz/regressions/$target" \
    -max_total_time="$seconds" -max_len="$max_len" -timeout=20 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/$target/" >"$build/fuzz-$target.log" 2>&1 &
  pids[$target]=$!
done
for target in "${targets[@]}"; do
  if wait "${pids[$target]}"; then
    echo "fuzz_$target: no finding in ${seconds} s ($(grep -m1 -o 'stat::number_of_executed_units: [0-9]*' \
      "$build/fuzz-$target.log" | grep -o '[0-9]*$') inputs)"
  else
    status=1
    echo "fuzz_$target: FOUND A FAULT; log: $build/fuzz-$target.log"
    tail -n 40 "$build/fuzz-$target.log"
  fi
  for artifact in "$build/artifacts/$target"/*; do
    [ -f "$artifact" ] || continue
    cp "$artifact" "fuzz/regressions/$target/"
    echo "kept as a regression case: fuzz/regressions/$target/$(basename "$artifact")"
  done
done
exit "$status"
