# make build: set up and build the program into build/velmo-chat
# make run:   the same, then start it
# make test:  set up, build the loopback test configuration into build-test/, run every test
JOBS ?= $(shell nproc)

.PHONY: setup build run test format clean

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

format:
	git ls-files '*.cpp' '*.hpp' | xargs clang-format -i

clean:
	rm -rf build build-test
