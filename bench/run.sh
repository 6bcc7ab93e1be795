#!/bin/sh
# The throughput benchmark: builds a Release mojiyose, makes five corpora
# (Japanese text, the same with half-width katakana, ASCII CSV, dense text in
# which every character but kanji converts, and the same with no LF), and the
# first two again in UTF-8 (through iconv), and
# times a dd copy, nkf and mojiyose on each, side by side; then dd and mojiyose
# again on one and on two cores; then, in pairs, mojiyose beside the copy (and
# beside a second binary, BASELINE) on 1, 2, 4 and all processors, wall and
# processor time; a batch of runs side by side (xargs -P, one run a
# processor); --check against the conversion on two and all processors; the
# run time of each of the command's threads (perf sched, where perf can
# record it); and a 12-byte file against cp.
#   SIZE_MB  corpus size in MB (default 100)     RUNS  runs of dd and mojiyose (default 5)
#   WORK     build and corpus directory (default build-bench)
#   MOJIYOSE the binary to time (default: the one built in WORK)
#   BASELINE a second binary to pair with it (default: none)
#   PAIRS    pairs in the paired and batch tables (default 11)
#   SMALL_RUNS  runs of cp and mojiyose on the 12-byte file (default 200)
#   OVERWRITE=1  each run overwrites the output of the run before, rather than
#            writing a new file (the old one is removed before, untimed)
#   TABLES   the tables to make, of: main directions cores pairs batch check threads small
#            (default all)
set -eu
cd "$(dirname "$0")/.."
OVERWRITE=${OVERWRITE:-0}
SIZE_MB=${SIZE_MB:-100}
RUNS=${RUNS:-5}
WORK=${WORK:-build-bench}
PAIRS=${PAIRS:-11}
BASELINE=${BASELINE:-}
TABLES=${TABLES:-main directions cores pairs batch check threads small}
table() { case " $TABLES " in *" $1 "*) return 0 ;; esac; return 1; }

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
if table main; then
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
fi

# The other direction of each class, on text made in the form it converts:
# the katakana text in full width (the half-width corpus converted the
# default way, and that in UTF-8) narrowed with --to-half=+kana, and the ASCII
# CSV widened with --to-full=+digits,+letters,+symbols,+yen, read as Shift_JIS
# and as UTF-8 (the same bytes); on all processors and on one, beside a dd copy
# of the same file. MB/s of input, medians of RUNS runs taken in turns.
if table directions; then
  [ -s "$C/zenkaku.txt" ] || "$MJ" -q "$C/hankaku.txt" "$C/zenkaku.txt"
  [ -s "$C/zenkaku_utf8.txt" ] || iconv -f CP932 -t UTF-8 "$C/zenkaku.txt" > "$C/zenkaku_utf8.txt"
  echo
  echo "| corpus | options | processors | dd bs=1M | mojiyose | mojiyose / dd | output / input |"
  echo "|---|---|---|---|---|---|---|"
  last=$(($(nproc) - 1))
  for procs in all 1; do
    cpus=0-$last; [ "$procs" = 1 ] && cpus=0
    for job in "zenkaku|--to-half=+kana" "zenkaku_utf8|--to-half=+kana" \
               "csv|--encoding=shift_jis --to-full=+digits,+letters,+symbols,+yen" \
               "csv|--encoding=utf-8 --to-full=+digits,+letters,+symbols,+yen"; do
      name=${job%%|*}; opts=${job#*|}
      f="$C/$name.txt"
      bytes=$(wc -c < "$f")
      dd_times=""; mj_times=""
      for run in $(seq "$RUNS"); do
        fresh "$WORK/out.dd"
        set -- $("$M" --runs 1 -- taskset -c "$cpus" dd if="$f" of="$WORK/out.dd" bs=1M status=none); dd_times="$dd_times $1"
        fresh "$WORK/out.mj"
        # shellcheck disable=SC2086
        set -- $("$M" --runs 1 -- taskset -c "$cpus" "$MJ" $opts "$f" "$WORK/out.mj"); mj_times="$mj_times $1"
      done
      t_dd=$(echo "$dd_times" | median); t_mj=$(echo "$mj_times" | median)
      out_bytes=$(wc -c < "$WORK/out.mj")
      echo "| $name | \`$opts\` | $procs | $(mbps "$bytes" "$t_dd") MB/s | $(mbps "$bytes" "$t_mj") MB/s | $(ratio "$t_mj" "$t_dd") | $(ratio "$out_bytes" "$bytes") |"
    done
  done
  rm -f "$WORK/out.dd" "$WORK/out.mj"
fi

# The same on one and on two cores: dd is pinned as mojiyose is, and the two
# still take turns. The ratio is that of the medians.
if table cores && command -v taskset >/dev/null 2>&1; then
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

# In pairs, on 1, 2, 4 and all processors (taskset): a dd copy, mojiyose and,
# where BASELINE is given, that binary, in turn within each pair (the two
# binaries' order alternating from pair to pair), each run a new file. The
# ratios are the medians of the pairs' ratios; "CPU" is user and system time;
# "/ 1 proc" is the figure over the same binary's on one processor, where a
# run holds to one thread (no reader, writer or part starts where the process
# may run on one processor only).
if table pairs && command -v taskset >/dev/null 2>&1; then
  last=$(($(nproc) - 1))
  echo
  echo "$PAIRS pairs in turns; MB/s and seconds are medians, ratios the medians of the pairs' ratios"
  if [ -n "$BASELINE" ]; then
    echo
    echo "| corpus | processors | dd MB/s | mojiyose MB/s | mojiyose / dd | baseline / dd | mojiyose / baseline (wall) | CPU s, mojiyose (baseline) | mojiyose / baseline (CPU) | wall / 1 proc | CPU / 1 proc |"
    echo "|---|---|---|---|---|---|---|---|---|---|---|"
  else
    echo
    echo "| corpus | processors | dd MB/s | mojiyose MB/s | mojiyose / dd | CPU s | wall / 1 proc | CPU / 1 proc |"
    echo "|---|---|---|---|---|---|---|---|"
  fi
  for procs in 1 2 4 all; do
    case $procs in 1) cpus=0 ;; 2) cpus=0,1 ;; 4) cpus=0-3 ;; *) cpus=0-$last ;; esac
    [ "$procs" = all ] || [ "$procs" -le "$(nproc)" ] || continue
    for name in $CORPORA; do
      f="$C/$name.txt"
      bytes=$(wc -c < "$f")
      dd_t=""; mj_t=""; mj_c=""; b_t=""; b_c=""; mj_dd=""; b_dd=""; mj_b=""; mj_bc=""
      for pair in $(seq "$PAIRS"); do
        fresh "$WORK/out.dd"
        set -- $("$M" --runs 1 -- taskset -c "$cpus" dd if="$f" of="$WORK/out.dd" bs=1M status=none); t_dd=$1
        order="mj base"; [ $((pair % 2)) = 0 ] && order="base mj"
        for who in $order; do
          [ "$who" = base ] && [ -z "$BASELINE" ] && continue
          bin=$MJ; [ "$who" = base ] && bin=$BASELINE
          fresh "$WORK/out.$who"
          set -- $("$M" --runs 1 -- taskset -c "$cpus" "$bin" "$f" "$WORK/out.$who")
          eval "t_$who=\$1; c_$who=\$4"
        done
        dd_t="$dd_t $t_dd"; mj_t="$mj_t $t_mj"; mj_c="$mj_c $c_mj"; mj_dd="$mj_dd $(ratio "$t_mj" "$t_dd")"
        if [ -n "$BASELINE" ]; then
          b_t="$b_t $t_base"; b_c="$b_c $c_base"; b_dd="$b_dd $(ratio "$t_base" "$t_dd")"
          mj_b="$mj_b $(ratio "$t_mj" "$t_base")"; mj_bc="$mj_bc $(ratio "$c_mj" "$c_base")"
        fi
      done
      t_dd=$(echo "$dd_t" | median); t_mj=$(echo "$mj_t" | median); c_mj=$(echo "$mj_c" | median)
      key=$(echo "$name" | tr -c 'a-z0-9\n' '_')
      if [ "$procs" = 1 ]; then eval "one_t_$key=$t_mj; one_c_$key=$c_mj"; fi
      eval "w1=\$one_t_$key; c1=\$one_c_$key"
      if [ -n "$BASELINE" ]; then
        echo "| $name | $procs | $(mbps "$bytes" "$t_dd") | $(mbps "$bytes" "$t_mj") | $(echo "$mj_dd" | median) | $(echo "$b_dd" | median) | $(echo "$mj_b" | median) | $c_mj ($(echo "$b_c" | median)) | $(echo "$mj_bc" | median) | $(ratio "$t_mj" "$w1") | $(ratio "$c_mj" "$c1") |"
      else
        echo "| $name | $procs | $(mbps "$bytes" "$t_dd") | $(mbps "$bytes" "$t_mj") | $(echo "$mj_dd" | median) | $c_mj | $(ratio "$t_mj" "$w1") | $(ratio "$c_mj" "$c1") |"
      fi
    done
  done
  rm -f "$WORK/out.dd" "$WORK/out.mj" "$WORK/out.base"
fi

# A batch: 30 files of 4 MB and 15 of 120 MB (the five Shift_JIS corpora in
# turn, cut or repeated to the size), converted by `xargs -P$(nproc)`, one run
# per file, each into a new file; against the same batch with one thread per
# run (each run held to the one processor of its xargs slot by taskset), and,
# where BASELINE is given, that binary's batch run the same two ways. In turns,
# PAIRS rounds.
if table batch && command -v taskset >/dev/null 2>&1; then
  B="$WORK/batch"
  if [ "$(cat "$B/made" 2>/dev/null)" != "$SIZE_MB" ]; then
    rm -rf "$B"; mkdir -p "$B/small" "$B/large"
    set -- japanese hankaku csv dense dense_noline
    for i in $(seq 30); do
      eval "name=\${$(( (i - 1) % 5 + 1 ))}"
      tail -c +$((i * 65537)) "$C/$name.txt" | head -c 4000000 > "$B/small/$i.txt"
    done
    for i in $(seq 15); do
      eval "name=\${$(( (i - 1) % 5 + 1 ))}"
      cat "$C/$name.txt" "$C/$name.txt" | head -c 120000000 > "$B/large/$i.txt"
    done
    echo "$SIZE_MB" > "$B/made"
  fi
  P=$(nproc)
  echo
  echo "batch: xargs -P$P, $PAIRS rounds in turns; seconds are medians, ratios the medians of the rounds' ratios"
  echo
  echo "| batch | binary | wall s, threads as it chooses | wall s, one thread per run | chosen / one thread (wall) | CPU s, chosen (one thread) |"
  echo "|---|---|---|---|---|---|"
  bins="mj"; [ -n "$BASELINE" ] && bins="mj base"
  for set in small large; do
    for who in $bins; do
      bin=$MJ; [ "$who" = base ] && bin=$BASELINE
      tc=""; cc=""; t1=""; c1=""; r=""
      for round in $(seq "$PAIRS"); do
        mkdir -p "$B/out"
        rm -f "$B"/out/*
        set -- $("$M" --runs 1 -- sh -c 'ls "$1" | xargs -P"$2" -I{} "$3" "$1/{}" "$4/{}"' _ "$B/$set" "$P" "$bin" "$B/out")
        a=$1; tc="$tc $1"; cc="$cc $4"
        rm -f "$B"/out/*
        set -- $("$M" --runs 1 -- sh -c 'ls "$1" | xargs -P"$2" --process-slot-var=SLOT -I{} sh -c '\''exec taskset -c "$SLOT" "$0" "$1" "$2"'\'' "$3" "$1/{}" "$4/{}"' _ "$B/$set" "$P" "$bin" "$B/out")
        t1="$t1 $1"; c1="$c1 $4"; r="$r $(ratio "$a" "$1")"
      done
      label=mojiyose; [ "$who" = base ] && label=baseline
      case $set in small) what="30 × 4 MB" ;; *) what="15 × 120 MB" ;; esac
      echo "| $what | $label | $(echo "$tc" | median) | $(echo "$t1" | median) | $(echo "$r" | median) | $(echo "$cc" | median) ($(echo "$c1" | median)) |"
    done
  done
  rm -rf "$B/out"
fi

# --check against the conversion of the same text, the same binary, in pairs
# (the order alternating), on two processors and on all: the report to a new
# file, the names relative (the report names the file on every line), the
# conversion's output to a new file.
if table check && command -v taskset >/dev/null 2>&1; then
  last=$(($(nproc) - 1))
  # The runs start in WORK: the paths made absolute.
  abs() { case $1 in /*) echo "$1" ;; *) echo "$(pwd)/$1" ;; esac; }
  W=$(abs "$WORK"); MA=$(abs "$M"); MJA=$(abs "$MJ")
  echo
  echo "--check / conversion, $PAIRS pairs in turns; medians of the pairs' ratios (range)"
  echo
  echo "| corpus | processors | check / conversion, wall | CPU | report MB |"
  echo "|---|---|---|---|---|"
  for cpus in 0,1 "0-$last"; do
    procs=2; [ "$cpus" = 0,1 ] || procs=all
    for name in hankaku japanese hankaku_utf8; do
      rel="corpus/$name.txt"
      walls=""; cpus_r=""
      for pair in $(seq "$PAIRS"); do
        order="check convert"; [ $((pair % 2)) = 0 ] && order="convert check"
        for who in $order; do
          # The check's console (its banner) goes to standard error.
          if [ "$who" = check ]; then
            fresh "$W/out.check"
            set -- $(cd "$W" && "$MA" --runs 1 --out "$W/out.check" -- taskset -c "$cpus" "$MJA" --check "$rel" 2>/dev/null)
          else
            fresh "$W/out.mj"
            set -- $(cd "$W" && "$MA" --runs 1 -- taskset -c "$cpus" "$MJA" "$rel" "$W/out.mj")
          fi
          eval "t_$who=\$1; c_$who=\$4"
        done
        walls="$walls $(ratio "$t_check" "$t_convert")"; cpus_r="$cpus_r $(ratio "$c_check" "$c_convert")"
      done
      lo=$(echo "$walls" | tr ' ' '\n' | grep . | sort -n | head -1)
      hi=$(echo "$walls" | tr ' ' '\n' | grep . | sort -n | tail -1)
      mb=$(awk -v b="$(wc -c < "$WORK/out.check")" 'BEGIN { printf "%.0f", b / 1e6 }')
      echo "| $name | $procs | $(echo "$walls" | median) ($lo–$hi) | $(echo "$cpus_r" | median) | $mb |"
    done
  done
  rm -f "$WORK/out.check" "$WORK/out.mj"
fi

# What each thread of one run spends: the run time of the main thread and of
# each thread it started, in the order they started (on all processors: the
# reader, the writer, then the parts' helpers), from the scheduler's own
# record (perf sched), and how many times each was put on a processor (a
# thread that waits and is woken again counts once more). Where perf cannot record
# the scheduler's events the table says so.
if table threads; then
  echo
  if command -v perf >/dev/null 2>&1 &&
     perf sched record -o "$WORK/sched.data" -- true >/dev/null 2>&1; then
    echo "| corpus | run time of each thread, ms (the main thread first) | times each was put on a processor |"
    echo "|---|---|---|"
    for name in hankaku hankaku_utf8 japanese csv; do
      fresh "$WORK/out.mj"
      # The record is of the whole machine: the run's own threads are those of its process id.
      perf sched record -o "$WORK/sched.data" -- sh -c 'echo $$ > "$1"; exec "$2" "$3" "$4"' _ \
        "$WORK/sched.pid" "$MJ" "$C/$name.txt" "$WORK/out.mj" >/dev/null 2>&1
      perf sched timehist -i "$WORK/sched.data" -s 2>/dev/null |
        awk -v name="$name" -v pid="$(cat "$WORK/sched.pid")" '
          /^ *mojiyose\[/ {
            split($1, a, /[\[\]\/]/)
            if (a[2] != pid && a[3] != pid) next
            tid[++n] = a[2]; ins[a[2]] = $3; run[a[2]] = $4
          }
          END {
            # thread ids in the order started
            for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (tid[j] + 0 < tid[i] + 0) { t = tid[i]; tid[i] = tid[j]; tid[j] = t }
            r = ""; s = ""
            for (i = 1; i <= n; i++) { r = r (i > 1 ? ", " : "") run[tid[i]]; s = s (i > 1 ? ", " : "") ins[tid[i]] }
            printf "| %s | %s | %s |\n", name, r, s
          }'
    done
    rm -f "$WORK/sched.data" "$WORK/sched.pid" "$WORK/out.mj"
  else
    echo "threads: perf cannot record the scheduler's events here"
  fi
fi

if table small; then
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
fi
