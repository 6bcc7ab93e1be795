#!/bin/sh
# The throughput benchmark: builds a Release mojiyose, makes five corpora
# (Japanese text, the same with half-width katakana, ASCII CSV, dense text in
# which every character but kanji converts, and the same with no LF), and the
# first two again in UTF-8 (through iconv), and
# times a dd copy, nkf and mojiyose on each, side by side; then dd and mojiyose
# again on one and on two cores, and a 12-byte file against cp.
#   SIZE_MB  corpus size in MB (default 100)     RUNS  runs of dd and mojiyose (default 5)
#   WORK     build and corpus directory (default build-bench)
#   MOJIYOSE the binary to time (default: the one built in WORK)
#   SMALL_RUNS  runs of cp and mojiyose on the 12-byte file (default 200)
#   OVERWRITE=1  each run overwrites the output of the run before, rather than
#            writing a new file (the old one is removed before, untimed)
set -eu
cd "$(dirname "$0")/.."
OVERWRITE=${OVERWRITE:-0}
SIZE_MB=${SIZE_MB:-100}
RUNS=${RUNS:-5}
WORK=${WORK:-build-bench}

missing=""
for tool in nkf valgrind; do command -v $tool >/dev/null 2>&1 || missing="$missing $tool"; done
if [ -n "$missing" ]; then
  if [ "$(id -u)" = 0 ]; then
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing
  else
    echo "please install:$missing" >&2; exit 1
  fi
fi

cmake -S . -B "$WORK" -DCMAKE_BUILD_TYPE=Release -DMOJIYOSE_TESTS=OFF -DMOJIYOSE_BENCH=ON >/dev/null
cmake --build "$WORK" -j >/dev/null
M="$WORK/measure"
MJ=${MOJIYOSE:-"$WORK/mojiyose"}
C="$WORK/corpus"
mkdir -p "$C"
if [ "$(cat "$C/size" 2>/dev/null)" != "$SIZE_MB" ]; then
  "$WORK/make_corpus" "$C" "$SIZE_MB" &&
    iconv -f CP932 -t UTF-8 "$C/japanese.txt" > "$C/japanese_utf8.txt" &&
    iconv -f CP932 -t UTF-8 "$C/hankaku.txt" > "$C/hankaku_utf8.txt" &&
    echo "$SIZE_MB" > "$C/size"
fi
CORPORA="japanese hankaku csv dense dense_noline japanese_utf8 hankaku_utf8"

mbps() { awk -v b="$1" -v t="$2" 'BEGIN { printf "%.0f", b / t / 1e6 }'; }
median() { tr ' ' '\n' | grep . | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
# Before a timed run: a new file is written unless OVERWRITE is set.
fresh() { [ "$OVERWRITE" = 1 ] || rm -f "$@"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

what="each run writes a new file"; [ "$OVERWRITE" = 1 ] && what="each run overwrites the last one's output"
echo "corpus: ${SIZE_MB} MB each; median of $RUNS runs taken in turns (nkf: 2); $what; $(nproc) CPUs; $(uname -r)"
echo
echo "| corpus | dd bs=1M | nkf -Z1 -X (-S -s, or -W -w for UTF-8) | mojiyose | mojiyose / dd | nkf / mojiyose | peak RSS | instructions / byte |"
echo "|---|---|---|---|---|---|---|---|"
for name in $CORPORA; do
  f="$C/$name.txt"
  bytes=$(wc -c < "$f")
  case $name in *_utf8) nkf_code="-W -w" ;; *) nkf_code="-S -s" ;; esac
  # dd and mojiyose take turns, so that a machine that speeds up or slows down
  # in the meantime does so for both.
  dd_times=""; mj_times=""; rss=0
  for run in $(seq "$RUNS"); do
    fresh "$WORK/out.dd"
    set -- $("$M" --runs 1 -- dd if="$f" of="$WORK/out.dd" bs=1M status=none); dd_times="$dd_times $1"
    fresh "$WORK/out.mj"
    set -- $("$M" --runs 1 -- "$MJ" "$f" "$WORK/out.mj"); mj_times="$mj_times $1"
    [ "$3" -gt "$rss" ] && rss=$3
  done
  t_dd=$(echo "$dd_times" | median); t_mj=$(echo "$mj_times" | median)
  nkf_times=""
  for run in 1 2; do
    fresh "$WORK/out.nkf"
    set -- $("$M" --runs 1 --in "$f" --out "$WORK/out.nkf" -- nkf $nkf_code -Z1 -X); nkf_times="$nkf_times $1"
  done
  t_nkf=$(echo "$nkf_times" | median)
  head -c 10000000 "$f" > "$WORK/slice.txt"
  ir=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "$MJ" "$WORK/slice.txt" "$WORK/out.slice" 2>&1 >/dev/null |
       awk '/refs:/ { gsub(",", "", $NF); print $NF }')
  echo "| $name | $(mbps "$bytes" "$t_dd") MB/s | $(mbps "$bytes" "$t_nkf") MB/s | $(mbps "$bytes" "$t_mj") MB/s | $(ratio "$t_mj" "$t_dd") | $(ratio "$t_nkf" "$t_mj") | ${rss} KiB | $(ratio "$ir" 10000000) |"
done

# The same on one and on two cores: dd is pinned as mojiyose is, and the two
# still take turns. The ratio is that of the medians.
if command -v taskset >/dev/null 2>&1; then
  echo
  echo "| corpus | cores | dd bs=1M | mojiyose | mojiyose / dd |"
  echo "|---|---|---|---|---|"
  for cores in 0 0,1; do
    for name in $CORPORA; do
      f="$C/$name.txt"
      bytes=$(wc -c < "$f")
      dd_times=""; mj_times=""
      for run in $(seq "$RUNS"); do
        fresh "$WORK/out.dd"
        set -- $("$M" --runs 1 -- taskset -c "$cores" dd if="$f" of="$WORK/out.dd" bs=1M status=none); dd_times="$dd_times $1"
        fresh "$WORK/out.mj"
        set -- $("$M" --runs 1 -- taskset -c "$cores" "$MJ" "$f" "$WORK/out.mj"); mj_times="$mj_times $1"
      done
      t_dd=$(echo "$dd_times" | median); t_mj=$(echo "$mj_times" | median)
      echo "| $name | $cores | $(mbps "$bytes" "$t_dd") MB/s | $(mbps "$bytes" "$t_mj") MB/s | $(ratio "$t_mj" "$t_dd") |"
    done
  done
fi
rm -f "$WORK/out.dd" "$WORK/out.mj"

# A file of 12 bytes: the time to start, convert and end, against cp.
echo
printf '\266\336\261\202\140\202\117abc\r\n' > "$WORK/small.txt"
SMALL_RUNS=${SMALL_RUNS:-200}
cp_times=""; mj_times=""
for run in $(seq "$SMALL_RUNS"); do
  fresh "$WORK/out.cp"
  set -- $("$M" --runs 1 -- cp "$WORK/small.txt" "$WORK/out.cp"); cp_times="$cp_times $1"
  fresh "$WORK/out.small"
  set -- $("$M" --runs 1 -- "$MJ" "$WORK/small.txt" "$WORK/out.small"); mj_times="$mj_times $1"
done
t_cp=$(echo "$cp_times" | median); t_mj=$(echo "$mj_times" | median)
echo "12-byte file, median of $SMALL_RUNS runs in turns: cp ${t_cp} s, mojiyose ${t_mj} s (ratio $(ratio "$t_mj" "$t_cp"))"
rm -f "$WORK/small.txt" "$WORK/out.cp" "$WORK/out.small"

echo
# Memory stays flat whatever the lines: 256 MiB without a single LF.
head -c 268435456 /dev/zero | tr '\0' 'a' > "$WORK/noline.txt"
fresh "$WORK/out.noline"
set -- $("$M" --runs 1 -- "$MJ" "$WORK/noline.txt" "$WORK/out.noline"); echo "256 MiB without a LF: ${1} s, peak RSS $3 KiB"
rm -f "$WORK/noline.txt" "$WORK/out.noline"

# Progress on a terminal: two million short lines, with the progress bar (the
# default there), with every mark shown, and with none, in turns; the bar
# against the other two, pair by pair.
awk 'BEGIN { for (i = 0; i < 2000000; i++) printf "%d\r\n", i }' > "$WORK/lines.txt"
file_times=""; pty_times=""; marks_times=""; none_times=""; bar_marks=""; bar_none=""
for run in $(seq "$RUNS"); do
  fresh "$WORK/out.lines"
  set -- $("$M" --runs 1 -- "$MJ" "$WORK/lines.txt" "$WORK/out.lines"); file_times="$file_times $1"
  fresh "$WORK/out.lines"
  set -- $("$M" --runs 1 --pty -- "$MJ" "$WORK/lines.txt" "$WORK/out.lines"); t_bar=$1; pty_times="$pty_times $1"
  fresh "$WORK/out.lines"
  set -- $("$M" --runs 1 --pty -- "$MJ" --progress=marks "$WORK/lines.txt" "$WORK/out.lines"); marks_times="$marks_times $1"
  bar_marks="$bar_marks $(ratio "$t_bar" "$1")"
  fresh "$WORK/out.lines"
  set -- $("$M" --runs 1 --pty -- "$MJ" --progress=none "$WORK/lines.txt" "$WORK/out.lines"); none_times="$none_times $1"
  bar_none="$bar_none $(ratio "$t_bar" "$1")"
done
t_file=$(echo "$file_times" | median); t_pty=$(echo "$pty_times" | median)
echo "2,000,000 lines on a terminal: --progress=marks $(echo "$marks_times" | median) s, none $(echo "$none_times" | median) s, the bar ${t_pty} s; bar / marks $(echo "$bar_marks" | median), bar / none $(echo "$bar_none" | median) (medians of pairs)"
echo "2,000,000 lines: stdout to a file ${t_file} s, to a terminal with the bar ${t_pty} s (ratio $(ratio "$t_pty" "$t_file"))"
