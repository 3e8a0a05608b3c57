# make build: set up and build the program into build/velmo-chat
# make run:   the same, then start it
# make test:  set up, build the loopback test configuration into build-test/, run every test
# make bench: set up, build the IRC engine benchmark optimised into build-bench/ and run it
JOBS ?= $(shell nproc)

.PHONY: setup build run test bench format clean

setup:
	scripts/setup

build: setup
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
	cmake --build build -j$(JOBS) --target velmo-chat

run: build
	./build/velmo-chat

test: setup
	cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DVELMO_LOOPBACK=ON -DVELMO_BUILD_TESTS=ON
	cmake --build build-test -j$(JOBS)
	ctest --test-dir build-test --output-on-failure -j$(JOBS)

bench: setup
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVELMO_LOOPBACK=ON
	cmake --build build-bench -j$(JOBS) --target bench_irc_engine
	./build-bench/bench/bench_irc_engine

format:
	git ls-files '*.cpp' '*.hpp' | xargs clang-format -i

clean:
	rm -rf build build-test build-bench
