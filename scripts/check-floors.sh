#!/usr/bin/env bash
# check-floors.sh [SOURCE_DIR]: holds the build to its floors. Fails when
#   - a file of a floor includes a header of a floor it does not stand on
#     (one above its own, or one beside it),
#   - a library (or program) of a floor links one of a floor it does not
#     stand on,
#   - a link line has a library twice,
# unless the violation is on the list of known ones below; and fails as well
# when a violation on that list is no longer found, so the list cannot go
# stale. tests/ are outside the floors (their link lines are checked all the
# same). The links and link lines are CMake's own, from a configure of the
# tree in a scratch directory (its dependency graph and its link commands).
#
# and fails when a file of core/ or store/ reaches the console, the keyboard,
# the screen or the end of the process itself: those floors return results
# and leave every word, question, wait for a key and end to the program
# above them (core/decisions.h is how they ask it).
#
# check-floors.sh --self-test: runs the check on a small tree of its own
# making with one violation of each kind and a stale entry, and fails unless
# the check finds exactly those.
set -uo pipefail

# The floors, low to high; each folder with the folders it stands on.
declare -A stands_on=(
  [platform]=""
  [core]="platform"
  [ui]="platform core"
  [store]="platform core"
  [users]="platform core ui store"
  [maintenance]="platform core ui store users"
  [setup]="platform core ui store users"
  [app]="platform core ui store users maintenance setup wordlist data"
  [tools]="platform core ui store users maintenance setup wordlist data"
  [wordlist]="platform"
  [data]="platform"
)
declare -A rank=([platform]=0 [core]=1 [ui]=2 [store]=2 [users]=3 [maintenance]=4 [setup]=4 [app]=5 [tools]=5)

# Known violations, each being removed right now: "violation|why", one line
# of why each. Take an entry off as soon as its violation is gone.
tolerated=()

# Why `to` is not a floor `from` stands on.
why_not() {
  local from=$1 to=$2
  if [ -n "${rank[$from]:-}" ] && [ -n "${rank[$to]:-}" ]; then
    if [ "${rank[$to]}" -gt "${rank[$from]}" ]; then echo "$to is above $from"; return; fi
    if [ "${rank[$to]}" -eq "${rank[$from]}" ]; then echo "$to is beside $from"; return; fi
  fi
  echo "$from stands on ${stands_on[$from]:-nothing} only"
}

stands() {
  local from=$1 to=$2 f
  [ "$from" = "$to" ] && return 0
  for f in ${stands_on[$from]}; do [ "$f" = "$to" ] && return 0; done
  return 1
}

# check_tree SRC ENTRY...: prints what it finds; returns 1 on a new or a
# stale violation, 2 when the tree cannot be read.
check_tree() {
  local src=$1
  shift
  local -a known=("$@")
  local -A found=()   # violation -> its details
  local folder file inc to

  # Includes.
  for folder in "${!stands_on[@]}"; do
    [ -d "$src/$folder" ] || continue
    while IFS=$'\t' read -r file inc; do
      to=${inc%%/*}
      [ "$to" = "$inc" ] && continue   # beside the file itself
      if [ "$to" = "testkit" ] || [ "$to" = "tests" ]; then
        found["include $file -> $inc"]="the tests are no floor to stand on"
        continue
      fi
      [ -n "${stands_on[$to]+x}" ] || continue
      stands "$folder" "$to" || found["include $file -> $inc"]=$(why_not "$folder" "$to")
    done < <(cd "$src" && grep -rHE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$folder" \
               --include='*.cpp' --include='*.h' --include='*.hpp' --include='*.inc' |
             sed -E 's/^([^:]+):[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1\t\2/')
  done

  # The quiet floors: what core/ and store/ may not reach, by kind. A line
  # that is only a comment does not count.
  local -A reaches=(
    [console]='\b(console_write|console_put|console_read|console_input_waiting|set_console_output)\b|std::(cout|cerr|clog)\b|\b(printf|puts|fputs|putchar)\(|\bstd(out|err)\b'
    [keyboard]='#[[:space:]]*include[[:space:]]*"platform/keyboard\.h"|\b(KeySource|set_key_source|keyboard_mode|script_keys)\b|->next_key\(|->flush_keys\('
    [screen]='#[[:space:]]*include[[:space:]]*"platform/video\.h"|\b(video_[a-z_]+|scroll_window|write_char_attr|read_char_attr|set_video_mode)\(|->(show_at|clear_row|set_cursor|timed_wait)\('
    [end]='\b(terminate|exit|_exit|_Exit|quick_exit|abort)\('
  )
  local kind line
  for folder in core store; do
    [ -d "$src/$folder" ] || continue
    for kind in "${!reaches[@]}"; do
      while IFS= read -r line; do
        file=${line%%:*}
        found["$kind $file"]="$folder shows, asks and ends nothing: ${line#*:}"
      done < <(cd "$src" && grep -rnE --include='*.cpp' --include='*.h' -- "${reaches[$kind]}" "$folder" |
               grep -vE '^[^:]+:[0-9]+:[[:space:]]*//' | sed -E 's/^([^:]+):[0-9]+:[[:space:]]*/\1:/')
    done
  done

  # CMake's view: a configure in a scratch directory.
  local scratch
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' RETURN
  if ! cmake -S "$src" -B "$scratch" -G "Unix Makefiles" --graphviz="$scratch/links.dot" \
         -DQD_TESTS=ON -DQD_BENCH=ON -DQD_FUZZ=ON > "$scratch/configure.log" 2>&1; then
    cat "$scratch/configure.log" >&2
    echo "check-floors: the tree does not configure" >&2
    return 2
  fi

  # Every target's folder: where CMake keeps its build files (<folder>/CMakeFiles/<target>.dir),
  # and for interface libraries, which have none, where they are added.
  local -A folder_of=()
  local dir target
  while IFS= read -r dir; do
    target=${dir##*/}
    target=${target%.dir}
    folder=${dir#"$scratch"/}
    folder=${folder%%/*}
    [ "$folder" = "CMakeFiles" ] && continue
    folder_of[$target]=$folder
  done < <(find "$scratch" -type d -name '*.dir' -path '*/CMakeFiles/*')
  while IFS=$'\t' read -r folder target; do
    [ -n "${folder_of[$target]:-}" ] || folder_of[$target]=$folder
  done < <(cd "$src" && grep -rHoE 'add_library\([A-Za-z0-9_]+[[:space:]]+INTERFACE' --include=CMakeLists.txt . |
           sed -E 's|^\./([^/]+)/.*add_library\(([A-Za-z0-9_]+).*|\1\t\2|')

  # Links, as the dependency graph has them ("a -> b" in the comments).
  local from_t to_t from_f to_f
  while read -r from_t to_t; do
    from_f=${folder_of[$from_t]:-}
    to_f=${folder_of[$to_t]:-}
    [ -n "$from_f" ] && [ -n "$to_f" ] || continue
    [ -n "${stands_on[$from_f]+x}" ] || continue   # tests/ and the like
    if [ "$to_f" = "tests" ]; then
      found["link $from_t -> $to_t"]="the tests are no floor to stand on"
    elif [ -n "${stands_on[$to_f]+x}" ] && ! stands "$from_f" "$to_f"; then
      found["link $from_t -> $to_t"]=$(why_not "$from_f" "$to_f")
    fi
  done < <(sed -nE 's|.*// ([^ ]+) -> ([^ ]+)$|\1 \2|p' "$scratch/links.dot")

  # Link lines: every library once in each program's link command.
  local link lib
  local -A twice=()
  while IFS= read -r link; do
    grep -q -- ' -o ' "$link" || continue   # an archive's, not a link
    target=${link%/link.txt}
    target=${target##*/}
    target=${target%.dir}
    while IFS= read -r lib; do
      twice[$lib]+=" $target"
    done < <(tr ' ' '\n' < "$link" |
             sed -nE -e 's|^-l([A-Za-z0-9_+.-]+)$|\1|p' -e 's|^(.*/)?lib([A-Za-z0-9_+.-]+)\.(a\|so)(\.[0-9.]+)?$|\2|p' \
                     -e 's|^(.*/)?([A-Za-z0-9_+.-]+)\.(a\|so)$|\2|p' |
             sort | uniq -d)
  done < <(find "$scratch" -name link.txt -path '*/CMakeFiles/*.dir/*')
  for lib in "${!twice[@]}"; do
    found["twice $lib"]="in the link lines of${twice[$lib]}"
  done

  # The verdict.
  local -A is_known=()
  local entry key status=0
  for entry in "${known[@]}"; do
    is_known[${entry%%|*}]=1
  done
  for key in $(printf '%s\n' "${!found[@]}" | sort | tr ' ' '\001'); do
    key=${key//$'\001'/ }
    if [ -n "${is_known[$key]:-}" ]; then
      echo "known:  $key  (${found[$key]})"
    else
      echo "NEW:    $key  (${found[$key]})"
      status=1
    fi
  done
  for entry in "${known[@]}"; do
    key=${entry%%|*}
    if [ -z "${found[$key]+x}" ]; then
      echo "GONE:   $key  - no longer found: take it off the known violations in scripts/check-floors.sh"
      status=1
    fi
  done
  return $status
}

# A tree with one violation of each kind (an include and a link above their
# floor, an include beside it, a library twice in a link line) besides an
# include that keeps to the floors, and a known violation that is not there.
self_test() {
  local tree out status
  tree=$(mktemp -d)
  trap 'rm -rf "$tree"' RETURN
  mkdir -p "$tree"/{platform,core,ui,store,users}
  cat > "$tree/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.25)
project(floors LANGUAGES CXX)
foreach(dir platform core ui store users)
  add_subdirectory(${dir})
endforeach()
EOF
  printf 'add_library(qd_platform STATIC p.cpp)\n' > "$tree/platform/CMakeLists.txt"
  printf 'int p() { return 0; }\n' > "$tree/platform/p.cpp"
  printf 'add_library(qd_core STATIC c.cpp)\ntarget_link_libraries(qd_core PUBLIC qd_platform)\n' > "$tree/core/CMakeLists.txt"
  printf '#include "core/c.h"\n#include "users/u.h"\nint c() { return 0; }\n' > "$tree/core/c.cpp"
  printf 'add_library(qd_ui STATIC i.cpp)\ntarget_link_libraries(qd_ui PUBLIC qd_core qd_users)\n' > "$tree/ui/CMakeLists.txt"
  printf '#include "store/s.h"\nint i() { return 0; }\n' > "$tree/ui/i.cpp"
  printf 'add_library(qd_store STATIC s.cpp)\ntarget_link_libraries(qd_store PUBLIC qd_core)\n' > "$tree/store/CMakeLists.txt"
  printf 'int s() { return 0; }\n' > "$tree/store/s.cpp"
  # The quiet floors: a core file that writes to the console and a store
  # file that ends the process; a comment that names a call is no call.
  printf '// console_write( is not called here\nvoid say() { dos::console_write("x"); }\n' > "$tree/core/talk.cpp"
  printf 'void stop() { dos::terminate(1); }\n' > "$tree/store/stop.cpp"
  cat > "$tree/users/CMakeLists.txt" <<'EOF'
add_library(qd_users STATIC u.cpp)
target_link_libraries(qd_users PUBLIC qd_store)
add_executable(users_tool main.cpp)
target_link_libraries(users_tool PRIVATE qd_users qd_platform qd_store qd_platform)
EOF
  printf '#include "ui/i.h"\nint u() { return 0; }\n' > "$tree/users/u.cpp"
  printf 'int main() { return 0; }\n' > "$tree/users/main.cpp"
  out=$(check_tree "$tree" "include ui/gone.cpp -> store/s.h|a known violation that is no longer there")
  status=$?
  echo "$out"
  local want
  for want in "NEW:    include core/c.cpp -> users/u.h  (users is above core)" \
              "NEW:    include ui/i.cpp -> store/s.h  (store is beside ui)" \
              "NEW:    link qd_ui -> qd_users  (users is above ui)" \
              "NEW:    twice qd_platform  (in the link lines of users_tool)" \
              "NEW:    console core/talk.cpp" \
              "NEW:    end store/stop.cpp" \
              "GONE:   include ui/gone.cpp -> store/s.h"; do
    if ! grep -qF -- "$want" <<<"$out"; then
      echo "self-test: the check did not report: $want" >&2
      return 1
    fi
  done
  if [ "$(grep -c '^NEW' <<<"$out")" -ne 6 ]; then
    echo "self-test: the check reported more than the six violations (users/ may include ui/)" >&2
    return 1
  fi
  if [ "$status" -ne 1 ]; then
    echo "self-test: the check passed a tree with violations" >&2
    return 1
  fi
  echo "self-test: the check finds each kind of violation and the stale entry"
}

if [ "${1:-}" = "--self-test" ]; then
  self_test
  exit $?
fi
src=${1:-$(cd "$(dirname "$0")/.." && pwd)}
check_tree "$src" "${tolerated[@]}"
status=$?
[ $status -eq 0 ] && echo "floors hold (known violations: ${#tolerated[@]})"
exit $status
