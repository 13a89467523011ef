#!/bin/sh
# tidy-windows.sh CLANG_TIDY MINGW_CXX BUILD SOURCE...: clang-tidy on the
# Windows layer, with the checks of .clang-tidy, as the MinGW-w64 build
# BUILD compiles it (its compile_commands.json). Debian's clang does not find
# that GCC's libstdc++ headers on its own, so it is given the C++ folders of
# MINGW_CXX's search list in place of its own.
set -eu
tidy=$1 cxx=$2 build=$3
shift 3
set -- --extra-arg=--target=x86_64-w64-mingw32 --extra-arg=-nostdinc++ "$@"
for dir in $("$cxx" -E -x c++ -v - </dev/null 2>&1 | sed -n '/^#include <...> search starts here/,/^End of search list/p'); do
    case $dir in
    /*c++*) set -- --extra-arg=-isystem"$dir" "$@" ;;
    esac
done
exec "$tidy" -p "$build" --quiet "$@"
