# The two commands of the README: `make run` starts the game, `make test` runs every test.
# Both install what is missing, configure, build and generate the data set first.

JOBS    ?= $(shell nproc 2>/dev/null || echo 4)
# The build's own makes would print an "Entering/Leaving directory" pair for
# every target; the progress lines say enough.
MAKEFLAGS += --no-print-directory
RELEASE := build/release
ASAN    := build/asan
FUZZ    := build/fuzz
GAME    := $(RELEASE)/game/rutline

.PHONY: all deps build run test test-release test-asan test-fuzz bench clean

all: build

deps:
	@tools/install-deps

build: deps
	@cmake -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(RELEASE) -j $(JOBS)

run: build
	$(GAME) $(ARGS)

test: test-release test-asan test-fuzz

test-release: build
	cd $(RELEASE) && ctest --output-on-failure -j $(JOBS)

test-asan: deps
	@cmake -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=Debug -DRL_SANITIZE=ON >/dev/null
	@cmake --build $(ASAN) -j $(JOBS)
	cd $(ASAN) && ctest --output-on-failure -j $(JOBS) -L 'unit|sim'

test-fuzz: deps
	@cmake -S . -B $(FUZZ) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRL_FUZZ=ON \
	    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
	@cmake --build $(FUZZ) -j $(JOBS)
	cd $(FUZZ) && ctest --output-on-failure -j $(JOBS) -L fuzz

bench: build
	@for b in $(RELEASE)/bench/bench_*; do [ -x "$$b" ] && "$$b"; done; true

clean:
	rm -rf build
