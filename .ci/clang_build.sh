#!/usr/bin/env bash
# clang_build.sh PYTHON: builds every module with Clang, warnings as errors.
set -euo pipefail
cd "$(dirname "$0")/.."
python=$1
cmake -S . -B build/clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DPython_EXECUTABLE="$python" \
    -Dpybind11_DIR="$("$python" -m pybind11 --cmakedir)" >/dev/null
cmake --build build/clang --parallel
