# Thin wrapper over CMake/Ninja. `make run` builds the two libraries, the
# container library stand-in and the example program, in a build folder of
# its own without tests or benchmarks, and runs the program in a scratch
# folder; `make check` builds and runs every test in a normal build,
# runs the fuzz targets briefly over their seed corpora (`make fuzz-smoke`),
# then runs every test again under AddressSanitizer and
# UndefinedBehaviorSanitizer, so that the run closes with the test summary.
# `make names` (run first by `make check`) prints, per section of the
# reference documents in NAMES_DOCS, the storage names that the code lacks: a
# report, never a failure.

JOBS   ?= $(shell nproc)
BUILD  ?= build
RUN    ?= build-run
ASAN   ?= build-asan
FUZZ   ?= build-fuzz
FUZZ_SECONDS ?= 60
# The folder beside the checkout that holds the reference documents,
# found by the overview that opens them.
NAMES_DOCS ?= $(dir $(firstword $(wildcard ../shared/*/overview.md)))
# The storage engine's sections of those documents.
STORAGE_SECTIONS ?= ^Part (1[7-9]|2[0-6]|29|3[0-3])\.
CMAKE_FLAGS ?=

.PHONY: all deps build build-asan run check test test-asan fuzz-smoke names bench clean

all: build

deps:
	@bash scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_TESTS=ON -DKV_BENCH=ON -DKV_WERROR=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

build-asan: deps
	cmake -S . -B $(ASAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKV_SANITIZE=ON -DKV_TESTS=ON -DKV_BENCH=OFF -DKV_WERROR=ON $(CMAKE_FLAGS)
	cmake --build $(ASAN) -j $(JOBS)

# Its own folder, so that its settings never reach the folders of the tests.
run: deps
	cmake -S . -B $(RUN) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_TESTS=OFF -DKV_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(RUN) -j $(JOBS) --target vintrel22d kestrel48d corvane25d debug
	@bash scripts/run-main.sh $(RUN)

test: build
	cd $(BUILD) && ctest -j $(JOBS) --output-on-failure --timeout 600

test-asan: build-asan
	cd $(ASAN) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest -j $(JOBS) --output-on-failure --timeout 900

# Every fuzz target, built with clang, each run for FUZZ_SECONDS over a copy
# of its committed seed corpus (new inputs go to the copy, never the tree).
fuzz-smoke: deps
	bash scripts/fuzz-smoke.sh $(FUZZ) $(FUZZ_SECONDS) $(CMAKE_FLAGS)

names:
	@if [ -n "$(NAMES_DOCS)" ] && ls $(NAMES_DOCS)/piece-*.md >/dev/null 2>&1; then \
	  echo "== names the storage sections give and storage/ lacks"; \
	  python3 scripts/missing-names.py --tree storage \
	    --section '$(STORAGE_SECTIONS)' $(NAMES_DOCS)/piece-*.md || true; \
	else echo "== names: no reference documents found (set NAMES_DOCS=...)"; fi

check: names test fuzz-smoke test-asan

bench: build
	@for b in $(BUILD)/bench/bench_*; do [ -x "$$b" ] && echo "== $$b" && "$$b"; done

clean:
	rm -rf $(BUILD) $(RUN) $(ASAN) $(FUZZ)
